#pragma once
// Space warps of the deformer library: each sits on its own object and deforms the meshes bound
// to it (PlicoWarpBind) within the field of effect set by the warp base.
//
// Contents
//   BendWarp, BubbleWarp, CylindrifyWarp, GlobeWarp, HumpWarp, MeltWarp
//   NoiseWarp, RippleWarp, SinusCurveWarp, SkewWarp, SqueezeWarp, StretchWarp
//   TaperWarp, TwistWarp, WaveWarp, WavingWarp, ZStretchWarp

#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"

namespace swkit {

// ---- BendWarp, BubbleWarp, CylindrifyWarp, GlobeWarp, HumpWarp, MeltWarp -------------------------

class PlicoBendWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoBendWarp";
  std::string_view typeName() const override { return kTypeName; }
  float angle = 0;                ///< bend angle in degrees
  float dir = 0;                  ///< bend direction in degrees
  PlicoAxis axis = PlicoAxis::X;  ///< axis to bend about
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region
  static void describe(Describe<PlicoBendWarp>& d);
};

class PlicoBubbleWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoBubbleWarp";
  std::string_view typeName() const override { return kTypeName; }
  float radius = 0;   ///< bubble radius
  float falloff = 0;  ///< falloff of the effect
  static void describe(Describe<PlicoBubbleWarp>& d);
};

/// Its decay is the warp base's Decay.
class PlicoCylindrifyWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoCylindrifyWarp";
  std::string_view typeName() const override { return kTypeName; }
  float Percent = 0;              ///< percentage of the effect
  PlicoAxis axis = PlicoAxis::X;  ///< axis of the cylinder
  static void describe(Describe<PlicoCylindrifyWarp>& d);
};

class PlicoGlobeWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoGlobeWarp";
  std::string_view typeName() const override { return kTypeName; }
  float radius = 0;                ///< radius
  bool linkRadii = false;          ///< link the two radii
  float radius1 = 0;               ///< second radius
  float dir = 0;                   ///< direction in degrees
  PlicoAxis axis = PlicoAxis::X;   ///< first axis
  bool twoaxis = false;            ///< use the second axis
  float dir1 = 0;                  ///< second direction
  PlicoAxis axis1 = PlicoAxis::X;  ///< second axis
  static void describe(Describe<PlicoGlobeWarp>& d);
};

class PlicoHumpWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoHumpWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;               ///< hump height
  float cycles = 0;               ///< number of humps
  float phase = 0;                ///< phase
  bool animate = false;           ///< animate over time
  float speed = 0;                ///< animation speed
  PlicoAxis axis = PlicoAxis::X;  ///< axis the humps run along
  static void describe(Describe<PlicoHumpWarp>& d);
};

class PlicoMeltWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoMeltWarp";
  std::string_view typeName() const override { return kTypeName; }
  float Amount = 0;                                   ///< melt amount
  float Spread = 0;                                   ///< spread
  float Solidity = 0;                                 ///< material solidity
  float flatness = 0;                                 ///< flatness
  PlicoAxis axis = PlicoAxis::X;                      ///< axis the melt runs along
  bool FlipAxis = false;                              ///< flip the melt axis
  PlicoMeltMat MaterialType = PlicoMeltMat::Plastic;  ///< material type
  static void describe(Describe<PlicoMeltWarp>& d);
};

// ---- NoiseWarp, RippleWarp, SinusCurveWarp, SkewWarp, SqueezeWarp, StretchWarp -----------------

class PlicoNoiseWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoNoiseWarp";
  std::string_view typeName() const override { return kTypeName; }
  float Scale = 0;       ///< scale
  float Freq = 0;        ///< frequency
  float Phase = 0;       ///< phase
  bool Fractal = false;  ///< fractal noise
  float Iterations = 0;  ///< fractal iterations
  float Rough = 0;       ///< fractal roughness
  Vector3 Strength{0};   ///< strength per axis
  bool Animate = false;  ///< animate over time
  static void describe(Describe<PlicoNoiseWarp>& d);
};

/// Its decay is the warp base's Decay.
class PlicoRippleWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoRippleWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< amplitude
  float amp2 = 0;        ///< second amplitude
  float flex = 0;        ///< flex amount
  float wave = 0;        ///< wave length
  float phase = 0;       ///< phase
  bool animate = false;  ///< animate over time
  float Speed = 0;       ///< animation speed
  static void describe(Describe<PlicoRippleWarp>& d);
};

class PlicoSinusCurveWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoSinusCurveWarp";
  std::string_view typeName() const override { return kTypeName; }
  float scale = 0;       ///< scale
  float speed = 0;       ///< animation speed
  float phase = 0;       ///< phase
  bool animate = false;  ///< animate over time
  static void describe(Describe<PlicoSinusCurveWarp>& d);
};

class PlicoSkewWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoSkewWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;               ///< skew amount
  float dir = 0;                  ///< direction in degrees
  PlicoAxis axis = PlicoAxis::X;  ///< axis the skew works along
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region
  static void describe(Describe<PlicoSkewWarp>& d);
};

class PlicoSqueezeWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoSqueezeWarp";
  std::string_view typeName() const override { return kTypeName; }
  PlicoAxis axis = PlicoAxis::X;  ///< axis the squeeze works along
  float amount = 0;               ///< squeeze amount
  float crv = 0;                  ///< squeeze curve
  float radialamount = 0;         ///< radial amount
  float radialcrv = 0;            ///< radial curve
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region
  static void describe(Describe<PlicoSqueezeWarp>& d);
};

class PlicoStretchWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoStretchWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;               ///< stretch amount
  float amplify = 0;              ///< amplification of the bulge at the middle
  PlicoAxis axis = PlicoAxis::X;  ///< axis the stretch works along
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region
  static void describe(Describe<PlicoStretchWarp>& d);
};

// ---- TaperWarp, TwistWarp, WaveWarp, WavingWarp, ZStretchWarp ----------------------------------

class PlicoTaperWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoTaperWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;                            ///< taper amount
  float dir = 0;                               ///< direction in degrees
  float crv = 0;                               ///< taper curve
  bool sym = false;                            ///< symmetrical taper
  PlicoAxis axis = PlicoAxis::X;               ///< axis the taper works along
  PlicoEffectAxis EAxis = PlicoEffectAxis::X;  ///< axes the taper acts on
  bool doRegion = false;                       ///< limit the effect to a region
  float from = 0;                              ///< start of the region
  float to = 0;                                ///< end of the region
  static void describe(Describe<PlicoTaperWarp>& d);
};

class PlicoTwistWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoTwistWarp";
  std::string_view typeName() const override { return kTypeName; }
  float angle = 0;                ///< twist angle in degrees
  float Bias = 0;                 ///< bias of the twist towards one end
  PlicoAxis axis = PlicoAxis::X;  ///< axis the twist works along
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region
  static void describe(Describe<PlicoTwistWarp>& d);
};

/// A wave across the field; it has no direction of its own. Its decay is the warp base's Decay.
class PlicoWaveWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoWaveWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< amplitude
  float amp2 = 0;        ///< second amplitude
  float wave = 0;        ///< wave length
  float phase = 0;       ///< phase
  bool animate = false;  ///< animate over time
  float Speed = 0;       ///< animation speed
  static void describe(Describe<PlicoWaveWarp>& d);
};

/// Its decay is the warp base's Decay.
class PlicoWavingWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoWavingWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;                      ///< amplitude
  float wave = 0;                     ///< wave length
  float phase = 0;                    ///< phase
  bool animate = false;               ///< animate over time
  float Speed = 0;                    ///< animation speed
  PlicoAxis waveaxis = PlicoAxis::X;  ///< waving axis
  static void describe(Describe<PlicoWavingWarp>& d);
};

class PlicoZStretchWarp final : public PlicoWarp {
 public:
  static constexpr const char* kTypeName = "PlicoZStretchWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;               ///< stretch amount
  float amplify = 0;              ///< amplification of the bulge at the middle
  PlicoAxis axis = PlicoAxis::X;  ///< axis the stretch works along
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region
  static void describe(Describe<PlicoZStretchWarp>& d);
};

}  // namespace swkit
