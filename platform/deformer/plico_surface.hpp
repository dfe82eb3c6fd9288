#pragma once
// Path, surface, texture and playback modifiers of the deformer library.
//
// Contents
//   AttractorShape, ConformMod, CurveDeform
//   Displace, DisplaceLimits (map-driven displacement)
//   PathDeform, WorldPathDeform (deform along a spline shape)
//   PointCache, UVAdjust, UVTiles

#include <memory>

#include "platform/deformer/animation_curve.hpp"
#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"
#include "platform/deformer/plico_shape.hpp"
#include "platform/deformer/texture_ref.hpp"

namespace swkit {

// ---- AttractorShape, ConformMod, CurveDeform ------------------------------------------------------

/// Pulls the mesh towards a curve of a spline shape.
class PlicoAttractorShape final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoAttractorShape";
  std::string_view typeName() const override { return kTypeName; }
  Ref<PlicoShape> shape;  ///< spline shape that attracts
  int curve = 0;          ///< index of the curve within the shape
  int itercount = 0;      ///< iteration count
  float distance = 0;     ///< attraction distance
  float force = 0;        ///< attraction force
  float rotate = 0;       ///< attraction rotation
  float slide = 0;        ///< attraction slide
  static void describe(Describe<PlicoAttractorShape>& d);
};

/// Drapes the mesh onto the surface of another object.
class PlicoConformMod final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoConformMod";
  std::string_view typeName() const override { return kTypeName; }
  Ref<SceneObject> target;        ///< object to conform to
  float conformAmount = 0;        ///< conform amount
  float raystartoff = 0;          ///< ray start offset
  float raydist = 0;              ///< ray distance
  float offset = 0;               ///< offset from the conformed surface
  PlicoAxis axis = PlicoAxis::X;  ///< axis to conform along
  static void describe(Describe<PlicoConformMod>& d);
};

/// Deforms the mesh by an animation curve along an axis. The curve is shared, not owned: whoever
/// set it sees later changes and makes them.
class PlicoCurveDeform final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoCurveDeform";
  std::string_view typeName() const override { return kTypeName; }
  PlicoAxis axis = PlicoAxis::X;             ///< axis the curve acts along
  std::shared_ptr<AnimationCurve> defCurve;  ///< deformation curve
  float MaxDeviation = 0;                    ///< maximum deviation
  bool UsePos = false;                       ///< use Pos
  float Pos = 0;                             ///< position
  static void describe(Describe<PlicoCurveDeform>& d);
};

// ---- Displace, DisplaceLimits -----------------------------------------------------------------------

/// Fields shared by the two map-driven displacements. `offset` is the map offset; the modifier
/// offset is `Offset` of the base.
class PlicoDisplaceBase : public PlicoModifier {
public:
  Ref<Texture2D> map;                        ///< texture that drives the displacement
  float amount = 0;                          ///< displacement amount
  Vector2 offset{0};                         ///< offset of the map
  float vertical = 0;                        ///< vertical value
  Vector2 scale{1};                          ///< scale of the map
  PlicoChannel channel = PlicoChannel::Red;  ///< colour channel of the map that is read
  bool CentLum = false;                      ///< use the centre value
  float CentVal = 0;                         ///< centre value
  float Decay = 0;                           ///< decay of the effect

protected:
  template <class T>
  static void describeDisplace(Describe<T>& d);
};

class PlicoDisplace final : public PlicoDisplaceBase {
public:
  static constexpr const char* kTypeName = "PlicoDisplace";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoDisplace>& d);
};

/// A displacement limited to a box.
class PlicoDisplaceLimits final : public PlicoDisplaceBase {
public:
  static constexpr const char* kTypeName = "PlicoDisplaceLimits";
  std::string_view typeName() const override { return kTypeName; }
  Vector3 origin{0};  ///< origin of the limits box
  Vector3 size{0};    ///< size of the limits box
  static void describe(Describe<PlicoDisplaceLimits>& d);
};

// ---- PathDeform, WorldPathDeform --------------------------------------------------------------------

/// Fields shared by the two path deformers.
class PlicoPathDeformBase : public PlicoModifier {
public:
  float percent = 0;              ///< position along the path, in percent
  float stretch = 0;              ///< stretch along the path
  float twist = 0;                ///< twist along the path
  float rotate = 0;               ///< rotation about the path
  PlicoAxis axis = PlicoAxis::X;  ///< mesh axis laid along the path
  bool flip = false;              ///< flip
  Ref<PlicoShape> path;           ///< spline shape to deform along
  int curve = 0;                  ///< index of the curve within the path shape
  bool animate = false;           ///< animate along the path
  float speed = 0;                ///< speed along the path

protected:
  template <class T>
  static void describePath(Describe<T>& d);
};

/// Lays the mesh along a path in the path's local space.
class PlicoPathDeform final : public PlicoPathDeformBase {
public:
  static constexpr const char* kTypeName = "PlicoPathDeform";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoPathDeform>& d);
};

/// Lays the mesh along a path in world space.
class PlicoWorldPathDeform final : public PlicoPathDeformBase {
public:
  static constexpr const char* kTypeName = "PlicoWorldPathDeform";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoWorldPathDeform>& d);
};

// ---- PointCache, UVAdjust, UVTiles ------------------------------------------------------------------

/// Plays back cached vertex animation.
class PlicoPointCache final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoPointCache";
  std::string_view typeName() const override { return kTypeName; }
  float time = 0;                                              ///< playback time
  float maxtime = 0;                                           ///< length of the animation
  bool animated = false;                                       ///< play the animation
  bool framedelay = false;                                     ///< frame delay
  float speed = 0;                                             ///< playback speed
  PlicoRepeatMode LoopMode = PlicoRepeatMode::Loop;            ///< loop mode
  PlicoInterpMethod interpMethod = PlicoInterpMethod::Linear;  ///< interpolation method
  PlicoBlendAnimMode blendMode = PlicoBlendAnimMode::Replace;  ///< blend mode
  float weight = 0;                                            ///< weight of this point cache
  static void describe(Describe<PlicoPointCache>& d);
};

/// Scrolls, rotates and spirals the mesh's texture coordinates.
class PlicoUVAdjust final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoUVAdjust";
  std::string_view typeName() const override { return kTypeName; }
  bool animate = false;   ///< animate
  float rotspeed = 0;     ///< rotation speed
  float spiralspeed = 0;  ///< spiral speed
  Vector3 speed{0};       ///< scroll speed per axis
  float spiral = 0;       ///< spiral amount
  float spirallim = 0;    ///< spiral limit
  static void describe(Describe<PlicoUVAdjust>& d);
};

/// Shows one tile of a texture sheet, optionally animated through the tiles.
class PlicoUVTiles final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoUVTiles";
  std::string_view typeName() const override { return kTypeName; }
  int Frame = 0;                                     ///< frame of the tile animation
  int TileWidth = 0;                                 ///< tile width
  int TileHeight = 0;                                ///< tile height
  Vector2 off{0};                                    ///< offset of the tiles
  Vector2 scale{1};                                  ///< scale of the tiles
  bool Animate = false;                              ///< animate the tiles
  int EndFrame = 0;                                  ///< end frame
  float fps = 0;                                     ///< frames per second
  float AnimTime = 0;                                ///< animation time
  bool flipx = false;                                ///< flip horizontally
  bool flipy = false;                                ///< flip vertically
  PlicoRepeatMode loopMode = PlicoRepeatMode::Loop;  ///< loop mode of the tile animation
  static void describe(Describe<PlicoUVTiles>& d);
};

}  // namespace swkit
