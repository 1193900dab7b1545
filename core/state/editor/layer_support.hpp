#pragma once

#include <cstdint>
#include <expected>
#include <functional>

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

/// `color` made sound for the storage `storage` of domain slot `slot`, by
/// the rules of every other road into a layer: a constant's colour and a
/// colour canvas's pixel each channel finite with the alpha within [0, 1]
/// (`held_stored_color`, as a document's constants and float pages are
/// read); a one-value canvas's value, the red channel, finite
/// (`mathlib::held_finite`, the alpha reaching no pixel), as an opaque
/// grey. The mask's value (slot 0, the red channel) is a coverage and is
/// held within [0, 1] besides (`mathlib::held_unit`, as a new mask's fill
/// is). A sound colour stays bit for bit, but for the grey. Pure.
Color held_layer_color(std::size_t slot, const DomainStorage& storage, Color color);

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

/// Tells the user that a layer could not be changed because a canvas could
/// not be made (kind Error).
void notify_canvas_failure(EditorContext& ctx, const CanvasError& error);

/// Reads pixel (column, row) of a picture, rows from the top, as RGBA.
using PictureReader = std::function<Color(std::uint32_t column, std::uint32_t row)>;

/// Fills the `width` x `height` canvas area of `canvas` from a
/// `picture_width` x `picture_height` picture by nearest neighbour, turned
/// upside down (canvas row 0 is the picture's bottom row): canvas pixel
/// (j, i) takes picture pixel (x, y) with u = (j + 0.5) / width, v = 1 -
/// (i + 0.5) / height, x = round(u picture_width - 0.5) and y = round(v
/// picture_height - 0.5) (halves away from zero) clamped to the picture,
/// written by the `set_pixel` rules. A picture without pixels (a side of 0)
/// writes nothing: it has no pixel to clamp to.
void sample_image_nearest(CanvasStorage& canvas, std::int32_t width, std::int32_t height,
                          std::uint32_t picture_width, std::uint32_t picture_height, const PictureReader& pixel);

/// The storage of domain slot `slot` of `layer` made ready to receive a
/// picture: kept when it is a canvas of `format`'s pixel kind, otherwise
/// replaced by a new all-zero canvas of that kind at the layer's
/// resolution. Errors: those of `Canvas::create` (the layer is then
/// unchanged). `slot` must name a storage of the layer.
std::expected<CanvasStorage*, CanvasError> canvas_for_picture(CanvasLayer& layer, std::size_t slot,
                                                             core::model::CanvasFormat format);

}  // namespace core::state::editor::detail
