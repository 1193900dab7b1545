/*
 * Builds the projection choice from the panel's current camera and sends the pick back as an
 * editor action. The values 1 and 0 link the option list, the reader of the current projection and
 * the callback, so the three must change together. The current value is read once per build, and
 * the state itself is not modified here.
 */
#include "ui/partials/camera_menu.hpp"

#include <utility>
#include <variant>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

std::uint8_t projection_value(const core::state::State& state, std::size_t panel) {
  const auto& panels = state.model.layout.panels;
  if (panel >= panels.size()) return 1;
  // Tests for Perspective alone, so a camera holding another alternative of the variant counts as
  // 0.
  return std::holds_alternative<mathlib::camera::Perspective>(panels[panel].camera_3d.camera.projection) ? 1 : 0;
}

tk::Node camera_projection_menu(std::size_t panel, const core::state::State& state) {
  tw::Selector<std::uint8_t> selector;
  selector.options.push_back(tw::SelectorOption<std::uint8_t>::text(i18n::tr("camera.perspective"), 1));
  selector.options.push_back(tw::SelectorOption<std::uint8_t>::text(i18n::tr("camera.orthographic"), 0));
  // The closure runs after this function has returned, so it captures the panel index by value and
  // not the `state` reference.
  selector.binding = tw::SelectorBinding<std::uint8_t>::callback(
      [panel](const std::uint8_t& value) {
        return tk::EventResponse::message(
            editor::box_editor_action(editor::SetPanelProjection{panel, value == 1}));
      },
      projection_value(state, panel));
  selector.look.container = 1;
  selector.look.highlight = tk::StyleSpec{3, 2, {}};
  selector.look.frame = tk::StyleSpec{3, 0, {}};
  selector.look.close_on_choose = false;
  selector.look.label_alignment = 1;
  tk::Node choice = tk::Node::of<tw::Selector<std::uint8_t>>(std::move(selector)).with_grow(true, false);
  return column(2.0f)
      .with_child(tw::labelled_row(i18n::tr("camera.projection"), std::move(choice)))
      .with_id("camera_projection_menu");
}

}  // namespace ui::partials
