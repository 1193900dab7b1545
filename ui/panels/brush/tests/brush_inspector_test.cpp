// The paint brush's and the eraser's inspector: the tab row, the Settings
// sections by operation and their rows by mode, the influence cards, the
// paint section's rows, the pressure curves, the preset list and the asset
// slot selectors; every control's change reaches the preset the next stroke
// is built from.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/i18n/translation.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/widget/element/curve_editor.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/brush/brush_inspector.hpp"
#include "ui/panels/brush/module_sections.hpp"
#include "ui/panels/brush/preset_list.hpp"
#include "ui/panels/brush/pressure_curve.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace tool = core::state::tool;
using panels::brush::paint_brush_inspector;

// Lets the toolkit hash the text by giving it to a throwaway node, so the tests compare with the
// same hash the panels' nodes get.
std::uint64_t id_of(std::string_view text) { return tk::Node().with_id(text).id_hash; }

// The ids of `node`'s children, as the texts in `names` that hash to them
// ("?" for any other).
std::vector<std::string> child_names(const tk::Node& node, const std::vector<std::string>& names) {
  // The result keeps one entry per child, in child order, so an unexpected section shows up as "?"
  // in a comparison instead of vanishing.
  std::vector<std::string> out;
  for (const tk::Node& child : node.children) {
    std::string name = "?";
    for (const std::string& n : names)
      if (child.id_hash == id_of(n)) name = n;
    out.push_back(name);
  }
  return out;
}

// Searches depth first, the node itself before its children, and returns the first match or null.
// The pointer leads into the given tree, so it must not be used once that tree is rebuilt.
const tk::Node* find_in(const tk::Node& node, std::uint64_t id) {
  if (node.id_hash == id) return &node;
  for (const tk::Node& child : node.children)
    if (const tk::Node* found = find_in(child, id)) return found;
  return nullptr;
}

// Counts the node itself and everything below it. It serves where several rows share one label,
// which a search for the first match could not tell apart.
int count_ids(const tk::Node& node, std::uint64_t id) {
  int n = node.id_hash == id ? 1 : 0;
  for (const tk::Node& child : node.children) n += count_ids(child, id);
  return n;
}

// Collects the nodes whose widget is a W, a parent before its children and siblings in order. A
// node without a widget simply fails the cast. The pointers lead into the given tree and last only
// as long as it does.
template <class W>
std::vector<const tk::Node*> nodes_of(const tk::Node& node) {
  std::vector<const tk::Node*> out;
  if (dynamic_cast<const W*>(node.widget.get())) out.push_back(&node);
  for (const tk::Node& child : node.children) {
    auto more = nodes_of<W>(child);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// (label, value) of every option of the one selector `W` under `row`.
template <class W>
auto option_faces(const tk::Node* row) {
  using T = std::remove_cvref_t<decltype(*std::declval<const W&>().options[0].value)>;
  // T is the value type of the selector's options, so the result compares directly with what
  // keyed_faces gives. An option without a value, such as a separator, would appear with a default
  // T.
  std::vector<std::pair<std::string, T>> out;
  EXPECT_NE(row, nullptr);
  // The expectation above records the failure but does not stop, and ASSERT cannot be used in a
  // function that returns a value, so the early return avoids reading a null row.
  if (!row) return out;
  const auto found = nodes_of<W>(*row);
  EXPECT_EQ(found.size(), 1u);
  // With no selector, or more than one, it is unclear whose options to list; the count check has
  // already failed the test by then.
  if (found.size() != 1) return out;
  for (const auto& o : static_cast<const W&>(*found[0]->widget).options)
    out.emplace_back(std::string(o.face.text()), o.value_or(T{}));
  return out;
}

// (the translation of key(v), v) for each of `values`.
template <class T>
std::vector<std::pair<std::string, T>> keyed_faces(std::initializer_list<T> values, std::string_view (*key)(T)) {
  std::vector<std::pair<std::string, T>> out;
  for (T v : values) out.emplace_back(i18n::tr(key(v)), v);
  return out;
}

// Shows the inspector of whichever preset is selected, starting on the paint brush's Settings tab.
// The panel is given as a function that reads the state, so a test changes options or the tab
// first and then calls show() to see the result. Pointers to nodes found before that call belong
// to the earlier build and have to be looked up again.
class BrushInspector : public testing::PanelTest {
 protected:
  BrushInspector() {
    select(editor::ToolKind::PaintBrush);
    show_panel([](const core::state::State& s) {
      const auto& preset = s.editor.tools.selected;
      // The inspector reads the preset's options under a lock its caller holds, so the test takes
      // it here for the whole build.
      std::shared_lock lock(preset->lock);
      return paint_brush_inspector(s, *preset->options.get_if<tool::PaintBrushOptions>(), preset->kind());
    });
  }
  // Changes the state only; a test that selects another tool must call show() itself. The tab is
  // set after the tool, so the tests start from Settings for either one.
  void select(editor::ToolKind kind) {
    state->apply(editor::SelectTool{kind});
    state->apply(editor::SetToolInspectorTab{1});
  }
  void tab(std::uint8_t t) {
    state->apply(editor::SetToolInspectorTab{t});
    show();
  }
  // The selected preset's options, for the test to set up (as the
  // property handler would, between frames).
  tool::PaintBrushOptions& brush() { return *state->editor.tools.selected->options.get_if<tool::PaintBrushOptions>(); }

  // Reads only the direct children of the scroll area's single column, so a title deeper in the
  // tree is not taken for a section. A missing or empty scroll area gives an empty list.
  std::vector<std::string> sections() {
    const tk::Node* scroll = h.find("tool_settings_sections");
    EXPECT_NE(scroll, nullptr);
    if (!scroll || scroll->children.empty()) return {};
    return child_names(scroll->children[0], section_titles());
  }
  // The order here is the order in which the sections are expected on screen, and the tests refer
  // to it by index: 0 is the falloff, 1 wet paint, 3 jitter and 7 the tip.
  static std::vector<std::string> section_titles() {
    std::vector<std::string> out;
    for (const char* key : {"falloff", "wet_paint", "dynamics", "jitter", "sampler_module", "stabilizer",
                            "tracing_pattern", "tip"})
      out.push_back(i18n::tr(std::string("inspector.tool.modules.") + key + ".section"));
    return out;
  }
  std::string tr(std::string_view key) { return i18n::tr(key); }
  // Rows carry their translated label as id, so looking for the label tells whether the row was
  // built.
  bool shown(std::string_view key) { return h.find(tr(key)) != nullptr; }
};

// Checks two orders that differ: where the tabs stand on screen, and which value each one posts.
TEST_F(BrushInspector, TheTabRowListsPresetsSettingsPaintInfluenceAndPostsTheTabsValue) {
  const tk::Node* tabs = h.find("tool_inspector_tabs");
  ASSERT_NE(tabs, nullptr);
  const std::vector<std::string> labels = {tr("inspector.tool.tab.presets"), tr("inspector.tool.tab.settings"),
                                           tr("inspector.tool.tab.paint"), tr("inspector.tool.tab.influence")};
  // Sorting by the horizontal centre compares the order seen on screen, whatever the order of the
  // nodes in the tree.
  std::vector<std::pair<float, std::string>> placed;
  for (const std::string& l : labels) {
    auto c = h.centre_of(l);
    ASSERT_TRUE(c) << l;
    placed.emplace_back(c->first, l);
  }
  std::sort(placed.begin(), placed.end());
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(placed[i].second, labels[i]);
  // The last two are swapped: Paint stands third but posts 3, and Influence stands fourth but
  // posts 2.
  const std::uint8_t values[] = {0, 1, 3, 2};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ASSERT_TRUE(h.tap_on(labels[i]));
    // Taking the actions after each tap leaves none behind for the next one, so exactly one is
    // expected every time. They are not applied, so the panel stays on its tab.
    auto actions = take_actions();
    ASSERT_EQ(actions.size(), 1u) << labels[i];
    ASSERT_NE(actions[0].get_if<editor::SetToolInspectorTab>(), nullptr);
    EXPECT_EQ(actions[0].get_if<editor::SetToolInspectorTab>()->tab, values[i]) << labels[i];
  }
}

// Compares the whole list of titles, so a missing, extra or misplaced section fails alike.
TEST_F(BrushInspector, SettingsShowEightSectionsWhilePaintingAndSixWhileErasingTipLast) {
  const auto t = section_titles();
  EXPECT_EQ(sections(), (std::vector<std::string>{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]}));
  // Erasing leaves out wet paint (index 1) and jitter (index 3), which takes the eight sections
  // down to six.
  brush().surface_paint_kernel.surface_operation.set(tool::SurfaceOperation::Erase);
  show();
  EXPECT_EQ(sections(), (std::vector<std::string>{t[0], t[2], t[4], t[5], t[6], t[7]}));
  // The eraser preset erases: six as well.
  select(editor::ToolKind::Eraser);
  // The operation set above belongs to the paint brush's preset. From here the selected preset is
  // the eraser's, which must give six sections with its own stored operation.
  show();
  EXPECT_EQ(sections().size(), 6u);
  EXPECT_EQ(sections().back(), t[7]);
}

// Runs through the shapes and checks which rows come and go with them, and that shape, scale and
// aspect ratio stay for all five.
TEST_F(BrushInspector, TracingPatternRowsFollowTheShapeReadThisFrame) {
  using S = tool::TracingPatternShape;
  EXPECT_FALSE(shown("inspector.tool.modules.tracing_pattern.scale"));  // off: the header alone
  brush().tracing_pattern.enabled.set(true);
  struct Case {
    S shape;
    bool direction;
    bool stop;
  };
  // Lines and waves have a direction, quads and triangles can stop at endpoints, and circles have
  // neither row.
  for (const Case c : {Case{S::Lines, true, false}, Case{S::Waves, true, false}, Case{S::Quads, false, true},
                       Case{S::Triangles, false, true}, Case{S::Circles, false, false}}) {
    brush().tracing_pattern.shape.set(c.shape);
    show();
    EXPECT_TRUE(shown("inspector.tool.modules.tracing_pattern.shape"));
    EXPECT_TRUE(shown("inspector.tool.modules.tracing_pattern.scale"));
    EXPECT_TRUE(shown("inspector.tool.modules.tracing_pattern.aspect_ratio"));
    EXPECT_EQ(shown("inspector.tool.modules.tracing_pattern.direction"), c.direction) << int(c.shape);
    EXPECT_EQ(shown("inspector.tool.modules.tracing_pattern.stop_at_endpoints"), c.stop) << int(c.shape);
  }
}

// Covers the two ways a section hides rows: a tip mode that is Global, and a module switch that is
// off.
TEST_F(BrushInspector, TipRowsByModeAndModuleSwitchesHideTheirRows) {
  using M = tool::TipMode;
  struct Case {
    M radius, flow;
  };
  // The value 7 names no listed mode. It must still show the custom radius, because the rule is
  // "not Global" and not "equal to Custom".
  for (const Case c : {Case{M::Global, M::Global}, Case{M::Custom, M::Global}, Case{M::Global, M::Custom},
                       Case{static_cast<M>(7), M::Custom}}) {
    brush().brush_tip.radius_mode.set(c.radius);
    brush().brush_tip.flow_mode.set(c.flow);
    show();
    EXPECT_TRUE(shown("inspector.tool.modules.tip.radius"));
    EXPECT_TRUE(shown("inspector.tool.modules.tip.flow"));
    // The two modes are independent; the mixed cases would catch a custom row that follows the
    // wrong one.
    EXPECT_EQ(shown("inspector.tool.modules.tip.custom_radius"), c.radius != M::Global);
    EXPECT_EQ(shown("inspector.tool.modules.tip.custom_flow"), c.flow != M::Global);
  }
  // The switches are set to off and later to on explicitly, so the result does not depend on what
  // the preset starts with.
  brush().pointer_stabilizer.enabled.set(false);
  brush().brush_jitter.enabled.set(false);
  brush().wet_paint.enabled.set(false);
  show();
  EXPECT_FALSE(shown("inspector.tool.modules.stabilizer.smoothness"));
  EXPECT_FALSE(shown("inspector.tool.modules.jitter.size"));
  EXPECT_FALSE(shown("inspector.tool.modules.wet_paint.paint_color_mix"));
  brush().pointer_stabilizer.enabled.set(true);
  brush().brush_jitter.enabled.set(true);
  brush().wet_paint.enabled.set(true);
  show();
  EXPECT_TRUE(shown("inspector.tool.modules.stabilizer.smoothness"));
  EXPECT_TRUE(shown("inspector.tool.modules.stabilizer.rope_length"));
  for (const char* k : {"size", "rotation", "hue", "saturation", "value"})
    EXPECT_TRUE(shown(std::string("inspector.tool.modules.jitter.") + k)) << k;
  EXPECT_TRUE(shown("inspector.tool.modules.wet_paint.paint_color_mix"));
}

// Follows two edits from the pointer to the preset's options, and the second one further into the
// tool built from them.
TEST_F(BrushInspector, ASwitchAndADropdownChoiceReachTheOptionsOfTheNextStroke) {
  // The stabilizer's header switch.
  const tk::Node* section = h.find(tr("inspector.tool.modules.stabilizer.section"));
  ASSERT_NE(section, nullptr);
  const auto switches = nodes_of<tw::Switch>(*section);
  // The section must hold a single switch, the one in its header; otherwise the tap below might
  // land on another.
  ASSERT_EQ(switches.size(), 1u);
  // The earlier value is kept so that the check is for a flip, whichever way the preset starts.
  const bool before = *brush().pointer_stabilizer.enabled;
  const auto [x, y] = testing::centre(*switches[0]);
  h.tap(x, y);
  // The tap only posts a message. The option changes once the message is delivered, so the check
  // has to come after this.
  deliver();
  EXPECT_EQ(*brush().pointer_stabilizer.enabled, !before);
  // The falloff shape dropdown: open it and choose "Power".
  const tk::Node* shape_row = h.find(tr("inspector.tool.modules.falloff.shape"));
  ASSERT_NE(shape_row, nullptr);
  const auto dropdowns = nodes_of<tw::EnumSelector<tool::FalloffShape>>(*shape_row);
  ASSERT_EQ(dropdowns.size(), 1u);
  const auto [dx, dy] = testing::centre(*dropdowns[0]);
  h.tap(dx, dy);
  // The dropdown has to be open and laid out before its "Power" option can be found and tapped.
  h.settle();
  ASSERT_TRUE(h.tap_on(tr("inspector.tool.modules.falloff.power")));
  deliver();
  EXPECT_EQ(*brush().brush_falloff.shape, tool::FalloffShape::Power);
  // The next press copies the edited options.
  const tool::Tool next = tool::build_tool(state->editor.tools.selected->options);
  EXPECT_EQ(*std::get<0>(next).stroke.falloff.shape, tool::FalloffShape::Power);
}

// Pins the influence column by position, then compares the highlighted cards with the switches
// read from the preset, so the test holds whatever the preset's values are.
TEST_F(BrushInspector, TheElevenInfluenceNodesAndTheHighlightsOfTheSwitchesThatAreOn) {
  tab(2);
  const tk::Node* scroll = h.find("influence_inspector");
  ASSERT_NE(scroll, nullptr);
  ASSERT_EQ(scroll->children.size(), 1u);
  const tk::Node& column = scroll->children[0];
  ASSERT_EQ(column.children.size(), 11u);
  const char* cards[] = {"selected_triangles", "front_facing", "polygon", "uv_island", "coplanar",
                         "surface_normal",     "triplanar",    "stencil"};
  // Where the eight cards stand among the eleven children. Positions 0, 3 and 8 hold other nodes,
  // which are counted but not looked at.
  const std::size_t positions[] = {1, 2, 4, 5, 6, 7, 9, 10};
  std::vector<std::string> highlighted;
  for (std::size_t i = 0; i < 8; ++i) {
    const tk::Node& card = column.children[positions[i]];
    EXPECT_EQ(card.id_hash, id_of(tr(std::string("inspector.tool.influence.") + cards[i]))) << cards[i];
    if (!card.paint_callbacks.empty()) highlighted.emplace_back(cards[i]);
  }
  // The built-in brush's switches as the presets set them.
  std::vector<std::string> on;
  const auto& in = brush().surface_influence_provider;
  // These must stay in the same order as the cards above, since the loop below pairs the two
  // arrays by index.
  const bool values[] = {*in.use_selection,  *in.use_front_facing,     *in.use_initial_polygon, *in.use_initial_island,
                         *in.use_initial_coplanar, *in.use_initial_normal, *in.use_triplanar, *in.use_stencil};
  for (std::size_t i = 0; i < 8; ++i)
    if (values[i]) on.emplace_back(cards[i]);
  // Comparing lists of names makes a failure tell which card is lit without its switch, or the
  // other way round.
  EXPECT_EQ(highlighted, on);
  // Both threshold rows stay while their switches are off; the triplanar
  // card holds its slot first.
  EXPECT_EQ(count_ids(column, id_of(tr("inspector.tool.influence.threshold"))), 2);
  // Children 9 and 10 are the triplanar and the stencil card. Looking inside each one shows that
  // the slot is in its own card, not just somewhere in the column.
  EXPECT_NE(find_in(column.children[9], id_of(core::i18n::translate_key("asset_slot.triplanar_influence"))), nullptr);
  EXPECT_NE(find_in(column.children[10], id_of(core::i18n::translate_key("asset_slot.stencil_influence"))), nullptr);
}

// Walks the paint section through both operations and all four colour sources, and checks which
// rows each pair leaves.
TEST_F(BrushInspector, PaintSectionRowsByOperationAndColourSource) {
  using Src = tool::PaintColorSource;
  tab(3);
  const std::string slot = core::i18n::translate_key("asset_slot.paint_color");
  struct Case {
    tool::SurfaceOperation op;
    Src source;
    bool blend, slot, scale;
  };
  using Op = tool::SurfaceOperation;
  // The last case keeps the triplanar source while erasing. It has the most rows when painting, so
  // it shows best that erasing hides them all whatever source is stored.
  for (const Case c : {Case{Op::Paint, Src::ActiveColor, true, false, false}, Case{Op::Paint, Src::Image, true, true, false},
                       Case{Op::Paint, Src::Stencil, true, true, false}, Case{Op::Paint, Src::Triplanar, true, true, true},
                       Case{Op::Erase, Src::Triplanar, false, false, false}}) {
    brush().surface_paint_kernel.surface_operation.set(c.op);
    brush().surface_paint_kernel.paint_color_source.set(c.source);
    show();
    EXPECT_TRUE(shown("inspector.tool.paint.operation"));
    EXPECT_EQ(shown("inspector.tool.paint.blend_mode"), c.blend) << int(c.source);
    // The colour source row comes and goes with the blend mode row, since both depend only on the
    // operation, so one flag serves for both.
    EXPECT_EQ(shown("inspector.tool.paint.color_source"), c.blend) << int(c.source);
    EXPECT_EQ(h.find(slot) != nullptr, c.slot) << int(c.source);
    EXPECT_EQ(shown("inspector.tool.paint.scale"), c.scale) << int(c.source);
    EXPECT_EQ(shown("inspector.tool.paint.fade"), c.scale) << int(c.source);
  }
}

// The options of an enumerated choice are labelled by the keys the core
// defines beside the enumeration, in the enumeration's order.
TEST_F(BrushInspector, ChoicesAreLabelledByTheCoresKeysOfTheirValues) {
  using Shape = tool::FalloffShape;
  using Effect = tool::FalloffEffect;
  // Comparing the lists checks number, order, label and value of the options together.
  EXPECT_EQ(option_faces<tw::EnumSelector<Shape>>(h.find(tr("inspector.tool.modules.falloff.shape"))),
            keyed_faces({Shape::Constant, Shape::Smooth, Shape::SquareRoot, Shape::Sphere, Shape::Power,
                         Shape::SharpPower},
                        tool::falloff_shape_label_key));
  EXPECT_EQ(option_faces<tw::EnumSelector<Effect>>(h.find(tr("inspector.tool.modules.falloff.effect"))),
            keyed_faces({Effect::Gradient, Effect::Dithered}, tool::falloff_effect_label_key));

  using Op = tool::SurfaceOperation;
  using Src = tool::PaintColorSource;
  // The remaining two choices are in the Paint tab, so the panel is rebuilt there before they are
  // looked for. They use the Selector widget, where the falloff's use the EnumSelector.
  tab(3);
  EXPECT_EQ(option_faces<tw::Selector<Op>>(h.find(tr("inspector.tool.paint.operation"))),
            keyed_faces({Op::Paint, Op::Erase}, tool::surface_operation_label_key));
  // All four sources are expected, which also shows that the paint brush's slots include a colour
  // image; without it only the active colour would be offered.
  EXPECT_EQ(option_faces<tw::Selector<Src>>(h.find(tr("inspector.tool.paint.color_source"))),
            keyed_faces({Src::ActiveColor, Src::Image, Src::Triplanar, Src::Stencil},
                        tool::paint_color_source_label_key));
  // The labels are the translated texts, not the keys.
  EXPECT_EQ(tr(tool::surface_operation_label_key(Op::Erase)), "Erase");
}

// Each pressure curve is a square of 80 logical pixels however wide the
// panel is: its row gives it the width left beside the label, and the curve
// keeps its own measure.
TEST_F(BrushInspector, ThePressureCurvesAreEightyPixelsSquareInAWideRow) {
  show();
  for (const char* key : {"inspector.tool.modules.dynamics.radius", "inspector.tool.modules.dynamics.flow"}) {
    const tk::Node* row = h.find(tr(key));
    ASSERT_NE(row, nullptr) << key;
    // Without this the size checks could pass for the wrong reason: in a narrow row a stretched
    // curve might happen to be 80 pixels wide too.
    ASSERT_GT(row->layout.size.x, 300 * tk::kLuPixel) << key << ": a row wider than the curve";
    const auto editors = nodes_of<tw::CurveEditor>(*row);
    ASSERT_EQ(editors.size(), 1u) << key;
    EXPECT_EQ(editors[0]->layout.size.x, 80 * tk::kLuPixel) << key;
    EXPECT_EQ(editors[0]->layout.size.y, 80 * tk::kLuPixel) << key;
  }
}

// Presses beside two handles that nearly coincide, then drags, to pin which handle is taken and
// what the messages carry.
TEST_F(BrushInspector, CurveHandlesAreTriedInOrderWithinTwelvePixelsAndEveryMessageHoldsTheWholeCurve) {
  // The first control point beside the start point: a press on the start
  // point takes the start point (tried first).
  brush().brush_input_dynamics.radius.set(tool::PressureCurve{{0.02f, 0.5f}, {0.66f, 0.83f}, 0.5f, 1.0f});
  show();
  const tk::Node* row = h.find(tr("inspector.tool.modules.dynamics.radius"));
  ASSERT_NE(row, nullptr);
  const auto editors = nodes_of<tw::CurveEditor>(*row);
  ASSERT_EQ(editors.size(), 1u);
  const tk::Node& e = *editors[0];
  // Dividing by 256 turns layout units into pointer coordinates, and 8 pixels on each side lie
  // outside the plot. An editor 80 pixels wide leaves 80 - 16 = 64 for the curve.
  const float x0 = e.layout.absolute.x / 256.0f + 8, y0 = e.layout.absolute.y / 256.0f + 8;
  const float w = e.layout.size.x / 256.0f - 16, ht = e.layout.size.y / 256.0f - 16;
  ASSERT_GE(w, 60.0f);
  // Turns a curve point into a pointer position. The output grows upwards while the screen's y
  // grows downwards, hence 1 - v: (0, 0) is the lower left corner of the plot.
  const auto at = [&](float u, float v) { return std::pair{x0 + u * w, y0 + (1 - v) * ht}; };
  // Read after the curve was set above, so it is the stamp the messages of the drag must be
  // addressed to.
  const std::uint64_t stamp = brush().brush_input_dynamics.radius.stamp();

  // More than 12 px from every handle: nothing.
  auto [fx, fy] = at(0.5f, 0.0f);
  h.press(fx, fy);
  h.move(fx, fy - 20);
  h.release(fx, fy - 20);
  EXPECT_TRUE(take_changes().empty());

  auto [sx, sy] = at(0.0f, 0.5f);
  // In a plot of 64 pixels the first control point is 0.02 * 64 = 1.28 right of the start point.
  // The press at 3 is thus nearer to the control point, yet the start point must win because it is
  // tried first.
  h.press(sx + 3, sy);
  // Moving up by a quarter of the plot raises the start from 0.5 to 0.75. The 30 pixels sideways
  // have no effect, since the start point has no horizontal coordinate to change.
  h.move(sx + 30, sy - ht * 0.25f);
  h.release(sx + 30, sy - ht * 0.25f);
  const auto changes = take_changes();
  // At least the message that begins the drag and the one that ends it; the number of steps
  // between them is left open.
  ASSERT_GE(changes.size(), 2u);
  std::vector<int> phases;
  for (const auto& m : changes) {
    const auto* c = tk::message_cast<tw::PropertyChange>(*m);
    EXPECT_EQ(c->key, stamp);
    const auto* curve = tk::message_value<tool::PressureCurve>(*c->value);
    ASSERT_NE(curve, nullptr);
    // The start point moved up; the control points stayed.
    EXPECT_FLOAT_EQ(curve->c1.x, 0.02f);
    EXPECT_FLOAT_EQ(curve->c2.y, 0.83f);
    EXPECT_FLOAT_EQ(curve->end, 1.0f);
    phases.push_back(c->phase);
  }
  EXPECT_EQ(phases.front(), 0);
  EXPECT_EQ(phases.back(), 2);
  // Applying the last message alone is enough, because it carries the whole curve and not a step
  // from the one before.
  state->handle_message(*changes.back(), {});
  // The tolerance of 0.05 is about 3 pixels in a plot of 64, which also covers the offset of the
  // press from the handle.
  EXPECT_NEAR(brush().brush_input_dynamics.radius->start, 0.75f, 0.05f);
}

// Compares the built list with the state's presets, then selects the second brush and checks that
// the mark moves with it.
TEST_F(BrushInspector, PresetsOfTheToolsKindWithTheSelectedOneMarkedAndAClickSelectingIt) {
  tab(0);
  std::vector<std::string> brushes, smudges, gradients;
  // Gathers the expected names straight from the state, in list order, so the test does not depend
  // on which presets there are.
  for (const auto& p : state->editor.tools.presets) {
    if (p->kind() == 0) brushes.push_back(*p->name);
    if (p->kind() == 3) smudges.push_back(*p->name);
    if (p->kind() == 4) gradients.push_back(*p->name);
  }
  ASSERT_FALSE(brushes.empty());
  const tk::Node* list = h.find("tool_presets");
  ASSERT_NE(list, nullptr);
  const tk::Node& column = list->children.at(0);
  ASSERT_EQ(column.children.size(), brushes.size());
  for (std::size_t i = 0; i < brushes.size(); ++i) EXPECT_EQ(column.children[i].id_hash, id_of(brushes[i]));
  EXPECT_FALSE(column.children[0].paint_callbacks.empty());  // the first brush is the selected one
  for (std::size_t i = 1; i < brushes.size(); ++i) EXPECT_TRUE(column.children[i].paint_callbacks.empty()) << i;

  // Smudge presets under kind 3, gradient presets under kind 4.
  const auto entries = [&](std::uint8_t kind) {
    // No preset's lock is held here, so null is passed and the list tries the lock of each one
    // itself.
    std::vector<tk::Node> nodes = panels::brush::preset_list(*state, kind, nullptr);
    std::vector<std::uint64_t> ids;
    for (const auto& n : nodes) ids.push_back(n.id_hash);
    return ids;
  };
  std::vector<std::uint64_t> smudge_ids, gradient_ids;
  for (const auto& s : smudges) smudge_ids.push_back(id_of(s));
  for (const auto& g : gradients) gradient_ids.push_back(id_of(g));
  EXPECT_EQ(entries(3), smudge_ids);
  EXPECT_EQ(entries(4), gradient_ids);

  ASSERT_TRUE(h.tap_on(brushes[1]));
  auto actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  const auto* chosen = actions[0].get_if<editor::SelectToolPreset>();
  ASSERT_NE(chosen, nullptr);
  // Compares pointers, not names: the action must carry the very preset in the list. The second
  // brush is expected to be the second preset of the whole list too.
  EXPECT_EQ(chosen->tool.get(), state->editor.tools.presets[1].get());
  state->apply(actions[0]);
  show();
  // The list is looked up anew because show() rebuilt the tree. The mark must have left the first
  // entry as well as reached the second.
  EXPECT_TRUE(h.find("tool_presets")->children[0].children[0].paint_callbacks.empty());
  EXPECT_FALSE(h.find("tool_presets")->children[0].children[1].paint_callbacks.empty());
}

TEST_F(BrushInspector, ThePresetCardNamesTheSelectedPresetAndOpensThePresets) {
  const tk::Node* card = h.find("preset_card");
  ASSERT_NE(card, nullptr);
  const auto labels = nodes_of<tw::Label>(*card);
  ASSERT_FALSE(labels.empty());
  // The card may hold further labels; the first one in tree order is the preset's name.
  const auto* name = dynamic_cast<const tw::Label*>(labels[0]->widget.get());
  EXPECT_EQ(*name->text, *state->editor.tools.selected->name);
  ASSERT_TRUE(h.tap_on("preset_card"));
  auto actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  // Tab 0 is Presets. The action is only examined, not applied.
  EXPECT_EQ(actions[0].get_if<editor::SetToolInspectorTab>()->tab, 0);
}

}  // namespace
}  // namespace ui
