/*
 * Stacks the touch shortcuts into one narrow column, decided anew from the state passed in:
 * optional parts are left out by the two flags and by empty undo or redo lists. Nothing here
 * changes the state. The controls are given messages to post, and the core acts on those. A hold
 * button carries a pair of messages, one that begins a temporary mode and one that ends it, so the
 * two must be kept matched.
 */
#include "ui/partials/shortcut.hpp"

#include "application/command/document_command.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/inspector_parts.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/radius_flow.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using application::command::HistoryCommand;
using ui::i18n::tr;

namespace {

// Boxes an action as an owned message. Ownership moves into the button that takes it, so each use
// needs a call of its own.
std::unique_ptr<tk::Message> action(editor::EditorAction a) { return editor::box_editor_action(std::move(a)); }

tk::Node gap(int height) { return fixed_size(tk::Node::of<tk::EmptyWidget>(), 0, height); }

// The camera/tool toggle: the touch mode chosen by posting
// `SetTouchShortcutMode`.
tk::Node touch_mode_choice(const core::state::State& state) {
  // The option values 0 and 1 are cast straight to `TouchShortcutMode` in the callback, so they
  // must stay equal to that enumeration's own numbers; renumbering one side alone would make an
  // icon choose the wrong mode.
  tw::Selector<std::uint8_t> selector;
  selector.options.push_back(icon_option(tr("shortcut.camera"), "tool::camera", 0));
  selector.options.push_back(icon_option(tr("shortcut.tool"), "tool::paint", 1));
  // The current mode is copied as a number at build time. A choice only posts an action, so the
  // state holds the new mode only after the core has handled it.
  selector.binding = tw::SelectorBinding<std::uint8_t>::callback(
      [](const std::uint8_t& mode) {
        return tk::EventResponse::message(
            editor::box_editor_action(editor::SetTouchShortcutMode{static_cast<editor::TouchShortcutMode>(mode)}));
      },
      static_cast<std::uint8_t>(state.editor.touch_shortcut_mode));
  selector.look.container = 1;
  return tk::Node::of<tw::Selector<std::uint8_t>>(std::move(selector)).with_grow(true, false);
}

}  // namespace

tk::Node build_shortcut_panel(const core::state::State& state, bool show_touch_to_paint_toggle,
                              bool asset_slot_filled) {
  tk::Node content = column(1.0f).with_grow(true, true);
  content.children.push_back(gap(100));
  // The separators and the extra gap belong to the toggle and go with it; without it the sampler
  // button follows the top gap directly.
  if (show_touch_to_paint_toggle) {
    content.children.push_back(tw::node::separator());
    content.children.push_back(touch_mode_choice(state).with_id("shortcut_touch_mode"));
    content.children.push_back(tw::node::separator());
    content.children.push_back(gap(20));
  }
  // The sampler replaces the tool only for a time: the first message sets the override, the second
  // brings the previous tool back.
  content.children.push_back(build_hold_button(tr("shortcut.sample"), "tool::sample", 1,
                                                        action(editor::OverrideTool{editor::ToolOverride::Sampler}),
                                                        action(editor::RestorePreviousTool{}))
                                 .with_id("shortcut.sample"));
  content.children.push_back(
      fixed_size(build_radius_property_control(state, true), 0, 120).with_grow(true, false).with_id("shortcut_radius"));
  content.children.push_back(
      fixed_size(build_flow_property_control(state.editor.global_tool_state.flow.get(), true), 0, 120)
          .with_grow(true, false)
          .with_id("shortcut_flow"));
  if (asset_slot_filled) {
    content.children.push_back(tw::node::separator());
    // Moving runs as a modal begun by the first message. `CancelModal` names no kind, so the
    // rotate button below ends its modal with the same message.
    content.children.push_back(build_hold_button(tr("shortcut.move"), "app::transform_position", 0,
                                                          action(editor::BeginModal{editor::ModalKind::StencilPosition}),
                                                          action(editor::CancelModal{}))
                                   .with_id("shortcut.move"));
    content.children.push_back(build_hold_button(tr("shortcut.rotate"), "app::transform_rotation", 0,
                                                          action(editor::BeginModal{editor::ModalKind::StencilRotation}),
                                                          action(editor::CancelModal{}))
                                   .with_id("shortcut.rotate"));
    content.children.push_back(tw::node::separator());
  }
  tk::Node buttons = column(1.0f);
  // Each button exists only while its list has a step to take, and a click takes one step. With no
  // undo steps and two redo steps, the redo button is the only child.
  if (!state.history.undo_steps().empty()) {
    buttons.children.push_back(build_icon_button(
        tr("shortcut.undo"), "app::history_undo",
        tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::undo(1)))));
  }
  if (!state.history.redo_steps().empty()) {
    buttons.children.push_back(build_icon_button(
        tr("shortcut.redo"), "app::history_redo",
        tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::redo(1)))));
  }
  // The box keeps its place when both lists are empty (an empty flexbox
  // takes no room of its own).
  tk::Node history = fixed_size(tk::Node::of<tk::EmptyWidget>(), 40, 80)
                         .with_child(std::move(buttons).with_grow(true, true))
                         .with_id("shortcut_history");
  content.children.push_back(std::move(history));
  // The width and the id go on the outside of the themed panel, so the 60 pixels include its
  // frame.
  return fixed_size(wrap_in_themed_panel(state, std::move(content)), 60, 0).with_id("shortcut_panel");
}

}  // namespace ui::partials
