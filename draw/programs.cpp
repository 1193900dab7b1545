/*
 * Hands out spans over the SPIR-V words embedded through the shader headers, chosen by list kind
 * for shapes; the words are not copied.
 */
#include "draw/programs.hpp"

#include <cstdint>

#include "shaders/image.frag.spv.h"
#include "shaders/image.vert.spv.h"
#include "shaders/shape_scene.frag.spv.h"
#include "shaders/shape_scene.vert.spv.h"
#include "shaders/shape_viewport.frag.spv.h"
#include "shaders/shape_viewport.vert.spv.h"

namespace draw {

std::span<const std::uint32_t> shape_list_vertex_program(ShapeListKind kind) {
  // Any kind other than Scene gets the viewport program. The fragment choice below has to branch
  // the same way, or the two stages would not match.
  if (kind == ShapeListKind::Scene) return shape_scene_vert_spv;
  return shape_viewport_vert_spv;
}

std::span<const std::uint32_t> shape_list_fragment_program(ShapeListKind kind) {
  if (kind == ShapeListKind::Scene) return shape_scene_frag_spv;
  return shape_viewport_frag_spv;
}

std::span<const std::uint32_t> image_list_vertex_program() { return image_vert_spv; }
std::span<const std::uint32_t> image_list_fragment_program() { return image_frag_spv; }

}  // namespace draw
