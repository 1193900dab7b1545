// The tool settings inspector under the gallery of the Tool tab: each tool's
// tabs and rows, what its controls post and that the core stores it in the
// selected tool's options, and a frame built while the tool is held for
// writing.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/state/tool/tool_state.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/tests/ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace t = core::state::tool;
using editor::ToolKind;

// The label texts of `node`'s subtree in tree order.
void collect_texts(const tk::Node& node, std::vector<std::string>& out) {
  // Nodes without a label, or with a label that has no text, add nothing, but their children are
  // still visited.
  if (const auto* l = dynamic_cast<const tw::Label*>(node.widget.get()); l && l->text) out.push_back(*l->text);
  for (const tk::Node& c : node.children) collect_texts(c, out);
}
std::vector<std::string> texts_of(const tk::Node& node) {
  std::vector<std::string> out;
  collect_texts(node, out);
  return out;
}
// Whether `want` occurs in `all` in that order (other texts between).
bool in_order(const std::vector<std::string>& all, std::initializer_list<std::string_view> want) {
  auto it = all.begin();
  for (std::string_view w : want) {
    it = std::find(it, all.end(), w);
    if (it == all.end()) return false;
    // Stepping past the match makes a text listed twice require two labels: the shape clip's
    // "Shape", "Shape", "Lasso" fails if only one "Shape" comes before "Lasso".
    ++it;
  }
  return true;
}
bool has_text(const std::vector<std::string>& all, std::string_view text) {
  return std::find(all.begin(), all.end(), text) != all.end();
}
// The first match in depth-first order wins. The tab strip comes before the tab's content, so a
// tab's name finds the tab even if the content repeats the word.
const tk::Node* find_label(const tk::Node& node, std::string_view text) {
  if (const auto* l = dynamic_cast<const tw::Label*>(node.widget.get()); l && l->text && *l->text == text) return &node;
  for (const tk::Node& c : node.children)
    if (const tk::Node* f = find_label(c, text)) return f;
  return nullptr;
}

class ToolSettings : public testing::InterfaceTest {
 protected:
  ToolSettings() {
    state->editor.initial_setup.reset();
    state->editor.open_inspector = editor::InspectorKind::Tool;
  }

  // Goes through the same action as the interface and then confirms the kind. A failed assertion
  // leaves only this helper, not the calling test.
  void select(ToolKind kind) {
    state->apply(editor::SelectTool{kind});
    ASSERT_EQ(state->tool_kind_of(*state->editor.tools.selected), kind);
  }
  template <class R>
  R& options() {
    // R must be the options type of the selected tool, since the result of get_if is dereferenced
    // unchecked. The reference belongs to that tool, so ask again after selecting another.
    return *state->editor.tools.selected->options.template get_if<R>();
  }
  // The panel under the gallery as the interface shows it now, or null.
  const tk::Node* settings() {
    // Builds a new frame on each call; take node pointers from the latest call and not from one
    // made before a state change.
    show();
    const tk::Node* tab = h.find("tool_inspector");
    // With fewer than five children the tab has no settings panel. The test with a writer holding
    // the tool relies on this null.
    if (!tab || tab->children.size() < 5) return nullptr;
    return &tab->children.back();
  }
  std::vector<std::string> shown() {
    const tk::Node* s = settings();
    // A missing panel becomes an empty list, so text checks fail normally instead of following a
    // null pointer.
    return s ? texts_of(*s) : std::vector<std::string>{};
  }
  // Taps the label `text` inside the settings panel.
  bool tap_text(std::string_view text) {
    const tk::Node* s = settings();
    const tk::Node* n = s ? find_label(*s, text) : nullptr;
    if (!n) return false;
    const auto [x, y] = testing::centre(*n);
    h.tap(x, y);
    return true;
  }
  // The one message posted since the last look, as a property change.
  const tw::PropertyChange* one_change(tk::MessageList& posted) {
    // The returned pointer leads into the caller's list, which has to outlive it. Zero messages,
    // several messages or one of another type all give null.
    if (posted.size() != 1) return nullptr;
    return tk::message_cast<tw::PropertyChange>(*posted[0]);
  }
  // The control beside the row labelled `label`.
  const tk::Node* control_of(std::string_view label) {
    // Searches the frame built last, so settings() or shown() must have run since the state
    // changed. Null means that the row is absent or is not a label with one control.
    const tk::Node* row = h.find(label);
    return row && row->children.size() == 2 ? &row->children[1] : nullptr;
  }
};

// Per tabbed tool: the Settings texts in order, and the first texts of its
// Influence and Paint tabs (the influence cards, the paint operation), or
// the note that stands alone in a tab the tool does not have.
struct TabbedCase {
  ToolKind kind;
  std::initializer_list<std::string_view> settings;
  std::string_view influence;
  std::string_view paint;
};
constexpr std::string_view kNoPainting = "This tool does not support painting";
// This text and kPaint also act as switches in the table: a case holding one of them is checked by
// the first label of the tab, while any other string must be the tab's only text.
constexpr std::string_view kInfluence = "Affect only...";
constexpr std::string_view kPaint = "Operation";

TEST_F(ToolSettings, TheNineTabbedToolsShowTheTabStripAndEachTabsContentByTable) {
  const TabbedCase cases[] = {
      {ToolKind::SmoothBrush,
       {"Color Smoothing", "Blur Radius", "Brush Falloff", "Pen Pressure Dynamics", "Stabilizer", "Tip", "Stroke Sampling"},
       kInfluence, kNoPainting},
      {ToolKind::Gradient,
       {"Gradient", "Space", "Viewport", "Scene", "Shape", "Linear", "Radial", "Angular", "Pattern", "Repeat", "Mode",
        "Loop", "Ping Pong", "Hardness"},
       kInfluence, kPaint},
      {ToolKind::ShapeClip, {"Shape", "Shape", "Lasso", "Rectangle", "Circle", "Star", "Polygon"}, kInfluence, kPaint},
      {ToolKind::PixelPencil, {"Pixel Growth", "Grow Pixels", "Shape", "Square", "Diamond"},
       "This tool does not support influence", "This tool has no assets"},
      {ToolKind::Filter, {"Filter Mode", "Mode", "Red", "Green", "Blue", "Hue", "Saturation", "Value"}, kInfluence, kNoPainting},
      {ToolKind::Stamp, {"Brush Falloff", "Roundness", "Hardness", "Effect", "Shape", "Brush Alpha"}, kInfluence, kPaint},
      {ToolKind::Decal, {"Decal", "Orientation", "Fixed", "Rake", "Brush Falloff"}, kInfluence, kPaint},
      {ToolKind::Fill, {"Element", "Single Triangle", "UV Island", "Connected"}, kInfluence, kPaint},
      {ToolKind::SmudgeBrush, {"Brush Falloff", "Pen Pressure Dynamics", "Tip", "Jitter", "Stabilizer", "Stroke Sampling"},
       kInfluence, kNoPainting},
  };
  for (const TabbedCase& c : cases) {
    select(c.kind);
    // The stored tab number is not the position in the strip: Influence is 2 and Paint is 3,
    // although the strip shows Paint before Influence.
    for (std::uint8_t tab = 0; tab < 4; ++tab) {
      SCOPED_TRACE(::testing::Message() << "tool " << int(c.kind) << " tab " << int(tab));
      state->editor.tool_inspector_tab = tab;
      const tk::Node* frame = settings();
      ASSERT_NE(frame, nullptr);
      // Asserted rather than expected, because the lines below index both children.
      ASSERT_EQ(frame->children.size(), 2u) << "the tab strip over the tab's content";
      const tk::Node& strip = frame->children[0];
      EXPECT_EQ(strip.id_hash, tk::Node().with_id("tool_inspector_tabs").id_hash);
      EXPECT_EQ(texts_of(strip), (std::vector<std::string>{"Presets", "Settings", "Paint", "Influence"}));
      const std::vector<std::string> content = texts_of(frame->children[1]);
      switch (tab) {
        case 0: EXPECT_EQ(content, std::vector<std::string>{"This tool has no presets"}); break;
        // Only the order is checked here, so rows between the listed texts are allowed and the
        // table need not name each one.
        case 1: EXPECT_TRUE(in_order(content, c.settings)) << ::testing::PrintToString(content); break;
        case 2:
          // at() throws on a tab without any text, where plain indexing would read past the end of
          // the list.
          if (c.influence == kInfluence) EXPECT_EQ(content.at(0), kInfluence);
          else EXPECT_EQ(content, std::vector<std::string>{std::string(c.influence)});
          break;
        case 3:
          if (c.paint == kPaint) EXPECT_EQ(content.at(0), kPaint);
          else EXPECT_EQ(content, std::vector<std::string>{std::string(c.paint)});
          break;
      }
    }
  }
}

TEST_F(ToolSettings, ATabPostsItsValueAndTheTabStaysWhenTheToolChanges) {
  select(ToolKind::Fill);
  state->editor.tool_inspector_tab = 0;
  // Starts on Presets and ends there, so each tap asks for a tab other than the current one. Paint
  // must post 3 and Influence 2, which a value taken from the strip position would swap.
  const std::pair<std::string_view, std::uint8_t> tabs[] = {{"Settings", 1}, {"Paint", 3}, {"Influence", 2}, {"Presets", 0}};
  for (const auto& [label, value] : tabs) {
    ASSERT_TRUE(tap_text(label)) << label;
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << label;
    const editor::EditorAction* action = editor::editor_action_of(*posted[0]);
    ASSERT_TRUE(action && action->get_if<editor::SetToolInspectorTab>()) << label;
    EXPECT_EQ(action->get_if<editor::SetToolInspectorTab>()->tab, value);
    // Storing the tab makes the next tap work on the frame that this one leads to.
    state->handle_message(*posted[0], {});
  }
  // Leaves the tab on Influence, away from the initial 0, so that a reset caused by the tool
  // change would be noticed.
  ASSERT_TRUE(tap_text("Influence"));
  deliver();
  select(ToolKind::Gradient);
  const std::vector<std::string> texts = shown();
  // The first four texts are the strip; the two after it belong to the content of the Influence
  // tab and so show which tab is open.
  EXPECT_TRUE(in_order(texts, {"Presets", "Settings", "Paint", "Influence", "Affect only...", "Selected Triangles"}))
      << ::testing::PrintToString(texts);
}

// The Paint tab offers only the colour sources the tool can paint with:
// the gradient and the shape clip keep no colour image, so an image source
// would paint the substitute checker; they are offered the active colour
// alone. The tools that keep one offer all four and, for an image source,
// the Paint Color slot.
TEST_F(ToolSettings, ThePaintTabOffersOnlyTheColourSourcesTheToolCanPaint) {
  const struct {
    ToolKind kind;
    bool images;
  } cases[] = {{ToolKind::Gradient, false}, {ToolKind::ShapeClip, false}, {ToolKind::Stamp, true},
               {ToolKind::Decal, true},     {ToolKind::Fill, true}};
  // Each tool starts on the active colour, so the image slot must be absent at first and appear
  // only after an image source has been stored.
  for (const auto& c : cases) {
    select(c.kind);
    state->editor.tool_inspector_tab = 3;
    const std::vector<std::string> texts = shown();
    EXPECT_TRUE(in_order(texts, {"Color Source", "Active Color"})) << ::testing::PrintToString(texts);
    for (const char* source : {"Image", "Triplanar", "Stencil"})
      EXPECT_EQ(has_text(texts, source), c.images) << int(c.kind) << " " << source;
    EXPECT_FALSE(has_text(texts, "Paint Color")) << int(c.kind) << ": the active colour needs no image";
    if (!c.images) continue;
    // The tap only queues the choice; deliver() has to store it before shown() builds the frame
    // with the slot, which is still empty and therefore reads "No Image Asset".
    ASSERT_TRUE(tap_text("Image")) << int(c.kind);
    deliver();
    EXPECT_TRUE(in_order(shown(), {"Image", "Paint Color", "No Image Asset"})) << int(c.kind);
  }
}

TEST_F(ToolSettings, TheSamplerShowsItsOnePanelWithoutTabsOnEveryTab) {
  select(ToolKind::Sampler);
  // The tab number is shared by the tools and may hold any of the four values when the sampler is
  // selected, so none of them may change its panel.
  for (std::uint8_t tab = 0; tab < 4; ++tab) {
    state->editor.tool_inspector_tab = tab;
    const std::vector<std::string> texts = shown();
    EXPECT_TRUE(in_order(texts, {"Sampling", "Source", "Active Layer", "Combined", "Average Radius"}))
        << ::testing::PrintToString(texts);
    // "Presets" is the first label of the tab strip, so its absence stands for the absence of the
    // strip.
    EXPECT_FALSE(has_text(texts, "Presets")) << int(tab);
  }
}

TEST_F(ToolSettings, PaintAndEraserHandTheWholePanelToTheBrushInspector) {
  // The brush inspector's Settings tab: the preset card over the eight
  // sections while painting, six while erasing.
  state->editor.tool_inspector_tab = 1;
  select(ToolKind::PaintBrush);
  EXPECT_TRUE(in_order(shown(), {"Presets", "Settings", "Paint", "Influence", "Brush Falloff", "Wet Paint", "Jitter", "Tip"}));
  select(ToolKind::Eraser);
  const std::vector<std::string> eraser = shown();
  EXPECT_TRUE(in_order(eraser, {"Brush Falloff", "Pen Pressure Dynamics", "Stroke Sampling", "Tip"}));
  // The painting check above found "Wet Paint" on the same tab, so this shows that the panel
  // follows the tool.
  EXPECT_FALSE(has_text(eraser, "Wet Paint"));
}

TEST_F(ToolSettings, ShapeClipRowsFollowTheShape) {
  select(ToolKind::ShapeClip);
  state->editor.tool_inspector_tab = 1;
  const struct {
    t::ViewportShapeKind shape;
    bool points, inner;
  } cases[] = {{t::ViewportShapeKind::Lasso, false, false},
               {t::ViewportShapeKind::Rectangle, false, false},
               {t::ViewportShapeKind::Circle, false, false},
               {t::ViewportShapeKind::Star, true, true},
               {t::ViewportShapeKind::Polygon, true, false}};
  for (const auto& c : cases) {
    // Writes the option directly, without a message, so that only the dependence of the rows on
    // the stored shape is tested here.
    options<t::ShapeClipOptions>().viewport_shape.shape.overwrite(c.shape);
    const auto texts = shown();
    EXPECT_EQ(has_text(texts, "Points"), c.points) << int(c.shape);
    EXPECT_EQ(has_text(texts, "Inner Radius"), c.inner) << int(c.shape);
    if (c.inner) {
      // "Polygon" is the last choice of the shape selector, so this order also puts both number
      // rows below the selector.
      EXPECT_TRUE(in_order(texts, {"Polygon", "Points", "Inner Radius"}));
    }
  }
  // Picking Star posts the shape as its own type; stored, the next frame
  // shows its rows.
  options<t::ShapeClipOptions>().viewport_shape.shape.overwrite(t::ViewportShapeKind::Circle);
  ASSERT_TRUE(tap_text("Star"));
  auto posted = h.take_queued();
  const tw::PropertyChange* change = one_change(posted);
  ASSERT_NE(change, nullptr);
  // The stamp is how the core finds the option to change; a key that matches no option of the tool
  // is ignored.
  EXPECT_EQ(change->key, options<t::ShapeClipOptions>().viewport_shape.shape.stamp());
  state->handle_message(*posted[0], {});
  EXPECT_EQ(options<t::ShapeClipOptions>().viewport_shape.shape.get(), t::ViewportShapeKind::Star);
  EXPECT_TRUE(in_order(shown(), {"Points", "Inner Radius"}));
}

TEST_F(ToolSettings, SelectorsMarkTheStoredValueAndCarryTheirDefaults) {
  select(ToolKind::Gradient);
  state->editor.tool_inspector_tab = 1;
  auto& gradient = options<t::GradientOptions>().gradient_module;
  gradient.space.overwrite(t::GradientSpace::Scene);
  // Builds the frame that the control_of() calls below search; the overwrite above has to come
  // first to be visible in it.
  settings();
  // The cast checks the type too: a selector over another enum or over plain numbers would give
  // null.
  const auto* space = dynamic_cast<const tw::Selector<t::GradientSpace>*>(control_of("Space")->widget.get());
  ASSERT_NE(space, nullptr);
  // Choices count from zero in display order: Viewport is 0 and Scene is 1.
  EXPECT_EQ(space->selected(), std::optional<std::size_t>(1)) << "Scene";
  EXPECT_EQ(space->binding.property.default_value.get(), t::GradientSpace::Scene);
  EXPECT_FALSE(space->binding.property.minimum.get().has_value());
  // "Shape" labels the gradient's shape here.
  const auto* shape = dynamic_cast<const tw::Selector<t::GradientShape>*>(control_of("Shape")->widget.get());
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->binding.property.default_value.get(), t::GradientShape::Linear);
  EXPECT_EQ(shape->binding.property.key, gradient.shape.stamp());
  // The preset's repeat count 0 (no repetition) is shown as it is, below
  // the field's minimum 1.
  ASSERT_EQ(gradient.repeat.get(), 0u);
  const auto* repeat = dynamic_cast<const tw::NumberField<std::uint32_t>*>(control_of("Repeat")->widget.get());
  ASSERT_NE(repeat, nullptr);
  EXPECT_EQ(repeat->value_text(), "0");
  // The limits restrict what an edit can reach, not what is displayed: a stored 0 stays readable
  // as "0" while the record still says 1 to 16.
  EXPECT_EQ(repeat->record.minimum.get(), std::optional<std::uint32_t>(1));
  EXPECT_EQ(repeat->record.maximum.get(), std::optional<std::uint32_t>(16));
}

// The five whole-number rows: each field bound to its own u32 option with
// the bounds and default of its row.
TEST_F(ToolSettings, TheFiveNumberRowsAreBoundToTheirOptionsAsU32) {
  const struct {
    ToolKind kind;
    // The shape written for the Points row must be one that has points, or the row would not exist
    // and control_of() would return null.
    std::uint8_t shape;  // for the shape clip's Points
    std::string_view label, key;
    std::uint32_t fallback, minimum, maximum;
  } rows[] = {{ToolKind::Sampler, 0, "Average Radius", "sampler_tool.average_radius", 0, 0, 16},
              {ToolKind::SmoothBrush, 0, "Blur Radius", "smooth_kernel.smooth_radius_px", 5, 1, 32},
              {ToolKind::PixelPencil, 0, "Grow Pixels", "pixel_pencil_tool.grow_pixels", 0, 0, 16},
              {ToolKind::ShapeClip, 4, "Points", "viewport_shape.point_count", 5, 3, 32},
              {ToolKind::Gradient, 0, "Repeat", "factor_pattern_map.repeat_count", 0, 1, 16}};
  state->editor.tool_inspector_tab = 1;
  for (const auto& r : rows) {
    select(r.kind);
    if (r.kind == ToolKind::ShapeClip)
      options<t::ShapeClipOptions>().viewport_shape.shape.overwrite(static_cast<t::ViewportShapeKind>(r.shape));
    settings();
    const tk::Node* control = control_of(r.label);
    ASSERT_NE(control, nullptr) << r.label;
    // The template argument is part of the check: a field over another number type would fail the
    // cast.
    const auto* field = dynamic_cast<const tw::NumberField<std::uint32_t>*>(control->widget.get());
    ASSERT_NE(field, nullptr) << r.label;
    EXPECT_EQ(field->record.name(), r.key);
    // The default may lie outside the limits, as for Repeat, whose default is 0 with a minimum of
    // 1.
    EXPECT_EQ(field->record.default_value.get(), std::optional<std::uint32_t>(r.fallback)) << r.label;
    EXPECT_EQ(field->record.minimum.get(), std::optional<std::uint32_t>(r.minimum)) << r.label;
    EXPECT_EQ(field->record.maximum.get(), std::optional<std::uint32_t>(r.maximum)) << r.label;
    EXPECT_FALSE(field->callbacks.on_drag_start || field->callbacks.on_change) << "posts only at the end";
    // The commit reaches the option: the field's record committed as is.
    tw::ValueRecord committed = field->record;
    // One above the minimum is in range for each row and differs from its default: 1 against 0 for
    // Average Radius, 2 against 5 for Blur Radius, 4 against 5 for Points. A commit that got lost
    // would therefore show.
    committed.value = r.minimum + 1;
    // Calls the commit callback by hand and gives its message straight to the state, so no pointer
    // gesture or queue is involved.
    state->handle_message(*(*field->callbacks.on_commit)(committed), {});
    // The field above belongs to the earlier frame and keeps its old record, so the stored value
    // has to be read from a new one.
    settings();
    const auto* after = dynamic_cast<const tw::NumberField<std::uint32_t>*>(control_of(r.label)->widget.get());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->record.value, r.minimum + 1) << r.label << " stored";
  }
}

TEST_F(ToolSettings, ADragOnAverageRadiusPostsOneU32AtReleaseAndTheNextSamplerUsesIt) {
  select(ToolKind::Sampler);
  settings();
  const tk::Node* field = control_of("Average Radius");
  ASSERT_NE(field, nullptr);
  const auto [x, y] = testing::centre(*field);
  h.press(x, y);
  // Frames go by during the drag (each hands what was posted to the core):
  // the option stays as it was until the release.
  for (int dx = 20; dx <= 300; dx += 20) {
    h.move(x + dx, y);
    // The queue is looked at before h.frame(), because the frame hands queued messages to the core
    // and would hide one posted too early.
    EXPECT_TRUE(h.take_queued().empty()) << "nothing while dragging, at " << dx;
    h.frame();
    EXPECT_EQ(options<t::SamplerOptions>().average_radius.get(), 0u) << dx;
  }
  h.release(x + 300, y);
  auto posted = h.take_queued();
  const tw::PropertyChange* change = one_change(posted);
  ASSERT_NE(change, nullptr);
  const auto* value = tk::message_value<std::uint32_t>(*change->value);
  ASSERT_NE(value, nullptr) << "a u32, the option's own type";
  EXPECT_EQ(*value, 16u) << "300 pixels go past the maximum";
  EXPECT_EQ(change->key, options<t::SamplerOptions>().average_radius.stamp());
  // Phase 2 marks the end of an edit. No phase 0 or 1 comes before it here, unlike with the
  // slider.
  EXPECT_EQ(change->phase, 2);
  state->handle_message(*posted[0], {});
  EXPECT_EQ(options<t::SamplerOptions>().average_radius.get(), 16u);
  // Builds the working tool from the stored options, to show that the edit reaches what the
  // sampler uses and not just the panel.
  const t::Tool tool = t::build_tool(state->editor.tools.selected->options);
  const auto* sampler = std::get_if<t::SamplerTool>(&tool);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->average_radius.get(), 16u);
}

TEST_F(ToolSettings, TheHardnessSliderPostsBeginEveryMoveAndTheEnd) {
  select(ToolKind::Gradient);
  state->editor.tool_inspector_tab = 1;
  // A known start value, placed under the point where the press lands.
  options<t::GradientOptions>().gradient_module.hardness.overwrite(0.2f);
  settings();
  const tk::Node* slider = control_of("Hardness");
  ASSERT_NE(slider, nullptr);
  // Layout lengths are in units of which kLuPixel make one pixel, while the pointer takes pixels,
  // hence the division.
  const float left = slider->layout.absolute.x / static_cast<float>(tk::kLuPixel);
  const float width = slider->layout.size.x / static_cast<float>(tk::kLuPixel);
  const float y = testing::centre(*slider).second;
  h.press(left + 0.2f * width, y);
  // Eight steps of 0.05 of the width lead from 0.2 to 0.6, the same place as the release.
  for (int i = 1; i <= 8; ++i) h.move(left + (0.2f + 0.05f * i) * width, y);
  h.release(left + 0.6f * width, y);
  auto posted = h.take_queued();
  // At least a begin, one move and an end; the exact number of moves is left open.
  ASSERT_GE(posted.size(), 3u);
  const std::uint64_t stamp = options<t::GradientOptions>().gradient_module.hardness.stamp();
  for (std::size_t i = 0; i < posted.size(); ++i) {
    const auto* change = tk::message_cast<tw::PropertyChange>(*posted[i]);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->key, stamp);
    EXPECT_NE(tk::message_value<float>(*change->value), nullptr);
    // The first message has phase 0, the last 2 and those between 1, so with ten messages index 0
    // begins, 1 to 8 move and 9 ends.
    EXPECT_EQ(change->phase, i == 0 ? 0 : i + 1 == posted.size() ? 2 : 1) << i;
  }
  const auto* last = tk::message_cast<tw::PropertyChange>(*posted.back());
  EXPECT_NEAR(*tk::message_value<float>(*last->value), 0.6f, 0.02f);
  // Handled in the order posted, so the end value is the one that stays.
  for (auto& m : posted) state->handle_message(*m, {});
  EXPECT_NEAR(options<t::GradientOptions>().gradient_module.hardness.get(), 0.6f, 0.02f);
}

TEST_F(ToolSettings, AToolHeldForWritingShowsNoPanelThatFrameThenDoes) {
  select(ToolKind::Fill);
  // Shows that the panel exists while the tool is free, so that the null below can be put down to
  // the writer.
  ASSERT_NE(settings(), nullptr);
  // Guards only the two flags. The main thread does not hold it while building a frame, so the
  // only lock a frame could meet there is the tool's own.
  std::mutex m;
  std::condition_variable cv;
  bool held = false, done = false;
  // Another part of the program holds the tool for writing; it lets go when
  // the frame has been built (or after a while, so a frame that waited for
  // it fails instead of hanging).
  std::jthread writer([&] {
    std::unique_lock tool(state->editor.tools.selected->lock);
    std::unique_lock l(m);
    held = true;
    cv.notify_all();
    // Waiting releases m but keeps the tool's lock. The predicate also covers the case where done
    // is set before the wait begins.
    cv.wait_for(l, std::chrono::seconds(10), [&] { return done; });
  });
  {
    std::unique_lock l(m);
    // Without this wait the frame might be built before the writer has the lock, and the test
    // would prove nothing. The predicate also covers a notification sent before the wait.
    cv.wait(l, [&] { return held; });
  }
  const auto start = std::chrono::steady_clock::now();
  const tk::Node* during = settings();
  // The limit lies below the writer's 10 seconds, so a frame that blocked until the writer gave up
  // would exceed it. An expectation rather than an assertion lets the test go on to release the
  // writer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the frame waited for the writer";
  EXPECT_EQ(during, nullptr);
  {
    std::lock_guard l(m);
    done = true;
  }
  cv.notify_all();
  // The lock is surely released once the thread has ended, so the next frame can show the panel
  // again.
  writer.join();
  EXPECT_NE(settings(), nullptr);
}

TEST_F(ToolSettings, DuringAnOverrideThePanelShowsTheSelectedTool) {
  select(ToolKind::Fill);
  state->editor.tool_inspector_tab = 1;
  state->apply(editor::OverrideTool{editor::ToolOverride::Sampler});
  // The rest means something only while the active and the selected tool differ.
  ASSERT_NE(state->editor.tools.active, state->editor.tools.selected);
  const auto texts = shown();
  // "Single Triangle" comes from the fill tool and "Sampling" from the sampler, so the pair tells
  // whose options are on screen.
  EXPECT_TRUE(has_text(texts, "Single Triangle"));
  EXPECT_FALSE(has_text(texts, "Sampling"));
  // An edit made now reaches the selected tool.
  ASSERT_TRUE(tap_text("Single Triangle"));
  deliver();
  EXPECT_EQ(options<t::FillOptions>().element.get(), t::TopologyElement::SingleTriangle);
}

TEST_F(ToolSettings, StaleStampsAndWrongValueTypesChangeNothing) {
  select(ToolKind::Sampler);
  auto& radius = options<t::SamplerOptions>().average_radius;
  const std::uint64_t stamp = radius.stamp();
  // A copy of the options (as a stroke takes them) has stamps of its own.
  const t::SamplerOptions copy = options<t::SamplerOptions>();
  // The rejected cases come first and expect the initial 0. The valid one is last, because once it
  // has stored 7 a rejected case could no longer be recognised by 0.
  const struct {
    const char* what;
    std::unique_ptr<tk::Message> value;
    std::uint64_t key;
    std::uint32_t stored;
  } cases[] = {
      {"i32", tk::box_message<std::int32_t>(7), stamp, 0},
      {"byte", tk::box_message<std::uint8_t>(7), stamp, 0},
      {"float", tk::box_message<float>(7.0f), stamp, 0},
      {"stale stamp", tk::box_message<std::uint32_t>(7), copy.average_radius.stamp(), 0},
      {"unknown stamp", tk::box_message<std::uint32_t>(7), stamp + 1000000, 0},
      {"u32", tk::box_message<std::uint32_t>(7), stamp, 7},
  };
  for (const auto& c : cases) {
    // The message takes over its value, so each case gives it a clone and keeps its own.
    state->handle_message(tw::PropertyChange(c.value->clone_box(), c.key, 2), {});
    EXPECT_EQ(radius.get(), c.stored) << c.what;
    // The stamp must survive the successful store as well, since controls already built use it as
    // their key.
    EXPECT_EQ(radius.stamp(), stamp) << c.what;
  }
}

}  // namespace
}  // namespace ui
