#include "ui/panels/color/paint_color_swatch.hpp"

#include <utility>

#include "core/model/domain.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "ui/panels/color/color_model.hpp"
#include "ui/panels/color/layout.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

const core::model::Domain* domain_at(const core::model::DomainContainer& domains, std::size_t index) {
  if (index == 0) return &domains.mask;
  return index - 1 < domains.custom.size() ? &domains.custom[index - 1] : nullptr;
}

std::uint32_t swatch_fill(const Color& c) {
  if (!(c.a > 0.0f)) return 0;
  return pack_straight({c.r / c.a, c.g / c.a, c.b / c.a}, c.a);
}

}  // namespace

SwatchColors swatch_colors(const core::model::DomainContainer& domains, std::optional<std::size_t> domain) {
  const core::model::Domain* source = domain ? domain_at(domains, *domain) : nullptr;
  if (!domain) {
    if (domains.mask.usage == core::model::DomainUsage::Color) source = &domains.mask;
    for (std::size_t i = 0; !source && i < domains.custom.size(); ++i)
      if (domains.custom[i].usage == core::model::DomainUsage::Color) source = &domains.custom[i];
  }
  SwatchColors out;
  if (source == nullptr) return out;
  const auto colours = source->paint_color.try_borrow();
  if (!colours) return out;
  out.primary = (*colours)->primary.get().rgba;
  out.secondary = (*colours)->secondary.get().rgba;
  return out;
}

tk::NodeProperties PaintColorSwatch::properties(const tk::ToolkitContext& ctx) {
  (void)ctx;
  tk::NodeProperties p;
  p.paints = true;
  return p;
}

void PaintColorSwatch::draw(toolkit::draw::Painter& painter, int active) const {
  (void)active;
  const tk::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const toolkit::draw::NodeBox& node = painter.node();
  const tk::Lu offset = 8 * tk::kLuPixel;
  tk::BoxStyle square;
  square.border = tk::rgba(128, 128, 128, 255);
  square.border_width = tw::theme_of(*ctx).style(tk::StyleSpec{3, 1, {}}, tk::kNormal).border_width;
  square.radius = 2 * tk::kLuPixel;
  square.fill = swatch_fill(colors.secondary);
  painter.rect(offset, offset, node.width - offset, node.height - offset, square);
  square.fill = swatch_fill(colors.primary);
  painter.rect(0, 0, node.width - offset, node.height - offset, square);
}

tk::Node paint_color_swatch(const core::model::DomainContainer& domains, tk::EventResponse response, int size,
                            std::optional<std::size_t> domain) {
  PaintColorSwatch swatch;
  swatch.colors = swatch_colors(domains, domain);
  auto button = std::make_unique<tw::Button>();
  button->on_click = std::move(response);
  return tk::Node::of<PaintColorSwatch>(std::move(swatch))
      .with_child(sized(tk::Node(std::move(button)), size, size).with_grow(true, false))
      .with_grow(true, false);
}

}  // namespace ui::panels::color
