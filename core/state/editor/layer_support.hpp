#pragma once

#include <cstdint>
#include <expected>

#include "core/model/layer/canvas.hpp"
#include "core/model/layer/layer.hpp"
#include "core/state/editor/editor_context.hpp"

// Lookups and canvas routines that the layer and domain operations share.
// Internal to the editor.
namespace core::state::editor::detail {

using core::model::layer::CanvasError;
using core::model::layer::CanvasLayer;
using core::model::layer::CanvasStorage;
using core::model::layer::DomainStorage;

/// The texture set at `index`, or null.
core::model::TextureSet* texture_set_at(EditorContext& ctx, std::uint64_t index);

/// Layer `layer` of texture set `texture_set`, or null when either index
/// names nothing.
CanvasLayer* layer_at(EditorContext& ctx, std::uint64_t texture_set, std::uint64_t layer);

/// The domain of slot `slot` (0 the mask, k the custom domain k - 1), or
/// null past the last one.
core::model::Domain* domain_of_slot(core::model::DomainContainer& domains, std::uint64_t slot);

/// Writes `color` into every pixel of `canvas` by the pixel writing rules
/// (Rgba8 each channel rounded to a byte, R8 the red channel so, R32F the
/// red channel, Rgba32F the colour unchanged).
void fill_canvas(CanvasStorage& canvas, core::model::layer::Color color);

/// A `width` x `height` canvas of `format` whose every pixel holds the mask
/// value `value` (already in [0, 1]): Rgba8 (b, b, b, 255), Rgba32F
/// (v, v, v, 1), R8 b, R32F v, b the value rounded to a byte. Errors: those
/// of `Canvas::create`.
std::expected<CanvasStorage, CanvasError> filled_mask_canvas(core::model::CanvasFormat format, std::int32_t width,
                                                             std::int32_t height, float value);

/// `value` clamped to [0, 1], NaN taken as 0.
float clamp_unit(float value);

/// Tells the user that a layer could not be changed because a canvas could
/// not be made (kind Error).
void notify_canvas_failure(EditorContext& ctx, const CanvasError& error);

}  // namespace core::state::editor::detail
