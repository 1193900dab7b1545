/*
 * Finds texture sets, layers and domains by index, and fills, creates or replaces the canvases
 * that hold a layer's values. The lookups return pointers into the model's own containers, or null
 * for an index past the end. A colour is written by first reducing it to the pixel type of the
 * canvas, through stored_value or the same packing helpers. For pictures, canvas_for_picture
 * readies the storage of a slot, and sample_image_nearest writes the pixels.
 */
#include "core/state/editor/layer_support.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/layer/picture_pixel.hpp"
#include "core/state/editor/operation.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::state::editor::detail {

using core::model::layer::Canvas;
using core::model::layer::CanvasData;
using core::model::layer::Color;

core::model::TextureSet* texture_set_at(EditorContext& ctx, std::uint64_t index) {
  return index < ctx.model.texture_sets.size() ? &ctx.model.texture_sets[index] : nullptr;
}

CanvasLayer* layer_at(EditorContext& ctx, std::uint64_t texture_set, std::uint64_t layer) {
  auto* set = texture_set_at(ctx, texture_set);
  return set && layer < set->layers.size() ? &set->layers[layer] : nullptr;
}

core::model::Domain* domain_of_slot(core::model::DomainContainer& domains, std::uint64_t slot) {
  // Slot 0 must return first: slot - 1 would wrap to the largest unsigned value and the mask would
  // come back as null.
  if (slot == 0) return &domains.mask;
  return slot - 1 < domains.custom.size() ? &domains.custom[slot - 1] : nullptr;
}

namespace {

// The unnamed first argument only selects the overload by pixel type; the one-value types keep red
// and drop the rest.
std::uint32_t stored_value(std::uint32_t, Color c) { return core::model::layer::pack_color_rgba8(c); }
Color stored_value(const Color&, Color c) { return c; }
std::uint8_t stored_value(std::uint8_t, Color c) { return core::model::layer::quantize_unit_byte(c.r); }
float stored_value(float, Color c) { return c.r; }

}  // namespace

Color held_layer_color(std::size_t slot, const DomainStorage& storage, Color color) {
  using core::model::layer::PixelKind;
  const CanvasStorage* canvas = storage.canvas();
  if (canvas && (canvas->kind() == PixelKind::R8 || canvas->kind() == PixelKind::R32F)) {
    // One value is all such a canvas keeps, so (0.25, 0.9, 0, 0.5) for a custom domain becomes
    // (0.25, 0.25, 0.25, 1).
    const float v = slot == 0 ? mathlib::held_unit(color.r) : mathlib::held_finite(color.r);
    return {v, v, v, 1.0f};
  }
  Color held = core::model::layer::held_stored_color(color);
  // Only red carries the mask's value, so green and blue are not held to [0, 1] here.
  if (slot == 0) held.r = mathlib::held_unit(held.r);
  return held;
}

void fill_canvas(CanvasStorage& canvas, Color color) {
  canvas.visit([&](auto& data) {
    using P = std::remove_cvref_t<decltype(data.at(0))>;
    // The conversion depends only on the pixel type, so it is done once for all pages.
    const P value = stored_value(P{}, color);
    for (auto& page : data.pages()) std::fill(page.pixels().begin(), page.pixels().end(), value);
  });
}

std::expected<CanvasStorage, CanvasError> filled_mask_canvas(core::model::CanvasFormat format, std::int32_t width,
                                                             std::int32_t height, float value) {
  const Color grey{value, value, value, 1.0f};
  switch (format) {
    case core::model::CanvasFormat::ByteColor:
      return Canvas::create_filled(width, height, core::model::layer::pack_color_rgba8(grey));
    case core::model::CanvasFormat::FloatColor:
      return Canvas::create_filled(width, height, grey);
    case core::model::CanvasFormat::ByteChannel:
      return Canvas::create_filled_r8(width, height, core::model::layer::quantize_unit_byte(value));
    case core::model::CanvasFormat::FloatChannel:
      // The one-channel float format has no filled constructor call here; it is created below and
      // then filled.
      break;
  }
  auto canvas = Canvas::create(core::model::layer::PixelKind::R32F, width, height);
  // A new canvas is all zero already, so a value of 0 needs no pass. A failed creation skips the
  // fill and returns its error.
  if (canvas && value != 0.0f) fill_canvas(*canvas, grey);
  return canvas;
}

namespace {

// Wraps a texture coordinate into [0, 1] by its fractional part; a non-zero
// whole number gives 1.
float wrap_unit(float t) {
  // trunc rounds towards zero, so a negative t leaves a negative fraction: -0.25 stays -0.25 and
  // becomes 0.75 below.
  const float f = t - std::trunc(t);
  if (f < 0.0f) return f + 1.0f;
  if (f == 0.0f && t != 0.0f) return 1.0f;
  return f;
}

// round(t) with halves away from zero, clamped to [0, last].
std::uint32_t nearest_index(float t, std::uint32_t last) {
  const float r = std::round(t);
  // Written as a negated comparison so that NaN also gives 0 and never reaches the integer cast.
  if (!(r > 0.0f)) return 0;
  if (r >= static_cast<float>(last)) return last;
  return static_cast<std::uint32_t>(r);
}

}  // namespace

void sample_image_nearest(CanvasStorage& canvas, std::int32_t width, std::int32_t height,
                          std::uint32_t picture_width, std::uint32_t picture_height, const PictureReader& pixel) {
  // Besides having nothing to copy, a picture side of 0 would make the side - 1 below wrap around.
  if (width <= 0 || height <= 0 || picture_width == 0 || picture_height == 0) return;
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const auto iw = static_cast<float>(picture_width);
  const auto ih = static_cast<float>(picture_height);
  // The picture column of every canvas column, worked out once.
  std::vector<std::uint32_t> columns(static_cast<std::size_t>(width));
  for (std::int32_t j = 0; j < width; ++j) {
    // Samples at pixel centres. For width 4 and a picture 2 wide, column 1 gives u = 0.375 and
    // 0.25, so picture column 0; column 2 gives u = 0.625 and 0.75, so column 1.
    const float u = wrap_unit((static_cast<float>(j) + 0.5f) / w);
    columns[static_cast<std::size_t>(j)] = nearest_index(u * iw - 0.5f, picture_width - 1);
  }
  for (std::int32_t i = 0; i < height; ++i) {
    // The subtraction turns the picture over: with height 4 and a picture 2 high, row 0 gives v =
    // 0.875 and picture row 1, the bottom one.
    const float v = wrap_unit(1.0f - (static_cast<float>(i) + 0.5f) / h);
    const std::uint32_t y = nearest_index(v * ih - 0.5f, picture_height - 1);
    for (std::int32_t j = 0; j < width; ++j) {
      canvas.set_pixel(static_cast<std::uint64_t>(j), static_cast<std::uint64_t>(i),
                       pixel(columns[static_cast<std::size_t>(j)], y));
    }
  }
}

std::expected<CanvasStorage*, CanvasError> canvas_for_picture(CanvasLayer& layer, std::size_t slot,
                                                             core::model::CanvasFormat format) {
  auto& storage = layer.domain_storages[slot];
  // A canvas that is kept also keeps its old pixels; only a replacement starts from zero.
  if (auto* canvas = storage.canvas(); canvas && canvas->format() == format) return canvas;
  // Built in a local first, so a failure returns before the slot's old storage is touched.
  auto canvas = Canvas::create(format, layer.resolution.x, layer.resolution.y);
  if (!canvas) return std::unexpected(canvas.error());
  storage = DomainStorage::canvas(std::move(*canvas));
  return storage.canvas();
}

void notify_canvas_failure(EditorContext& ctx, const CanvasError& error) {
  notify_error(ctx, "notification.layer.canvas_failed", {{"error", std::string(error.message())}});
}

}  // namespace core::state::editor::detail
