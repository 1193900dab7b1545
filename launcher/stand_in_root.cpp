#include "launcher/stand_in_root.hpp"

#include "product/product.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw/painter.hpp"

namespace launcher {

namespace tk = toolkit::core;

namespace {

constexpr tk::Lu kPanelWidth = 320 * tk::kLuPixel;
constexpr tk::Lu kPanelHeight = 120 * tk::kLuPixel;
// Font 1 of the interface's font list: the heading size.
constexpr std::uint8_t kHeadingFont = 1;

}  // namespace

std::optional<std::vector<tk::Node>> StandInRoot::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  std::vector<tk::Node> children;
  children.push_back(tk::Node::of<StandInPanel>().with_id("stand_in_panel"));
  return children;
}

void StandInRoot::place_children(tk::LayoutCtx& ctx) {
  for (tk::Node& child : ctx.children) {
    child.layout.relative = {(ctx.layout.size.x - child.layout.size.x) / 2,
                             (ctx.layout.size.y - child.layout.size.y) / 2};
  }
}

tk::NodeProperties StandInPanel::properties(const tk::ToolkitContext& ctx) {
  (void)ctx;
  tk::NodeProperties p;
  p.paints = true;
  return p;
}

tk::Lu StandInPanel::measure_min(const tk::ToolkitContext& ctx, int axis) const {
  return measure_preferred(ctx, axis);
}

tk::Lu StandInPanel::measure_preferred(const tk::ToolkitContext& ctx, int axis) const {
  (void)ctx;
  return axis == 0 ? kPanelWidth : kPanelHeight;
}

void StandInPanel::draw(toolkit::draw::Painter& painter, int active) const {
  (void)active;
  const tk::ToolkitContext* context = painter.toolkit();
  if (context == nullptr || context->theme == nullptr) return;
  const tk::Theme& theme = *context->theme;
  painter.rect(0, 0, painter.node().width, painter.node().height, theme.style(tk::StyleSpec{3, 0, {}}, tk::kNormal));
  painter.text(kHeadingFont, product::Product::get().display_name, theme.color(tk::StyleSpec{2, 0, {}}, tk::kNormal));
}

}  // namespace launcher
