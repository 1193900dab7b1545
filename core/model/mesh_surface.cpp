/*
 * Wraps a mesh in a new surface record.
 */
#include "core/model/mesh_surface.hpp"

#include <utility>

namespace core::model {

MeshSurface MeshSurface::make(TriangleMesh mesh) {
  MeshSurface surface;
  // Sized before the move below, after which `mesh` may be empty.
  surface.source_triangle_states.assign(mesh.triangle_count(), TriangleState{});
  surface.source_mesh = std::move(mesh);
  return surface;
}

}  // namespace core::model
