/*
 * Builds the about panel and the button that opens it. Each build reads the product descriptor,
 * fills its version and date into translated texts and stacks the lines and buttons in one column,
 * which the shared modal helper wraps in a panel of fixed size. The buttons only carry responses,
 * two opening links and one opening the notices layer, so the view itself handles no clicks.
 */
#include "application/views/about_view.hpp"

#include <string>

#include "application/i18n/translation.hpp"
#include "application/views/modal.hpp"
#include "application/views/oss_license_view.hpp"
#include "product/product.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"

namespace application::views {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

// A label of `text` in text style `font` and colour (3, `variant`), growing across
// and centred in its row.
tk::Node line(std::string_view text, std::uint8_t font, std::uint8_t variant, std::string_view id) {
  tw::Label label = tw::Label::create(text);
  label.font = font;
  label.colour = tk::StyleSpec{3, variant, {}};
  tk::Node n = tk::Node::of<tw::Label>(std::move(label)).with_id(id).with_grow(true, false);
  n.layout.align = {1, 1};
  return n;
}

// An empty widget that grows both ways takes up the free height, pushing its neighbours in the
// column apart.
tk::Node spacer() { return tk::Node::of<tk::EmptyWidget>().with_grow(true, true); }

}  // namespace

std::optional<std::vector<tk::Node>> AboutView::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  const product::Product& p = product::Product::get();
  // Named strings, so that the digits outlive the placeholders built from them; 1, 4 and 3 fill
  // the English text as "Version 1.4.3".
  const std::string major = std::to_string(p.version[0]), minor = std::to_string(p.version[1]),
                    patch = std::to_string(p.version[2]);
  const i18n::Placeholder version_values[] = {{"major", major}, {"minor", minor}, {"patch", patch}};
  const i18n::Placeholder build_values[] = {{"date", p.build_date}};

  auto column = std::make_unique<tk::Flexbox>(std::uint8_t{1});
  // Lengths here count in 1/256 of the theme spacing: 128 is half a spacing between the rows, and
  // the 512 given to the panel below is a padding of two.
  column->spacing = tk::LengthSpec{0, 128};
  tk::Node content = tk::Node(std::move(column)).with_grow(true, true);
  content.children.push_back(line(p.display_name, 3, 3, "about_name"));
  content.children.push_back(
      line(i18n::substitute_placeholders(i18n::tr("splash.about.version"), version_values), 1, 1, "about_version"));
  content.children.push_back(
      line(i18n::substitute_placeholders(i18n::tr("splash.about.build"), build_values), 1, 1, "about_build"));
  // The two spacers share the spare height, which sets the link buttons between the text above and
  // the notices button at the bottom.
  content.children.push_back(spacer());
  content.children.push_back(tw::Button::with_label(i18n::tr("splash.about.buttons.website"),
                                                    tk::EventResponse::open_url(p.website))
                                 .with_id("about_website"));
  content.children.push_back(tw::Button::with_label(i18n::tr("splash.about.buttons.discord"),
                                                    tk::EventResponse::open_url(p.community_chat))
                                 .with_id("about_discord"));
  content.children.push_back(spacer());
  content.children.push_back(oss_license_button().with_id("about_notices"));

  std::vector<tk::Node> out;
  out.push_back(modal_panel("about_panel", tk::LengthSpec{0, 512}, 300, 200, std::move(content)));
  return out;
}

// The layer and its view are made along with the button, not at the click, and the response owns
// them. Copying the layer for a click is cheap, as the view has no state and its clone is simply a
// new one.
tk::Node about_button() {
  auto layer = std::make_unique<tk::Layer>(centred_modal("about_modal", std::make_unique<AboutView>()));
  return tw::Button::with_icon_and_label(i18n::tr("splash.about.button"), "app::about",
                                         tk::EventResponse::open_layer(std::move(layer)));
}

}  // namespace application::views
