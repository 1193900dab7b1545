/*
 * Builds a fixed-size panel with the product name above the about button, and centres it.
 * build_children nests the nodes from the inside out, moving each into its parent; place_children
 * then sets positions from sizes that the layout has already worked out.
 */
#include "launcher/stand_in_root.hpp"

#include "application/views/about_view.hpp"
#include "product/product.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace launcher {

namespace tk = toolkit::core;

namespace {

constexpr tk::Lu kPanelWidth = 320 * tk::kLuPixel;
constexpr tk::Lu kPanelHeight = 120 * tk::kLuPixel;
// Text style 3: the heading font.
constexpr std::uint8_t kHeadingStyle = 3;

}  // namespace

std::optional<std::vector<tk::Node>> StandInRoot::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  toolkit::widget::Label name = toolkit::widget::Label::create(product::Product::get().display_name);
  name.font = kHeadingStyle;
  name.colour = tk::StyleSpec{2, 0, {}};
  tk::Node label = tk::Node::of<toolkit::widget::Label>(std::move(name)).with_grow(true, true);
  auto column = std::make_unique<tk::Flexbox>(std::uint8_t{1});
  column->cross_align = 1;
  tk::Node content = tk::Node(std::move(column))
                         .with_child(std::move(label))
                         .with_child(application::views::about_button().with_id("about_button"))
                         .with_grow(true, true);
  tk::Node panel = tk::Node::of<toolkit::widget::StyledBox>(tk::StyleSpec{3, 0, {}})
                       .with_id("stand_in_panel")
                       .with_child(std::move(content));
  // Preferred and minimum size are equal, so the panel does not ask for less when its content is
  // small.
  panel.layout.preferred_override = tk::LuPair{kPanelWidth, kPanelHeight};
  panel.layout.min_override = tk::LuPair{kPanelWidth, kPanelHeight};
  std::vector<tk::Node> children;
  children.push_back(std::move(panel));
  return children;
}

void StandInRoot::place_children(tk::LayoutCtx& ctx) {
  for (tk::Node& child : ctx.children) {
    // Half the space left over goes on each side: a 1280 x 720 root puts the 320 x 120 panel at
    // (480, 300). In a root narrower than the panel the offset turns negative, and the panel
    // sticks out equally on both sides.
    child.layout.relative = {(ctx.layout.size.x - child.layout.size.x) / 2,
                             (ctx.layout.size.y - child.layout.size.y) / 2};
  }
}

}  // namespace launcher
