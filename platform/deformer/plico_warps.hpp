#pragma once
// Space warps of the deformer library: each sits on its own object and deforms the meshes bound
// to it (PlicoWarpBind) within the field of effect set by the warp base. A warp whose modifier has
// the same settings takes them from plico_settings.hpp.
//
// Contents
//   BendWarp, BubbleWarp, CylindrifyWarp, GlobeWarp, HumpWarp, MeltWarp
//   NoiseWarp, RippleWarp, SinusCurveWarp, SkewWarp, SqueezeWarp, StretchWarp
//   TaperWarp, TwistWarp, WaveWarp, WavingWarp, ZStretchWarp

#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"
#include "platform/deformer/plico_settings.hpp"

namespace swkit {

// ---- BendWarp, BubbleWarp, CylindrifyWarp, GlobeWarp, HumpWarp, MeltWarp -------------------------

class PlicoBendWarp final : public PlicoWarp {
public:
  static constexpr const char* kTypeName = "PlicoBendWarp";
  std::string_view typeName() const override { return kTypeName; }
  float angle = 0;  ///< bend over the field's extent along the axis (or over the region), degrees (0: none)
  float dir = 0;    ///< direction the bend curls towards, degrees about the axis from the first other axis
  PlicoAxis axis = PlicoAxis::X;  ///< axis the bend runs along
  bool doRegion = false;  ///< bend only the region from `from` to `to`; beyond it the meshes follow rigidly
  float from = 0;         ///< start of the region along the axis, metres in the warp's frame
  float to = 0;           ///< end of the region along the axis, metres
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoBendWarp>& d);
};

class PlicoBubbleWarp final : public PlicoBubbleSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoBubbleWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoBubbleWarp>& d);
};

/// Its decay is the warp base's Decay.
class PlicoCylindrifyWarp final : public PlicoWarp {
public:
  static constexpr const char* kTypeName = "PlicoCylindrifyWarp";
  std::string_view typeName() const override { return kTypeName; }
  float Percent = 0;  ///< how far points move towards the cylinder of the field's radius, percent (0: none)
  PlicoAxis axis = PlicoAxis::X;  ///< axis of the cylinder
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoCylindrifyWarp>& d);
};

class PlicoGlobeWarp final : public PlicoGlobeSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoGlobeWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoGlobeWarp>& d);
};

class PlicoHumpWarp final : public PlicoHumpSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoHumpWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoHumpWarp>& d);
};

class PlicoMeltWarp final : public PlicoMeltSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoMeltWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoMeltWarp>& d);
};

// ---- NoiseWarp, RippleWarp, SinusCurveWarp, SkewWarp, SqueezeWarp, StretchWarp -----------------

class PlicoNoiseWarp final : public PlicoNoiseSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoNoiseWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoNoiseWarp>& d);
};

/// Its decay is the warp base's Decay.
class PlicoRippleWarp final : public PlicoWarp {
public:
  static constexpr const char* kTypeName = "PlicoRippleWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;   ///< height of the rings along y on the x axis, metres
  float amp2 = 0;  ///< height of the rings along y on the z axis, metres (blended with amp around the circle)
  float flex = 0;  ///< growth of the height away from the centre: times 1 + flex * r / field radius
  float wave = 0;  ///< distance between rings, metres (must be above 0 when an amplitude is not zero)
  float phase = 0;       ///< phase, degrees
  bool animate = false;  ///< move the rings outwards with the engine's time
  float Speed = 0;       ///< phase change when animated, degrees per second
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoRippleWarp>& d);
};

class PlicoSinusCurveWarp final : public PlicoSinusCurveSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoSinusCurveWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoSinusCurveWarp>& d);
};

class PlicoSkewWarp final : public PlicoSkewSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoSkewWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoSkewWarp>& d);
};

class PlicoSqueezeWarp final : public PlicoSqueezeSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoSqueezeWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoSqueezeWarp>& d);
};

/// Settings shared by the stretch warp and the volume-keeping z-stretch warp.
class PlicoStretchWarpBase : public PlicoWarp {
public:
  float amount = 0;   ///< stretch along the axis: scale 1 + amount (above -1)
  float amplify = 0;  ///< squash at the middle: cross scale times 1 - amplify * amount * 4t(1 - t)
  PlicoAxis axis = PlicoAxis::X;  ///< axis the stretch works along
  bool doRegion = false;          ///< limit the effect to the region from `from` to `to` along the axis
  float from = 0;                 ///< start of the region along the axis, metres in the warp's frame
  float to = 0;                   ///< end of the region along the axis, metres

protected:
  template <class T>
  static void describeStretch(Describe<T>& d);
};

class PlicoStretchWarp final : public PlicoStretchWarpBase {
public:
  static constexpr const char* kTypeName = "PlicoStretchWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoStretchWarp>& d);
};

// ---- TaperWarp, TwistWarp, WaveWarp, WavingWarp, ZStretchWarp ----------------------------------

class PlicoTaperWarp final : public PlicoTaperSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoTaperWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoTaperWarp>& d);
};

class PlicoTwistWarp final : public PlicoTwistSettings<PlicoWarp> {
public:
  static constexpr const char* kTypeName = "PlicoTwistWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoTwistWarp>& d);
};

/// A wave across the field; it has no direction of its own. Its decay is the warp base's Decay.
class PlicoWaveWarp final : public PlicoWarp {
public:
  static constexpr const char* kTypeName = "PlicoWaveWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< height of the wave along y at the near side of the field across the wave, metres
  float amp2 = 0;        ///< height of the wave at the far side across the wave, metres
  float wave = 0;        ///< wave length along x, metres (must be above 0 when an amplitude is not zero)
  float phase = 0;       ///< phase, degrees
  bool animate = false;  ///< move the wave with the engine's time
  float Speed = 0;       ///< phase change when animated, degrees per second
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoWaveWarp>& d);
};

/// Its decay is the warp base's Decay.
class PlicoWavingWarp final : public PlicoWarp {
public:
  static constexpr const char* kTypeName = "PlicoWavingWarp";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< displacement at the free edge, metres (0: none)
  float wave = 0;        ///< wave length along waveaxis, metres (must be above 0 when amp is not zero)
  float phase = 0;       ///< phase, degrees
  bool animate = false;  ///< move the waves with the engine's time
  float Speed = 0;       ///< phase change when animated, degrees per second
  PlicoAxis waveaxis = PlicoAxis::X;  ///< axis the waves travel along, from the fixed edge at its low end
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoWavingWarp>& d);
};

class PlicoZStretchWarp final : public PlicoStretchWarpBase {
public:
  static constexpr const char* kTypeName = "PlicoZStretchWarp";
  std::string_view typeName() const override { return kTypeName; }
  void deformWarp(DeformPass& pass) override;
  static void describe(Describe<PlicoZStretchWarp>& d);
};

}  // namespace swkit
