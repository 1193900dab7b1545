#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/layer/canvas.hpp"

// The filter tool's two passes: a live preview over the whole viewport into
// view 0's preview canvases while the pointer is down, and the commit over
// every target texel of the surface at release. Both adjust the colours
// already painted (one channel, the hue, the saturation or the value) by the
// strength of the horizontal drag. The passes keep no state; main thread,
// with the per-pixel and per-texel work on the job pool.
namespace core::state::tool {

struct FilterTool;
struct PaintContext;
struct SurfaceInfluenceProvider;
struct SurfaceView;
struct ToolContext;

/// What the filter changes ("filter_tool.mode"). Stable byte values; a
/// byte past `Value` acts as `Red`.
enum class FilterMode : std::uint8_t { Red = 0, Green = 1, Blue = 2, Hue = 3, Saturation = 4, Value = 5 };

/// The mode of option byte `value`.
FilterMode filter_mode_of(std::uint8_t value);
/// The inspector label key of `mode` ("export.selector.channel.red", ...,
/// "inspector.tool.modules.jitter.value").
std::string_view filter_mode_label_key(FilterMode mode);

/// The premultiplied colour `c` filtered by `amount` x `flow` = k:
/// - a channel mode adds k x alpha to that channel and keeps it within
///   [0, alpha];
/// - the HSV modes turn a colour with alpha <= 0 into transparent black;
///   otherwise they un-premultiply (colour 0 below alpha 1e-4), shift the hue
///   (wrapping), the saturation or the value by k (both clamped to [0, 1])
///   and premultiply by min(alpha, 1), which is also the new alpha.
model::layer::Color filter_color(model::layer::Color c, FilterMode mode, float amount, float flow);

/// The strength of a drag over a viewport `viewport_width` pixels wide:
/// clamp((current - start) / width x 4, -1, 1), so a quarter of the width
/// is full strength; 0 without both positions or without a width.
float filter_strength(std::optional<float> start_x, std::optional<float> current_x, std::int32_t viewport_width);

/// The paint triangles of `surface`, in increasing order, whose source face
/// the target filter accepts; empty when none.
std::vector<std::uint32_t> collect_target_triangles(const SurfaceInfluenceProvider& influence,
                                                    const PaintContext& context, const SurfaceView& surface);

/// The preview pass: every viewport pixel whose pick record in view 0 shows
/// an accepted triangle inside the influence has each target's preview
/// canvas pixel filtered by the tool's current strength times the
/// influence. Nothing for a `GpuForward` texture set or a context without
/// surface, domains or paint context. Marks the viewport dirty and its
/// preview changed. Main thread.
void filter_preview(const FilterTool& tool, const ToolContext& context);

/// The commit: every texel of `triangles` (paint triangles of the context's
/// paint surface) inside the influence has each target's layer canvas texel
/// filtered by `strength` times the influence and stored by the canvas's
/// format, without dithering or alpha lock. The caller has recorded the
/// tiles. Returns whether a texel changed (a texel the filter leaves as it
/// was is not written). Main thread; the texels run on the job pool.
bool filter_commit(const FilterTool& tool, const ToolContext& context, float strength,
                   std::span<const std::uint32_t> triangles);

}  // namespace core::state::tool
