#pragma once
// The 3D view's side of the live page: a copy of what the scene shows (every drawn mesh as the
// draw list takes it, with its deformations; the widgets; the main camera), kept while a page has
// the view open, and the batches that bring a page's three.js scene up to date
// (docs/live_page.md, "The 3D view").
//
// A page is sent each mesh once; after that only what changed travels: a moved object's world
// matrix, the runs of vertices (with their normals) that differ from the copy, a widget whose
// drawing changed, the camera when its matrices or settings change. The copy is refreshed on the
// engine's thread when the live page builds its batches, never inside a frame, and within a share
// of the time between batches: a pass over the scene that does not fit goes on in the next batch
// from where it stopped, so a scene of thousands of meshes is followed a slice at a time while
// the frame loop keeps its pace. With no view open there is no copy and nothing is done at all.
//
// Everything here runs on the engine's thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "player/live_page/wire.hpp"

namespace swkit::live_page {

class ViewScene {
public:
  using Clock = std::chrono::steady_clock;

  /// The most vertices the copy holds, over every mesh; meshes past it are counted, not shown.
  static constexpr size_t kMaxVertices = size_t{1} << 20;
  /// The share of the time between two batches that refreshing the copy may take.
  static constexpr double kTimeShare = 0.015;
  /// The most time saved up for one batch (and what a new copy starts with, so that a small
  /// scene shows whole in its first batch).
  static constexpr Clock::duration kMaxAllowance = std::chrono::milliseconds(20);
  /// Unchanged vertices between two changed ones that still join them into one run.
  static constexpr uint32_t kRunGap = 8;

  explicit ViewScene(Engine& engine);
  /// Follows another run of the same scene (a recorded trace's scene run again): items are
  /// matched by their objects' ids, which a deterministic run gives alike, so that only what
  /// differs between the two frames is sent.
  void rebind(Engine& engine);

  /// Brings the copy up to date, within the time share unless `unlimited`. Nothing is walked
  /// when no frame ran and no control request came (`controls`) since the last whole pass.
  void refresh(Clock::time_point now, uint64_t controls, bool unlimited);
  /// Whether the last pass over the scene is whole (no slice of it is waiting).
  bool settled() const { return !walking_; }

  /// Counts time spent for the view outside refresh (writing its batches) against its share.
  void charge(Clock::duration spent);
  /// The batch for pages that have everything up to the last refresh: what it changed, or
  /// nothing. Call once per refresh, before clearChanges().
  std::optional<std::string> changesText();
  /// The batch for a page that opens (or fell behind): everything, with "full".
  std::string fullText();
  /// Forgets what the last refresh changed (the pages have it).
  void clearChanges();

  size_t meshCount() const { return meshes_.size(); }
  size_t vertexCount() const { return vertexTotal_; }

  /// A drawn mesh as the view holds it.
  struct MeshItem {
    uint32_t id = 0;   ///< the page's name for it
    uint64_t key = 0;  ///< its object's id
    Ref<SceneObject> object;
    std::string path;
    uint64_t seen = 0;  ///< the last pass that found it
    // What the copy was made from: the mesh (its triangles) and the version of its vertices.
    ObjectId mesh{};
    uint64_t meshRevision = 0, version = 0;
    bool checkTopology = false;  ///< compare the triangles themselves (after a rebind)
    Matrix4 world{1.0f};
    Color color;
    std::vector<float> positions, normals;  ///< three per vertex
    std::vector<std::uint32_t> triangles;
    Vector3 lo{0}, hi{0};  ///< bounds of the positions
    // Changed since the last batch.
    bool added = true, moved = false, recoloured = false;
    bool noted = false;                               ///< listed in noted_
    std::vector<std::pair<uint32_t, uint32_t>> runs;  ///< [first, end) vertex ranges
  };
  /// A visible widget as the view draws it: its record as JSON text.
  struct WidgetItem {
    uint32_t id = 0;
    uint64_t key = 0;  ///< the widget's id
    Ref<Component> widget;
    uint64_t seen = 0;
    std::string text;
    bool changed = true;
  };

private:
  struct Walk {
    Ref<SceneObject> object;
    size_t next = 0;  ///< its next child to visit
  };
  /// What the camera text is made from, compared byte for byte: four-byte fields only, so that
  /// there is no padding.
  struct CameraShot {
    uint32_t valid = 0, orthographic = 0;
    int width = 0, height = 0;
    ObjectId camera{};
    std::array<float, 5> settings{};
    Matrix4 view{0.0f}, projection{0.0f};
    Vector3 eye{0};
  };
  static_assert(sizeof(CameraShot) == 4 * (6 + 5 + 32 + 3));
  /// Looks at the main camera (and the screen); its text is made again when they changed.
  void followCamera();
  /// The camera and screen as the page draws them, as JSON text.
  std::string cameraText() const;
  /// A batch: everything (`full`), or what changed since the last clearChanges (empty: nothing).
  std::string batchText(bool full);

  SceneObject* nextObject();
  void startPass();
  void endPass();
  /// Returns whether it copied vertices (the dear part of a visit).
  bool visit(SceneObject& o);
  bool visitMesh(SceneObject& o);
  void visitWidgets(SceneObject& o);
  MeshItem& meshItem(SceneObject& o);
  void dropMesh(size_t at);
  /// Lists a mesh that changed in this refresh, once.
  void note(MeshItem& m);
  void updateBounds();

  Engine* engine_;
  std::vector<MeshItem> meshes_;
  std::unordered_map<uint64_t, size_t> meshAt_;  // object id -> index in meshes_
  std::vector<WidgetItem> widgets_;
  std::unordered_map<uint64_t, size_t> widgetAt_;  // component id -> index in widgets_
  std::vector<uint32_t> removedMeshes_, removedWidgets_;
  std::vector<uint64_t> noted_;  // keys of the meshes changed since the last batch
  uint32_t nextId_ = 1;
  // The pass over the scene.
  std::vector<Walk> stack_;
  size_t nextRoot_ = 0;
  bool walking_ = false, passed_ = false;
  uint64_t pass_ = 0;
  int passFrame_ = -1, sentFrame_ = -1;
  uint64_t passControls_ = 0;
  size_t drawIndex_ = 0;  // meshes drawn so far in this pass: the draw list's colour order
  size_t vertexTotal_ = 0;
  size_t omittedMeshes_ = 0, omittedVertices_ = 0, passOmittedMeshes_ = 0, passOmittedVertices_ = 0;
  Vector3 boundsLo_{0}, boundsHi_{0};
  bool boundsChanged_ = true;
  std::string sentCamera_, camera_;
  CameraShot shot_;
  bool omittedChanged_ = false;
  // The time share.
  Clock::duration allowance_ = kMaxAllowance;
  Clock::time_point last_{};
  BatchText out_;
};

/// `bytes` as base64 (RFC 4648, with padding) appended to `out`.
void appendBase64(BatchText& out, const void* bytes, size_t size);

}  // namespace swkit::live_page
