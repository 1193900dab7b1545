#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/state/viewport/viewport.hpp"
#include "mathlib/data/bvh/aabb.hpp"

namespace core::model {
struct Model;
struct TextureSet;
}  // namespace core::model
namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// The display blit: the CPU side of the g-buffer for texture sets shown in
// `CpuDeferred` mode. For each viewport with a refresh state it renders the
// visible surfaces once into an offscreen integer target that tells, per
// pixel, which texture set and which UV lies there (the pick map, read
// back), then composes the queued rectangles' g-buffer texels from the
// texture sets' layers on the job pool and queues them for upload. On the
// way it keeps the viewports in line with the layout and the viewport-scale
// setting and frames panels on content they show for the first time. Main
// thread; waits for the GPU read-back.
namespace core::state::viewport {

struct RenderState;

/// What the blit reads besides the render state and the model.
struct DisplayBlitInputs {
  /// The viewport-scale performance setting (0 Full, 1 Half, 2 Quarter).
  std::uint8_t viewport_scale = 0;
  /// A modal interaction holds the editor: no panel is framed.
  bool modal_active = false;
  /// What panel i shows as a box (the editor's `content_bounds`).
  std::function<std::optional<mathlib::data::bvh::Aabb>(std::size_t)> content_bounds;
  /// The GPU, held by the caller for the call; none (either null): the
  /// queued rectangles stay queued.
  const gfx::Device* device = nullptr;
  const gfx::Queue* queue = nullptr;
  /// Writes one line on standard output (the timing line); defaults to
  /// standard output.
  std::function<void(std::string_view)> print_line;
};

/// The display blit over every viewport. A change of the viewport-scale
/// setting gives the viewport its new render size at once (from its stored
/// logical size), so that this call already composes the texels at that
/// size. The rectangles the tools marked in a viewport's `dirty` join its
/// `recompute` list first. True when any viewport's refresh state was
/// processed or reset (callers ask for a redraw then).
bool render_display_blit(RenderState& render, model::Model& model, const DisplayBlitInputs& inputs);

/// One g-buffer texel: colour channels times 65535, clamped, truncated;
/// metalness, roughness and bump times 255, clamped, truncated. Pure.
GBufferTexel encode_gbuffer_texel(const mathlib::Vec4& color, float metalness, float roughness, float bump);

/// A duration as the timing line prints it: seconds ("s") from 1 s on,
/// otherwise the largest of "ms", "µs", "ns" in which it is at least 1,
/// trailing zeros of the fraction left out ("1.5ms", "250µs", "0ns"). Pure.
std::string format_duration(std::uint64_t nanoseconds);

/// A tool's preview laid over a texture set: in the domains the preview
/// paints, its active layer is read from the first tool blit slot's screen
/// canvases at the pixel (keeping the layer's blend factor and mode); the
/// other domains show the layer as the document holds it.
struct ToolPreview {
  std::size_t texture_set = 0;
  const tool::ToolBlitSlot* slot = nullptr;
};

/// Composes the texels of `rect` (clipped to the pick map) from the pick
/// map: a pixel whose texel names no texture set, or one that no longer
/// exists, gets a zero texel; others the colour, metalness, roughness and
/// bump of the set's layers (a checkerboard below them) at the pixel's UV,
/// bit for bit what `CanvasLayer::sample_uv` gives pixel by pixel, each
/// stretch of a row that shows one set sampled at once
/// (`CanvasLayer::sample_uv_points`). With `preview`, that set's active layer
/// is the slot's canvases in the domains the preview paints. Rows run on the
/// job pool, with every set's canvas lock held shared (a stroke's worker may
/// be painting). `texels` and `pick_map` are width x height.
void compose_gbuffer_texels(std::span<const PickTexel> pick_map, std::span<GBufferTexel> texels, std::int32_t width,
                            std::int32_t height, RefreshRect rect, std::span<const model::TextureSet> texture_sets,
                            const model::Model& model, const std::optional<ToolPreview>& preview = std::nullopt);
/// The same for every rectangle of `rects` in one pass over the job pool; a
/// pixel that several rectangles hold is composed once for each.
void compose_gbuffer_texels(std::span<const PickTexel> pick_map, std::span<GBufferTexel> texels, std::int32_t width,
                            std::int32_t height, std::span<const RefreshRect> rects,
                            std::span<const model::TextureSet> texture_sets, const model::Model& model,
                            const std::optional<ToolPreview>& preview = std::nullopt);

}  // namespace core::state::viewport
