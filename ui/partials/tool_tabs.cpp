/*
 * Builds the tool inspector's tab row from one fixed table and supplies the notes for tabs without
 * content. The row does not remember the chosen tab: the caller passes the current one in, and a
 * choice only posts an action with the new number.
 */
#include "ui/partials/tool_tabs.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/labels.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

// The number is kept apart from the position because the two differ: the third tab shown, Paint,
// is number 3, and the fourth, Influence, is number 2.
struct Tab {
  std::string_view label_key;
  std::uint8_t value;
};
// Display order; the values are the stored tab numbers.
constexpr std::array<Tab, 4> kTabs = {{{"inspector.tool.tab.presets", 0},
                                       {"inspector.tool.tab.settings", 1},
                                       {"inspector.tool.tab.paint", 3},
                                       {"inspector.tool.tab.influence", 2}}};

}  // namespace

tk::EventResponse select_tool_inspector_tab(std::uint8_t tab) {
  return tk::EventResponse::message(editor::box_editor_action(editor::SetToolInspectorTab{tab}));
}

tk::Node tool_inspector_tabs(std::uint8_t current) {
  tw::Selector<std::uint8_t> selector;
  for (const Tab& tab : kTabs) selector.options.push_back(tw::SelectorOption<std::uint8_t>::text(i18n::tr(tab.label_key), tab.value));
  // The selector calls the same function that other code can call directly, so both ways of
  // changing the tab post the same action. It passes on the option's value, so choosing the third
  // tab posts 3.
  selector.binding = tw::SelectorBinding<std::uint8_t>::callback(select_tool_inspector_tab, current);
  selector.look.container = 0;
  return tk::Node::of<tw::Selector<std::uint8_t>>(std::move(selector)).with_id("tool_inspector_tabs").with_grow(true, false);
}

tk::Node no_presets_note() { return body_label(i18n::tr("inspector.tool.no_presets")); }

tk::Node no_painting_note() { return body_label(i18n::tr("inspector.tool.paint.no_painting")); }

}  // namespace ui::partials
