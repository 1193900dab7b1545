/*
 * Supplies the view transforms and device-pixel widths that shape lists bake into their records.
 * Setting a view stores its transform and scale for later shapes; clearing drops the shapes but
 * keeps both.
 */
#include "draw/shape_draw_list.hpp"

#include <cmath>

#include "camera/projection.hpp"

namespace draw {

std::array<float, 16> to_floats(const mathlib::Mat4& m) {
  std::array<float, 16> out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[static_cast<std::size_t>(c * 4 + r)] = m.cols[c][r];
  return out;
}

mathlib::Mat4 viewport_transform(const ViewportView& view) {
  const float s = view.display_scale;
  const float w = static_cast<float>(view.width) * s;
  const float h = static_cast<float>(view.height) * s;
  mathlib::Mat4 m;
  // The scale cancels out, leaving 2 / width: at width 800, x = 0 maps to -1 and x = 800 to 1. The
  // negative y factor below puts y = 0 at the top.
  m.cols[0] = {2.0f * s / w, 0.0f, 0.0f, 0.0f};
  m.cols[1] = {0.0f, -2.0f * s / h, 0.0f, 0.0f};
  m.cols[2] = {0.0f, 0.0f, 0.5f * s, 0.0f};
  m.cols[3] = {-1.0f, 1.0f, 0.5f, 1.0f};
  return m;
}

mathlib::Mat4 scene_transform(const SceneView& view) {
  return camera::reversed_depth_view_projection(view.camera, view.width, view.height);
}

std::uint32_t device_width(std::uint32_t width, float display_scale) {
  // std::round rounds half away from zero: 3 at scale 1.5 is 5.
  const float d = std::round(static_cast<float>(width) * display_scale);
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(d > 0.0f)) return 0;
  // This is the largest float below 2^32; converting anything above it to 32 bits would be
  // undefined, so it saturates.
  if (d > 4294967040.0f) return 4294967295u;
  return static_cast<std::uint32_t>(d);
}

void ShapeDrawList::set_view(const ViewportView& view) {
  transform_ = viewport_transform(view);
  display_scale_ = view.display_scale;
}

void ShapeDrawList::set_view(const SceneView& view) {
  transform_ = scene_transform(view);
  display_scale_ = view.display_scale;
}

void ShapeDrawList::clear() {
  records_.clear();
  vertices_.clear();
  changed = true;
}

}  // namespace draw
