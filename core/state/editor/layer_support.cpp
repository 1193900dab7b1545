#include "core/state/editor/layer_support.hpp"

#include <algorithm>

#include "application/notification/notification.hpp"
#include "core/state/editor/operation.hpp"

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
  if (slot == 0) return &domains.mask;
  return slot - 1 < domains.custom.size() ? &domains.custom[slot - 1] : nullptr;
}

namespace {

std::uint32_t stored_value(std::uint32_t, Color c) { return core::model::layer::pack_color_rgba8(c); }
Color stored_value(const Color&, Color c) { return c; }
std::uint8_t stored_value(std::uint8_t, Color c) { return core::model::layer::quantize_unit_byte(c.r); }
float stored_value(float, Color c) { return c.r; }

}  // namespace

void fill_canvas(CanvasStorage& canvas, Color color) {
  canvas.visit([&](auto& data) {
    using P = std::remove_cvref_t<decltype(data.at(0))>;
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
      break;
  }
  auto canvas = Canvas::create(core::model::layer::PixelKind::R32F, width, height);
  if (canvas && value != 0.0f) fill_canvas(*canvas, grey);
  return canvas;
}

float clamp_unit(float value) {
  if (!(value > 0.0f)) return 0.0f;
  return value < 1.0f ? value : 1.0f;
}

void notify_canvas_failure(EditorContext& ctx, const CanvasError& error) {
  const std::string text = translate_text("notification.layer.canvas_failed");
  const Placeholder values[] = {{"error", error.message()}};
  auto notification = application::notification::Notification::make(
      application::i18n::substitute_placeholders(text, values));
  notification.kind = application::notification::NotificationKind::Error;
  ctx.notifications.add(std::move(notification));
}

}  // namespace core::state::editor::detail
