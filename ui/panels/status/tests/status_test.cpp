// The status bar (the surface summary and its layer marker, undo and redo,
// the navigation button), its Radius/Flow popover (the radius and flow
// controls driving the core's tweak, Exact, Reset, the stencil section) and
// its navigation popover.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "application/command/document_command.hpp"
#include "application/tracked/camera_control_settings.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/history/history_recorder.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/core/style.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/property/keypad.hpp"
#include "toolkit/widget/property/modal_confirm.hpp"
#include "toolkit/widget/element/label.hpp"
#include "ui/panels/scene/surface_entry.hpp"
#include "ui/panels/status/status_bar.hpp"
#include "ui/panels/status/status_popovers.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace tool = core::state::tool;
using application::command::HistoryCommand;
using application::tracked::KeymapPreset;
using testing::has_text;
using testing::texts_of;

// An undo step that restores nothing.
class Step final : public core::state::history::HistoryRecorder {
 public:
  // Hands back a fresh Step instead of touching the target, so undoing one leaves another for the
  // redo list. The undo and redo test depends on this: after one undo the bar must offer redo.
  std::unique_ptr<HistoryRecorder> restore(application::history::HistoryEntry,
                                           core::state::history::HistoryTarget&) const override {
    return std::make_unique<Step>();
  }
  // Null because this step has no document entry behind it; code that walks the history has to
  // check before using the result.
  const application::history::HistoryEntry* entry() const override { return nullptr; }
  std::expected<void, core::state::history::FileError> disk_size() override { return {}; }
  std::string_view name() const override { return "step"; }
};

// Walks the tree depth first, a node before its children, so the results come in tree order. The
// pointer form of dynamic_cast gives null for a node without a widget or with another type, and
// both are skipped. The collected pointers belong to the tree and must not outlive it.
template <class W>
void collect(const tk::Node& node, std::vector<const W*>& out) {
  if (const auto* w = dynamic_cast<const W*>(node.widget.get())) out.push_back(w);
  for (const tk::Node& child : node.children) collect(child, out);
}
// Accepts null, so the result of `h.find` can be passed straight in: an element that is absent
// yields an empty list instead of a crash.
template <class W>
std::vector<const W*> widgets_of(const tk::Node* node) {
  std::vector<const W*> out;
  if (node) collect(*node, out);
  return out;
}

void set_preset(core::state::State& state, KeymapPreset preset) {
  // The mutable borrow is a temporary that ends with this statement. It must not be kept across a
  // `show()`, because the preset reads as 0 while the settings are borrowed for writing.
  state.settings.settings->borrow_mut()->camera_control.keymap_preset.set(preset);
}

class StatusBar : public testing::PanelTest {
 protected:
  StatusBar() { show_panel([](const core::state::State& s) { return panels::status::build_status_bar(s); }); }

  // One surface named "Dino" (active) with texture set `set` when given,
  // whose layers are `layers` named and sized as given.
  struct Layer {
    std::string name;
    int width, height;
  };
  // Rebuilds the surfaces and texture sets from nothing, so no case inherits data from the one
  // before. There is one texture set whatever `set` says, which makes any index above 0 out of
  // range. `active_layer` is stored unchecked for the same purpose: 9 with a single layer is a
  // valid way to build a broken document.
  void document(std::optional<std::size_t> set, std::vector<Layer> layers, std::optional<std::size_t> active_layer) {
    auto& model = state->model;
    model.surfaces.surfaces.clear();
    model.surfaces.surfaces.push_back(core::model::MeshSurface::make({}));
    model.surfaces.surfaces[0].name = "Dino";
    model.surfaces.surfaces[0].texture_set_idx = set;
    // Surface 0 is active after every call; a test that wants no active surface resets this index
    // afterwards.
    model.surfaces.active_surface_idx = 0;
    model.texture_sets.clear();
    core::model::TextureSet ts;
    for (const Layer& l : layers) {
      core::model::layer::CanvasLayer layer;
      layer.name = l.name;
      layer.resolution = {l.width, l.height};
      ts.layers.push_back(std::move(layer));
    }
    ts.active_layer_idx = active_layer;
    model.texture_sets.push_back(std::move(ts));
  }
  // The summary label's text ("" without one) and the marker's colour.
  std::string summary() {
    const tk::Node* bar = h.find("status_bar");
    // The expected wording comes from the function the bar is built around, and it counts only if
    // the shown tree has an element to find under that text. A summary that is computed but not
    // displayed therefore reads as "".
    const std::string text = panels::status::surface_summary(*state);
    return !text.empty() && h.find(text) && bar ? text : std::string();
  }
  // The marker is recognised by its colour's style class 5; other separators in the bar are passed
  // over. No such separator gives nullopt, which the table uses for "no marker".
  std::optional<std::uint32_t> marker() {
    for (const tw::Separator* s : widgets_of<tw::Separator>(h.find("status_bar")))
      if (s->colour.style_class == 5) return s->colour.payload.fill;
    return std::nullopt;
  }
  std::vector<std::string> icons() {
    std::vector<std::string> out;
    // Names are kept in tree order, so the tests compare whole lists and notice an extra or
    // misplaced icon as well as a missing one.
    for (const tw::Icon* i : widgets_of<tw::Icon>(h.find("status_bar"))) out.push_back(i->name);
    return out;
  }
};

std::uint32_t palette(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return tk::rgba(r, g, b, 0xFF); }

TEST_F(StatusBar, SummaryTextsAndMarkerColours) {
  struct Case {
    const char* name;
    bool active_surface;
    std::optional<std::size_t> set;
    std::vector<Layer> layers;
    std::optional<std::size_t> active_layer;
    std::string text;
    std::optional<std::uint32_t> colour;
  };
  // Seven filler layers put "Base" at index 7, so its number in the text (8) differs from its
  // index. Its sides differ too, so a swapped width and height would show.
  const std::vector<Layer> eight = {{"a", 1, 1}, {"b", 1, 1}, {"c", 1, 1}, {"d", 1, 1},
                                    {"e", 1, 1}, {"f", 1, 1}, {"g", 1, 1}, {"Base", 2048, 1024}};
  // Text and marker are checked apart because they fail differently. A set index of 3 with one set
  // loses both. A layer index of 9 with one layer drops the layer part of the text but still has a
  // marker, in a colour of its own. No active layer shares its colour with layer 0.
  const Case cases[] = {
      {"no active surface", false, 0, eight, 7, "", std::nullopt},
      {"no texture set", true, std::nullopt, {}, std::nullopt, "Dino", std::nullopt},
      {"texture set out of range", true, 3, {}, std::nullopt, "", std::nullopt},
      {"no active layer", true, 0, eight, std::nullopt, "Dino", palette(0x5A, 0xC8, 0xFA)},
      // The eighth layer from the bottom (index 7) reads "Layer 8"; the
      // marker's colour goes by the index.
      {"layer 7 Base", true, 0, eight, 7, "Dino \u2014 Layer 8 (Base) @ 2048x1024", palette(0xFF, 0xAF, 0x3C)},
      {"an unnamed layer", true, 0, {{"", 512, 512}}, 0, "Dino \u2014 Layer 1 @ 512x512", palette(0x5A, 0xC8, 0xFA)},
      {"active layer out of range", true, 0, {{"", 512, 512}}, 9, "Dino", palette(0xE6, 0x64, 0x78)},
  };
  for (const Case& c : cases) {
    document(c.set, c.layers, c.active_layer);
    // Has to follow `document()`, which makes surface 0 active each time.
    if (!c.active_surface) state->model.surfaces.active_surface_idx.reset();
    show();
    EXPECT_EQ(summary(), c.text) << c.name;
    EXPECT_EQ(marker(), c.colour) << c.name;
  }
}

// What the bar names agrees with the rest of the interface: an unnamed
// surface is the scene inspector's "Surface 0", a name's second line never
// pushes the layer out, and after a move the layer's number is the
// position the notice gave.
TEST_F(StatusBar, TheSummaryNamesAndNumbersAsTheSceneTabAndTheLayerNotices) {
  // Three layers with the top one active: index 2 reads as "Layer 3". The name "Dino" set here is
  // emptied on the next line to get the fallback name.
  document(0, {{"Color", 64, 64}, {"Detail", 64, 64}, {"Top", 64, 64}}, 2);
  state->model.surfaces.surfaces[0].name = "";
  show();
  EXPECT_EQ(summary(), "Surface 0 \u2014 Layer 3 (Top) @ 64x64");
  // The scene inspector's entry for the same surface.
  h.push_layer(toolkit::testing::layer_of("scene", [this] {
    std::vector<tk::Node> v;
    // The entry is built for index 0, the same surface the bar summarises, so both fallback names
    // must come out as "Surface 0".
    v.push_back(*panels::scene::build_surface_entry(*state, 0));
    return v;
  }));
  h.settle();
  const tk::Node* scene_name = h.find("surface_name");
  ASSERT_NE(scene_name, nullptr);
  const auto* label = dynamic_cast<const tw::Label*>(scene_name->widget.get());
  ASSERT_TRUE(label && label->text);
  EXPECT_EQ(*label->text, "Surface 0");

  state->model.surfaces.surfaces[0].name = "Dino\nsecond line";
  show();
  EXPECT_EQ(summary(), "Dino \u2014 Layer 3 (Top) @ 64x64");

  // Empties the list first, so the single notice counted below can only come from the move.
  state->notifications->take_all();
  // Moves "Top" from index 2 to index 0. The notice and the summary both count from one, so each
  // must say 1, and the active layer must follow the moved layer for the name to stay "Top".
  state->apply(core::state::editor::RepositionLayer{0, 2, 0});
  const auto notices = state->notifications->snapshot();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "Layer moved to position 1");
  show();
  EXPECT_EQ(summary(), "Dino \u2014 Layer 1 (Top) @ 64x64");
}

TEST_F(StatusBar, UndoAndRedoFollowTheHistoryAndPostOneStep) {
  show();
  // The radius icon is present whatever the history holds; the undo and redo icons appear only
  // while their list has a step.
  EXPECT_EQ(icons(), std::vector<std::string>{"app::radius"}) << "neither list has a step";
  state->history.push(std::make_unique<Step>());
  show();
  EXPECT_EQ(icons(), (std::vector<std::string>{"app::radius", "app::history_undo"}));
  ASSERT_TRUE(h.tap_on("undo_button"));
  // `this->` is required: the new variable's name is already in scope in its own initialiser and
  // would hide the method.
  auto posted = this->posted();
  ASSERT_EQ(posted.size(), 1u);
  const auto* command = tk::message_cast<HistoryCommand>(*posted[0]);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(*command, HistoryCommand::undo(1));
  // The tap only posted the command. The history changes when the state handles it here, which
  // takes the single step off the undo list and puts the one from `Step::restore` on the redo
  // list.
  state->handle_message(*posted[0], {});
  show();
  EXPECT_EQ(icons(), (std::vector<std::string>{"app::radius", "app::history_redo"})) << "only the redo step";
}

TEST_F(StatusBar, TheNavigationButtonNamesThePresetsActivationKey) {
  const std::pair<KeymapPreset, const char*> cases[] = {{KeymapPreset::Default, "View Navigation : Spacebar"},
                                                        {KeymapPreset::Maya, "View Navigation : Alt"},
                                                        {KeymapPreset::Blender, "View Navigation : Middle Click"}};
  for (const auto& [preset, text] : cases) {
    set_preset(*state, preset);
    show();
    EXPECT_EQ(texts_of(h.find("camera_controls_button")), std::vector<std::string>{text});
  }
  // The button opens the navigation popover, whose lines follow the preset.
  ASSERT_TRUE(h.tap_on("camera_controls_button"));
  show();
  ASSERT_NE(h.layer("popover"), nullptr);
  // The loop's last preset, Blender, is still set, hence the middle click.
  EXPECT_TRUE(has_text(&*h.layer("popover")->root, "Rotate: Middle Click"));
}

// ---------------------------------------------------------------------------
// The popovers' contents, shown as panels of their own.

class RadiusFlow : public testing::PanelTest {
 protected:
  RadiusFlow() {
    show_panel([](const core::state::State& s) { return panels::status::radius_flow_popover_content(s); });
  }
  // Takes the actions out, so each call returns only those posted since the previous one and the
  // exact counts below hold.
  std::vector<editor::EditorAction> actions() { return take_actions(); }
  float radius() { return state->editor.global_tool_state.radius[0].get(); }
};

TEST_F(RadiusFlow, ARadiusDragDrivesTheRadiusTweakAndAFlowTapOnlyBeginsAndEnds) {
  state->editor.global_tool_state.radius[0].overwrite(0.25f);
  show();
  const tk::Node* field = h.find("radius_property_control");
  ASSERT_NE(field, nullptr);
  const auto [x, y] = testing::centre(*field);
  // The moves go 5, 10 and 30 pixels from the press point. The last drag must carry the whole 30
  // pixels, a delta of 15; a delta counted from the previous move would be 20 pixels, or 10.
  h.press(x, y);
  h.move(x + 5, y);
  h.move(x + 10, y);
  h.move(x + 30, y);
  h.release(x + 30, y);
  auto posted = actions();
  // The number of drags is left open, but at least three actions are needed for the second to last
  // to be something other than the begin.
  ASSERT_GE(posted.size(), 3u);
  const auto* begin = posted.front().get_if<editor::BeginModalAtCenter>();
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->kind, editor::ModalKind::Radius);
  EXPECT_TRUE(posted.back().get_if<editor::EndTweak>());
  const auto* last = posted[posted.size() - 2].get_if<editor::TweakDrag>();
  ASSERT_NE(last, nullptr);
  // 30 pixels from the press at 0.01 per pixel: (value − r0) × 50 = 15.
  EXPECT_NEAR(last->delta, 15.0f, 0.01f);

  show();
  const tk::Node* flow = h.find("flow_property_control");
  ASSERT_NE(flow, nullptr);
  const auto [fx, fy] = testing::centre(*flow);
  h.tap(fx, fy);
  posted = actions();
  // Exactly two, a begin and an end: the pointer never moves, so no drag may come between them.
  ASSERT_EQ(posted.size(), 2u);
  const auto* flow_begin = posted[0].get_if<editor::BeginModalAtCenter>();
  ASSERT_NE(flow_begin, nullptr);
  EXPECT_EQ(flow_begin->kind, editor::ModalKind::Flow);
  EXPECT_TRUE(posted[1].get_if<editor::EndTweak>());
}

// Exact: the keypad's entry becomes the radius when it is a radius; zero,
// a negative entry or nothing typed leave it as it was.
TEST_F(RadiusFlow, ExactSetsATypedPositiveRadiusAndRefusesZeroAndNegatives) {
  using tw::KeypadKey;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> keys;
    float radius;
  };
  // The order matters, since the cases share one state. The first sets 0.05, the next three must
  // leave that value alone, and 999 is brought down to the upper bound of 500.
  const Case cases[] = {
      {"half", {'0', KeypadKey::kPoint, '0', '5'}, 0.05f},
      {"zero", {'0'}, 0.05f},
      {"minus five", {'5', KeypadKey::kNegate}, 0.05f},
      {"nothing typed", {}, 0.05f},
      {"above the bound", {'9', '9', '9'}, 500.0f},
  };
  // Starts at a value other than 0.05, so the first case proves that the entry was really applied.
  state->editor.global_tool_state.radius[0].overwrite(0.1f);
  for (const Case& c : cases) {
    show();
    ASSERT_TRUE(h.tap_on("status_exact_button")) << c.name;
    h.settle();
    tk::Layer* keypad = h.layer("keypad");
    ASSERT_NE(keypad, nullptr) << c.name;
    // The keys go straight to the keypad layer by its id, with an empty path, so the test does not
    // depend on where its buttons lie.
    for (std::uint32_t key : c.keys)
      h.app().post(std::make_unique<tk::NodeMessage>(tk::NodeAddress{keypad->id(), {}}, tk::box_message(KeypadKey{key})));
    // What the keypad's Confirm button sends it.
    h.app().post(std::make_unique<tk::NodeMessage>(tk::NodeAddress{keypad->id(), {}}, tk::box_message(tw::ConfirmRequest{})));
    h.settle();
    deliver();
    h.settle();
    // The keypad closes for a refused entry as well; the next case relies on this when it taps the
    // Exact button again.
    EXPECT_EQ(h.layer("keypad"), nullptr) << c.name;
    EXPECT_EQ(radius(), c.radius) << c.name;
  }
}

TEST_F(RadiusFlow, TheStencilSectionShowsWhileTheActiveToolProjectsAStencil) {
  show();
  EXPECT_EQ(h.find("status_stencil_section"), nullptr) << "the paint brush projects no stencil";
  EXPECT_NE(h.find("radius_property_control"), nullptr);
  EXPECT_NE(h.find("flow_property_control"), nullptr);

  auto& preset = *state->editor.tools.active;
  {
    // The lock sits in its own block so that it is released before `show()`. Held any longer, it
    // would hide the section and the check would pass for the wrong reason.
    std::unique_lock lock(preset.lock);
    preset.options.get_if<tool::PaintBrushOptions>()->surface_influence_provider.use_stencil.set(true);
  }
  show();
  EXPECT_EQ(h.find("status_stencil_section"), nullptr) << "the switch is on, the stencil slot empty";
  {
    std::unique_lock lock(preset.lock);
    const core::state::asset::AssetEntry image{core::model::SharedText("s.png"), 42,
                                               core::state::asset::AssetKind::Grayscale};
    // The second of two conditions: the section needs both the switch and a filled stencil slot,
    // and the check above had only the switch.
    preset.options.asset_slots()->set(tool::AssetSlotKind::StencilInfluence, tool::AssetSlot::of(image));
  }
  show();
  ASSERT_NE(h.find("status_stencil_section"), nullptr);
  {
    // Built straight from the state while the tool is held for writing: no
    // section, and no wait.
    std::unique_lock held(preset.lock);
    const tk::Node content = panels::status::radius_flow_popover_content(*state);
    EXPECT_FALSE(testing::contains(content, "status_stencil_section")) << "a tool held for writing hides it";
  }
  // Rebuilds with the tool released, which brings back the buttons tapped below.
  show();
  for (const auto& [text, expected] :
       std::vector<std::pair<const char*, editor::EditorAction>>{{"Reset Position", editor::ResetStencilPosition{}},
                                                                 {"Reset Rotation", editor::ResetStencilRotation{}},
                                                                 {"Reset Scale", editor::ResetStencilScale{}}}) {
    ASSERT_TRUE(tap_text(text)) << text;
    auto posted = actions();
    ASSERT_EQ(posted.size(), 1u) << text;
    // Comparing the tags is enough to tell the three resets apart.
    EXPECT_EQ(posted[0].tag(), expected.tag()) << text;
  }
}

// The section follows the one rule for every tool: a fill painting with the
// Stencil colour source from a colour image lays nothing over the viewport
// (only its own stencil would), so the section stays away; its stencil
// brings it.
TEST_F(RadiusFlow, AFillShowsTheStencilSectionByItsStencilAlone) {
  // Replaces the whole active tool, so the reference below must be taken after this line. The null
  // check on the fill options confirms that kind 14 gives a fill.
  state->editor.tools.active = tool::ToolPreset::create("Fill", tool::ToolOptions::of_kind(14));
  auto& preset = *state->editor.tools.active;
  const core::state::asset::AssetEntry image{core::model::SharedText("s.png"), 42,
                                             core::state::asset::AssetKind::Grayscale};
  {
    std::unique_lock lock(preset.lock);
    auto* fill = preset.options.get_if<tool::FillOptions>();
    ASSERT_NE(fill, nullptr);
    fill->surface_paint_kernel.paint_color_source.set(tool::PaintColorSource::Stencil);
    preset.options.asset_slots()->set(tool::AssetSlotKind::ColorImage, tool::AssetSlot::of(image));
  }
  show();
  EXPECT_EQ(h.find("status_stencil_section"), nullptr) << "the colour source is no stencil for a fill";
  {
    std::unique_lock lock(preset.lock);
    preset.options.get_if<tool::FillOptions>()->surface_influence_provider.use_stencil.set(true);
    preset.options.asset_slots()->set(tool::AssetSlotKind::StencilInfluence, tool::AssetSlot::of(image));
  }
  show();
  EXPECT_NE(h.find("status_stencil_section"), nullptr);
}

class Navigation : public testing::PanelTest {
 protected:
  Navigation() {
    show_panel([](const core::state::State& s) { return panels::status::navigation_popover_content(s); });
  }
  // The button `id` opens the settings modal at `page` and closes the layer
  // it sits in (here the test's own).
  void open_page(std::string_view id, std::string_view page) {
    show();
    ASSERT_TRUE(h.tap_on(id));
    h.settle();
    ASSERT_NE(h.layer("settings_modal"), nullptr);
    // `page` is not a page's name but a text that must appear in the modal, such as "Rotation
    // Speed" for the Navigation page.
    EXPECT_TRUE(has_text(&*h.layer("settings_modal")->root, page));
    EXPECT_EQ(h.layer("ui"), nullptr) << "the popover closes";
  }
};

TEST_F(Navigation, TheSummaryLinesFollowThePresetAndTheButtonsOpenTheSettingsPages) {
  // The value 7 matches no named preset and must still give usable lines: those of the middle
  // click, as for Blender.
  const std::pair<KeymapPreset, std::vector<std::string>> cases[] = {
      {KeymapPreset::Default,
       {"View Navigation", "Rotate: Spacebar", "Pan: Spacebar + Shift", "Zoom: Spacebar + Ctrl"}},
      {KeymapPreset::Maya,
       {"View Navigation", "Rotate: Alt + Left Click", "Pan: Alt + Middle Click", "Zoom: Alt + Right Click"}},
      {static_cast<KeymapPreset>(7),
       {"View Navigation", "Rotate: Middle Click", "Pan: Middle Click + Shift", "Zoom: Middle Click + Ctrl"}},
  };
  for (const auto& [preset, lines] : cases) {
    set_preset(*state, preset);
    show();
    auto texts = texts_of(&*h.layer("ui")->root);
    // Keeps the title and the three summary lines and drops the button texts after them. Had the
    // popover fewer than four texts, the padding with empty strings would make the comparison
    // fail.
    texts.resize(4);
    EXPECT_EQ(texts, lines) << static_cast<int>(preset);
  }
}

TEST_F(Navigation, NavigationSettingsOpensTheSettingsAtTheNavigationPage) {
  open_page("status_navigation_settings_button", "Rotation Speed");
}

TEST_F(Navigation, ShowKeymapOpensTheSettingsAtTheKeymapPage) {
  open_page("status_show_keymap_button", "Ctrl+Z");
}

}  // namespace
}  // namespace ui
