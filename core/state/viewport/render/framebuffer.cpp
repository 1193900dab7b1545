/*
 * Builds a panel's colour and depth textures, their views, and the bind group through which
 * shaders read the depth. Everything is assembled in a local object that moves into the slot as
 * the last step, so a refusal on the way leaves the slot empty and not half filled. Each refusal
 * goes through one lambda that prints the message and supplies the false result.
 */
#include "core/state/viewport/render/framebuffer.hpp"

#include <string>

#include "core/render/bind_group_layouts.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::viewport {

bool ensure_framebuffer(std::optional<ViewportFramebuffer>& slot, const gfx::Device& device, mathlib::IVec2 size) {
  if (slot && slot->size == size) return true;
  // Dropped before the new size is checked: a slot of 800 x 600 asked for 800 x 0 ends up empty,
  // and the old image is not kept at the wrong size.
  slot.reset();
  const auto max = static_cast<std::int32_t>(device.limits().max_texture_dimension_2d);
  if (size.x <= 0 || size.y <= 0 || size.x > max || size.y > max) return false;

  auto refused = [](const gfx::Error& e) {
    toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to create viewport framebuffer: " + e.message);
    return false;
  };
  // One descriptor serves both textures and only label and format change in between, so colour and
  // depth agree in size, as attachments of one render pass must.
  gfx::TextureDescriptor d;
  d.size = {static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(size.y), 1};
  d.usage = gfx::TextureUsage::TextureBinding | gfx::TextureUsage::RenderAttachment | gfx::TextureUsage::CopySrc;
  ViewportFramebuffer fb;
  fb.size = size;
  d.label = "state::viewport::framebuffer::color";
  d.format = gfx::TextureFormat::Rgba8Unorm;
  auto color = device.create_texture(d);
  if (!color) return refused(color.error());
  d.label = "state::viewport::framebuffer::depth";
  d.format = gfx::TextureFormat::Depth32Float;
  auto depth = device.create_texture(d);
  if (!depth) return refused(depth.error());
  fb.color = *color;
  fb.depth = *depth;
  auto color_view = fb.color.create_view();
  if (!color_view) return refused(color_view.error());
  auto depth_view = fb.depth.create_view();
  if (!depth_view) return refused(depth_view.error());
  fb.color_view = *color_view;
  fb.depth_view = *depth_view;
  auto layout = device.create_bind_group_layout(render::framebuffer_depth_bind_group_layout_descriptor());
  if (!layout) return refused(layout.error());
  gfx::SamplerDescriptor sampler_descriptor;
  sampler_descriptor.label = "state::viewport::framebuffer::depth_sampler";
  auto sampler = device.create_sampler(sampler_descriptor);
  if (!sampler) return refused(sampler.error());
  auto group = device.create_bind_group(
      {"state::viewport::framebuffer::depth_bind_group", *layout, {{0, fb.depth_view}, {1, *sampler}}});
  if (!group) return refused(group.error());
  fb.depth_bind_group = *group;
  slot = std::move(fb);
  return true;
}

}  // namespace core::state::viewport
