/*
 * Turns the editor settings found in the build context into a column of two selectors and one
 * switch. Two constant tables supply the options, and one template makes both selectors, which
 * differ in their table and in the action type that wraps a choice. Nothing is written to the
 * state here: a choice or a toggle produces a boxed editor action, and the marked option and the
 * switch position follow from the state that the next build reads.
 */
#include "ui/panels/color/chart_selector.hpp"

#include <utility>

#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/color/layout.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

struct Entry {
  std::uint8_t value;
  // Views a string literal in both tables, so the text outlives the entry.
  std::string_view key;
};

// The chart kinds in value order, which is the menu order.
constexpr Entry kCharts[] = {
    {0, "inspector.tool.color.chart.hsv_ring"},
    {1, "inspector.tool.color.chart.value_saturation"},
    {2, "inspector.tool.color.chart.hue_saturation"},
    {3, "inspector.tool.color.chart.value_disc"},
    {4, "inspector.tool.color.chart.luminance_disc"},
};
// The slider sets in menu order, which is not the value order.
constexpr Entry kSliders[] = {
    {static_cast<std::uint8_t>(ColorSliderSet::None), "inspector.tool.color.sliders.none"},
    {static_cast<std::uint8_t>(ColorSliderSet::Rgb), "inspector.tool.color.sliders.rgb"},
    {static_cast<std::uint8_t>(ColorSliderSet::Hsv), "inspector.tool.color.sliders.hsv"},
};

// `N` has to be written out at the call because `Action` follows it in the parameter list; a table
// that gains a row does not compile until the count at its call changes too. `Action` must be
// constructible from one braced byte.
template <std::size_t N, class Action>
tk::Node choice(const Entry (&entries)[N], std::uint8_t current) {
  tw::Selector<std::uint8_t> selector;
  for (const Entry& e : entries) selector.options.push_back(tw::SelectorOption<std::uint8_t>::text(i18n::tr(e.key), e.value));
  // The message carries the option's value, not its place in the menu: choosing Hsv, the third
  // slider entry, sends 1.
  selector.binding = tw::SelectorBinding<std::uint8_t>::callback(
      [](const std::uint8_t& v) { return tk::EventResponse::message(editor::box_editor_action(Action{v})); }, current);
  selector.look.container = 1;
  selector.look.size = {};
  selector.look.highlight = tk::StyleSpec{3, 2, {}};
  selector.look.frame.reset();
  selector.look.close_on_choose = false;
  selector.look.label_alignment = 0;
  return tk::Node::of<tw::Selector<std::uint8_t>>(std::move(selector)).with_grow(true, false);
}

tk::Node hex_row(bool shown) {
  tw::Switch toggle;
  toggle.record.default_value = tw::ValueBound<bool>::constant(shown);
  toggle.record.name = unbound_property_key;
  // No stored value stands behind this record, so it takes a fresh stamp at each build; the change
  // travels as `SetShowHexColor` from `on_commit` instead.
  toggle.record.key = application::tracked::ChangeStamp::next();
  toggle.record.value = shown;
  toggle.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<bool>>(
      [](const tw::PropertyBinding<bool>& b) { return editor::box_editor_action(editor::SetShowHexColor{b.value}); });
  tk::Node label = tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("inspector.tool.color.hex_color")));
  label.layout.align = {0, 1};
  return flex_row().with_child(std::move(label)).with_child(tk::Node::of<tw::Switch>(std::move(toggle)).with_id("hex_color_switch"));
}

}  // namespace

std::string_view unbound_property_key() { return "bool"; }

std::optional<std::vector<tk::Node>> ColorChartSelector::build_children(const tk::BuildContext& ctx) {
  const auto* state = dynamic_cast<const core::state::State*>(ctx.state);
  // A null state pointer fails the cast as well; both cases give an empty list, not an absent one.
  if (state == nullptr) return std::vector<tk::Node>{};
  const editor::EditorState& e = state->editor;
  tk::Node column = flex_column()
                        .with_child(choice<5, editor::SetColorChart>(kCharts, e.color_chart))
                        .with_child(tw::node::separator())
                        .with_child(choice<3, editor::SetColorSliders>(kSliders, e.color_sliders))
                        .with_child(tw::node::separator())
                        .with_child(hex_row(e.show_hex_color));
  // A press on the panel between its rows is a press inside the popover.
  std::vector<tk::Node> out;
  out.push_back(tk::Node::of<tw::StyledBox>(tk::StyleSpec{2, 0, {}}, tk::LengthSpec{0, 256}, true)
                    .with_child(std::move(column))
                    .with_id("color_chart_contextual"));
  return out;
}

}  // namespace ui::panels::color
