/*
 * Rebuilds the instances from the meshes present at the call; a mesh added later gets none.
 */
#include "scene-ir/scene/scene.hpp"

namespace scene_ir::scene {

void IrScene::set_default_instances() {
  instances.clear();
  instances.reserve(meshes.size());
  for (std::uint64_t i = 0; i < meshes.size(); ++i)
    instances.push_back(IrInstance{mathlib::Mat4::identity(), i, meshes[i].name});
}

}  // namespace scene_ir::scene
