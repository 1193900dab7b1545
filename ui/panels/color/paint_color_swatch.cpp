/*
 * Chooses the two paint colours of a domain and draws them as overlapping squares on a node with a
 * button child. paint_color_swatch reads the colours once while building and stores the domain
 * index beside them, so tick can repeat the same choice through swatch_colors. draw uses the
 * stored colours alone, so a change reaches the screen in two steps: tick replaces them and asks
 * for a repaint, then draw runs.
 */
#include "ui/panels/color/paint_color_swatch.hpp"

#include <utility>

#include "core/model/domain.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/context.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "ui/panels/color/color_model.hpp"
#include "ui/panels/color/layout.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

// Index 0 has to be handled first, because index - 1 would wrap around on an unsigned zero. With
// two custom domains, index 2 gives custom[1], while index 3 fails 2 < 2 and gives null.
const core::model::Domain* domain_at(const core::model::DomainContainer& domains, std::size_t index) {
  if (index == 0) return &domains.mask;
  return index - 1 < domains.custom.size() ? &domains.custom[index - 1] : nullptr;
}

// The negated comparison also sends a NaN alpha to the transparent fill, and keeps the divisions
// below away from zero. A stored (0.25, 0, 0.5, 0.5) is packed as (0.5, 0, 1) with alpha 0.5.
std::uint32_t swatch_fill(const Color& c) {
  if (!(c.a > 0.0f)) return 0;
  return pack_straight({c.r / c.a, c.g / c.a, c.b / c.a}, c.a);
}

}  // namespace

SwatchColors swatch_colors(const core::model::DomainContainer& domains, std::optional<std::size_t> domain) {
  // Without a domain of its own the swatch shows the colours a stroke paints
  // with: an Albedo domain (a physically based document's) counts as well as
  // a Color one.
  const std::optional<std::size_t> shown = domain ? domain : domains.first_color_domain();
  const core::model::Domain* source = shown ? domain_at(domains, *shown) : nullptr;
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
  p.tick = tk::TickPolicy::every_frame();
  return p;
}

void PaintColorSwatch::tick(tk::EventContext& ctx, tk::Duration dt) {
  (void)dt;
  const auto* state = dynamic_cast<const core::state::State*>(ctx.state);
  if (state == nullptr) return;
  const SwatchColors now = swatch_colors(state->model.domains, domain);
  // An unchanged colour ends the tick here, so an idle swatch asks for no repaint.
  if (now == colors) return;
  colors = now;
  ctx.changed.repaint = true;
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
  // The secondary square goes first so that the primary covers the overlap. In a node 40 pixels
  // wide both are 32 wide, the secondary spanning 8 to 40.
  square.fill = swatch_fill(colors.secondary);
  painter.rect(offset, offset, node.width - offset, node.height - offset, square);
  square.fill = swatch_fill(colors.primary);
  painter.rect(0, 0, node.width - offset, node.height - offset, square);
}

tk::Node paint_color_swatch(const core::model::DomainContainer& domains, tk::EventResponse response, int size,
                            std::optional<std::size_t> domain) {
  PaintColorSwatch swatch;
  swatch.colors = swatch_colors(domains, domain);
  swatch.domain = domain;
  auto button = std::make_unique<tw::Button>();
  button->on_click = std::move(response);
  return tk::Node::of<PaintColorSwatch>(std::move(swatch))
      .with_child(sized(tk::Node(std::move(button)), size, size).with_grow(true, false))
      .with_grow(true, false);
}

}  // namespace ui::panels::color
