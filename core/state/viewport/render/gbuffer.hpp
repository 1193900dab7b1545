#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "gfx/resources.hpp"
#include "mathlib/vec.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// The three g-buffer targets of a viewport that draws the scene through the
// deferred path, and the upload of the texels the CPU computed for them (the
// colour and material targets of texture sets shown in `CpuDeferred` mode).
// Both run in the viewport step of the frame's GPU preparation. Main thread.
namespace core::state::viewport {

struct Viewport;

/// The g-buffer of one viewport: render width x height, copy destination,
/// sampled and render attachment.
struct ViewportGBuffer {
  /// "state::viewport::gbuffer::normal", rg32float: octahedral view-space
  /// normal; drawn by the g-buffer pass, never written here.
  gfx::Texture normal;
  gfx::TextureView normal_view;
  /// "state::viewport::gbuffer::color_alpha", rgba16uint: colour and alpha.
  gfx::Texture color_alpha;
  gfx::TextureView color_alpha_view;
  /// "state::viewport::gbuffer::metal_roughness_bump", rgba8uint.
  gfx::Texture metal_roughness_bump;
  gfx::TextureView metal_roughness_bump_view;
  /// (height << 16) | width of the render size the targets were made for.
  std::uint32_t size_key = 0;
};

/// The key of a render size of at most 65535 on each side: (height << 16) |
/// width. None for a side that is 0, negative, or too large for 16 bits.
std::optional<std::uint32_t> gbuffer_size_key(mathlib::IVec2 render_size);

/// The viewport step of the frame's GPU preparation, for each viewport in
/// order:
/// 1. Targets: a render size with a zero side keeps the targets as they
///    are; a size the key cannot hold (65536 or more) or the device cannot
///    make (past its largest 2D texture) empties the slot, so nothing is
///    drawn into or written to targets of another size; otherwise the
///    targets are made when missing or made for another size. A slot
///    borrowed elsewhere is left for a later frame.
/// 2. Upload, while the viewport has a `GBufferRefresh`, targets and a free
///    upload list: every listed rectangle is clipped to the CPU texels and
///    to the targets, and its texels are written into the colour target (8
///    bytes per texel, four little-endian u16) and the material target
///    (metalness, roughness, bump, 0); empty rectangles are skipped. The list
///    is emptied afterwards.
/// Device refusals are reported on standard error. Main thread.
void prepare_viewport_gbuffers(std::span<Viewport> viewports, const gfx::Device& device, const gfx::Queue& queue);

}  // namespace core::state::viewport
