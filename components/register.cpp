#include "components/register.hpp"

#include "components/move_target_demo.hpp"
#include "components/scroll.hpp"
#include "components/set_uv_filtered.hpp"
#include "components/sub_sphere.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/fsm/catalog.hpp"

// Defined by its qualified name, so it must match its declaration in components/register.hpp.
void swkit::registerSampleComponents(Catalog& c) {
  c.addComponent<MeshFilter>();
  c.addAction<SetUVFiltered>();
  c.addComponent<Scroll>();
  c.addComponent<SubSphere>();
  c.addComponent<MoveTargetDemo>();
}
