/*
 * Turns a mesh and its object's deformers into kept arrays, rebuilt only when their inputs change.
 * A read first runs a recording walk, which gathers the mesh id, its revision and the deformers'
 * settings into a byte key. If that key differs from the entry's, the entry gets a new version and
 * turns stale. For a stale entry, deformedMesh copies the mesh and walks again with applying set,
 * so the deformers edit the copy one after another. Around a kernel, an enter call prepares the
 * points and leaveFrame checks and commits them. PassState carries the state that both walks and
 * the pass share.
 */
#include "platform/deformer/deformed_mesh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/deformer/deform_pass_internal.hpp"
#include "platform/deformer/plico_modifier.hpp"
#include "platform/deformer/plico_morph.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace detail {

/// How the current kernel's points relate to the object's.
enum class FrameMode : uint8_t { None, InPlace, Transformed, Warp };

/// Everything one walk over an object's deformers holds. The scratch arrays belong to the
/// engine's MeshDeformation and keep their room from one walk to the next.
struct PassState {
  Engine* engine = nullptr;
  SceneObject* object = nullptr;
  const Mesh* mesh = nullptr;
  bool applying = false;
  std::vector<uint8_t>* key = nullptr;
  // Null in a walk that only records, as are uv and the scratch arrays below, so they may be
  // touched only once applying is known to be true.
  std::vector<Vector3>* points = nullptr;
  std::vector<Vector2>* uv = nullptr;
  MeshDeformation::Impl* keeper = nullptr;

  // The deformer being read or applied, and the warp it brings in (a warp binding's).
  const Component* current = nullptr;
  // Reset with current after each deformer, so a bad setting is not blamed on an earlier
  // deformer's warp.
  const Component* secondary = nullptr;
  bool bad = false;     ///< the current deformer does nothing more (a bad setting or a failure)
  bool failed = false;  ///< ... and the failure was logged already
  // Decides at the end whether normals are recomputed or copied from the mesh; a kernel that was
  // rolled back does not set it.
  bool moved = false;   ///< some kernel moved the points

  // The frame of the kernel that runs.
  FrameMode mode = FrameMode::None;
  // Takes kernel points back to the object's local space. It is used in the Transformed and Warp
  // modes only, since InPlace kernels edit the object's points directly.
  Matrix4 back{1.0f};
  Matrix4 toWarp{1.0f};
  Vector3 warpSize{0};
  float warpDecay = 0;
  bool warpBound = false;
  std::vector<Vector3>* frame = nullptr;
  std::vector<Vector3>* backup = nullptr;
  std::vector<Vector3>* normals = nullptr;
  std::vector<Vector3>* frameNormals = nullptr;
};

}  // namespace detail

// ---- the keeper ---------------------------------------------------------------------------------

struct MeshDeformation::Impl {
  struct Entry {
    Ref<SceneObject> object;
    std::vector<uint8_t> key;
    DeformedMesh result;
    // True until the arrays have been computed for the current key. A new entry also has an empty
    // key, which cannot equal a walked one because that holds at least the mesh id and revision.
    bool stale = true;
  };
  std::unordered_map<uint64_t, Entry> entries;
  // Entry count that triggers the next sweep. It doubles with the survivors, so sweeping stays
  // cheap per insert: 100 live entries after a sweep put the next at 200, and 10 put it at 64.
  size_t sweepAt = 64;
  // Shared by all entries and not reset by clear(), so a version handed out before a clear is not
  // given again to different arrays.
  std::uint64_t lastVersion = 0;
  std::vector<uint8_t> key;  // the walk's key, swapped into an entry when it differs
  std::vector<Vector3> frame, backup, normals, frameNormals;
  std::set<std::pair<uint64_t, std::string>, std::less<>> logged;

  static uint64_t idOf(const Object& o) {
    // Generation in the high half and index in the low: generation 2, index 5 gives 0x200000005. A
    // reused index with a new generation therefore gets an entry of its own.
    return (static_cast<uint64_t>(o.id().generation) << 32) | o.id().index;
  }

  /// The entry of `o`, made on first use; entries of destroyed objects go now and then.
  Entry& entryOf(SceneObject& o) {
    // Sweeping comes before the lookup, because erasing afterwards could invalidate the reference
    // about to be returned.
    if (entries.size() >= sweepAt) {
      std::erase_if(entries, [](const auto& kv) { return !kv.second.object; });
      sweepAt = std::max<size_t>(64, entries.size() * 2);
    }
    Entry& e = entries[idOf(o)];
    if (!e.object) e.object = Ref<SceneObject>(&o);
    return e;
  }

  void logOnce(Engine& engine, const Component& who, std::string text) {
    // The set takes a copy of the text, which leaves the original free to be moved into the log
    // entry below. A different message from the same component still gets through.
    if (!logged.emplace(idOf(who), text).second) return;
    engine.log.write(LogEntry{engine.frame(), LogLevel::Warning, "engine", std::move(text),
                              Ref<Object>(const_cast<Component*>(&who))});
  }
};

MeshDeformation::MeshDeformation(Engine& e) : EngineService(e), impl_(std::make_unique<Impl>()) {}
MeshDeformation::~MeshDeformation() = default;
// Destroys the kept results, so pointers that deformedMesh returned earlier dangle afterwards.
// Messages already logged stay remembered and are not repeated.
void MeshDeformation::clear() { impl_->entries.clear(); }

// ---- the pass -----------------------------------------------------------------------------------

namespace {

Matrix4 localToParent(const Transform& t) {
  // Applied to a point from right to left: scale, then rotate, then translate.
  Matrix4 m = glm::translate(Matrix4(1.0f), t.localPosition) * glm::mat4_cast(t.localRotation);
  return glm::scale(m, t.localScale);
}

Matrix4 worldMatrix(const SceneObject& o) {
  Matrix4 m = localToParent(o.transform);
  // Each ancestor multiplies from the left, so the object's own transform acts on a point first
  // and the root's last.
  for (const SceneObject* p = o.parent(); p; p = p->parent()) m = localToParent(p->transform) * m;
  return m;
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Matrix4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

/// Whether a kernel turned a finite point into one that is not.
bool spoiled(std::span<const Vector3> before, std::span<const Vector3> after) {
  // A point that was already not finite in the mesh is not held against the kernel; otherwise one
  // bad source vertex would disable every deformer on the object.
  for (size_t i = 0; i < after.size(); ++i)
    if (!finite(after[i]) && finite(before[i])) return true;
  return false;
}

/// The first declared field of `c` whose value holds a number that is not finite ("" for none).
bool holdsNonFinite(const Json& j) {
  if (j.is_number_float()) return !std::isfinite(j.get<double>());
  if (j.is_array() || j.is_object())
    for (const Json& e : j)
      if (holdsNonFinite(e)) return true;
  return false;
}
std::string nonFiniteField(const Component& c) {
  // Only used to word the message. Without a registry, a registered type or a matching field the
  // result is empty, and walk() falls back to a general wording.
  const TypeRegistry* types = c.engine().types();
  const TypeInfo* t = types ? types->find(c.typeName()) : nullptr;
  if (t)
    for (const FieldDesc& f : t->fields)
      if (f.dump && holdsNonFinite(f.dump(&c))) return f.name;
  return {};
}

std::string nameOf(const Component& c) {
  return fmt::format("{} on {}", c.typeName(), c.sceneObject().path());
}

}  // namespace

void DeformPass::record(const void* p, size_t n) {
  // Bytes are appended without tags or separators, so the key depends on the order of reads. A
  // deformer must read its settings in a fixed order, before it asks skip().
  const auto* b = static_cast<const uint8_t*>(p);
  s_.key->insert(s_.key->end(), b, b + n);
}

// Leaves failed unset, which tells finish() in walk() that the message is still to be logged.
void DeformPass::markBad() { s_.bad = true; }
bool DeformPass::applying() const { return s_.applying; }
bool DeformPass::bad() const { return s_.bad; }
Engine& DeformPass::engine() const { return *s_.engine; }
SceneObject& DeformPass::object() const { return *s_.object; }
std::span<Vector3> DeformPass::points() { return *s_.points; }
std::span<Vector2> DeformPass::uv() { return *s_.uv; }
std::span<const Vector3> DeformPass::base() const { return s_.mesh->vertexView(); }

void DeformPass::readObject(const Object* o) {
  // No object is recorded as a default id, so binding or unbinding one changes the key.
  const ObjectId id = o ? o->id() : ObjectId{};
  record(&id, sizeof id);
}

Matrix4 DeformPass::worldOf(const SceneObject& o) {
  const Matrix4 m = worldMatrix(o);
  // Recorded without the finite check that read() makes; enterWarp tests the matrices it is given
  // instead.
  record(&m, sizeof m);
  return m;
}

// Having the time in the key makes the arrays stale whenever the clock has moved on since the last
// read.
float DeformPass::time() { return read(s_.engine->time.elapsed); }
float DeformPass::frameDelta() { return read(s_.engine->time.frameDelta); }

Matrix4 DeformPass::fromLocalOf(const SceneObject& other) {
  // Goes up to world space and down again. With no rotation or scale, the object at x = 3 and
  // other at x = 5, other's origin lands at x = 2.
  return glm::inverse(worldOf(*s_.object)) * worldOf(other);
}
Matrix4 DeformPass::toLocalOf(const SceneObject& other) {
  return glm::inverse(worldOf(other)) * worldOf(*s_.object);
}

void DeformPass::fail(std::string_view why) {
  // From here skip() is true for this deformer and the enter calls refuse, while failed keeps
  // finish() from logging a second message.
  s_.bad = true;
  s_.failed = true;
  if (s_.current)
    s_.keeper->logOnce(*s_.engine, *s_.current, fmt::format("{}: {}", nameOf(*s_.current), why));
}

Matrix4 DeformPass::gizmoFrom(const PlicoModifier& m) const {
  // q = S^-1 R^-1 (p - gizmoPos) - Offset
  Matrix4 r = glm::mat4_cast(glm::inverse(quaternionFromEuler(m.gizmoRot)));
  // Divides by the scale, so enterGizmo turns away a zero component first. Along one axis with
  // gizmoPos 1, scale 2 and Offset 0.5, a point at 5 lands at (5 - 1) / 2 - 0.5 = 1.5.
  Matrix4 out = glm::translate(Matrix4(1.0f), -m.Offset) * glm::scale(Matrix4(1.0f), 1.0f / m.gizmoScale) * r;
  return glm::translate(out, -m.gizmoPos);
}

namespace {
bool identityGizmo(const PlicoModifier& m) {
  // Exact comparison is intended: only a true identity may take the path without matrices, which
  // spares the points the rounding of a trip there and back.
  return m.Offset == Vector3(0) && m.gizmoPos == Vector3(0) && m.gizmoRot == Vector3(0) &&
         m.gizmoScale == Vector3(1);
}

void boundsOf(detail::KernelFrame& f) {
  // An empty frame has no first point to start from, so its bounds stay at their defaults.
  if (f.n == 0) return;
  f.lo = f.hi = f.q[0];
  for (size_t i = 1; i < f.n; ++i) {
    f.lo = glm::min(f.lo, f.q[i]);
    f.hi = glm::max(f.hi, f.q[i]);
  }
}
}  // namespace

// When this returns false the kernel does not run and leaveFrame is not called, so the points stay
// as they are.
bool DeformPass::enterGizmo(const PlicoModifier& m, KernelNeeds needs, detail::KernelFrame& f) {
  if (s_.bad || !s_.applying) return false;
  if (m.gizmoScale.x == 0 || m.gizmoScale.y == 0 || m.gizmoScale.z == 0) {
    fail("its gizmo scale has a zero component, so it leaves the mesh as it was");
    return false;
  }
  std::vector<Vector3>& pts = *s_.points;
  Matrix4 into(1.0f);
  if (identityGizmo(m)) {
    *s_.backup = pts;
    f.q = pts.data();
    s_.mode = detail::FrameMode::InPlace;
  } else {
    into = gizmoFrom(m);
    std::vector<Vector3>& q = *s_.frame;
    q.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) q[i] = Vector3(into * Vector4(pts[i], 1.0f));
    // No backup is needed in this mode: the kernel works on the scratch copy, and the object's
    // points stay untouched until leaveFrame accepts the result.
    s_.back = glm::inverse(into);
    f.q = q.data();
    s_.mode = detail::FrameMode::Transformed;
  }
  f.n = pts.size();
  boundsOf(f);
  if (needs != KernelNeeds::Points) {
    // Directions along the surface: the normals of the points as they stand (from the
    // triangles), else the mesh's own, turned into the frame; away from the centre where none.
    std::vector<Vector3>& n = *s_.normals;
    const auto& tris = s_.mesh->triangleView();
    if (!tris.empty())
      computeNormals(pts, tris, n);
    else
      n.assign(s_.mesh->normalView().begin(), s_.mesh->normalView().end());
    // Vertices without a normal get zero, which the loop below replaces by the direction from the
    // frame's origin.
    n.resize(pts.size(), Vector3(0));
    // Normals need the inverse transpose to stay perpendicular under uneven scale. If points
    // shrink to half along x, normal (1,1,0) becomes (2,1,0) and tangent (1,-1,0) becomes
    // (0.5,-1,0), whose dot product is still 0.
    const glm::mat3 turnN = glm::transpose(glm::inverse(glm::mat3(into)));
    std::vector<Vector3>& fn = *s_.frameNormals;
    fn.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      Vector3 d = turnN * n[i];
      // Written as a negated test so that NaN fails it too and takes the fallback.
      if (!(glm::dot(d, d) > 0) || !finite(d)) d = f.q[i];
      const float len = glm::length(d);
      fn[i] = len > 0 && std::isfinite(len) ? d / len : Vector3(0);
    }
    f.normals = fn.data();
  }
  if (needs == KernelNeeds::NormalsAndUV) f.uv = s_.uv->data();
  return true;
}

void DeformPass::bindWarp(const Matrix4& toWarp, Vector3 size, float decay) {
  s_.toWarp = toWarp;
  s_.warpSize = size;
  s_.warpDecay = decay;
  // Holds for the current deformer only; finish() clears it, and enterWarp refuses to run without
  // it.
  s_.warpBound = true;
}

bool DeformPass::enterWarp(detail::KernelFrame& f) {
  if (s_.bad || !s_.applying || !s_.warpBound) return false;
  // A zero scale makes one of the two matrices non-finite, depending on whose it is, so both are
  // tested before any point is touched.
  const Matrix4 back = glm::inverse(s_.toWarp);
  if (!finite(s_.toWarp) || !finite(back)) {
    fail("the warp's object or this object has a zero scale, so the warp leaves the mesh as it was");
    return false;
  }
  std::vector<Vector3>& pts = *s_.points;
  std::vector<Vector3>& q = *s_.frame;
  q.resize(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) q[i] = Vector3(s_.toWarp * Vector4(pts[i], 1.0f));
  // The undeformed points are needed only for the decay blend; without decay the copy is saved.
  if (s_.warpDecay != 0) *s_.backup = q;
  s_.back = back;
  f.q = q.data();
  f.n = q.size();
  // The field is centred on the warp's origin, and abs keeps lo below hi for negative sizes. Size
  // (4, 2, 6) gives bounds from (-2, -1, -3) to (2, 1, 3).
  f.lo = -0.5f * glm::abs(s_.warpSize);
  f.hi = 0.5f * glm::abs(s_.warpSize);
  f.field = true;
  s_.mode = detail::FrameMode::Warp;
  return true;
}

void DeformPass::beginDirect() {
  *s_.backup = *s_.points;
  // InPlace makes leaveFrame compare the points with the backup just taken, which is why the copy
  // must precede the first change.
  s_.mode = detail::FrameMode::InPlace;
}

void DeformPass::leaveFrame() {
  std::vector<Vector3>& pts = *s_.points;
  const char* spoilt = "it produced a number that is not finite, so it leaves the mesh as it was";
  switch (s_.mode) {
    case detail::FrameMode::None:
      return;
    case detail::FrameMode::InPlace:
      // The kernel wrote straight into the object's points, so one spoiled point brings the whole
      // backup back, not just that point.
      if (spoiled(*s_.backup, pts)) {
        pts = *s_.backup;
        fail(spoilt);
      } else {
        s_.moved = true;
      }
      break;
    case detail::FrameMode::Transformed:
    case detail::FrameMode::Warp: {
      std::vector<Vector3>& q = *s_.frame;
      // Blends in the warp's space, where the distance to its origin is simply the length of the
      // undeformed point. With decay 0.5 at distance 2 the weight is exp(-1), about 0.37, so a
      // shift of 1 becomes 0.37.
      if (s_.mode == detail::FrameMode::Warp && s_.warpDecay != 0) {
        const std::vector<Vector3>& q0 = *s_.backup;
        for (size_t i = 0; i < q.size(); ++i)
          q[i] = q0[i] + std::exp(-s_.warpDecay * glm::length(q0[i])) * (q[i] - q0[i]);
      }
      bool ok = true;
      // Tests all points before the loop below writes the first, so a failure leaves no
      // half-deformed mesh. The test follows the transform back because that step can overflow as
      // well.
      for (size_t i = 0; i < q.size() && ok; ++i) {
        const Vector3 p = Vector3(s_.back * Vector4(q[i], 1.0f));
        if (!finite(p) && finite(pts[i])) ok = false;
      }
      if (!ok) {
        fail(spoilt);
        break;
      }
      for (size_t i = 0; i < q.size(); ++i) pts[i] = Vector3(s_.back * Vector4(q[i], 1.0f));
      s_.moved = true;
      break;
    }
  }
  s_.mode = detail::FrameMode::None;
}

// ---- the walk -----------------------------------------------------------------------------------

namespace {

/// Reads (and, when applying, applies) every deformer of the object in component order.
void walk(detail::PassState& s) {
  DeformPass pass(s);
  // Runs after each deformer, whether it applied or not, and resets the per-deformer state so that
  // one bad deformer does not stop the next.
  auto finish = [&](const Component& c) {
    if (s.bad && !s.failed) {
      // A setting that is not a finite number: name it (or the warp's) in the message.
      std::string field = nonFiniteField(c);
      // The deformer's own fields are searched first; the warp is blamed only when they are all
      // finite.
      if (field.empty() && s.secondary) {
        field = nonFiniteField(*s.secondary);
        if (!field.empty()) field = fmt::format("{} of its warp ({})", field, nameOf(*s.secondary));
      }
      if (field.empty()) field = "a setting";
      s.keeper->logOnce(
          *s.engine, c,
          fmt::format("{}: {} is not a finite number, so it leaves the mesh as it was", nameOf(c), field));
    }
    s.current = nullptr;
    s.secondary = nullptr;
    s.bad = s.failed = false;
    s.warpBound = false;
  };
  for (Component* c : s.object->components()) {
    // A component being destroyed is left out of the key as well, so the arrays turn stale without
    // it.
    if (c->destroying()) continue;
    if (auto* m = dynamic_cast<PlicoModifier*>(c)) {
      s.current = m;
      // The id goes in even for a disabled modifier, so adding, removing or reordering deformers
      // changes the key.
      pass.readObject(m);
      // Nothing more is read from a disabled modifier, so editing its settings does not cause a
      // new computation.
      if (pass.read(m->ModEnabled)) {
        // A bad common field does not prevent the deform() call; the kind still records its
        // settings and then stops at skip().
        pass.read(m->Offset);
        pass.read(m->gizmoPos);
        pass.read(m->gizmoRot);
        pass.read(m->gizmoScale);
        m->deform(pass);
      }
      finish(*m);
    } else if (auto* mo = dynamic_cast<PlicoMorphBase*>(c)) {
      s.current = mo;
      pass.readObject(mo);
      mo->deform(pass);
      finish(*mo);
    }
  }
}

}  // namespace

void DeformPass::setSecondary(const Component* c) { s_.secondary = c; }

// ---- public calls -------------------------------------------------------------------------------

namespace {

bool hasDeformers(const SceneObject& o) {
  for (const Component* c : o.components())
    if (dynamic_cast<const PlicoModifier*>(c) || dynamic_cast<const PlicoMorphBase*>(c)) return true;
  return false;
}

struct Prepared {
  // Null when the object shows no mesh; both public calls test this.
  MeshDeformation::Impl::Entry* entry = nullptr;
  const Mesh* mesh = nullptr;
};

Prepared prepare(MeshDeformation::Impl& impl, SceneObject& o, std::uint64_t& lastVersion) {
  auto* filter = o.component<MeshFilter>();
  const Mesh* mesh = filter ? filter->sharedMesh.get() : nullptr;
  if (!mesh) return {};
  MeshDeformation::Impl::Entry& e = impl.entryOf(o);
  impl.key.clear();
  const ObjectId mid = mesh->id();
  // The revision makes a changed mesh count as a new input even though its id is the same.
  const std::uint64_t rev = mesh->revision();
  const auto* b = reinterpret_cast<const uint8_t*>(&mid);
  impl.key.insert(impl.key.end(), b, b + sizeof mid);
  b = reinterpret_cast<const uint8_t*>(&rev);
  impl.key.insert(impl.key.end(), b, b + sizeof rev);

  // applying stays false here, so this walk does no vertex work and leaves the array pointers
  // null.
  detail::PassState s;
  s.engine = &o.engine();
  s.object = &o;
  s.mesh = mesh;
  s.key = &impl.key;
  s.keeper = &impl;
  walk(s);
  if (impl.key != e.key) {
    // Swapping hands the old key's buffer to the next walk instead of allocating a new one.
    std::swap(impl.key, e.key);
    e.result.version = ++lastVersion;
    // Stays set until deformedMesh rebuilds the arrays, so deformedMeshVersion may announce a
    // version whose arrays do not exist yet.
    e.stale = true;
  }
  return {&e, mesh};
}

}  // namespace

std::uint64_t deformedMeshVersion(SceneObject& object) {
  MeshDeformation& md = MeshDeformation::of(object.engine());
  Prepared p = prepare(*md.impl_, object, md.impl_->lastVersion);
  return p.entry ? p.entry->result.version : 0;
}

const DeformedMesh* deformedMesh(SceneObject& object) {
  MeshDeformation& md = MeshDeformation::of(object.engine());
  MeshDeformation::Impl& impl = *md.impl_;
  Prepared p = prepare(impl, object, impl.lastVersion);
  if (!p.entry) return nullptr;
  MeshDeformation::Impl::Entry& e = *p.entry;
  if (!e.stale) return &e.result;

  DeformedMesh& r = e.result;
  const Mesh& mesh = *p.mesh;
  r.mesh = Ref<Mesh>(const_cast<Mesh*>(&mesh));
  // Starts from the mesh and not from the previous result; otherwise deformations would pile up
  // from one computation to the next.
  r.vertices.assign(mesh.vertexView().begin(), mesh.vertexView().end());
  r.uv.assign(mesh.uvView().begin(), mesh.uvView().end());
  // Kernels index uv by vertex, so a mesh with fewer coordinates is padded with zeros.
  r.uv.resize(r.vertices.size(), Vector2(0));

  detail::PassState s;
  s.engine = &object.engine();
  s.object = &object;
  s.mesh = &mesh;
  s.applying = true;
  // The entry already holds the current key from prepare(), so what this walk records is dropped.
  impl.key.clear();  // the applying walk records again, into scratch
  s.key = &impl.key;
  s.points = &r.vertices;
  s.uv = &r.uv;
  s.keeper = &impl;
  s.frame = &impl.frame;
  s.backup = &impl.backup;
  s.normals = &impl.normals;
  s.frameNormals = &impl.frameNormals;
  // With no vertices the walk is skipped, and a warning is logged only if some deformer would have
  // had work.
  if (!r.vertices.empty())
    walk(s);
  else if (hasDeformers(object))
    impl.logOnce(object.engine(), *object.component<MeshFilter>(),
                 fmt::format("{}: its mesh has no vertices, so there is nothing to deform", object.path()));

  // Without triangles there is nothing to compute normals from. Unmoved vertices keep the mesh's
  // own normals, since recomputing could lose authored ones such as hard edges.
  if (mesh.triangleView().empty())
    r.normals.clear();
  else if (s.moved)
    computeNormals(r.vertices, mesh.triangleView(), r.normals);
  else
    r.normals.assign(mesh.normalView().begin(), mesh.normalView().end());
  // Cleared only once the arrays are complete, so an exception thrown on the way leaves the entry
  // stale and the next read tries again.
  e.stale = false;
  ++md.computations_;
  return &r;
}

}  // namespace swkit
