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
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoTwist>& d);
};

class PlicoTaper final : public PlicoTaperSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoTaper";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoTaper>& d);
};

class PlicoSkew final : public PlicoSkewSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoSkew";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoSkew>& d);
};

class PlicoStretch final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoStretch";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;  ///< stretch along the axis: scale 1 + amount, the others 1 / sqrt(1 + amount) (above -1)
  float amplify = 0;           ///< squash at the middle: cross scale times 1 - amplify * amount * 4t(1 - t)
  bool useheightaxis = false;  ///< measure the middle along axis1 instead of the stretch axis
  PlicoAxis axis = PlicoAxis::X;   ///< axis the stretch works along
  PlicoAxis axis1 = PlicoAxis::X;  ///< axis the middle is measured along when useheightaxis
  bool doRegion = false;           ///< limit the effect to the region from `from` to `to` along the axis
  float from = 0;                  ///< start of the region along the axis, metres in the gizmo frame
  float to = 0;                    ///< end of the region along the axis, metres
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoStretch>& d);
};

class PlicoSqueeze final : public PlicoSqueezeSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoSqueeze";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoSqueeze>& d);
};

class PlicoRadialSkew final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoRadialSkew";
  std::string_view typeName() const override { return kTypeName; }
  float angle = 0;  ///< cone angle: points move along the axis by r * tan(angle), degrees (held within +-89)
  PlicoAxis axis = PlicoAxis::X;   ///< axis the points move along
  PlicoAxis eaxis = PlicoAxis::X;  ///< other axis whose distance r counts (not biaxial, not the axis)
  bool biaxial = false;            ///< r is the distance from the axis, over both other axes
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoRadialSkew>& d);
};

// ---- Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push ----------------------

class PlicoCylindrify final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoCylindrify";
  std::string_view typeName() const override { return kTypeName; }
  float Percent =
      0;  ///< how far points move towards the cylinder through the farthest point, percent (0: none)
  float Decay = 0;                ///< fall-off along the axis, per metre: weight exp(-Decay * |w|)
  PlicoAxis axis = PlicoAxis::X;  ///< axis of the cylinder
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoCylindrify>& d);
};

class PlicoSpherify final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoSpherify";
  std::string_view typeName() const override { return kTypeName; }
  float percent =
      0;  ///< how far points move towards the sphere through the farthest point, percent (0: none)
  float FallOff = 0;  ///< fall-off with distance from the centre, per metre: weight exp(-FallOff * distance)
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoSpherify>& d);
};

class PlicoBubble final : public PlicoBubbleSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoBubble";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoBubble>& d);
};

class PlicoBulge final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoBulge";
  std::string_view typeName() const override { return kTypeName; }
  Vector3 Amount{0};         ///< bulge per axis: coordinate times 1 + Amount * exp(-FallOff * d^2)
  Vector3 FallOff{0};        ///< narrowness of the bulge per axis (0: the whole mesh bulges evenly)
  bool LinkFallOff = false;  ///< use FallOff.x for all three axes
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoBulge>& d);
};

class PlicoGlobe final : public PlicoGlobeSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoGlobe";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoGlobe>& d);
};

class PlicoHump final : public PlicoHumpSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoHump";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoHump>& d);
};

class PlicoMelt final : public PlicoMeltSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoMelt";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoMelt>& d);
};

class PlicoCrumple final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoCrumple";
  std::string_view typeName() const override { return kTypeName; }
  float scale = 0;       ///< largest displacement of a vertex along each axis, metres (0: none)
  float speed = 0;       ///< drift of the crumple pattern when animated, cycles per second
  float phase = 0;       ///< offset of the crumple pattern, cycles
  bool animate = false;  ///< drift the pattern with the engine's time
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoCrumple>& d);
};

class PlicoPush final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoPush";
  std::string_view typeName() const override { return kTypeName; }
  float amount = 0;  ///< distance each vertex moves, metres (0: none)
  PlicoNormType method =
      PlicoNormType::Normals;  ///< direction: the vertex normal, away from the centre, or the mean of both
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoPush>& d);
};

// ---- Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip ---------------------

class PlicoNoise final : public PlicoNoiseSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoNoise";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoNoise>& d);
};

class PlicoVertNoise final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoVertNoise";
  std::string_view typeName() const override { return kTypeName; }
  float Scale = 0;       ///< size of the noise features, metres (must be above 0 when Strength is not zero)
  float Freq = 0;        ///< drift of the noise pattern when animated, cycles per second
  float Phase = 0;       ///< offset of the noise pattern, cycles
  float decay = 0;       ///< fall-off with distance from the centre, per metre: weight exp(-decay * distance)
  float Strength = 0;    ///< largest displacement along the vertex normal, metres (0: none)
  bool Animate = false;  ///< drift the pattern with the engine's time
  bool Fractal =
      false;  ///< sum Iterations octaves, each at twice the frequency and Rough times the amplitude
  float Iterations = 0;  ///< octaves of the fractal noise (1 to 10)
  float Rough = 0;       ///< amplitude ratio from one octave to the next (0 to 1)
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoVertNoise>& d);
};

class PlicoSinusCurve final : public PlicoSinusCurveSettings<PlicoModifier> {
public:
  static constexpr const char* kTypeName = "PlicoSinusCurve";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoSinusCurve>& d);
};

class PlicoRipple final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoRipple";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;   ///< height of the rings along y on the x axis, metres
  float amp2 = 0;  ///< height of the rings along y on the z axis, metres (blended with amp around the circle)
  float flex = 0;  ///< growth of the height away from the centre: times 1 + flex * r / farthest r
  float wave = 0;  ///< distance between rings, metres (must be above 0 when an amplitude is not zero)
  float phase = 0;       ///< phase, degrees
  float Decay = 0;       ///< fall-off with distance from the centre, per metre: weight exp(-Decay * r)
  bool animate = false;  ///< move the rings outwards with the engine's time
  float Speed = 0;       ///< phase change when animated, degrees per second
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoRipple>& d);
};

class PlicoWave final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoWave";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< height of the wave along y at the near side of the mesh across the wave, metres
  float amp2 = 0;        ///< height of the wave at the far side across the wave, metres
  float wave = 0;        ///< wave length, metres (must be above 0 when an amplitude is not zero)
  float phase = 0;       ///< phase, degrees
  float Decay = 0;       ///< fall-off with distance from the wave's start line, per metre
  float dir = 0;         ///< direction the wave travels in the xz plane, degrees from x towards z
  bool animate = false;  ///< move the wave with the engine's time
  float Speed = 0;       ///< phase change when animated, degrees per second
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoWave>& d);
};

class PlicoWaving final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoWaving";
  std::string_view typeName() const override { return kTypeName; }
  float amp = 0;         ///< displacement at the free edge, metres (0: none)
  float wave = 0;        ///< wave length along waveaxis, metres (must be above 0 when amp is not zero)
  float phase = 0;       ///< phase, degrees
  float Decay = 0;       ///< fall-off with distance from the fixed edge, per metre
  bool animate = false;  ///< move the waves with the engine's time
  float Speed = 0;       ///< phase change when animated, degrees per second
  PlicoAxis waveaxis = PlicoAxis::X;  ///< axis the waves travel along, from the fixed edge at its low end
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoWaving>& d);
};

class PlicoTreeBend final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoTreeBend";
  std::string_view typeName() const override { return kTypeName; }
  float fBendScale = 0;  ///< sway of the top of the tree per metre per second of wind, metres (0: none)
  float WindDir = 0;     ///< direction the wind blows in the xz plane, degrees from x towards z
  float WindSpeed = 0;   ///< wind speed, metres per second (the sway grows with it)
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoTreeBend>& d);
};

class PlicoPageFlip final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoPageFlip";
  std::string_view typeName() const override { return kTypeName; }
  float turn = 0;  ///< turn of the page about its low-x edge, 0 to 1 for 0 to 180 degrees
  void deform(DeformPass& pass) override;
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
  Ref<SceneObject> SourceWarpObj;  ///< object that carries the warp this mesh is bound to
  float decay = 0;  ///< extra fall-off of the warp on this mesh, per metre (adds to the warp's Decay)

  /// Makes `obj` (or no object) the source of the warp; the binding prepares again on next use.
  void SetTarget(SceneObject* obj);
  /// The warp on the source object, found when the binding prepares; nullptr without one.
  PlicoWarp* warp();
  /// Bumped by every SetTarget: the binding's mesh work re-prepares when it changes.
  uint32_t bindVersion() const { return bindVersion_; }

  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoWarpBind>& d);

private:
  Ref<PlicoWarp> warp_;
  uint32_t bindVersion_ = 0;
  uint32_t preparedVersion_ = UINT32_MAX;
};

}  // namespace swkit
