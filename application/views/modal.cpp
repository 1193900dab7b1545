/*
 * Holds the look and behaviour that modal views have in common: one helper wraps a widget in a
 * centred, dimming layer, the other puts a view's content into a panel of fixed size.
 */
#include "application/views/modal.hpp"

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace application::views {

toolkit::core::Layer centred_modal(std::string name, std::unique_ptr<toolkit::core::Widget> root) {
  toolkit::core::Layer layer(std::move(name), std::move(root));
  layer.animation = toolkit::core::LayerAnimation{0.05f, 0.05f, 0.15f, true};
  layer.backdrop = toolkit::core::Rgba8{0, 0, 0, 127};
  layer.placement = 1;
  layer.mode = 2;
  return layer;
}

toolkit::core::Node modal_panel(std::string_view id, toolkit::core::LengthSpec padding, int width, int height,
                                toolkit::core::Node content) {
  namespace tk = toolkit::core;
  // Sizes come in as logical pixels and are scaled to layout units here.
  const tk::LuPair size{width * tk::kLuPixel, height * tk::kLuPixel};
  tk::Node panel = tk::Node::of<toolkit::widget::StyledBox>(tk::StyleSpec{1, 0, {}}, padding, false)
                       .with_id(id)
                       .with_child(std::move(content));
  panel.layout.preferred_override = size;
  // With the minimum equal to the preferred size, the panel does not shrink when its content is
  // small or space is short.
  panel.layout.min_override = size;
  return panel;
}

}  // namespace application::views
