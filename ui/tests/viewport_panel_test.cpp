// The viewport panel element: what input over a panel posts, at which
// positions, and the camera navigation it drives.

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "application/command/document_command.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"
#include "toolkit/widget/element/custom_draw.hpp"
#include "ui/partials/viewport_panel.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using application::command::HistoryCommand;

// Drives viewport panel 0 with presses, touches and wheel turns, and checks the messages that come
// out. The constructor syncs the viewport states before it shows the interface, so that the panel
// is laid out and can be found as "v0". Positions go in as window coordinates, the panel's corner
// plus an offset, and the harness queues what is posted until a test takes it. Two tests skip the
// harness and call the panel element directly with contexts they build themselves.
class ViewportPanel : public testing::InterfaceTest {
 protected:
  ViewportPanel() {
    state->editor.initial_setup.reset();
    state->sync_viewport_states();
    show();
  }
  // The panel's top-left corner, logical pixels.
  std::pair<float, float> corner() {
    const tk::Node* v0 = h.find("v0");
    // A fatal ASSERT can't be used in a function that returns a value, so a missing panel is
    // recorded as a failure and the caller goes on with {0, 0}.
    EXPECT_NE(v0, nullptr);
    if (!v0) return {0, 0};
    return {v0->layout.absolute.x / static_cast<float>(tk::kLuPixel),
            v0->layout.absolute.y / static_cast<float>(tk::kLuPixel)};
  }
  // The tool and camera actions posted since the last look (the press is
  // also a gesture of the panel's, posted beside them).
  std::vector<editor::EditorAction> actions() {
    // Taking the queue empties it, so messages that don't match are dropped as well and a second
    // call sees only what was posted in between.
    std::vector<editor::EditorAction> out;
    for (auto& m : h.take_queued())
      if (const editor::EditorAction* a = editor::editor_action_of(*m))
        if (a->get_if<editor::ViewportPointer>() || a->get_if<editor::ViewportCamera>()) out.push_back(*a);
    return out;
  }
};

// The panel's picture is recorded by the toolkit's custom draw element: a
// texture event over the panel's box whose callback shares the element's own
// drawer, the panel's scene drawer.
TEST_F(ViewportPanel, ThePictureIsTheCustomDrawElementsTextureEvent) {
  const tk::Node* v0 = h.find("v0");
  ASSERT_NE(v0, nullptr);
  const auto* element = dynamic_cast<const toolkit::widget::CustomDrawElement*>(v0->widget.get());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->kind, toolkit::draw::DrawEventKind::Texture);
  EXPECT_FALSE(element->background);
  ASSERT_NE(dynamic_cast<const core::state::viewport::ScenePanelDrawer*>(element->drawer.get()), nullptr);
  const toolkit::draw::ShapeBuffer& shown = *h.presented(*h.layer("ui"));
  std::size_t shares = 0;
  for (const toolkit::draw::DrawEvent& e : shown.draw_events) {
    const auto* share = dynamic_cast<const toolkit::widget::SharedDrawCallback*>(e.callback.get());
    // Comparing the drawer pointers picks out this panel's event; other custom draw elements in
    // the layer have other drawers.
    if (!share || share->target() != element->drawer) continue;
    ++shares;
    EXPECT_EQ(e.kind, static_cast<std::uint64_t>(toolkit::draw::DrawEventKind::Texture));
    const toolkit::draw::Shape& placeholder = shown.shapes.at(e.shape_index);
    // The layout is in fractions of a pixel and the shape in whole pixels, so the expected size is
    // rounded.
    EXPECT_EQ(placeholder.w, std::lround(static_cast<double>(v0->layout.size.x) / tk::kLuPixel));
    EXPECT_EQ(placeholder.h, std::lround(static_cast<double>(v0->layout.size.y) / tk::kLuPixel));
  }
  // The checks in the loop run only for a matching event, so without this count a panel that draws
  // nothing would pass.
  EXPECT_EQ(shares, 1u);
}

TEST_F(ViewportPanel, APressPostsTheToolInRenderPixelsAndTheCameraAsDelivered) {
  struct Row {
    std::uint8_t viewport_scale;
    // Each step of the scale halves the tool's position: the press at (200, 150) becomes (100, 75)
    // at scale 1 and (50, 37.5) at scale 2. The camera's sample stays at (200, 150) in all three
    // rows.
    float expected_x, expected_y;
  } rows[] = {{0, 200, 150}, {1, 100, 75}, {2, 50, 37.5f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.viewport_scale));
    state->render.viewports[0].viewport_scale = r.viewport_scale;
    const auto [x, y] = corner();
    h.press(x + 200, y + 150);
    // The actions are read before the release, so that only the press is counted; what the release
    // posts is thrown away before the next row.
    const auto posted = actions();
    h.release(x + 200, y + 150);
    (void)h.take_queued();
    // The order matters to the checks below: the tool's action comes first, the camera's second.
    ASSERT_EQ(posted.size(), 2u);
    const auto* pointer = posted[0].get_if<editor::ViewportPointer>();
    const auto* camera = posted[1].get_if<editor::ViewportCamera>();
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(pointer->panel, 0u);
    EXPECT_FLOAT_EQ(pointer->sample.x, r.expected_x);
    EXPECT_FLOAT_EQ(pointer->sample.y, r.expected_y);
    const auto* sample = std::get_if<tk::PointerInput>(&camera->event);
    ASSERT_NE(sample, nullptr);
    EXPECT_FLOAT_EQ(sample->x, 200);
    EXPECT_FLOAT_EQ(sample->y, 150);
  }
}

TEST_F(ViewportPanel, TouchGoesToTheCameraOrToTheToolWithFullPressure) {
  const auto [x, y] = corner();
  for (auto mode : {editor::TouchShortcutMode::Camera, editor::TouchShortcutMode::Tool}) {
    state->editor.touch_shortcut_mode = mode;
    h.pointer(x + 50, y + 60, tk::PointerPhase::Down, 0, tk::PointerKind::Touch);
    const auto posted = actions();
    // Lifting the finger ends the touch before the mode changes for the next pass.
    h.pointer(x + 50, y + 60, tk::PointerPhase::Up, 0, tk::PointerKind::Touch);
    (void)h.take_queued();
    // Unlike a mouse press, a touch posts to one receiver only, chosen by the mode.
    ASSERT_EQ(posted.size(), 1u);
    if (mode == editor::TouchShortcutMode::Camera) {
      EXPECT_NE(posted[0].get_if<editor::ViewportCamera>(), nullptr);
    } else {
      const auto* pointer = posted[0].get_if<editor::ViewportPointer>();
      ASSERT_NE(pointer, nullptr);
      EXPECT_EQ(pointer->sample.pressure, 1.0f);
    }
  }
}

TEST_F(ViewportPanel, AWheelTurnZoomsThePanelsCamera) {
  // Over the panel's middle: its top-left corner lies under the warnings
  // column (a start-up document without texture sets has warnings).
  const auto [x, y] = testing::centre(*h.find("v0"));
  const mathlib::Vec3 before = state->model.layout.panels[0].camera_3d.camera.position;
  h.wheel(x, y, 0, 3);
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  const editor::EditorAction* action = editor::editor_action_of(*posted[0]);
  ASSERT_NE(action, nullptr);
  const auto* camera = action->get_if<editor::ViewportCamera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(std::holds_alternative<tk::WheelInput>(camera->event));
  // The harness only queues the message, so the test hands it to the state itself.
  state->handle_message(*posted[0], {});
  // Sixty ticks of 1/60 s give the camera one second to move before its position is read.
  for (int i = 0; i < 60; ++i) state->tick(1.0 / 60.0, {});
  const mathlib::Vec3 after = state->model.layout.panels[0].camera_3d.camera.position;
  EXPECT_NE(before, after) << "the camera moved";
  EXPECT_EQ(state->render.viewports[0].render_camera.position, after) << "the viewport looks through it";
}

TEST_F(ViewportPanel, MultiFingerTapsUndoAndRedo) {
  // The gestures the recogniser reports, handed to the element directly.
  tk::EventContext ctx;
  ctx.state = state.get();
  // The element posts to this queue of the test's own, apart from the harness's.
  ctx.queue = std::make_shared<tk::MessageQueue>();
  partials::ViewportPanelElement element(0);
  // Two fingers undo and three redo; four must post no history command, which is why only two
  // kinds are expected below.
  for (std::uint64_t fingers : {2u, 3u, 4u}) element.on_gesture(ctx, tk::GestureEvent{tk::GestureKind::MultiTap, fingers});
  std::vector<HistoryCommand::Kind> kinds;
  auto taken = ctx.queue->try_take([](tk::MessageList&) {});
  ASSERT_TRUE(taken.has_value());
  for (auto& m : *taken)
    if (const auto* c = tk::message_cast<HistoryCommand>(*m)) kinds.push_back(c->kind());
  EXPECT_EQ(kinds, (std::vector<HistoryCommand::Kind>{HistoryCommand::Kind::Undo, HistoryCommand::Kind::Redo}));
}

TEST_F(ViewportPanel, OnlyAPanelWithAViewportReportsItsRectangle) {
  partials::ViewportPanelElement element(0);
  tk::NodeLayout layout;
  layout.size = {100 * tk::kLuPixel, 80 * tk::kLuPixel};
  std::vector<tk::ViewportRecord> records;
  // Both elements below append to the same records, so a count that stays at 1 shows that the
  // second one added nothing.
  tk::ViewportContext ctx{state.get(), nullptr, &layout, 1.0f, &records};
  element.report_viewport(ctx);
  ASSERT_EQ(records.size(), 1u);
  // Only the width is compared, so the check doesn't depend on where the rectangle lies.
  EXPECT_EQ(records[0].right - records[0].left, 100 * tk::kLuPixel);
  partials::ViewportPanelElement(5).report_viewport(ctx);
  EXPECT_EQ(records.size(), 1u) << "panel 5 has no viewport";
}

}  // namespace
}  // namespace ui
