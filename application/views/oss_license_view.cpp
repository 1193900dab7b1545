/*
 * Shows the open-source notices in a modal and makes the button that opens it. The view wraps the
 * shared text in a growing text element, puts that into a vertical scroll container and hands the
 * result to the panel helper, so the panel stays fixed while the text moves inside it.
 */
#include "application/views/oss_license_view.hpp"

#include "application/i18n/translation.hpp"
#include "application/views/modal.hpp"
#include "application/views/notices.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/text.hpp"

namespace application::views {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

std::optional<std::vector<tk::Node>> OssLicenseView::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  tw::TextElement text;
  // Takes a share of the one notices string; rebuilding each frame costs a pointer, not a copy of
  // the long text.
  text.text = open_source_notices();
  text.h_align = 0;
  text.v_align = 1;
  text.wrap = true;
  text.font = 2;
  text.colour = tk::StyleSpec{3, 2, {}};
  // Growing across, the text wraps at the panel's inner width.
  tk::Node text_node = tk::Node::of<tw::TextElement>(std::move(text)).with_id("oss_license_text").with_grow(true, false);

  auto scroll = std::make_unique<tw::ScrollContainer>(std::uint8_t{1});
  scroll->fade = 20 * tk::kLuPixel;
  scroll->fade_second = 10 * tk::kLuPixel;
  // The container grows both ways to fill the panel, while the text grows only across, leaving its
  // height free to exceed the view and scroll.
  tk::Node scroll_node = tk::Node(std::move(scroll)).with_child(std::move(text_node)).with_grow(true, true);

  std::vector<tk::Node> out;
  out.push_back(modal_panel("oss_license_panel", tk::LengthSpec{0, 256}, 800, 600, std::move(scroll_node)));
  return out;
}

tk::Node oss_license_button() {
  auto layer = std::make_unique<tk::Layer>(centred_modal("oss_license_modal", std::make_unique<OssLicenseView>()));
  return tw::Button::with_label_ref(i18n::tr("splash.oss_license.button"), tk::EventResponse::open_layer(std::move(layer)));
}

}  // namespace application::views
