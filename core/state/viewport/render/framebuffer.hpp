#pragma once

#include <cstdint>
#include <optional>

#include "gfx/binding.hpp"
#include "gfx/resources.hpp"
#include "mathlib/vec.hpp"

namespace gfx {
class Device;
}  // namespace gfx

// A panel's own framebuffer: the colour image its scene passes draw and the
// window composites, and the depth they test against, made for the panel's
// render size. Main thread.
namespace core::state::viewport {

/// Colour rgba8unorm and depth depth32float, both sampled and render
/// attachments, of one render size.
struct ViewportFramebuffer {
  gfx::Texture color;  ///< "state::viewport::framebuffer::color"
  gfx::TextureView color_view;
  gfx::Texture depth;  ///< "state::viewport::framebuffer::depth"
  gfx::TextureView depth_view;
  /// "state::viewport::framebuffer::depth_bind_group": the depth view, as
  /// the resolve and the 3D overlays read it.
  gfx::BindGroup depth_bind_group;
  mathlib::IVec2 size;
};

/// Makes `slot` hold a framebuffer of `size`: kept when it already has that
/// size, otherwise made anew; emptied for a size with a zero or negative
/// side or one the device cannot make (its refusal is reported on standard
/// error). Returns whether the slot holds a framebuffer.
bool ensure_framebuffer(std::optional<ViewportFramebuffer>& slot, const gfx::Device& device, mathlib::IVec2 size);

}  // namespace core::state::viewport
