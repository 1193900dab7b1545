#include "ui/partials/viewport_panel.hpp"

#include <memory>

#include "core/state/viewport/scene_drawer.hpp"
#include "toolkit/widget/element/custom_draw.hpp"
#include "ui/partials/labels.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
using core::model::ViewportSceneContent;

tk::Node build_viewport_panel(const core::state::State& state, std::size_t panel) {
  const auto& panels = state.model.layout.panels;
  if (panel < panels.size() && panels[panel].content == ViewportSceneContent::ReferenceBoard) {
    tk::Node caption = secondary_label("Reference Board");
    caption.layout.align = {1, 1};
    return tk::Node::of<tk::EmptyWidget>().with_child(std::move(caption)).with_grow(true, true);
  }
  // The drawing object holds nothing but the panel's index; the picture is
  // stretched over the placeholder, the panel's box in device pixels.
  auto element = std::make_unique<toolkit::widget::CustomDrawElement>(
      std::make_shared<core::state::viewport::ScenePanelDrawer>(panel));
  element->kind = toolkit::draw::DrawEventKind::Texture;
  return tk::Node(std::move(element)).with_grow(true, true);
}

}  // namespace ui::partials
