// The colour inspector over a real core state: its form for each set of
// editable domains, the settings its chart menu sends, the swap, and edits
// that reach the domains' paint colours through the state's handler.

#include "ui/panels/color/color_inspector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "color_test_support.hpp"
#include "core/model/domain.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/testing/state_testing.hpp"
#include "mathlib/color/hsv.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "ui/panels/color/channel_slider.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/panels/color/hex_color_input.hpp"
#include "ui/panels/color/paint_color_swatch.hpp"

namespace ui::panels::color {
namespace {

using namespace testing;
using core::model::CanvasFormat;
using core::model::Domain;
using core::model::DomainUsage;
namespace editor = core::state::editor;

// Joins a real core state to an interface harness. Tests change the state directly, call show to
// rebuild the inspector from it, act through the harness, and then either inspect the queued
// messages or hand them to the state with deliver.
class ColorInspectorTest : public core::state::testing::StateTest {
 protected:
  // The harness options are made from the state, so the state has to exist first. Members are
  // initialised in the order of their declaration, not of this list.
  ColorInspectorTest() : state(start()), h(options_over(*state)) {}

  // Replaces the document's domains: the mask (editable or not) and `custom`.
  void set_domains(bool mask_editable, std::vector<Domain> custom) {
    // This writes the model without sending a message, so the inspector shows the new domains
    // after the next show.
    state->model.domains.mask.edit_enabled = mask_editable;
    state->model.domains.custom = std::move(custom);
  }
  static Domain domain(std::string_view name, CanvasFormat format, bool editable,
                       DomainUsage usage = DomainUsage::Color) {
    Domain d = Domain::make(name, format, usage);
    d.edit_enabled = editable;
    return d;
  }
  // The inspector, 300 pixels wide at (10, 10), in the layer "ui".
  void show() {
    // The layer is pushed once per test. Later calls just rebuild it, and the builder reads the
    // state through this on each build, so whatever a test changed in between appears.
    if (!pushed_) {
      h.push_layer(toolkit::testing::layer_of(
          "ui",
          [this] {
            tk::Node n = tk::Node::create(1).with_child(color_inspector(*state).with_grow(true, false)).with_id("inspector");
            // Minimum and preferred width are both fixed at 300 pixels, which keeps pointer
            // positions predictable. The height of 0 leaves that axis to the content.
            n.layout.min_override = n.layout.preferred_override = tk::LuPair{300 * tk::kLuPixel, 0};
            std::vector<tk::Node> v;
            v.push_back(std::move(n));
            return v;
          },
          {{10, 10}}));
      pushed_ = true;
    }
    rebuild_all(h);
    h.settle();
  }
  bool has(std::string_view id) { return h.find(id) != nullptr; }
  // Hands what the interface posted to the core state, as the frame does.
  void deliver() {
    // Messages are not applied on their own in these tests: until this runs, the state keeps its
    // old values even though the interface has posted a change.
    for (auto& m : h.take_queued()) state->handle_message(*m, {});
  }
  const PickedColor& primary(std::size_t custom) { return state->model.domains.custom[custom].paint_color.borrow()->primary.get(); }
  // The editor actions among the queued messages: (tag, payload byte).
  std::vector<std::pair<int, int>> actions() {
    std::vector<std::pair<int, int>> out;
    for (auto& m : h.take_queued()) {
      const editor::EditorAction* a = editor::editor_action_of(*m);
      if (a == nullptr) continue;
      // -1 marks an action that carries none of the three payloads read below, such as the swap.
      // Messages that are not editor actions are skipped, so they do not disturb the expected
      // sequence.
      int payload = -1;
      if (const auto* c = a->get_if<editor::SetColorChart>()) payload = c->chart;
      if (const auto* s = a->get_if<editor::SetColorSliders>()) payload = s->sliders;
      if (const auto* x = a->get_if<editor::SetShowHexColor>()) payload = x->shown;
      out.emplace_back(a->tag(), payload);
    }
    return out;
  }

  // Has to stay declared before the harness, which is built from it and, by the reverse order of
  // destruction, is also torn down before it.
  std::unique_ptr<core::state::State> state;
  toolkit::testing::Harness h;

 private:
  bool pushed_ = false;
};

// Layout values count 256 units to a pixel, so the division gives the window pixels that the
// harness takes for taps. A node at 2560 units and 5120 wide has its centre at (2560 + 2560) / 256
// = 20.
std::pair<float, float> centre(const tk::Node& n) {
  return {(n.layout.absolute.x + n.layout.size.x / 2) / 256.0f, (n.layout.absolute.y + n.layout.size.y / 2) / 256.0f};
}

// Visits a node before its children and the children in order, so the result follows the order of
// the tree. The pointers refer to nodes of that tree and should not be kept across a rebuild.
void collect_buttons(tk::Node& node, std::vector<tk::Node*>& out) {
  if (dynamic_cast<toolkit::widget::Button*>(node.widget.get())) out.push_back(&node);
  for (tk::Node& c : node.children) collect_buttons(c, out);
}

TEST_F(ColorInspectorTest, ItsFormFollowsTheEditableDomains) {
  struct Row {
    const char* name;
    bool mask;
    std::vector<std::pair<CanvasFormat, bool>> custom;
    bool picker;
    std::vector<std::string> rows;  // domain rows, top to bottom
  };
  // The picker appears when exactly one domain is editable and it has a colour format. A single
  // channel domain, or several editable domains with the mask counted among them, gives one row
  // per domain instead; none at all gives a label.
  const Row rows[] = {
      {"none", false, {{CanvasFormat::ByteColor, false}}, false, {}},
      {"one colour", false, {{CanvasFormat::FloatColor, true}, {CanvasFormat::ByteChannel, false}}, true, {}},
      {"one channel", false, {{CanvasFormat::FloatChannel, true}}, false, {"D0"}},
      {"the mask and a colour", true, {{CanvasFormat::ByteColor, true}}, false, {"Mask", "D0"}},
      {"two colours", false, {{CanvasFormat::ByteColor, true}, {CanvasFormat::ByteColor, true}}, false, {"D0", "D1"}},
  };
  for (const Row& r : rows) {
    std::vector<Domain> custom;
    // Names carry the position in the list, so a row found as D1 is known to belong to the second
    // custom domain.
    for (std::size_t i = 0; i < r.custom.size(); ++i)
      custom.push_back(domain("D" + std::to_string(i), r.custom[i].first, r.custom[i].second));
    set_domains(r.mask, std::move(custom));
    show();
    EXPECT_EQ(has("main_color_picker"), r.picker) << r.name;
    EXPECT_EQ(has("color_preview_button"), r.picker) << r.name;
    std::vector<float> row_tops;
    for (const std::string& id : r.rows) {
      ASSERT_TRUE(has(id)) << r.name << ": row " << id;
      row_tops.push_back(static_cast<float>(h.find(id)->layout.absolute.y));
    }
    // Rows are collected in the expected order, so ascending tops mean that the layout kept that
    // order.
    EXPECT_TRUE(std::is_sorted(row_tops.begin(), row_tops.end())) << r.name << ": rows in domain order";
    if (std::string(r.name) == "none") {
      const auto* label = dynamic_cast<toolkit::widget::Label*>(h.find("inspector")->children.at(0).widget.get());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(*label->text, "No Editable Domains");
    }
  }
}

TEST_F(ColorInspectorTest, TheSettingsChooseTheChartTheSliderRowsAndTheHexField) {
  set_domains(false, {domain("Color", CanvasFormat::ByteColor, true)});
  struct Row {
    std::uint8_t chart, sliders;
    bool hex;
    const char* container;
    const char* slider_column;
    std::vector<ColorChannel> channels;
  };
  // Slider setting 0 gives the RGB rows, 1 the HSV rows and 2 no rows, which the null column name
  // stands for. The hex flag differs from its default of the first row in the others, so both
  // outcomes are checked.
  const Row rows[] = {
      {0, 0, false, "main_color_chart_containerHRingSVSquare", "rgb_slider",
       {ColorChannel::Red, ColorChannel::Green, ColorChannel::Blue, ColorChannel::Alpha}},
      {1, 1, true, "main_color_chart_containerHBarSVSquare", "hsv_slider",
       {ColorChannel::Hue, ColorChannel::Saturation, ColorChannel::Value, ColorChannel::Alpha}},
      {3, 2, true, "main_color_chart_containerVBarHSDisc", nullptr, {}},
  };
  for (const Row& r : rows) {
    // The settings are written straight to the editor state, so this test depends on what the
    // inspector reads and not on the menu that sends them.
    state->editor.color_chart = r.chart;
    state->editor.color_sliders = r.sliders;
    state->editor.show_hex_color = r.hex;
    show();
    EXPECT_TRUE(has(r.container)) << r.container;
    EXPECT_EQ(has("hex_color_input"), r.hex) << r.container;
    EXPECT_EQ(has("rgb_slider") || has("hsv_slider"), r.slider_column != nullptr) << r.container;
    if (!r.slider_column) continue;
    const tk::Node& column = *h.find(r.slider_column);
    ASSERT_EQ(column.children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      // Each row comes from channel_row, whose children are a gap, the letter, the slider and a
      // gap, so the slider is at index 2.
      const auto* slider = dynamic_cast<ColorChannelSlider<PickedColor>*>(column.children[i].children[2].widget.get());
      ASSERT_NE(slider, nullptr);
      EXPECT_EQ(slider->channel, r.channels[i]) << r.slider_column << " row " << i;
    }
  }
}

TEST_F(ColorInspectorTest, TheChartMenuSendsItsChoicesInMenuOrderAndThePreviewSwaps) {
  set_domains(false, {domain("Color", CanvasFormat::ByteColor, true)});
  show();
  ASSERT_TRUE(h.tap_on("color_contextual_button"));
  h.settle();
  tk::Node* menu = h.find("color_chart_contextual");
  ASSERT_NE(menu, nullptr);
  std::vector<tk::Node*> buttons;
  collect_buttons(*menu, buttons);
  ASSERT_EQ(buttons.size(), 8u) << "five charts and three slider sets";
  std::vector<std::pair<float, float>> centres;
  // The positions are taken before the first tap, so the loop below does not rely on node pointers
  // once the interface starts reacting.
  for (tk::Node* b : buttons) centres.push_back(centre(*b));
  for (const auto& [x, y] : centres) {
    // A second between taps keeps two neighbouring ones from counting as a double tap.
    h.now += 1s;
    h.tap(x, y);
  }
  h.now += 1s;
  ASSERT_TRUE(h.tap_on("hex_color_switch"));
  const int chart = editor::kTagOf<editor::SetColorChart>, sliders = editor::kTagOf<editor::SetColorSliders>,
            hex = editor::kTagOf<editor::SetShowHexColor>;
  // The literal numbers pin the tags themselves; comparing through the constants alone would not
  // notice if they shifted.
  EXPECT_EQ(chart, 13);
  EXPECT_EQ(sliders, 14);
  EXPECT_EQ(hex, 15);
  // The taps follow tree order, so this list also fixes the menu's order: the five charts, then
  // slider setting 2 ahead of 0 and 1. The hex switch was off, so its tap sends 1. The queue is
  // read without being delivered, so the state keeps its settings throughout.
  const std::vector<std::pair<int, int>> expected = {{chart, 0},   {chart, 1},   {chart, 2},   {chart, 3}, {chart, 4},
                                                     {sliders, 2}, {sliders, 0}, {sliders, 1}, {hex, 1}};
  EXPECT_EQ(actions(), expected);
  h.settle();
  EXPECT_TRUE(has("color_chart_contextual")) << "a choice leaves the menu open";

  h.now += 1s;
  h.tap(700, 500);  // a press outside closes the menu
  h.settle();
  ASSERT_TRUE(h.tap_on("color_preview_button"));
  // The swap has no payload that actions reads, hence the -1.
  EXPECT_EQ(actions(), (std::vector<std::pair<int, int>>{{editor::kTagOf<editor::SwapAllPaintColors>, -1}}));
  EXPECT_EQ(editor::kTagOf<editor::SwapAllPaintColors>, 110);
}

TEST_F(ColorInspectorTest, ThePreviewShowsTheColoursThePickerEdits) {
  // The first Color domain is not editable; the picker edits the second.
  Domain first = domain("Base", CanvasFormat::ByteColor, false);
  first.paint_color.borrow_mut()->primary.overwrite(PickedColor(Color{1, 0, 0, 1}));
  Domain edited = domain("Other", CanvasFormat::ByteColor, true);
  edited.paint_color.borrow_mut()->primary.overwrite(PickedColor(Color{0, 0, 1, 1}));
  edited.paint_color.borrow_mut()->secondary.overwrite(PickedColor(Color{0, 1, 0, 1}));
  set_domains(false, {std::move(first), std::move(edited)});
  show();
  // Shapes arrive in drawing order, so the first rectangle is the one underneath. Just the first
  // two are compared, because the node may draw further rectangles.
  std::vector<std::uint32_t> fills;
  for (const auto& s : h.shapes_of("color_preview_button"))
    if (s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::Rect)) fills.push_back(s.color_primary);
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[0], tk::rgba(0, 255, 0, 255)) << "the secondary square, under";
  EXPECT_EQ(fills[1], tk::rgba(0, 0, 255, 255)) << "the primary square, over";
  // The strip's swatch keeps showing the first Color domain.
  EXPECT_EQ(swatch_colors(state->model.domains, std::nullopt).primary, (Color{1, 0, 0, 1}));
}

TEST_F(ColorInspectorTest, AChartDragAndTheHexFieldReachThePaintColour) {
  set_domains(false, {domain("Color", CanvasFormat::ByteColor, true)});
  state->editor.show_hex_color = true;
  show();
  // Taken before the edit, since the message has to carry the stamp of the colour that the field
  // was built from.
  const std::uint64_t stamp = state->model.domains.custom[0].paint_color.borrow()->primary.stamp();
  // The hex field sends nothing while typing, one final on the loss of focus.
  ASSERT_TRUE(h.tap_on("hex_color_input"));
  h.frame();
  // Selects the whole text so that the typing replaces it instead of adding to it.
  h.key(toolkit::core::key::kA, {.command = true});
  h.type("#3366CC");
  EXPECT_TRUE(h.take_queued().empty());
  h.now += 1s;
  h.tap(700, 500);
  // The messages are kept in a variable because taking them empties the queue: they are read once
  // for their phase and key, then handled by the state below.
  tk::MessageList posted = h.take_queued();
  const auto c = changes_of<PickedColor>(posted);
  ASSERT_EQ(phases(c), (std::vector<int>{2}));
  EXPECT_EQ(c[0].key, stamp);
  for (auto& m : posted) state->handle_message(*m, {});
  // 33, 66 and CC are 51, 102 and 204 out of 255, that is 0.2, 0.4 and 0.8, the triple used for
  // the hue below.
  EXPECT_EQ(primary(0).rgba, *parse_hex_color("#3366CC")) << "the state stores the typed colour";
  EXPECT_EQ(primary(0).hsv.x, mathlib::color::rgb_to_hsv({0.2f, 0.4f, 0.8f}).x);
}

TEST_F(ColorInspectorTest, ATypedHexColourShowsTheDigitsTypedOnceStoredAndWhenTheFieldIsBuiltAnew) {
  set_domains(false, {domain("Color", CanvasFormat::ByteColor, true)});
  state->editor.show_hex_color = true;
  show();
  // Searches the tree at each call, because the loop rebuilds it several times and even removes
  // the field.
  const auto field = [&]() -> HexColorInput<PickedColor>& {
    return dynamic_cast<HexColorInput<PickedColor>&>(*h.find("hex_color_input")->widget);
  };
  // The click gives the field the focus, whose text is then what it shows.
  const auto focus = [&] {
    EXPECT_TRUE(h.tap_on("hex_color_input"));
    h.frame();
    return field().controller.text;
  };
  // Mismatches are collected and reported once at the end, so a single failure gives the count and
  // the first example rather than one message for each text.
  std::vector<std::string> wrong;
  const QuietStdout quiet;
  // Gives the field the focus for the first round. Later rounds rely on the focus call that ends
  // the round before, so that select-all and typing reach the field.
  focus();
  for (const std::string& text : typed_hex_texts()) {
    h.key(toolkit::core::key::kA, {.command = true});
    // Sent one character at a time, as a keyboard would, so the field passes through each partial
    // text before the commit.
    for (char c : text) h.type(std::string(1, c));
    h.now += 1s;
    h.tap(700, 500);
    // Read before delivery, so this is what the field itself keeps after losing the focus, without
    // help from the stored colour.
    const std::string after_edit = field().controller.text;
    deliver();
    ASSERT_EQ(primary(0).rgba, *parse_hex_color(text)) << "the state stores the colour typed";
    rebuild_all(h);
    // Without the focus the field draws the state's colour in its text.
    const std::string shown = format_hex_color(field().edit.value.rgba);
    const std::string refocused = focus();
    // A field built anew, with nothing retained from the edit.
    state->editor.show_hex_color = false;
    // A rebuild without the field drops its widget. The one built after the flag is set again can
    // take its text from the stored colour alone.
    rebuild_all(h);
    ASSERT_FALSE(has("hex_color_input"));
    state->editor.show_hex_color = true;
    rebuild_all(h);
    const std::string fresh = focus();
    if (after_edit != text || shown != text || refocused != text || fresh != text)
      wrong.push_back(text + " read " + after_edit + " " + shown + " " + refocused + " " + fresh);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of 1792 shown otherwise (after the edit, stored, refocused, "
                             << "built anew), the first " << (wrong.empty() ? "" : wrong.front());
}

TEST_F(ColorInspectorTest, DomainRowsEditOpaqueColoursAndGreys) {
  Domain colour = domain("Colour", CanvasFormat::ByteColor, true);
  // The components are not zero although alpha is, so the check below shows that the row discards
  // them and does not merely pass them on.
  colour.paint_color.borrow_mut()->primary.overwrite(PickedColor(Color{0.3f, 0.2f, 0.1f, 0.0f}));
  Domain rough = domain("Rough", CanvasFormat::ByteChannel, true, DomainUsage::Roughness);
  rough.paint_color.borrow_mut()->primary.overwrite(PickedColor(Color{0.25f, 0.25f, 0.25f, 1.0f}));
  set_domains(false, {std::move(colour), std::move(rough)});
  show();
  // Alpha 0 shows as opaque black.
  tk::Node* field = h.find("Colour");
  ASSERT_NE(field, nullptr);
  // The control is the last child of its row; what precedes it is of no concern here.
  tk::Node& control = field->children.back();
  const auto* swatch = dynamic_cast<ColorSwatchField<PickedColor>*>(control.widget.get());
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->edit.value.rgba, (Color{0, 0, 0, 1}));
  // A drag on it stores an opaque colour.
  const float y = (control.layout.absolute.y + control.layout.size.y / 2) / 256.0f;
  // Five sixths of the width is the middle of the last third, well inside the value zone.
  const float x = (control.layout.absolute.x + control.layout.size.x * 5 / 6) / 256.0f;  // the value zone
  h.press(x, y);
  h.move(x + 10, y);
  // Offsets count from the press, so the drag ends at 60 / 200 = 0.3 above the value 0 of black.
  h.move(x + 60, y);
  h.release(x + 60, y);
  deliver();
  EXPECT_EQ(primary(0).rgba.a, 1.0f);
  EXPECT_NEAR(primary(0).hsv.z, 0.3f, 1e-5f) << "value from 0 up by 60 pixels";

  // The channel row's slider shows the red part and sends only at its release,
  // as a grey under the colour's stamp.
  show();
  tk::Node& row = *h.find("Rough");
  tk::Node& slider_node = row.children.back();
  auto* slider = dynamic_cast<toolkit::widget::Slider*>(slider_node.widget.get());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->record.value, 0.25f);
  // Custom domain 1 is the channel row's; the final message has to name its paint colour by this
  // stamp.
  const std::uint64_t stamp = state->model.domains.custom[1].paint_color.borrow()->primary.stamp();
  const float sy = (slider_node.layout.absolute.y + slider_node.layout.size.y / 2) / 256.0f;
  const float sx = slider_node.layout.absolute.x / 256.0f, sw = slider_node.layout.size.x / 256.0f;
  // A quarter along the track is where the current 0.25 stands. The next move of 10 pixels starts
  // the drag, and the last one takes it to three quarters.
  h.press(sx + sw / 4, sy);
  h.move(sx + sw / 4 + 10, sy);
  h.move(sx + sw * 0.75f, sy);
  EXPECT_TRUE(h.take_queued().empty()) << "nothing during the drag";
  // The stored value is still 0.25 at this rebuild, so a release that reports 0.75 shows that the
  // drag's own value outlives it.
  rebuild_all(h);  // something else committed meanwhile
  h.release(sx + sw * 0.75f, sy);
  const auto c = changes_of<PickedColor>(h.take_queued());
  ASSERT_EQ(phases(c), (std::vector<int>{2}));
  EXPECT_EQ(c[0].key, stamp);
  EXPECT_NEAR(c[0].colour->rgba.r, 0.75f, 0.01f) << "the value the drag reached";
  EXPECT_EQ(c[0].colour->rgba.r, c[0].colour->rgba.g);
  EXPECT_EQ(c[0].colour->rgba.a, 1.0f);
  EXPECT_EQ(c[0].colour->hsv.y, 0.0f);
}

}  // namespace
}  // namespace ui::panels::color
