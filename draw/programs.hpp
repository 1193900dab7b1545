#pragma once

#include <cstdint>
#include <span>

#include "draw/shape_draw_list.hpp"

// The draw lists' GPU programs as embedded SPIR-V (entry point "main").
// Bindings of the shape programs: set 0 binding 0 the uniforms (viewport
// definition and opacity); set 1 binding 0 the records, binding 1 the points,
// binding 2 the near and far planes (scene list only); set 2 binding 0 the
// depth texture and binding 1 its sampler (scene list only). Image programs:
// set 0 the uniforms, set 1 binding 0 the records, set 2 binding 0 the
// texture and binding 1 its sampler. Any thread.
namespace draw {

std::span<const std::uint32_t> shape_list_vertex_program(ShapeListKind kind);
std::span<const std::uint32_t> shape_list_fragment_program(ShapeListKind kind);
std::span<const std::uint32_t> image_list_vertex_program();
std::span<const std::uint32_t> image_list_fragment_program();

}  // namespace draw
