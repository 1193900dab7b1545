/*
 * Holds the parts of the enum selector that do not depend on its value type, so the template in
 * the header only has to call them. A tap there fills a list, gives it the look from here and
 * submits the response that opens it, while the face and height functions serve the closed state.
 */
#include "toolkit/widget/property/enum_selector.hpp"

#include "toolkit/core/layer.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/popover_layer.hpp"

namespace toolkit::widget {

SelectorLook enum_popover_look() {
  SelectorLook look;
  look.container = 1;
  look.size = core::LuPair{160 * core::kLuPixel, 0};
  look.highlight = core::StyleSpec{3, 2, {}};
  look.frame = core::StyleSpec{2, 0, {}};
  look.close_on_choose = true;
  look.label_alignment = 0;
  return look;
}

// Ownership of `list` moves into the layer and the layer into the response; the caller still has
// to submit that response.
core::EventResponse open_enum_popover(std::unique_ptr<core::Widget> list) {
  return core::EventResponse::open_layer(std::make_unique<core::Layer>(popover_layer("enum_selector", std::move(list))));
}

void draw_enum_face(draw::Painter& painter, const ControlStyle& style, std::string_view text) {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  painter.rect(0, 0, painter.node().width, painter.node().height, theme_of(*ctx).style(style.face, core::kNormal));
  draw_control_text(painter, style, text);
}

core::Lu enum_face_height(const core::ToolkitContext& ctx, const ControlStyle& style, int axis) {
  return axis == 1 ? control_height(ctx, style) : 0;
}

}  // namespace toolkit::widget
