#pragma once

#include <cstdint>

#include "mathlib/camera/camera.hpp"
#include "mathlib/vec.hpp"

// The projections of the viewport's 3D rendering. Depth is reversed: the near
// plane maps to depth 1 and the far plane to 0, so that depth precision
// follows the model far from the camera too. Pure; any thread.
namespace camera {

/// width / height of a viewport, 1 when the height is 0.
float viewport_aspect(std::uint32_t width, std::uint32_t height);

/// The reversed-depth projection of `projection` between `near` and `far`
/// for the aspect `aspect`. Perspective (vertical field of view f, h =
/// cot(f / 2)): columns (h / a, 0, 0, 0), (0, h, 0, 0), (0, 0, n / (f - n),
/// -1), (0, 0, n f / (f - n), 0). Orthographic of width w and height w / a:
/// columns (2 / w, 0, 0, 0), (0, 2 a / w, 0, 0), (0, 0, 1 / (f - n), 0),
/// (0, 0, f / (f - n), 1).
mathlib::Mat4 reversed_depth_projection(const mathlib::camera::ProjectionType& projection, float near, float far,
                                        float aspect);

/// Reversed-depth projection times the right-handed view of `camera` for a
/// `width` x `height` viewport.
mathlib::Mat4 reversed_depth_view_projection(const mathlib::camera::Camera& camera, std::uint32_t width,
                                             std::uint32_t height);

}  // namespace camera
