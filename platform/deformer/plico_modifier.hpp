#pragma once
// Bases of the deformer library: modifiers deform the mesh of their own object, space warps the
// meshes bound to them. Deformers expose plain public settings; the library reads them when it
// deforms a mesh. They take no frame callbacks of their own (plain components), so a scene full of
// deformers costs the frame loop nothing until something reads or writes them.
//
// Units and words of the field comments: lengths in metres and angles in degrees, in the
// deformer's frame (a modifier's gizmo frame, a warp's own object); "the axis" is the deformer's
// axis, w a point's coordinate along it and "the other axes" the remaining two in the order x, y, z;
// h is the extent along the axis (of the mesh for a modifier, of the field for a warp) and
// t = w / h. docs/deformers.md gives each kind's formula.

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class DeformPass;

/// A modifier: deforms the mesh of the object it sits on, inside its gizmo frame.
class PlicoModifier : public Component {
public:
  bool ModEnabled = true;  ///< applies the modifier; false leaves the mesh as it is
  Vector3 Offset{0};       ///< centre of the effect inside the gizmo frame, metres along the gizmo's axes
  Vector3 gizmoPos{0};     ///< origin of the gizmo frame in the object's local space, metres
  Vector3 gizmoRot{0};     ///< rotation of the gizmo frame, Euler angles in degrees (z, then x, then y)
  Vector3 gizmoScale{
      1};  ///< scale of the gizmo frame per axis (1: none; a zero component stops the modifier)

  /// Declares the common fields; each modifier calls this from its describe first.
  template <class T>
  static void describeModifier(Describe<T>& d) {
    d.field("ModEnabled", &PlicoModifier::ModEnabled).tooltip("Enabled.");
    d.field("Offset", &PlicoModifier::Offset).tooltip("The offset");
    d.field("gizmoPos", &PlicoModifier::gizmoPos).tooltip("The gizmo Position");
    d.field("gizmoRot", &PlicoModifier::gizmoRot).tooltip("The gizmo Rotation");
    d.field("gizmoScale", &PlicoModifier::gizmoScale).tooltip("The gizmo Scale");
  }

  /// Reads the kind's settings through the pass and, when the pass applies, deforms its points
  /// (deformed_mesh.hpp; each kind's is in deform_components.cpp). The common fields are read
  /// by the pass itself; a disabled modifier is not asked.
  virtual void deform(DeformPass& pass) = 0;
};

/// A space warp: deforms the meshes bound to it within its field of effect.
class PlicoWarp : public Component {
public:
  bool Enabled = true;  ///< applies the warp to the meshes bound to it; false leaves them as they are
  float Width =
      0;  ///< size of the warp's field along its x axis, metres (the extent its effect is measured by)
  float Height = 0;  ///< size of the field along its y axis, metres
  float Length = 0;  ///< size of the field along its z axis, metres
  float Decay = 0;   ///< fall-off with distance r from the warp's origin, per metre: weight exp(-Decay * r)

  template <class T>
  static void describeWarp(Describe<T>& d) {
    d.field("Enabled", &PlicoWarp::Enabled).tooltip("Enabled.");
    d.field("Width", &PlicoWarp::Width).tooltip("Warp Width");
    d.field("Height", &PlicoWarp::Height).tooltip("Warp Height");
    d.field("Length", &PlicoWarp::Length).tooltip("Warp Length");
    d.field("Decay", &PlicoWarp::Decay).tooltip("Warp Decay");
  }

  /// Reads the kind's settings and, when the pass applies, deforms the points of a mesh bound to
  /// the warp in the warp's frame (the binding has read the common fields and set the frame).
  virtual void deformWarp(DeformPass& pass) = 0;
};

/// Declares the region settings (`doRegion`, `from`, `to`, in that order) of a deformer type S
/// whose effect can be limited to a region along its axis.
template <class S, class T>
void describeRegion(Describe<T>& d) {
  d.field("doRegion", &S::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &S::from).tooltip("Start of the region");
  d.field("to", &S::to).tooltip("End of the region");
}

}  // namespace swkit
