#include "application/views/oss_license_view.hpp"

#include "application/i18n/translation.hpp"
#include "application/views/notices.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/element/text.hpp"

namespace application::views {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

std::optional<std::vector<tk::Node>> OssLicenseView::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  tw::TextElement text;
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
  tk::Node scroll_node = tk::Node(std::move(scroll)).with_child(std::move(text_node)).with_grow(true, true);

  constexpr tk::LuPair kSize{800 * tk::kLuPixel, 600 * tk::kLuPixel};
  tk::Node panel = tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 0, {}}, tk::LengthSpec{0, 256}, false)
                       .with_id("oss_license_panel")
                       .with_child(std::move(scroll_node));
  panel.layout.preferred_override = kSize;
  panel.layout.min_override = kSize;
  std::vector<tk::Node> out;
  out.push_back(std::move(panel));
  return out;
}

tk::Node oss_license_button() {
  auto layer = std::make_unique<tk::Layer>("oss_license_modal", std::make_unique<OssLicenseView>());
  layer->animation = tk::LayerAnimation{0.05f, 0.05f, 0.15f, true};
  layer->backdrop = tk::Rgba8{0, 0, 0, 127};
  layer->placement = 1;
  layer->mode = 2;
  return tw::Button::with_label_ref(i18n::tr("splash.oss_license.button"), tk::EventResponse::open_layer(std::move(layer)));
}

}  // namespace application::views
