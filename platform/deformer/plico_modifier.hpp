#pragma once
// Bases of the deformer library: modifiers deform the mesh of their own object, space warps the
// meshes bound to them. Deformers expose plain public settings; the library reads them when it
// deforms a mesh. They take no frame callbacks of their own (plain components), so a scene full of
// deformers costs the frame loop nothing until something reads or writes them.

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

/// A modifier: deforms the mesh of the object it sits on, inside its gizmo frame.
class PlicoModifier : public Component {
public:
  bool ModEnabled = true;  ///< deformer enabled
  Vector3 Offset{0};       ///< modifier offset
  Vector3 gizmoPos{0};     ///< gizmo position
  Vector3 gizmoRot{0};     ///< gizmo rotation (Euler degrees)
  Vector3 gizmoScale{1};   ///< gizmo scale

  /// Declares the common fields; each modifier calls this from its describe first.
  template <class T>
  static void describeModifier(Describe<T>& d) {
    d.field("ModEnabled", &PlicoModifier::ModEnabled).tooltip("Enabled.");
    d.field("Offset", &PlicoModifier::Offset).tooltip("The offset");
    d.field("gizmoPos", &PlicoModifier::gizmoPos).tooltip("The gizmo Position");
    d.field("gizmoRot", &PlicoModifier::gizmoRot).tooltip("The gizmo Rotation");
    d.field("gizmoScale", &PlicoModifier::gizmoScale).tooltip("The gizmo Scale");
  }
};

/// A space warp: deforms the meshes bound to it within its field of effect.
class PlicoWarp : public Component {
public:
  bool Enabled = true;  ///< warp enabled
  float Width = 0;      ///< extent of the field along x
  float Height = 0;     ///< extent along y
  float Length = 0;     ///< extent along z
  float Decay = 0;      ///< fall-off of the effect with distance

  template <class T>
  static void describeWarp(Describe<T>& d) {
    d.field("Enabled", &PlicoWarp::Enabled).tooltip("Enabled.");
    d.field("Width", &PlicoWarp::Width).tooltip("Warp Width");
    d.field("Height", &PlicoWarp::Height).tooltip("Warp Height");
    d.field("Length", &PlicoWarp::Length).tooltip("Warp Length");
    d.field("Decay", &PlicoWarp::Decay).tooltip("Warp Decay");
  }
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
