#pragma once
// One walk over an object's deformers. Every walk reads each deformer's settings through the pass,
// which writes them into the walk's key: the bytes that the deformed mesh depends on. A walk that
// only checks (recording) stops there; a walk that applies also runs each kind's kernel on the
// arrays. So a kind's deform() reads its settings, asks skip() whether there is anything to do,
// then applies itself:
//
//   void PlicoBend::deform(DeformPass& p) {
//     const detail::BendArgs a{p.read(angle), p.read(dir), p.read(axis), p.region(doRegion, from, to)};
//     if (p.skip(a.angle == 0)) return;
//     p.inGizmo(*this, [&](const detail::KernelFrame& f) { detail::bend(a, f); });
//   }

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/deformer/deform_kernels_internal.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace swkit {

class Component;
class Engine;
class Mesh;
class PlicoModifier;
class PlicoWarp;
class SceneObject;
class Transform;

namespace detail {
struct PassState;
}  // namespace detail

/// What a kernel needs besides the points.
enum class KernelNeeds : uint8_t { Points, Normals, NormalsAndUV };

class DeformPass {
public:
  explicit DeformPass(detail::PassState& s) : s_(s) {}

  // ---- settings (recorded into the key on every walk) ------------------------------------------

  /// A setting of the current deformer: recorded, and returned. A float that is not finite marks
  /// the deformer bad (skip() then says so, and the problem is logged once).
  template <class T>
  T read(const T& v) {
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_destructible_v<T>);
    if constexpr (std::is_same_v<T, float>) {
      if (!std::isfinite(v)) markBad();
    } else if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3>) {
      for (int i = 0; i < T::length(); ++i)
        if (!std::isfinite(v[i])) markBad();
    }
    record(&v, sizeof(T));
    return v;
  }
  /// An enumeration setting, as its integer value.
  template <class E>
  int readEnum(E e) {
    return read(static_cast<int>(e));
  }
  detail::Region region(bool on, float from, float to) { return {read(on), read(from), read(to)}; }
  /// The bytes of an array the result depends on (knots, frames, targets).
  template <class T>
  void readArray(std::span<const T> a) {
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_destructible_v<T>);
    const uint64_t n = a.size();
    record(&n, sizeof n);
    record(a.data(), a.size_bytes());
  }
  /// The engine object (or none) the result depends on, by id.
  void readObject(const Object* o);
  /// The object's transform to world space (recorded).
  Matrix4 worldOf(const SceneObject& o);
  /// The engine's time in seconds, recorded: only the kinds that animate ask for it.
  float time();
  /// The delta of the current frame, recorded.
  float frameDelta();

  /// True when the current deformer does nothing more: the walk only records, a setting of it was
  /// bad, or `neutral` (its kind's neutral setting, which must leave the mesh exactly as it is).
  bool skip(bool neutral) const { return neutral || !applying() || bad(); }
  bool applying() const;
  bool bad() const;
  /// The warp the current deformer brings in (named when one of its settings is bad).
  void setSecondary(const Component* c);
  /// Logs `why` once for the current deformer (naming it and its object), and skips it.
  void fail(std::string_view why);

  // ---- applying ---------------------------------------------------------------------------------

  Engine& engine() const;
  SceneObject& object() const;
  /// The points as the deformers before this one left them, in the object's local space.
  std::span<Vector3> points();
  std::span<Vector2> uv();
  /// The mesh's own vertices.
  std::span<const Vector3> base() const;
  /// `other`'s local space into the object's (both transforms recorded): for kinds that read
  /// another object's data (a shape's knots, a target's triangles).
  Matrix4 fromLocalOf(const SceneObject& other);
  /// The object's local space into `other`'s (both recorded): into a warp's frame.
  Matrix4 toLocalOf(const SceneObject& other);

  /// Runs `kernel(frame)` on the points in the modifier's gizmo frame, with their own bounds.
  template <class K>
  void inGizmo(const PlicoModifier& m, K&& kernel, KernelNeeds needs = KernelNeeds::Points) {
    detail::KernelFrame f;
    if (!enterGizmo(m, needs, f)) return;
    kernel(static_cast<const detail::KernelFrame&>(f));
    leaveFrame();
  }
  /// The gizmo frame of `m` from the object's local space (identity when the gizmo is).
  Matrix4 gizmoFrom(const PlicoModifier& m) const;

  /// Set by the warp binding before its warp deforms: the object's local space into the warp's,
  /// the field's sizes and the total decay.
  void bindWarp(const Matrix4& toWarp, Vector3 size, float decay);
  /// Runs `kernel(frame)` on the points in the bound warp's frame, with the field as bounds, and
  /// blends each point by exp(-decay * distance from the warp's origin).
  template <class K>
  void inWarp(K&& kernel) {
    detail::KernelFrame f;
    if (!enterWarp(f)) return;
    kernel(static_cast<const detail::KernelFrame&>(f));
    leaveFrame();
  }

  /// Replaces the points with ones computed outside a frame (point cache, morph): checked for
  /// non-finite values as a kernel's are. Call before changing points(), then finish with
  /// leaveFrame().
  void beginDirect();
  void leaveFrame();

private:
  void record(const void* p, size_t n);
  void markBad();
  bool enterGizmo(const PlicoModifier& m, KernelNeeds needs, detail::KernelFrame& f);
  bool enterWarp(detail::KernelFrame& f);
  detail::PassState& s_;
};

}  // namespace swkit
