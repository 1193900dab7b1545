/*
 * Paints one box style across the node, in coordinates relative to its own corner.
 */
#include "toolkit/widget/element/node_background.hpp"

#include "toolkit/draw/painter.hpp"

namespace toolkit::widget {

void NodeBackground::paint(draw::Painter& painter) const {
  painter.rect(0, 0, painter.node().width, painter.node().height, style);
}

}  // namespace toolkit::widget
