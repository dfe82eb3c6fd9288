/*
 * Keeps a copy of the meshes and widgets that an engine's scene shows and writes it as JSON,
 * either whole or as the changes gathered since the last clearing. refresh walks the object tree
 * in passes, which a time allowance may cut into slices over several calls; a visit compares an
 * object with its copied item and flags what differs, and the end of a pass settles removals and
 * bounds. The camera is followed at every refresh, apart from the passes. Writing a batch leaves
 * the flags as they are, so clearChanges has to follow once the text is handed over, or the same
 * changes are written again.
 */
#include "player/live_page/view_scene.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/deformer/deformed_mesh.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/popup_list.hpp"
#include "platform/ui/scroll_bar.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/sprite.hpp"
#include "platform/ui/ui_root.hpp"

namespace swkit::live_page {

// appendBase64 encodes vertices and triangle indices as they lie in memory, with no swapping of
// bytes, so the host's byte order is the one the page receives.
static_assert(std::endian::native == std::endian::little, "the page reads vertices as little-endian floats");

namespace {

// A slice can overrun its allowance by up to this many visits, though a visit that copied vertices
// ends the group early.
constexpr size_t kVisitsPerLook = 32;  // objects visited between two looks at the clock

// The generation is part of the key, so an object that takes over a freed index gets an item of
// its own. Index 1 with generation 2 gives 4294967298.
uint64_t keyOf(ObjectId id) { return (uint64_t{id.index} << 32) | id.generation; }

// ---- what an object shows ------------------------------------------------------------------

/// The mesh an object is drawn with, by the draw list's rule: an enabled MeshFilter whose mesh has
/// triangles (the object itself takes part in the frame: the walk sees no other).
const Mesh* drawnMesh(const SceneObject& o) {
  const auto* filter = o.component<MeshFilter>();
  if (!filter || !filter->enabled()) return nullptr;
  const Mesh* mesh = filter->sharedMesh.get();
  return mesh && !mesh->triangleView().empty() ? mesh : nullptr;
}

/// The vertices an object shows and the version they are at: equal versions, equal arrays.
struct Shown {
  // Borrowed from the mesh or the deformer's result: visitMesh copies them out before it returns
  // and keeps no span.
  std::span<const Vector3> vertices, normals;
  uint64_t version = 0;
};

// The deformer library's deformed mesh: its version is read without deforming; the arrays are
// computed (or taken from its cache) only when the version moved.
uint64_t shownVersion(SceneObject& o) { return deformedMeshVersion(o); }

Shown shown(SceneObject& o, const Mesh& mesh) {
  // Without a deformed mesh the object shows its mesh's own arrays, and the mesh's revision serves
  // as the version.
  if (const DeformedMesh* d = deformedMesh(o)) return {d->vertices, d->normals, d->version};
  return {mesh.vertexView(), mesh.normalView(), mesh.revision()};
}

// ---- widgets -------------------------------------------------------------------------------

/// A widget's size in UI units before its object's scale, by kind: what a box of that kind
/// takes on a 720-unit screen. A label is as wide as its text.
Vector2 widgetSize(std::string_view kind, const UIWidget& w) {
  if (kind == "label") {
    // An empty label counts as one character, so it still has a box to draw: 12 by 24 units, while
    // "Play" takes 48 by 24.
    const auto& text = static_cast<const UILabel&>(w).text;
    return {12.0f * static_cast<float>(std::max<size_t>(text.size(), 1)), 24};
  }
  if (kind == "sprite") return {100, 100};
  if (kind == "slider") return {240, 24};
  if (kind == "scrollbar") return {24, 240};
  if (kind == "popup") return {200, 32};
  return {160, 48};  // buttons
}

/// The kind the page draws a widget as, and what it shows of it.
std::string_view widgetKind(const UIWidget& w) {
  // widgetSize and widgetRecord static_cast on the strength of these names, so a kind may be
  // returned only for the type that its dynamic_cast has confirmed. Whatever matches no test is
  // drawn as a button.
  if (dynamic_cast<const UILabel*>(&w)) return "label";
  if (dynamic_cast<const UISprite*>(&w)) return "sprite";
  if (dynamic_cast<const UISlider*>(&w)) return "slider";
  if (dynamic_cast<const UIScrollBar*>(&w)) return "scrollbar";
  if (dynamic_cast<const UIPopupList*>(&w)) return "popup";
  return "button";
}

/// Where a widget stands on the screen, in pixels from the bottom-left corner: its object's
/// position relative to the UI root it stands under (its own or a parent's), in UI units from
/// the screen's centre, scaled so that the root's manual height spans the screen's height. Its
/// box is its kind's size times its object's scale relative to the root. Without a root a UI
/// unit is a pixel.
Json widgetRecord(uint32_t id, const SceneObject& o, const UIWidget& w, const Screen& screen) {
  const SceneObject* rootObject = nullptr;
  const UIRoot* root = nullptr;
  // The search begins at the object itself and stops at the nearest root above it, so nested roots
  // do not add up.
  for (const SceneObject* p = &o; p && !root; p = p->parent())
    if ((root = p->component<UIRoot>())) rootObject = p;
  const float height = static_cast<float>(std::max(screen.height, 1));
  // Pixels per UI unit: a screen 1080 high under a manual height of 720 gives 1.5. A manual height
  // of zero or less counts as no scaling.
  const float k = root && root->manualHeight > 0 ? height / static_cast<float>(root->manualHeight) : 1.0f;
  Vector3 at = o.transform.position();
  Vector3 scale = o.transform.worldScale();
  if (rootObject) {
    at -= rootObject->transform.position();
    const Vector3 rs = rootObject->transform.worldScale();
    // An axis on which the root's scale is zero is left undivided, which keeps infinities and NaN
    // out of the box.
    for (int i = 0; i < 3; ++i)
      if (rs[i] != 0) scale[i] /= rs[i];
  }
  const std::string_view kind = widgetKind(w);
  // A mirrored object has a negative scale, but its box still needs a positive size.
  const Vector2 size = widgetSize(kind, w) * Vector2(std::abs(scale.x), std::abs(scale.y)) * k;
  const float width = static_cast<float>(std::max(screen.width, 1));
  // UI units count from the centre and the record from the bottom-left corner, hence the half
  // sizes: on a screen 1280 wide, at.x = -100 with k = 1.5 lands at 640 - 150 = 490.
  Json r{{"id", id},
         {"path", o.path()},
         {"kind", kind},
         {"type", w.typeName()},
         {"x", 0.5f * width + at.x * k},
         {"y", 0.5f * height + at.y * k},
         {"w", size.x},
         {"h", size.y},
         {"color", {w.color.r, w.color.g, w.color.b, w.color.a}}};
  if (kind == "label") r["text"] = static_cast<const UILabel&>(w).text;
  if (kind == "sprite") r["sprite"] = static_cast<const UISprite&>(w).spriteName;
  if (kind == "slider") r["value"] = static_cast<const UISlider&>(w).value();
  if (kind == "scrollbar") r["value"] = static_cast<const UIScrollBar&>(w).value();
  if (kind == "popup") r["items"] = static_cast<const UIPopupList&>(w).items;
  // Asked of the type and not of the kind, since "button" also stands for widgets that have no
  // such flag.
  if (const auto* b = dynamic_cast<const UIButton*>(&w)) r["enabled"] = b->isEnabled;
  if (const auto* b = dynamic_cast<const UIImageButton*>(&w)) r["enabled"] = b->isEnabled;
  return r;
}

// ---- text ------------------------------------------------------------------------------------

void appendFloat(BatchText& out, float v) {
  // JSON has no NaN or infinity, so these go out as null.
  if (!std::isfinite(v)) return out.lit("null");
  // to_chars writes the shortest text that reads back as the same float. A sign, nine digits, a
  // point and a four-character exponent make 15, so 24 characters are enough.
  char* p = out.room(24);
  out.advance(static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - p));
}

void appendFloats(BatchText& out, const float* v, size_t n) {
  out.put('[');
  for (size_t i = 0; i < n; ++i) {
    if (i) out.put(',');
    appendFloat(out, v[i]);
  }
  out.put(']');
}

// The floats go out in memory order, which for glm's matrices is column by column: the translation
// is in elements 12 to 14.
void appendMatrix(BatchText& out, const Matrix4& m) { appendFloats(out, &m[0][0], 16); }

void appendColor(BatchText& out, Color c) {
  const float rgb[3] = {c.r, c.g, c.b};
  appendFloats(out, rgb, 3);
}

/// Starts key `k` of the object being written (a comma first unless it is the first key).
void openKey(BatchText& out, std::string_view k) {
  // The last character written tells whether a key came before, so no state is needed. This holds
  // as long as the text so far ends inside the object being written.
  if (out.back() != '{') out.put(',');
  out.put('"');
  out.put(k);
  out.lit("\":");
}

/// Starts the next element of an array: a comma unless it is the first.
void element(BatchText& out) {
  if (out.back() != '[') out.put(',');
}

// Writes all that the page needs to draw the mesh without an earlier batch. Positions are in the
// object's own space, and the world matrix places them.
void appendAdd(BatchText& out, const ViewScene::MeshItem& m) {
  element(out);
  out.lit("{\"id\":");
  out.num(m.id);
  out.lit(",\"path\":");
  out.quoted(m.path);
  out.lit(",\"color\":");
  appendColor(out, m.color);
  out.lit(",\"world\":");
  appendMatrix(out, m.world);
  out.lit(",\"triangles\":\"");
  appendBase64(out, m.triangles.data(), m.triangles.size() * sizeof(uint32_t));
  out.lit("\",\"vertices\":\"");
  appendBase64(out, m.positions.data(), m.positions.size() * sizeof(float));
  out.lit("\",\"normals\":\"");
  appendBase64(out, m.normals.data(), m.normals.size() * sizeof(float));
  out.lit("\"}");
}

/// Copies `n` vectors into `to` (three floats each); with `runs`, records the [first, end) ranges
/// of vertices whose position or normal differs from what `to` and `normalsTo` held.
void copyVertices(std::span<const Vector3> from, std::span<const Vector3> normals, std::vector<float>& to,
                  std::vector<float>& normalsTo, std::vector<std::pair<uint32_t, uint32_t>>* runs) {
  const size_t n = from.size();
  // With `runs` the count must be the one from the last copy, since vertices added by the resize
  // would be compared with zeros. visitMesh passes null when the count changed.
  to.resize(3 * n);
  normalsTo.resize(3 * n);
  // Normals of another count than the vertices are replaced by zeros, so that both arrays keep the
  // same length and one run indexes both.
  const bool hasNormals = normals.size() == n;
  uint32_t open = 0, lastChanged = 0;
  bool inRun = false;
  for (size_t i = 0; i < n; ++i) {
    const float p[3] = {from[i].x, from[i].y, from[i].z};
    const float q[3] = {hasNormals ? normals[i].x : 0, hasNormals ? normals[i].y : 0,
                        hasNormals ? normals[i].z : 0};
    float* tp = &to[3 * i];
    float* tq = &normalsTo[3 * i];
    // Compares bits and not values: a NaN that stays the same counts as unchanged, where a float
    // comparison would report it at every copy.
    if (runs && std::memcmp(tp, p, sizeof p) == 0 && std::memcmp(tq, q, sizeof q) == 0) continue;
    std::memcpy(tp, p, sizeof p);
    std::memcpy(tq, q, sizeof q);
    if (!runs) continue;
    const auto v = static_cast<uint32_t>(i);
    // Changes close together share a run, unchanged vertices between them included. Changes at 4
    // and 6 are 2 apart: if that is within kRunGap they give [4, 7), otherwise [4, 5) and [6, 7).
    if (inRun && v - lastChanged > ViewScene::kRunGap) {
      runs->emplace_back(open, lastChanged + 1);
      inRun = false;
    }
    if (!inRun) {
      open = v;
      inRun = true;
    }
    lastChanged = v;
  }
  // The last run is still open when the vertices end, as a run is closed by a later change.
  if (runs && inRun) runs->emplace_back(open, lastChanged + 1);
}

void boundsOf(const std::vector<float>& p, Vector3& lo, Vector3& hi) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The box starts inside out. If no vertex is finite it stays so, and updateBounds knows an empty
  // box by that.
  lo = Vector3(inf);
  hi = Vector3(-inf);
  for (size_t i = 0; i + 2 < p.size(); i += 3) {
    const Vector3 v(p[i], p[i + 1], p[i + 2]);
    // A vertex with one bad coordinate is left out whole, so that it cannot stretch the box to
    // infinity.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
}

}  // namespace

void appendBase64(BatchText& out, const void* bytes, size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* b = static_cast<const unsigned char*>(bytes);
  // Every three bytes, and a rest of one or two, take four characters: 5 bytes need (5 + 2) / 3 *
  // 4 = 8.
  char* p = out.room((size + 2) / 3 * 4);
  char* const start = p;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
    *p++ = kDigits[v >> 18];
    *p++ = kDigits[(v >> 12) & 63];
    *p++ = kDigits[(v >> 6) & 63];
    *p++ = kDigits[v & 63];
  }
  // The rest is padded as base64 requires: one byte gives two digits and "==", two bytes give
  // three digits and "=".
  if (i < size) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (i + 1 < size ? uint32_t{b[i + 1]} << 8 : 0);
    *p++ = kDigits[v >> 18];
    *p++ = kDigits[(v >> 12) & 63];
    *p++ = i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  out.advance(static_cast<size_t>(p - start));
}

// ---- the copy --------------------------------------------------------------------------------

ViewScene::ViewScene(Engine& engine) : engine_(&engine) {}

// Moves the copy to another engine but keeps ids, vertices and texts, so the page receives the
// differences and not the whole scene again. Items whose keys turn up in the new engine are
// compared with the copy; the others go at the end of the first pass, their handles being empty.
void ViewScene::rebind(Engine& engine) {
  engine_ = &engine;
  for (MeshItem& m : meshes_) {
    m.object = nullptr;
    m.checkTopology = true;
    m.version = UINT64_MAX;  // versions count per engine: the vertices themselves are compared
  }
  for (WidgetItem& w : widgets_) w.widget = nullptr;
  stack_.clear();
  // Clearing passed_ makes a new pass due even if the new engine stands at the same frame number
  // as the old one.
  walking_ = passed_ = false;
  passFrame_ = -1;
}

// Earns allowance for the time since the last call, then walks until the pass ends or the
// allowance is spent. With `unlimited` a pass begun or under way is finished in this call, and its
// cost is charged all the same.
void ViewScene::refresh(Clock::time_point now, uint64_t controls, bool unlimited) {
  // The first call has no earlier time to count from and earns nothing. The cap keeps a long pause
  // from saving up one long slice.
  if (last_ != Clock::time_point{})
    allowance_ = std::min<Clock::duration>(
        kMaxAllowance, allowance_ + std::chrono::duration_cast<Clock::duration>(kTimeShare * (now - last_)));
  last_ = now;
  // Everything done here counts against the share, measured on the clock itself.
  Clock::time_point t = Clock::now();
  const Clock::time_point start = t;
  followCamera();
  if (!walking_) {
    // A finished pass holds for as long as the frame and `controls` stay the same; a new value of
    // `controls` calls for another pass even while the frame stands still. With the allowance
    // spent, a new pass waits for a later call.
    if ((passed_ && engine_->frame() == passFrame_ && controls == passControls_) ||
        (!unlimited && allowance_ <= Clock::duration::zero())) {
      allowance_ -= Clock::now() - start;
      return;
    }
    passControls_ = controls;
    startPass();
  }
  // The allowance is tested between groups of visits, so it can fall below zero; the debt is paid
  // from what later calls earn.
  while (walking_ && (unlimited || allowance_ > Clock::duration::zero())) {
    for (size_t k = 0; k < kVisitsPerLook; ++k) {
      SceneObject* o = nextObject();
      if (!o) {
        endPass();
        break;
      }
      // True means that vertices were copied, the costly kind of visit, so the clock is read at
      // once.
      if (visit(*o)) break;
    }
    const Clock::time_point after = Clock::now();
    allowance_ -= after - t;
    t = after;
  }
  // The framing view follows the bounds that a pass just settled.
  if (!walking_ && boundsChanged_) {
    // The bounds are not part of the shot, so an unchanged camera would pass as equal and keep the
    // old framing. Marking the shot invalid forces the text to be written.
    shot_.valid = 0;
    followCamera();
    allowance_ -= Clock::now() - t;
  }
}

// Counts work done outside refresh against the same allowance, which may go below zero by it.
void ViewScene::charge(Clock::duration spent) { allowance_ -= spent; }

// Gathers the camera's settings and matrices as plain numbers and compares them bit by bit with
// the last shot. It runs even when the allowance is spent, so the camera does not wait for a
// sliced pass.
void ViewScene::followCamera() {
  CameraShot s;
  s.width = std::max(engine_->screen.width, 1);
  s.height = std::max(engine_->screen.height, 1);
  Camera* cam = Camera::mainCamera(*engine_);
  if (cam) {
    s.camera = cam->id();
    s.orthographic = cam->orthographic;
    s.settings = {cam->verticalFov, cam->orthographicSize, cam->nearPlane, cam->farPlane, cam->aspect()};
    s.view = cam->viewMatrix();
    s.projection = cam->projectionMatrix();
    s.eye = cam->transform().position();
  }
  s.valid = 1;
  // Only a camera that moved or changed is written out (the text is the dear part).
  if (shot_.valid != 0 && std::memcmp(&s, &shot_, sizeof s) == 0) return;
  shot_ = s;
  std::string text = cameraText();
  if (text != sentCamera_) camera_ = std::move(text);
}

// Walks depth first, a parent before its children, and can stop after any object: each stack entry
// holds an object and the index of its next child. An inactive or dying object is passed over with
// all below it. Null means that the roots are used up.
SceneObject* ViewScene::nextObject() {
  for (;;) {
    if (stack_.empty()) {
      const std::vector<SceneObject*>& roots = engine_->roots();
      // An index, unlike an iterator, survives changes to the roots between two slices. A root
      // that shifts past it is missed by this pass, which endPass allows for.
      while (nextRoot_ < roots.size()) {
        SceneObject* r = roots[nextRoot_++];
        if (r->ownActive() && !r->destroying()) {
          stack_.push_back({r, 0});
          return r;
        }
      }
      return nullptr;
    }
    Walk& w = stack_.back();
    SceneObject* o = w.object.get();
    // An object gone or switched off since the last slice: its subtree is left for the next pass.
    if (!o || !o->ownActive() || o->destroying()) {
      stack_.pop_back();
      continue;
    }
    const std::vector<SceneObject*>& children = o->children();
    while (w.next < children.size()) {
      // The index moves on before the push below, which may reallocate the stack and leave `w`
      // dangling.
      SceneObject* c = children[w.next++];
      if (c->ownActive() && !c->destroying()) {
        stack_.push_back({c, 0});
        return c;
      }
    }
    stack_.pop_back();
  }
}

void ViewScene::startPass() {
  // A new number makes every item unseen at once, with no walk to reset marks.
  ++pass_;
  // A pass spread over several frames carries the number of the frame it began at; the later frame
  // then makes another pass due.
  passFrame_ = engine_->frame();
  stack_.clear();
  nextRoot_ = 0;
  drawIndex_ = 0;
  passOmittedMeshes_ = passOmittedVertices_ = 0;
  walking_ = true;
}

void ViewScene::endPass() {
  walking_ = false;
  passed_ = true;
  // What the pass did not find is gone, unless the walk went round it (an object moved between
  // two slices) and it is still drawn: the next pass visits it.
  for (size_t i = meshes_.size(); i-- > 0;) {
    // Going from the end keeps the removal simple: dropMesh fills the hole with the last item,
    // which has been looked at already. Dropping the first of A, B, C puts C in its place.
    MeshItem& m = meshes_[i];
    if (m.seen == pass_) continue;
    SceneObject* o = m.object.get();
    if (!o || !Engine::takesPart(*o) || !drawnMesh(*o)) dropMesh(i);
  }
  for (size_t i = widgets_.size(); i-- > 0;) {
    WidgetItem& w = widgets_[i];
    if (w.seen == pass_) continue;
    Component* c = w.widget.get();
    // A live widget that the walk missed keeps its last record until a pass reaches it.
    if (c && !c->destroying() && c->enabled() && Engine::takesPart(c->sceneObject())) continue;
    removedWidgets_.push_back(w.id);
    widgetAt_.erase(w.key);
    if (i + 1 != widgets_.size()) {
      w = std::move(widgets_.back());
      widgetAt_[w.key] = i;
    }
    widgets_.pop_back();
  }
  // The pass counts apart from the published numbers, so a batch written between two slices does
  // not show a half-finished count.
  if (passOmittedMeshes_ != omittedMeshes_ || passOmittedVertices_ != omittedVertices_) {
    omittedMeshes_ = passOmittedMeshes_;
    omittedVertices_ = passOmittedVertices_;
    omittedChanged_ = true;
  }
  updateBounds();
}

bool ViewScene::visit(SceneObject& o) {
  const bool copied = visitMesh(o);
  visitWidgets(o);
  return copied;
}

ViewScene::MeshItem& ViewScene::meshItem(SceneObject& o) {
  const uint64_t key = keyOf(o.id());
  // The size before the insertion is the index that the new item is about to take.
  auto [it, fresh] = meshAt_.try_emplace(key, meshes_.size());
  if (fresh) {
    MeshItem& m = meshes_.emplace_back();
    m.id = nextId_++;
    m.key = key;
    m.object = &o;
    m.path = o.path();
    return m;
  }
  MeshItem& m = meshes_[it->second];
  if (!m.object.is(&o)) {  // after a rebind: the same object of another run
    m.object = &o;
    m.path = o.path();
  }
  return m;
}

bool ViewScene::visitMesh(SceneObject& o) {
  const Mesh* mesh = drawnMesh(o);
  if (!mesh) return false;
  // Counted before the vertex limit is applied, so an omitted mesh uses up its index and the
  // colours of those after it do not shift.
  const size_t index = drawIndex_++;
  const size_t count = mesh->vertexCount();
  auto known = meshAt_.find(keyOf(o.id()));
  const size_t had = known == meshAt_.end() ? 0 : meshes_[known->second].positions.size() / 3;
  // The item's present share is taken out before the new count goes in: with 900 held in all, 100
  // of them this object's, a mesh of 150 is tested as 900 - 100 + 150 = 950.
  if (vertexTotal_ - had + count > kMaxVertices) {
    // Past what the view holds: counted, and not shown.
    if (known != meshAt_.end()) dropMesh(known->second);
    ++passOmittedMeshes_;
    passOmittedVertices_ += count;
    return false;
  }
  MeshItem& m = meshItem(o);
  m.seen = pass_;
  const Matrix4 world = worldMatrix(o.transform);
  if (world != m.world) {
    m.world = world;
    m.moved = true;
  }
  const Color color = drawColor(index);
  if (!(color == m.color)) {
    m.color = color;
    m.recoloured = true;
  }
  // A new mesh or revision may have moved vertices alone, so the triangles are compared as well,
  // and the page is sent the whole mesh again only if they or the vertex count differ.
  const bool sameMesh = mesh->id() == m.mesh && mesh->revision() == m.meshRevision;
  if (!sameMesh || m.checkTopology) {
    const std::vector<uint32_t>& t = mesh->triangleView();
    if (t != m.triangles) {
      m.triangles = t;
      m.added = true;  // new triangles: the page takes the whole mesh again
    }
    m.mesh = mesh->id();
    m.meshRevision = mesh->revision();
    m.checkTopology = false;
  }
  // sameMesh was taken before the item's mesh and revision were updated, so a new revision goes on
  // to the copy. Here the vertices are as they were, but a move or a new colour still has to be
  // noted.
  if (!m.added && sameMesh && shownVersion(o) == m.version) {
    note(m);
    return false;
  }
  const Shown s = shown(o, *mesh);
  // Runs can only overwrite vertices the page already has, so another count means sending the
  // whole mesh.
  if (s.vertices.size() != m.positions.size() / 3) m.added = true;
  // Has to come before copyVertices, which resizes m.positions and with it the old count.
  vertexTotal_ = vertexTotal_ - m.positions.size() / 3 + s.vertices.size();
  // Runs pile up over passes until clearChanges. Where they overlap, the batch repeats the newest
  // values, since it reads the positions when it is written.
  copyVertices(s.vertices, s.normals, m.positions, m.normals, m.added ? nullptr : &m.runs);
  note(m);
  m.version = s.version;
  Vector3 lo, hi;
  boundsOf(m.positions, lo, hi);
  if (lo != m.lo || hi != m.hi) {
    m.lo = lo;
    m.hi = hi;
    boundsChanged_ = true;
  }
  return true;
}

// The finished JSON record is itself the copy: it is built anew at each visit and compared as
// text, so a change in any written field marks the widget. A new item's empty text differs from
// every record.
void ViewScene::visitWidgets(SceneObject& o) {
  for (Component* c : o.components()) {
    if (c->destroying() || !c->enabled()) continue;
    const auto* w = dynamic_cast<const UIWidget*>(c);
    if (!w) continue;
    const uint64_t key = keyOf(c->id());
    auto [it, fresh] = widgetAt_.try_emplace(key, widgets_.size());
    if (fresh) {
      WidgetItem& n = widgets_.emplace_back();
      n.id = nextId_++;
      n.key = key;
    }
    WidgetItem& item = widgets_[it->second];
    item.widget = c;
    item.seen = pass_;
    std::string text = jsonText(widgetRecord(item.id, o, *w, engine_->screen));
    if (text != item.text) {
      item.text = std::move(text);
      item.changed = true;
    }
  }
}

void ViewScene::note(MeshItem& m) {
  // The flag keeps a mesh from being listed twice. Keys are listed and not indices, because
  // dropMesh moves items about.
  if (!m.noted && (m.added || m.moved || m.recoloured || !m.runs.empty())) {
    m.noted = true;
    noted_.push_back(m.key);
  }
}

void ViewScene::dropMesh(size_t at) {
  MeshItem& m = meshes_[at];
  removedMeshes_.push_back(m.id);
  vertexTotal_ -= m.positions.size() / 3;
  meshAt_.erase(m.key);
  // The last item moves into the hole and its map entry follows it; an item that is already last
  // must not be moved onto itself. Indices and references to either item are stale afterwards.
  if (at + 1 != meshes_.size()) {
    m = std::move(meshes_.back());
    meshAt_[m.key] = at;
  }
  meshes_.pop_back();
  boundsChanged_ = true;
}

void ViewScene::updateBounds() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Vector3 lo(inf), hi(-inf);
  for (const MeshItem& m : meshes_) {
    // An empty box has lo above hi; the negated test also catches NaN.
    if (!(m.lo.x <= m.hi.x)) continue;
    // The bits of c pick the corner: c = 5 takes hi.x, lo.y and hi.z. Eight corners per mesh spare
    // a walk over its vertices, at the price of a looser box when the mesh is rotated.
    for (int c = 0; c < 8; ++c) {
      const Vector3 corner((c & 1) ? m.hi.x : m.lo.x, (c & 2) ? m.hi.y : m.lo.y, (c & 4) ? m.hi.z : m.lo.z);
      const Vector3 w(m.world * Vector4(corner, 1.0f));
      if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) continue;
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
  }
  // With nothing to show the bounds shrink to the origin, so that no infinity reaches the framing
  // or the text.
  if (!(lo.x <= hi.x)) lo = hi = Vector3(0);
  if (lo != boundsLo_ || hi != boundsHi_) {
    boundsLo_ = lo;
    boundsHi_ = hi;
    boundsChanged_ = true;
  }
}

// ---- batches ---------------------------------------------------------------------------------

std::string ViewScene::cameraText() const {
  BatchText out;
  const int width = std::max(engine_->screen.width, 1), height = std::max(engine_->screen.height, 1);
  out.lit("{\"screen\":[");
  out.num(width);
  out.put(',');
  out.num(height);
  out.put(']');
  Camera* cam = Camera::mainCamera(*engine_);
  std::string problem = cam ? cameraProblem(*cam, width, height) : std::string();
  RenderView v;
  // A camera with a problem is still described below, along with the problem, but the matrices
  // then come from a view that frames the scene's bounds, as they do without a camera.
  if (cam && problem.empty()) {
    v = {cam->viewMatrix(), cam->projectionMatrix(), cam->transform().position()};
  } else {
    DrawList bounds;
    bounds.boundsMin = boundsLo_;
    bounds.boundsMax = boundsHi_;
    v = framingView(bounds, width, height);
  }
  if (cam) {
    out.lit(",\"object\":");
    out.quoted(cam->sceneObject().path());
    out.put(cam->orthographic ? std::string_view(",\"orthographic\":true")
                              : std::string_view(",\"orthographic\":false"));
    const std::pair<std::string_view, float> settings[] = {{"fov", cam->verticalFov},
                                                           {"size", cam->orthographicSize},
                                                           {"near", cam->nearPlane},
                                                           {"far", cam->farPlane},
                                                           {"aspect", cam->aspect()}};
    for (const auto& [k, f] : settings) {
      openKey(out, k);
      appendFloat(out, f);
    }
    if (!problem.empty()) {
      out.lit(",\"problem\":");
      out.quoted(problem);
    }
  } else {
    out.lit(",\"object\":null");
  }
  out.lit(",\"view\":");
  appendMatrix(out, v.view);
  out.lit(",\"projection\":");
  appendMatrix(out, v.projection);
  out.lit(",\"eye\":");
  appendFloats(out, &v.eye.x, 3);
  out.put('}');
  return out.str();
}

// Writes from the flags and leaves them untouched. A full batch states everything held, for a page
// that has nothing yet; the other kind holds what changed and may come back empty.
std::string ViewScene::batchText(bool full) {
  BatchText& out = out_;
  out.clear();
  out.put('{');
  if (full) out.lit("\"full\":true,");
  out.lit("\"frame\":");
  out.num(passFrame_);
  const size_t bare = out.size();
  if (full || !camera_.empty()) {
    out.lit(",\"camera\":");
    // A full batch needs a camera even if no change is waiting, and then repeats the text last
    // sent.
    out.put(camera_.empty() ? sentCamera_ : camera_);
  }
  if (full || boundsChanged_) {
    const float b[6] = {boundsLo_.x, boundsLo_.y, boundsLo_.z, boundsHi_.x, boundsHi_.y, boundsHi_.z};
    out.lit(",\"bounds\":");
    appendFloats(out, b, 6);
  }
  // Lists of the meshes that `want` picks, written by `write`.
  // Lists of the meshes that `want` picks, written by `write`: of every mesh for a full batch, of
  // those the last refresh changed for the others (a frame that moves a few of many meshes costs
  // no walk over the rest).
  auto list = [&](std::string_view name, auto want, auto write) {
    // The key is written with the first match, so a list without matches leaves no trace; the test
    // for an empty batch at the end depends on it.
    bool open = false;
    auto one = [&](const MeshItem& m) {
      if (!want(m)) return;
      if (!open) {
        openKey(out, name);
        out.put('[');
        open = true;
      }
      write(m);
    };
    if (full) {
      for (const MeshItem& m : meshes_) one(m);
    } else {
      // A noted mesh may have been dropped since, and its key then finds nothing.
      for (uint64_t k : noted_)
        if (auto it = meshAt_.find(k); it != meshAt_.end()) one(meshes_[it->second]);
    }
    if (open) out.put(']');
  };
  auto entry = [&](const MeshItem& m, std::string_view field) {
    element(out);
    out.lit("{\"id\":");
    out.num(m.id);
    out.put(',');
    out.put('"');
    out.put(field);
    out.lit("\":");
  };
  list(
      "add", [full](const MeshItem& m) { return full || m.added; },
      [&](const MeshItem& m) { appendAdd(out, m); });
  if (!full) {
    // An added mesh is left out of this list and the next two, as its "add" entry already carries
    // the newest matrix, colour and vertices.
    list(
        "move", [](const MeshItem& m) { return !m.added && m.moved; },
        [&](const MeshItem& m) {
          entry(m, "world");
          appendMatrix(out, m.world);
          out.put('}');
        });
    list(
        "color", [](const MeshItem& m) { return !m.added && m.recoloured; },
        [&](const MeshItem& m) {
          entry(m, "color");
          appendColor(out, m.color);
          out.put('}');
        });
    list(
        "runs", [](const MeshItem& m) { return !m.added && !m.runs.empty(); },
        [&](const MeshItem& m) {
          // Each run is an entry of its own under the same id. The run [4, 7) starts at float 12
          // and takes 9 floats, 36 bytes, for the positions and as many for the normals.
          for (const auto& [first, end] : m.runs) {
            entry(m, "at");
            out.num(first);
            out.lit(",\"vertices\":\"");
            appendBase64(out, &m.positions[3 * first], 3 * (end - first) * sizeof(float));
            out.lit("\",\"normals\":\"");
            appendBase64(out, &m.normals[3 * first], 3 * (end - first) * sizeof(float));
            out.lit("\"}");
          }
        });
  }
  auto ids = [&](std::string_view name, const std::vector<uint32_t>& v) {
    if (v.empty()) return;
    openKey(out, name);
    out.put('[');
    for (uint32_t id : v) {
      element(out);
      out.num(id);
    }
    out.put(']');
  };
  // A full batch lists what exists, so it has no removals to tell.
  if (!full) ids("remove", removedMeshes_);
  bool open = false;
  for (const WidgetItem& w : widgets_)
    if (full || w.changed) {
      if (!open) {
        openKey(out, "widgets");
        out.put('[');
        open = true;
      }
      element(out);
      out.put(w.text);
    }
  if (open) out.put(']');
  if (!full) ids("widgetsGone", removedWidgets_);
  if (full || omittedChanged_) {
    out.lit(",\"omitted\":{\"meshes\":");
    out.num(static_cast<long long>(omittedMeshes_));
    out.lit(",\"vertices\":");
    out.num(static_cast<long long>(omittedVertices_));
    out.put('}');
  }
  out.put('}');
  // `bare` is the length just after the frame number, so one character more means that only the
  // closing brace followed: 10 and 11 for frame 7. Such a batch still goes out when the page has
  // not been told of the frame.
  if (!full && out.size() == bare + 1 && passFrame_ == sentFrame_) return {};
  return out.str();
}

// Returns nullopt when there is nothing to tell. Asking again before clearChanges gives the same
// changes.
std::optional<std::string> ViewScene::changesText() {
  std::string t = batchText(false);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string ViewScene::fullText() { return batchText(true); }

// Makes the present state the one that later changes are counted from. Called before the text is
// handed over, it would lose those changes for the page.
void ViewScene::clearChanges() {
  if (!camera_.empty()) sentCamera_.swap(camera_);
  camera_.clear();
  sentFrame_ = passFrame_;
  boundsChanged_ = omittedChanged_ = false;
  // Reaches every flagged mesh without a walk over all, since visitMesh calls note on each path
  // that can leave a flag set.
  for (uint64_t k : noted_)
    if (auto it = meshAt_.find(k); it != meshAt_.end()) {
      MeshItem& m = meshes_[it->second];
      m.added = m.moved = m.recoloured = m.noted = false;
      m.runs.clear();
    }
  noted_.clear();
  for (WidgetItem& w : widgets_) w.changed = false;
  removedMeshes_.clear();
  removedWidgets_.clear();
}

}  // namespace swkit::live_page
