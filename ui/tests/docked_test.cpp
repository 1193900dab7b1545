// The docked view: its arrangements, the viewport panels and their split, the
// inspector bar and the shortcut panel.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/state/settings/settings.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/viewport/draw_lists_draw.hpp"
#include "core/state/viewport/overlays_draw.hpp"
#include "core/state/viewport/reference_view_draw.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "toolkit/widget/element/custom_draw.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/tests/panel_test_support.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace draw = toolkit::draw;
namespace editor = core::state::editor;
namespace settings = core::state::settings;
using application::settings::LayoutHandedness;
using core::model::ViewportSceneContent;
using testing::contains;

// The constructor does not show anything. A test first puts settings and model into the state it
// wants and then calls rebuild(); nodes found before a rebuild are looked up again after it.
class DockedView : public testing::InterfaceTest {
 protected:
  DockedView() { state->editor.initial_setup.reset(); }

  // Writes the four settings that decide the arrangement. The mutable borrow lasts until the
  // function returns, and the new values are seen in the tree only after the next rebuild().
  void set(settings::InspectorBarSide side, LayoutHandedness hand, bool shortcuts, settings::FixedInspector fixed) {
    auto s = state->settings.settings->borrow_mut();
    s->interface.inspector_bar_side.overwrite(side);
    s->system.layout_handeness.overwrite(hand);
    s->interface.show_touch_shortcuts.overwrite(shortcuts);
    s->interface.fixed_inspector.overwrite(fixed);
  }
  void rebuild() {
    state->editor.initial_setup.reset();
    show();
  }
  // The top-level parts left to right: their ids, "|" for a separator.
  std::vector<std::string> parts() {
    std::vector<std::string> out;
    const tk::Node* layout = h.find("main_layout_container");
    if (!layout) return out;
    for (const tk::Node& c : layout->children) {
      std::string name = "|";
      for (const char* id : {"shortcut_panel", "fixed_inspector_panel", "main_inspector_panel", "main_panel"}) {
        if (c.id_hash == tk::Node().with_id(id).id_hash) name = id;
      }
      out.push_back(name);
    }
    return out;
  }
};

// The inspector side places both inspectors, with the fixed one outermost and the main one next to
// the viewport. The handedness places the shortcut panel on the opposite edge: right-handed puts
// it on the left. Where both share an edge, as in the first row, the shortcut panel is outermost.
// No separator touches main_panel in these rows, which is why the second row has none before its
// shortcut panel.
TEST_F(DockedView, TheSidesAndTheHandednessArrangeThePanels) {
  using settings::FixedInspector;
  using settings::InspectorBarSide;
  struct Row {
    InspectorBarSide side;
    LayoutHandedness hand;
    bool shortcuts;
    FixedInspector fixed;
    std::vector<std::string> parts;
  } rows[] = {
      {InspectorBarSide::Left, LayoutHandedness::Right, true, FixedInspector::Layer,
       {"shortcut_panel", "|", "fixed_inspector_panel", "|", "main_inspector_panel", "main_panel"}},
      {InspectorBarSide::Left, LayoutHandedness::Left, true, FixedInspector::Layer,
       {"fixed_inspector_panel", "|", "main_inspector_panel", "main_panel", "shortcut_panel"}},
      {InspectorBarSide::Right, LayoutHandedness::Right, true, FixedInspector::Scene,
       {"shortcut_panel", "main_panel", "main_inspector_panel", "|", "fixed_inspector_panel"}},
      {InspectorBarSide::Right, LayoutHandedness::Left, true, FixedInspector::Scene,
       {"main_panel", "main_inspector_panel", "|", "fixed_inspector_panel", "|", "shortcut_panel"}},
      {InspectorBarSide::Left, LayoutHandedness::Right, false, FixedInspector::None,
       {"main_inspector_panel", "main_panel"}},
      {InspectorBarSide::Right, LayoutHandedness::Left, false, FixedInspector::None,
       {"main_panel", "main_inspector_panel"}},
  };
  for (const Row& r : rows) {
    set(r.side, r.hand, r.shortcuts, r.fixed);
    rebuild();
    EXPECT_EQ(parts(), r.parts) << static_cast<int>(r.side) << static_cast<int>(r.hand) << r.shortcuts;
  }
  // The fixed inspector is 320 logical pixels wide inside its surface panel.
  set(InspectorBarSide::Left, LayoutHandedness::Right, false, FixedInspector::Scene);
  rebuild();
  const tk::Node* fixed = h.find("fixed_inspector");
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(testing::size_of(*fixed).first, 320);
}

TEST_F(DockedView, ASplitShowsTwoClosablePanelsAndOnlyScenesHaveCameraControls) {
  auto& layout = state->model.layout;
  rebuild();
  EXPECT_NE(h.find("v0"), nullptr);
  EXPECT_EQ(h.find("v1"), nullptr);
  EXPECT_EQ(h.find("viewport_close"), nullptr) << "a single panel cannot be closed";
  EXPECT_NE(h.find("camera_gizmo"), nullptr);

  // Panel 0 keeps its 3D scene while the added one becomes a UV panel, so one tree shows both the
  // controls common to all panels and those meant for scenes.
  layout.panels.push_back(core::model::new_panel());
  layout.panels[1].content = core::model::ViewportSceneContent::Uv2d;
  layout.distribution = core::model::PanelDistribution::Split;
  rebuild();
  const tk::Node* v0 = h.find("v0");
  const tk::Node* v1 = h.find("v1");
  ASSERT_NE(v0, nullptr);
  ASSERT_NE(v1, nullptr);
  for (const tk::Node* v : {v0, v1}) {
    EXPECT_TRUE(contains(*v, "viewport_close"));
    EXPECT_TRUE(contains(*v, "camera_frame_reset"));
  }
  EXPECT_TRUE(contains(*v0, "camera_gizmo"));
  EXPECT_TRUE(contains(*v0, "camera_frame_object"));
  EXPECT_FALSE(contains(*v1, "camera_gizmo")) << "a UV panel";
  EXPECT_FALSE(contains(*v1, "camera_frame_object"));
  // Side by side, the first panel's share clamped to 20 %.
  layout.split_ratio.overwrite(0.05f);
  rebuild();
  // The rebuild made a new tree, so both panels are looked up again before they are measured.
  v0 = h.find("v0");
  v1 = h.find("v1");
  // The share is taken of the two panels' own widths, leaving out whatever lies between them. With
  // a stored ratio of 0.05 and 1000 pixels in total, the first panel must be about 200 wide, not
  // 50.
  const double total = testing::size_of(*v0).first + testing::size_of(*v1).first;
  EXPECT_NEAR(testing::size_of(*v0).first / total, 0.2, 0.01);
  EXPECT_EQ(layout.split_ratio.get(), 0.05f) << "layout never changes the stored ratio";

  // The first panel's close button asks to close panel 0.
  std::function<const tk::Node*(const tk::Node&)> find_close = [&](const tk::Node& n) -> const tk::Node* {
    // Both panels hold a node with this id, so a search of the whole tree would not tell which
    // button was found. Starting at v0 ties the result to panel 0.
    if (n.id_hash == tk::Node().with_id("viewport_close").id_hash) return &n;
    for (const tk::Node& c : n.children)
      if (const tk::Node* f = find_close(c)) return f;
    return nullptr;
  };
  const tk::Node* close = find_close(*h.find("v0"));
  ASSERT_NE(close, nullptr);
  const auto [x, y] = testing::centre(*close);
  h.tap(x, y);
  // The panel under the button sees the tap as a gesture of its own; the
  // button posts the one panel action.
  std::vector<editor::ClosePanel> closes;
  // Messages that are not editor actions give null here and are passed over, as are actions of
  // other types; just the close requests are counted.
  for (auto& m : h.take_queued())
    if (const editor::EditorAction* action = editor::editor_action_of(*m))
      if (const auto* close_panel = action->get_if<editor::ClosePanel>()) closes.push_back(*close_panel);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].panel, 0u);
}

// Every panel, whatever it shows, records four drawing objects over its
// box, one after the other in the layer's shapes: its picture (a texture
// event), its overlays, the reference board and its draw lists (direct
// draws), so each lands on the one before; the first panel's come first.
TEST_F(DockedView, EveryPanelRecordsItsDrawingObjectsInPaintersOrder) {
  auto& layout = state->model.layout;
  ASSERT_FALSE(layout.panels.empty());
  // Cuts the list to its first panel before adding one, so that there are exactly two panels
  // however many the state started with.
  layout.panels.erase(layout.panels.begin() + 1, layout.panels.end());
  layout.panels.push_back(core::model::new_panel());
  layout.distribution = core::model::PanelDistribution::Split;
  namespace vp = core::state::viewport;
  // What a recorded event draws: its kind, which object for which panel.
  struct Seen {
    std::uint64_t kind;
    std::string object;
    // Stays 0 for a picture, whichever panel it belongs to, so it says something only for the
    // other three objects.
    std::size_t panel;
    std::uint64_t shape;
  };
  // Names the object behind an event by its dynamic type. A shared callback is unwrapped one level
  // first, since the cast must see the object it forwards to and not the wrapper. Events of other
  // objects, or without a callback, give nullopt and are left out of the list.
  auto describe = [](const draw::DrawEvent& e) -> std::optional<Seen> {
    const draw::DrawCallback* target = e.callback.get();
    if (const auto* share = dynamic_cast<const toolkit::widget::SharedDrawCallback*>(target))
      target = share->target().get();
    if (const auto* o = dynamic_cast<const vp::OverlaysDraw*>(target)) return Seen{e.kind, "overlays", o->panel(), e.shape_index};
    if (const auto* o = dynamic_cast<const vp::ReferenceViewDraw*>(target)) return Seen{e.kind, "board", o->panel(), e.shape_index};
    if (const auto* o = dynamic_cast<const vp::DrawListsDraw*>(target)) return Seen{e.kind, "lists", o->panel(), e.shape_index};
    if (dynamic_cast<const vp::ScenePanelDrawer*>(target)) return Seen{e.kind, "picture", 0, e.shape_index};
    return std::nullopt;
  };
  const std::uint64_t texture = static_cast<std::uint64_t>(draw::DrawEventKind::Texture);
  const std::uint64_t direct = static_cast<std::uint64_t>(draw::DrawEventKind::Direct);
  // The second panel takes a different content on each pass, while the expected events stay the
  // same: what a panel shows must not change which objects it records.
  for (ViewportSceneContent second : {ViewportSceneContent::Uv2d, ViewportSceneContent::ReferenceBoard}) {
    layout.panels[1].content = second;
    rebuild();
    const draw::ShapeBuffer& shown = *h.presented(*h.layer("ui"));
    std::vector<Seen> seen;
    for (const draw::DrawEvent& e : shown.draw_events)
      if (auto s = describe(e)) seen.push_back(*s);
    // Two panels with four objects each. This must hold before the loop below, which indexes the
    // list without a bounds check.
    ASSERT_EQ(seen.size(), 8u);
    // Layout units are divided as doubles, so the fraction survives until lround: a position of
    // 2.5 pixels becomes 3.
    auto pixels = [](tk::Lu lu) { return std::lround(static_cast<double>(lu) / tk::kLuPixel); };
    for (std::size_t panel = 0; panel < 2; ++panel) {
      const tk::Node* node = h.find(panel == 0 ? "v0" : "v1");
      ASSERT_NE(node, nullptr);
      const std::vector<std::pair<std::uint64_t, std::string>> expected = {
          {texture, "picture"}, {direct, "overlays"}, {direct, "board"}, {direct, "lists"}};
      for (std::size_t k = 0; k < 4; ++k) {
        // Events are grouped by panel. For panel 1 and k = 2 this is entry 6, which must be the
        // board, and its shape index must be that of entry 4 plus 2.
        const Seen& s = seen[panel * 4 + k];
        EXPECT_EQ(std::make_pair(s.kind, s.object), expected[k]) << "panel " << panel << ", object " << k;
        // The picture's entry carries no real panel index, so the comparison starts with the
        // overlays. The picture is still tied to its panel by its place in the list and by the box
        // checked below.
        if (k > 0) {
          EXPECT_EQ(s.panel, panel) << s.object;
        }
        EXPECT_EQ(s.shape, seen[panel * 4].shape + k) << "the placeholders follow each other";
        // Over the panel's box (display scale 1, whole pixels rounded half
        // away from zero).
        const draw::Shape& box = shown.shapes.at(s.shape);
        EXPECT_EQ(box.x, pixels(node->layout.absolute.x));
        EXPECT_EQ(box.y, pixels(node->layout.absolute.y));
        EXPECT_EQ(box.w, pixels(node->layout.size.x));
        EXPECT_EQ(box.h, pixels(node->layout.size.y));
      }
    }
  }
}

// Goes through the full round trip twice: the tap posts an action, deliver() brings it to the
// state, and the rebuild makes the tree follow. The tool gallery belongs to the collapsed bar, so
// its absence shows that the wide form took over.
TEST_F(DockedView, AnInspectorTabOpensTheInspectorInItsWideForm) {
  rebuild();
  EXPECT_NE(h.find("tool_gallery"), nullptr) << "collapsed: the colour button and the tool gallery";
  ASSERT_TRUE(h.tap_on("Layer"));
  deliver();
  EXPECT_EQ(state->editor.open_inspector, editor::InspectorKind::Layer);
  rebuild();
  EXPECT_EQ(h.find("tool_gallery"), nullptr);
  const tk::Node* bar = h.find("main_inspector_panel");
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(testing::size_of(*bar).first, 320);
  // The same tab is tapped while its inspector is open, so the action must toggle and not simply
  // open Layer again.
  ASSERT_TRUE(h.tap_on("Layer"));
  deliver();
  EXPECT_EQ(state->editor.open_inspector, editor::InspectorKind::None) << "the open tab closes it again";
}

TEST_F(DockedView, TheShortcutPanelOffersUndoAndRedoOnlyWhenThereAreSteps) {
  set(settings::InspectorBarSide::Left, LayoutHandedness::Right, true, settings::FixedInspector::None);
  rebuild();
  const tk::Node* history = h.find("shortcut_history");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(h.find("Undo"), nullptr) << "the box stays, empty";
  // The box keeps its 40 by 80 pixels without any button in it, so the first undo step does not
  // change its size.
  EXPECT_EQ(testing::size_of(*history), (std::pair{40, 80}));
  EXPECT_EQ(testing::size_of(*h.find("shortcut_panel")).first, 60);
  EXPECT_EQ(testing::size_of(*h.find("shortcut_radius")).second, 120);
  EXPECT_EQ(testing::size_of(*h.find("shortcut_flow")).second, 120);

  // Adding a domain gives the history one step to undo and none to redo, so Undo must appear while
  // Redo stays away.
  state->apply(editor::AddDomain{"Color", core::model::DomainUsage::Color, core::model::CanvasFormat::ByteColor});
  rebuild();
  EXPECT_EQ(h.find("Redo"), nullptr);
  ASSERT_TRUE(h.tap_on("Undo"));
  // The message is taken from the queue and inspected, not handed to the state, so the undo is
  // checked as a request for one step and the domain stays.
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  const auto* undo = tk::message_cast<application::command::HistoryCommand>(*posted[0]);
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(*undo, application::command::HistoryCommand::undo(1));

  // The sampler is held while the button is: press and release post the pair.
  const auto [x, y] = *h.centre_of("shortcut.sample");
  h.press(x, y);
  h.release(x, y);
  posted = h.take_queued();
  // Both messages are collected after the release, so their order in the queue matters: the
  // override comes first and the restore second. The count is asserted before the entries are
  // indexed.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_NE(editor::editor_action_of(*posted[0])->get_if<editor::OverrideTool>(), nullptr);
  EXPECT_NE(editor::editor_action_of(*posted[1])->get_if<editor::RestorePreviousTool>(), nullptr);
}

// Move and Rotate are there while the active tool projects a stencil; each
// holds its stencil modal from press to release.
TEST_F(DockedView, TheStencilButtonsFollowTheActiveToolAndHoldTheirModal) {
  set(settings::InspectorBarSide::Left, LayoutHandedness::Right, true, settings::FixedInspector::None);
  rebuild();
  EXPECT_EQ(h.find("shortcut.move"), nullptr);
  auto& preset = *state->editor.tools.active;
  {
    // The preset's options are changed under its exclusive lock. The inner block ends before
    // rebuild(), so the lock is free again by the time the interface is built from the active
    // tool.
    std::unique_lock lock(preset.lock);
    // The pointer is used without a check, which relies on the active tool being a paint brush;
    // with other options get_if would give null.
    preset.options.get_if<core::state::tool::PaintBrushOptions>()->surface_influence_provider.use_stencil.set(true);
    const core::state::asset::AssetEntry image{core::model::SharedText("s.png"), 42,
                                               core::state::asset::AssetKind::Grayscale};
    // The stencil needs an image as well as the switch above, so the test fills the slot with a
    // grayscale asset entry before it expects the buttons.
    preset.options.asset_slots()->set(core::state::tool::AssetSlotKind::StencilInfluence,
                                      core::state::tool::AssetSlot::of(image));
  }
  rebuild();
  struct Case {
    const char* id;
    editor::ModalKind kind;
  };
  for (const Case c : {Case{"shortcut.move", editor::ModalKind::StencilPosition},
                       Case{"shortcut.rotate", editor::ModalKind::StencilRotation}}) {
    ASSERT_TRUE(h.centre_of(c.id)) << c.id;
    const auto [x, y] = *h.centre_of(c.id);
    h.press(x, y);
    // The queue is emptied between press and release. That proves the modal begins on the press
    // itself; collecting both messages at the end would only show their order.
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << c.id;
    const auto* begin = editor::editor_action_of(*posted[0])->get_if<editor::BeginModal>();
    ASSERT_NE(begin, nullptr) << c.id;
    EXPECT_EQ(begin->kind, c.kind) << c.id;
    h.release(x, y);
    posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << c.id;
    // Letting go posts a cancel for either modal, so the release carries no kind to compare.
    EXPECT_NE(editor::editor_action_of(*posted[0])->get_if<editor::CancelModal>(), nullptr) << c.id;
  }
}

// The camera/tool choice shows the touch mode and posts the one picked.
TEST_F(DockedView, TheTouchModeChoiceShowsAndSetsTheMode) {
  set(settings::InspectorBarSide::Left, LayoutHandedness::Right, true, settings::FixedInspector::None);
  state->settings.settings->borrow_mut()->interface.show_touch_to_paint_toggle.overwrite(true);
  // The mode starts as Tool so that picking Camera below is a real change; the selector shows Tool
  // as value 1.
  state->apply(editor::SetTouchShortcutMode{editor::TouchShortcutMode::Tool});
  rebuild();
  const tk::Node* choice = h.find("shortcut_touch_mode");
  ASSERT_NE(choice, nullptr);
  // Here the node found by id carries the selector widget itself, so no search through its
  // children is needed.
  const auto* selector = dynamic_cast<const tw::Selector<std::uint8_t>*>(choice->widget.get());
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->binding.current(), 1);
  // The label is searched inside the choice, so the same word elsewhere in the interface cannot be
  // tapped by mistake.
  const tk::Node* camera = testing::find_label(*choice, "Camera");
  ASSERT_NE(camera, nullptr);
  const auto [x, y] = testing::centre(*camera);
  h.tap(x, y);
  const auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  const auto* mode = editor::editor_action_of(*posted[0])->get_if<editor::SetTouchShortcutMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->mode, editor::TouchShortcutMode::Camera);
}

TEST_F(DockedView, TheAssetsButtonShowsTheBrowserStrip) {
  rebuild();
  ASSERT_TRUE(h.tap_on("assets_browser_button"));
  deliver();
  EXPECT_TRUE(state->editor.asset_browser.visible);
  // The delivered action only sets the visible flag. The strip takes the button's place when the
  // tree is built again, so both lookups have to follow this call.
  rebuild();
  EXPECT_EQ(h.find("assets_browser_button"), nullptr);
  EXPECT_NE(h.find("asset_browser"), nullptr);
}

}  // namespace
}  // namespace ui
