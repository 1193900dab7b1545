#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/model/texture_set.hpp"
#include "gfx/resources.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// The GPU textures of a texture set, composed on the CPU from its layer
// stack and written with queue writes:
// - material textures (the set's `material` slot): a 128 x 128 colour and a
//   128 x 128 mask-roughness-metalness texture, made once whenever the slot
//   is empty; the deferred material pass samples them;
// - display textures (the `display` slot): the same two at the set's display
//   size (`display_tiles.size()`), kept only while a panel shows the set in
//   `GpuForward` mode and brought up to date tile by tile (128 x 128 tiles)
//   where the display tile marks say the layers changed; the forward and
//   linked-list passes sample them.
// Texels: colour bytes each channel clamped to 0..1, times 255, rounded half
// away from zero (no colour domain: 0, 0, 0, 0); mask bytes 255, roughness,
// metalness, 255 from the first channel of those domains (absent: 0).
// Main thread; tile rows are composed on the parallel job pool.
namespace core::render {

/// The textures of one slot.
struct DisplayRenderResources {
  gfx::Texture color_texture;
  gfx::TextureView color_view;
  /// The colour texture's size, or 1 x 1 when the set has neither a
  /// roughness nor a metalness domain (then it holds 255, 0, 0, 255).
  gfx::Texture mask_texture;
  gfx::TextureView mask_view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Whether the mask texture has the colour texture's size.
  bool full_material = false;
};

/// The document's domains that feed the textures: the first of each usage
/// (`DomainContainer::find_usage_slots`), computed once per frame and shared
/// by every texture set.
struct DomainSlots {
  std::optional<std::size_t> color;
  std::optional<std::size_t> metalness;
  std::optional<std::size_t> roughness;
  std::optional<std::size_t> bump;

  /// From `find_usage_slots`' order: colour, metalness, roughness, bump.
  static DomainSlots from_usage(const std::array<std::optional<std::size_t>, 4>& slots);
  /// A metalness or a roughness domain exists.
  bool full_material() const { return metalness.has_value() || roughness.has_value(); }
};

/// Edge of the material textures.
inline constexpr std::uint32_t kMaterialTextureSize = 128;

/// The step of the frame's GPU preparation for the texture sets, in list
/// order: makes missing material textures; drops the display textures of
/// sets that `used` does not flag (marking all their tiles, so showing them
/// again writes everything) and of `CpuDeferred` sets (without marking);
/// for flagged `GpuForward` sets with a display size, makes the display
/// textures when missing or when the size or `full_material` changed, then
/// composes and writes every tile after a (re)creation, else the marked
/// tiles, printing "\tUpdating <n> dirty tiles" on standard output, and
/// clears the marks. A set past `used` counts as not shown. Writes go
/// through `queue` and reach the GPU with the caller's next submission.
/// Device refusals leave the slot empty (tried again next frame) with a
/// line on standard error. Main thread.
void prepare_texture_set_textures(std::span<model::TextureSet> texture_sets, std::span<const std::uint8_t> used,
                                  const DomainSlots& slots, const gfx::Device& device, const gfx::Queue& queue);

/// The display tile `tile` of a display of `width` x `height` (tiles per row
/// ceil(width / 128)): its first texel and its size, clipped at the right
/// and bottom edges. Pure.
struct TileRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
TileRect display_tile_rect(std::uint64_t tile, std::uint32_t width, std::uint32_t height);

}  // namespace core::render

namespace core::model {
/// The texture set's display textures (the slot `TextureSet::display`).
struct TextureSetDisplay : render::DisplayRenderResources {};
/// The texture set's 128 x 128 material textures (`TextureSet::material`).
struct TextureSetMaterial : render::DisplayRenderResources {};
}  // namespace core::model
