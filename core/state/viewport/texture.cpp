/*
 * Turns a panel and its runtime viewport into the uniform record its drawing programs read, then
 * uploads it. The record is assembled in one pass without touching the GPU: camera matrices first,
 * then the overlay choice from the selected tool, then the settings of the content shown. The
 * upload step borrows the viewport's uniform slot, fills it on first use and hands the finished
 * record to the queue.
 */
#include "core/state/viewport/texture.hpp"

#include <algorithm>

#include "camera/projection.hpp"
#include "core/state/viewport/viewport.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::viewport {

using model::ViewportSceneContent;

namespace {

// Writes column by column, so element (r, c) lands at index c * 4 + r: row 1 of column 3, the y
// translation of a view matrix, goes to index 13.
void store(const mathlib::Mat4& m, std::array<float, 16>& out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[static_cast<std::size_t>(c * 4 + r)] = m.at(r, c);
}

std::array<float, 3> rgb(const mathlib::color::Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

render::FrameData make_frame_data(const Viewport& viewport, const model::Panel& panel, const FrameUniformInputs& inputs) {
  render::FrameData f;
  const auto& camera = viewport.render_camera;
  // Negative sides become 0 before the cast, because -1 as an unsigned value would be 4294967295
  // and wreck the aspect ratio.
  const auto width = static_cast<std::uint32_t>(std::max(viewport.render_size.x, 0));
  const auto height = static_cast<std::uint32_t>(std::max(viewport.render_size.y, 0));
  const mathlib::Mat4 view = camera.view_matrix();
  const mathlib::Mat4 view_proj = camera::reversed_depth_view_projection(camera, width, height);
  store(view_proj, f.view_proj);
  store(mathlib::inverse(view_proj), f.inv_view_proj);
  store(view, f.view);
  store(mathlib::inverse(view), f.inv_view);
  const float w = static_cast<float>(viewport.render_size.x);
  const float h = static_cast<float>(viewport.render_size.y);
  f.size = {w, h, 1.0f / w, 1.0f / h};
  f.camera_position = {camera.position.x, camera.position.y, camera.position.z};
  f.near = camera.near;
  f.far = camera.far;
  f.display_scale = viewport.display_scale > 0.0f ? viewport.display_scale : 1.0f;

  // The starting values serve a selected tool that none of the branches below names. A floor of 0
  // leaves the panel's own wireframe opacity alone.
  std::uint32_t overlays = 2;
  float wireframe_floor = 0.0f;
  if (!inputs.selected_tool) {
    overlays = 0;
  } else if (*inputs.selected_tool == kSymmetryOriginTool) {
    overlays = 4;
  } else if (*inputs.selected_tool == kTriangleSelectionTool) {
    overlays = 1;
    wireframe_floor = 1.0f;
  } else if (*inputs.selected_tool == kPartialVisibilityTool) {
    overlays = 0;
    wireframe_floor = 1.0f;
  }

  render::ViewportSettings& v = f.viewport;
  const float g = inputs.light_theme ? 0.8f : 0.15f;
  v.theme_background_color = {g, g, g};
  v.overlays = overlays;
  v.symm_color_x = render::kSymmetryColorX;
  v.symm_color_y = render::kSymmetryColorY;
  v.symm_color_z = render::kSymmetryColorZ;
  switch (panel.content) {
    case ViewportSceneContent::Scene3d: {
      const auto& s = panel.settings_3d;
      v.background_color = rgb(s.background_color.get());
      v.shading_mode = static_cast<std::uint32_t>(s.shading_mode.get());
      v.background_mode = static_cast<std::uint32_t>(s.background.get());
      v.light_intensity = s.shaded_light_intensity.get();
      v.ambient_intensity = s.shaded_ambient_intensity.get();
      v.specular = s.shaded_specular.get();
      v.roughness = s.shaded_roughness.get();
      v.light_anchor = static_cast<std::uint32_t>(s.light_anchor.get());
      v.environment_intensity = s.hdri_intensity.get();
      v.wireframe_value = s.wireframe_value.get();
      // The floor can raise the setting but not lower it: an opacity of 0.3 becomes 1 during
      // triangle selection and stays 0.3 with a floor of 0.
      v.wireframe_opacity = std::max(s.wireframe_opacity.get(), wireframe_floor);
      v.uv_padding_opacity = 0.0f;
      break;
    }
    case ViewportSceneContent::Uv2d:
    // Both flat contents share this branch. Lighting gets fixed values so that the whole record is
    // defined, and the reference board also takes constants for the wire and padding fields.
    case ViewportSceneContent::ReferenceBoard: {
      const bool uv = panel.content == ViewportSceneContent::Uv2d;
      v.background_color = rgb(uv ? panel.settings_2d.background_color.get()
                                  : panel.settings_reference_board.background_color.get());
      v.background_mode = static_cast<std::uint32_t>(uv ? panel.settings_2d.background.get()
                                                        : panel.settings_reference_board.background.get());
      v.shading_mode = 0;
      v.light_intensity = 1.0f;
      v.ambient_intensity = 0.3f;
      v.specular = 0.5f;
      v.roughness = 0.5f;
      v.light_anchor = 0;
      v.environment_intensity = 1.0f;
      v.wireframe_value = uv ? panel.settings_2d.uv_wire_value.get() : 0.0f;
      v.wireframe_opacity = uv ? panel.settings_2d.uv_wire_opacity.get() : 1.0f;
      v.uv_padding_opacity = uv ? panel.settings_2d.uv_padding_opacity.get() : 0.0f;
      break;
    }
  }
  return f;
}

void update_viewport_texture_uniforms(Viewport& viewport, const model::Panel& panel, const FrameUniformInputs& inputs,
                                      const gfx::Device& device, const gfx::Queue& queue) {
  // The borrow is tried rather than forced, so a slot in use elsewhere costs one frame's update.
  // The guard stays alive until the write below is done.
  auto slot = viewport.custom_draw.try_borrow_mut();
  if (!slot) {
    toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to borrow uniform resources");
    return;
  }
  // The resources must exist before the write; later frames find them here and reuse them.
  if (!**slot) **slot = render::CustomDrawResources::create(device);
  (**slot)->write_frame_data(queue, make_frame_data(viewport, panel, inputs));
}

}  // namespace core::state::viewport
