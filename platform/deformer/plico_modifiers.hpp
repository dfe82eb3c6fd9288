#pragma once
// Shape modifiers of the deformer library (the bend is in plico_bend.hpp) and the warp binding.
// A modifier whose space warp has the same settings takes them from plico_settings.hpp.
//
// Contents
//   Twist, Taper, Skew, Stretch, Squeeze, RadialSkew
//   Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push
//   Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip
//   WarpBind (binds the mesh of its object to a space warp)

#include <cstdint>

#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"
#include "platform/deformer/plico_settings.hpp"

namespace swkit {

// ---- Twist, Taper, Skew, Stretch, Squeeze, RadialSkew -------------------------------------------

class PlicoTwist final : public PlicoTwistSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoTwist";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoTwist>& d);
};

class PlicoTaper final : public PlicoTaperSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoTaper";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoTaper>& d);
};

class PlicoSkew final : public PlicoSkewSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoSkew";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoSkew>& d);
};

class PlicoStretch final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoStretch";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;                ///< stretch amount
  float amplify = 0;               ///< amplification of the bulge at the middle
  bool useheightaxis = false;      ///< use the height axis
  PlicoAxis axis = PlicoAxis::X;   ///< axis the stretch works along
  PlicoAxis axis1 = PlicoAxis::X;  ///< second axis
  bool doRegion = false;           ///< limit the effect to a region
  float from = 0;                  ///< start of the region
  float to = 0;                    ///< end of the region
  static void describe(Describe<PlicoStretch>& d);
};

class PlicoSqueeze final : public PlicoSqueezeSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoSqueeze";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoSqueeze>& d);
};

class PlicoRadialSkew final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoRadialSkew";
  std::string_view typeName() const override { return kTypeName; }
  float angle = 0;                 ///< skew angle in degrees
  PlicoAxis axis = PlicoAxis::X;   ///< axis the skew works along
  PlicoAxis eaxis = PlicoAxis::X;  ///< effective axis
  bool biaxial = false;            ///< skew on two axes
  static void describe(Describe<PlicoRadialSkew>& d);
};

// ---- Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push ----------------------

class PlicoCylindrify final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoCylindrify";
  std::string_view typeName() const override { return kTypeName; }
  float Percent = 0;              ///< percentage of the effect
  float Decay = 0;                ///< decay of the effect
  PlicoAxis axis = PlicoAxis::X;  ///< axis of the cylinder
  static void describe(Describe<PlicoCylindrify>& d);
};

class PlicoSpherify final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoSpherify";
  std::string_view typeName() const override { return kTypeName; }
  float percent = 0;  ///< percentage of the effect
  float FallOff = 0;  ///< falloff of the effect
  static void describe(Describe<PlicoSpherify>& d);
};

class PlicoBubble final : public PlicoBubbleSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoBubble";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoBubble>& d);
};

class PlicoBulge final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoBulge";
  std::string_view typeName() const override { return kTypeName; }
  Vector3 Amount{0};         ///< bulge amount per axis
  Vector3 FallOff{0};        ///< falloff per axis
  bool LinkFallOff = false;  ///< link the falloff values
  static void describe(Describe<PlicoBulge>& d);
};

class PlicoGlobe final : public PlicoGlobeSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoGlobe";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoGlobe>& d);
};

class PlicoHump final : public PlicoHumpSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoHump";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoHump>& d);
};

class PlicoMelt final : public PlicoMeltSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoMelt";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoMelt>& d);
};

class PlicoCrumple final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoCrumple";
  std::string_view typeName() const override { return kTypeName; }
  float scale = 0;       ///< scale of the crumples
  float speed = 0;       ///< animation speed
  float phase = 0;       ///< phase
  bool animate = false;  ///< animate over time
  static void describe(Describe<PlicoCrumple>& d);
};

class PlicoPush final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoPush";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;                               ///< push distance
  PlicoNormType method = PlicoNormType::Normals;  ///< what the push follows
  static void describe(Describe<PlicoPush>& d);
};

// ---- Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip ---------------------

class PlicoNoise final : public PlicoNoiseSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoNoise";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoNoise>& d);
};

class PlicoVertNoise final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoVertNoise";
  std::string_view typeName() const override { return kTypeName; }
  float Scale = 0;       ///< scale
  float Freq = 0;        ///< frequency
  float Phase = 0;       ///< phase
  float decay = 0;       ///< decay of the effect
  float Strength = 0;    ///< strength
  bool Animate = false;  ///< animate over time
  bool Fractal = false;  ///< fractal noise
  float Iterations = 0;  ///< fractal iterations
  float Rough = 0;       ///< fractal roughness
  static void describe(Describe<PlicoVertNoise>& d);
};

class PlicoSinusCurve final : public PlicoSinusCurveSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoSinusCurve";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoSinusCurve>& d);
};

class PlicoRipple final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoRipple";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< amplitude
  float amp2 = 0;        ///< second amplitude
  float flex = 0;        ///< flex amount
  float wave = 0;        ///< wave length
  float phase = 0;       ///< phase
  float Decay = 0;       ///< decay of the effect
  bool animate = false;  ///< animate over time
  float Speed = 0;       ///< animation speed
  static void describe(Describe<PlicoRipple>& d);
};

class PlicoWave final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoWave";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< amplitude
  float amp2 = 0;        ///< second amplitude
  float wave = 0;        ///< wave length
  float phase = 0;       ///< phase
  float Decay = 0;       ///< decay of the effect
  float dir = 0;         ///< direction in degrees
  bool animate = false;  ///< animate over time
  float Speed = 0;       ///< animation speed
  static void describe(Describe<PlicoWave>& d);
};

class PlicoWaving final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoWaving";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;                      ///< amplitude
  float wave = 0;                     ///< wave length
  float phase = 0;                    ///< phase
  float Decay = 0;                    ///< decay of the effect
  bool animate = false;               ///< animate over time
  float Speed = 0;                    ///< animation speed
  PlicoAxis waveaxis = PlicoAxis::X;  ///< waving axis
  static void describe(Describe<PlicoWaving>& d);
};

class PlicoTreeBend final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoTreeBend";
  std::string_view typeName() const override { return kTypeName; }
  float fBendScale = 0;  ///< bend scale
  float WindDir = 0;     ///< wind direction in degrees
  float WindSpeed = 0;   ///< wind speed
  static void describe(Describe<PlicoTreeBend>& d);
};

class PlicoPageFlip final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoPageFlip";
  std::string_view typeName() const override { return kTypeName; }
  float turn = 0;  ///< page turn amount
  static void describe(Describe<PlicoPageFlip>& d);
};

// ---- WarpBind -------------------------------------------------------------------------------------

/// Binds the mesh of its object to the space warp carried by another object. The warp is looked
/// up lazily: SetTarget only records the object, and the binding takes the warp found on it the
/// next time it prepares (warp()).
class PlicoWarpBind final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoWarpBind";
  std::string_view typeName() const override { return kTypeName; }
  Ref<SceneObject> SourceWarpObj;  ///< object that carries the warp
  float decay = 0;                 ///< decay of the warp's effect on this mesh

  /// Makes `obj` (or no object) the source of the warp; the binding prepares again on next use.
  void SetTarget(SceneObject* obj);
  /// The warp on the source object, found when the binding prepares; nullptr without one.
  PlicoWarp* warp();
  /// Bumped by every SetTarget: the binding's mesh work re-prepares when it changes.
  uint32_t bindVersion() const { return bindVersion_; }

  static void describe(Describe<PlicoWarpBind>& d);

private:
  Ref<PlicoWarp> warp_;
  uint32_t bindVersion_ = 0;
  uint32_t preparedVersion_ = UINT32_MAX;
};

}  // namespace swkit
