/*
 * Builds a layer around a root widget and gives it the placement, mode and animation times that
 * popovers share.
 */
#include "toolkit/widget/popover_layer.hpp"

namespace toolkit::widget {

core::Layer popover_layer(std::string name, std::unique_ptr<core::Widget> root, bool animated) {
  core::Layer layer(std::move(name), std::move(root));
  layer.placement = 2;
  layer.mode = 2;
  layer.animation = core::LayerAnimation{0.05f, 0.05f, 0.15f, animated};
  return layer;
}

}  // namespace toolkit::widget
