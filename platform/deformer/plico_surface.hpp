#pragma once
// Path, surface, texture and playback modifiers of the deformer library.
//
// Contents
//   AttractorShape, ConformMod, CurveDeform
//   Displace, DisplaceLimits (map-driven displacement)
//   PathDeform, WorldPathDeform (deform along a spline shape)
//   PointCache, UVAdjust, UVTiles

#include <memory>
#include <vector>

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
  Ref<PlicoShape> shape;  ///< spline shape whose curve attracts (on its own object: its transform counts)
  int curve = 0;          ///< index of the curve within the shape
  int itercount = 0;      ///< times the pull is repeated (1 when 0 or less, at most 16)
  float distance = 0;     ///< reach of the attraction: points farther from the curve stay, metres
  float force = 0;        ///< fraction of the way to the curve per pull, times the weight 1 - d / distance
  float rotate = 0;       ///< turn about the curve's tangent at full weight, degrees
  float slide = 0;        ///< move along the curve's tangent at full weight, metres
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoAttractorShape>& d);
};

/// Drapes the mesh onto the surface of another object.
class PlicoConformMod final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoConformMod";
  std::string_view typeName() const override { return kTypeName; }
  Ref<SceneObject>
      target;  ///< object whose mesh the vertices are dropped onto (its undeformed mesh, where it stands)
  float conformAmount = 0;        ///< fraction of the way to the surface, 0 to 1 (0: none)
  float raystartoff = 0;          ///< start of each ray above the vertex along the axis, metres
  float raydist = 0;              ///< length of each ray, metres (a vertex whose ray hits nothing stays)
  float offset = 0;               ///< gap kept above the surface along the axis, metres
  PlicoAxis axis = PlicoAxis::X;  ///< rays are cast down this axis, from + to -
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoConformMod>& d);
};

/// Deforms the mesh by an animation curve along an axis. The curve is shared, not owned: whoever
/// set it sees later changes and makes them.
class PlicoCurveDeform final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoCurveDeform";
  std::string_view typeName() const override { return kTypeName; }
  PlicoAxis axis = PlicoAxis::X;  ///< axis the curve runs along: t = (w - lo) / h over the mesh's extent
  std::shared_ptr<AnimationCurve> defCurve;  ///< offset profile: the curve's value at t, times MaxDeviation
  float MaxDeviation = 0;                    ///< largest offset along the first other axis, metres (0: none)
  bool UsePos = false;                       ///< shift the curve by Pos
  float Pos = 0;                             ///< shift of t when UsePos (1: the whole extent)
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoCurveDeform>& d);
};

// ---- Displace, DisplaceLimits -----------------------------------------------------------------------

/// Fields shared by the two map-driven displacements. `offset` is the map offset; the modifier
/// offset is `Offset` of the base.
class PlicoDisplaceBase : public PlicoModifier {
public:
  Ref<Texture2D> map;  ///< texture whose channel drives the displacement, sampled at the vertex's UV
  float amount = 0;    ///< displacement along the vertex normal at channel value 1, metres
  Vector2 offset{0};   ///< offset of the UVs before sampling, UV units
  float vertical = 0;  ///< displacement along y at channel value 1, metres
  Vector2 scale{1};    ///< scale of the UVs before sampling
  PlicoChannel channel = PlicoChannel::Red;  ///< colour channel of the map that is read (0 to 1)
  bool CentLum = false;                      ///< subtract CentVal, so that this value displaces nothing
  float CentVal = 0;                         ///< channel value (0 to 1) that displaces nothing when CentLum
  float Decay = 0;  ///< fall-off with distance from the centre, per metre: weight exp(-Decay * distance)

protected:
  template <class T>
  static void describeDisplace(Describe<T>& d);
};

class PlicoDisplace final : public PlicoDisplaceBase {
public:
  static constexpr const char* kTypeName = "PlicoDisplace";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoDisplace>& d);
};

/// A displacement limited to a box.
class PlicoDisplaceLimits final : public PlicoDisplaceBase {
public:
  static constexpr const char* kTypeName = "PlicoDisplaceLimits";
  std::string_view typeName() const override { return kTypeName; }
  Vector3 origin{0};  ///< centre of the box outside which nothing is displaced, metres in the gizmo frame
  Vector3 size{0};    ///< size of that box per axis, metres
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoDisplaceLimits>& d);
};

// ---- PathDeform, WorldPathDeform --------------------------------------------------------------------

/// Fields shared by the two path deformers.
class PlicoPathDeformBase : public PlicoModifier {
public:
  float percent = 0;  ///< where the mesh's low end sits along the path, percent of the path's length
  float stretch = 0;  ///< stretch of the mesh along the path: its length times 1 + stretch
  float twist = 0;    ///< twist of the cross-section from the mesh's low end to its high end, degrees
  float rotate = 0;   ///< turn of the cross-section about the path, degrees
  PlicoAxis axis = PlicoAxis::X;  ///< mesh axis laid along the path
  bool flip = false;              ///< lay the mesh along the path high end first
  Ref<PlicoShape> path;           ///< spline shape to deform along (required)
  int curve = 0;                  ///< index of the curve within the path shape
  bool animate = false;           ///< move the mesh along the path with the engine's time
  float speed = 0;                ///< movement when animated, percent of the path's length per second

protected:
  template <class T>
  static void describePath(Describe<T>& d);
};

/// Lays the mesh along a path in the path's local space.
class PlicoPathDeform final : public PlicoPathDeformBase {
public:
  static constexpr const char* kTypeName = "PlicoPathDeform";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoPathDeform>& d);
};

/// Lays the mesh along a path in world space.
class PlicoWorldPathDeform final : public PlicoPathDeformBase {
public:
  static constexpr const char* kTypeName = "PlicoWorldPathDeform";
  std::string_view typeName() const override { return kTypeName; }
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoWorldPathDeform>& d);
};

// ---- PointCache, UVAdjust, UVTiles ------------------------------------------------------------------

/// Plays back cached vertex animation.
class PlicoPointCache final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoPointCache";
  std::string_view typeName() const override { return kTypeName; }
  float time = 0;           ///< playback time, seconds
  float maxtime = 0;        ///< length of the animation, seconds: the frames spread evenly over it
  bool animated = false;    ///< advance the playback time with the engine's time
  bool framedelay = false;  ///< play one engine frame behind
  float speed = 0;          ///< playback rate when animated (1: real time)
  PlicoRepeatMode LoopMode = PlicoRepeatMode::Loop;  ///< past the end: loop, hold or go back and forth
  PlicoInterpMethod interpMethod = PlicoInterpMethod::Linear;  ///< between frames: none, linear or smooth
  PlicoBlendAnimMode blendMode = PlicoBlendAnimMode::Replace;  ///< blend towards the cache or add its offsets
  float weight = 0;                                            ///< blend weight, 0 to 1 (0: none)
  std::vector<std::vector<Vector3>> frames;  ///< cached positions: per frame, one per mesh vertex
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoPointCache>& d);
};

/// Scrolls, rotates and spirals the mesh's texture coordinates.
class PlicoUVAdjust final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoUVAdjust";
  std::string_view typeName() const override { return kTypeName; }
  bool animate = false;   ///< advance the motion with the engine's time (without it nothing moves)
  float rotspeed = 0;     ///< rotation of the UVs about (0.5, 0.5), degrees per second
  float spiralspeed = 0;  ///< growth of the spiral, degrees per UV unit of radius per second
  Vector3 speed{0};       ///< scroll in u and v, UV units per second (z is unused)
  float spiral = 0;       ///< extra rotation per UV unit of distance from (0.5, 0.5), degrees
  float spirallim = 0;    ///< largest spiral rotation, degrees (0: no limit)
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoUVAdjust>& d);
};

/// Shows one tile of a texture sheet, optionally animated through the tiles.
class PlicoUVTiles final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoUVTiles";
  std::string_view typeName() const override { return kTypeName; }
  int Frame = 0;         ///< tile shown (the first of the animation), counted along rows from the top left
  int TileWidth = 0;     ///< tiles across the sheet (0: no tiling)
  int TileHeight = 0;    ///< tiles down the sheet (0: no tiling)
  Vector2 off{0};        ///< offset of the UVs within a tile, tile units
  Vector2 scale{1};      ///< scale of the UVs within a tile
  bool Animate = false;  ///< step through the tiles from Frame to EndFrame with the engine's time
  int EndFrame = 0;      ///< last tile of the animation
  float fps = 0;         ///< tiles per second when animated
  float AnimTime = 0;    ///< time the animation has already run at the engine's start, seconds
  bool flipx = false;    ///< mirror each tile left to right
  bool flipy = false;    ///< mirror each tile top to bottom
  PlicoRepeatMode loopMode = PlicoRepeatMode::Loop;  ///< past EndFrame: loop, hold, or go back and forth
  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoUVTiles>& d);
};

}  // namespace swkit
