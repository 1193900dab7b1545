// Pointer samples of a viewport panel reach the camera first, then the active
// tool; a stroke paints the active layer and becomes one undo step; a stroke
// still running when the history steps is ended first.

#include "core/state/tests/interaction_fixture.hpp"

namespace core::state {
namespace {

using namespace interaction_fixture;

// ---------------------------------------------------------------------------
// Strokes

TEST_F(Interaction, AStrokePaintsTheLayerAndUndoTakesItAway) {
  ASSERT_EQ(painted(), 0);
  pointer(4, 8, Press);
  EXPECT_EQ(state->editor.interaction, InteractionState::ToolStroke);
  ASSERT_NE(state->editor.running_stroke(), nullptr);
  EXPECT_EQ(state->editor.running_stroke()->layer, 0u);
  pointer(8, 8, Move);
  pointer(12, 8, Move);
  pointer(12, 8, Release);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  const int after = painted();
  EXPECT_GT(after, 0);
  ASSERT_EQ(state->history.undo_steps().size(), 1u);
  EXPECT_EQ(state->history.undo_steps()[0]->name(), "Paint Brush");

  history(HistoryCommand::Kind::Undo);
  EXPECT_EQ(painted(), 0);
  history(HistoryCommand::Kind::Redo);
  EXPECT_EQ(painted(), after);
}

// A brush alpha image whose left half is white and right half black lets
// only one half of each dab paint: a vertical stroke then paints a band one
// brush radius wide on one side of its line instead of on both. Emptying
// the slot makes the dabs round again.
TEST_F(Interaction, TheBrushAlphaSlotShapesTheDabsUntilItIsEmptied) {
  using asset::fixture::Rgba8;
  std::vector<Rgba8> half(64 * 64, Rgba8{0, 0, 0, 255});
  for (std::size_t y = 0; y < 64; ++y)
    for (std::size_t x = 0; x < 32; ++x) half[y * 64 + x] = Rgba8{255, 255, 255, 255};
  tree.file("alphas/half.png", asset::fixture::farbfeld(64, 64, half));
  state->assets.add_folder(filesys::make_shared_path(tree / "alphas"));
  ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  const asset::AssetEntry* entry = asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "half.png");
  ASSERT_NE(entry, nullptr);
  const editor::AssetRef ref{filesys::make_shared_path(entry->name.str()), entry->id, static_cast<std::uint8_t>(entry->kind)};

  // How far the paint of a stroke down texel column 34 reaches to each side
  // of it.
  const auto reach = [&] {
    clear_canvas();
    pointer(8, 3, Press);
    for (float y = 4; y <= 13; y += 1) pointer(8, y, Move);
    pointer(8, 13, Release);
    const auto [first, last] = painted_columns();
    return std::pair{34 - first, last - 34};
  };
  const auto [round_left, round_right] = reach();
  const int round_texels = painted();
  ASSERT_GT(round_left, 3);
  EXPECT_NEAR(round_left, round_right, 1);

  state->apply(editor::UseAsset{ref, editor::AssetUsage::BrushAlpha});
  {
    std::shared_lock lock(state->editor.tools.active->lock);
    const tool::AssetSlot* slot = state->editor.tools.active->options.asset_slots()->get(tool::AssetSlotKind::BrushAlpha);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->entry.id, entry->id);
  }
  const auto [half_left, half_right] = reach();
  EXPECT_GE(std::max(half_left, half_right), round_left - 1);
  EXPECT_LE(std::min(half_left, half_right), 1);
  EXPECT_NEAR(painted(), round_texels / 2, round_texels / 10);

  state->apply(editor::SetAssetSlot{1});
  const auto [again_left, again_right] = reach();
  EXPECT_EQ(again_left, round_left);
  EXPECT_EQ(again_right, round_right);
}

// A slot whose asset no folder lists any more paints as an empty slot.
TEST_F(Interaction, ASlotWhoseFolderWasRemovedPaintsAsEmpty) {
  tree.file("alphas/black.png", asset::fixture::farbfeld_fill(8, 8, {0, 0, 0, 255}));
  state->assets.add_folder(filesys::make_shared_path(tree / "alphas"));
  ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  const asset::AssetEntry* entry = asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "black.png");
  ASSERT_NE(entry, nullptr);
  state->apply(editor::UseAsset{{filesys::make_shared_path("black.png"), entry->id, 0}, editor::AssetUsage::BrushAlpha});
  // A black brush alpha paints nothing while its folder is there.
  stroke(4, 12, 8);
  EXPECT_EQ(painted(), 0);
  state->assets.remove_folder(state->assets.folders.size() - 1);
  stroke(4, 12, 8);
  EXPECT_GT(painted(), 0);
}

TEST_F(Interaction, SamplesWithoutGpuAccessOrPanelDoNothing) {
  tk::PointerInput s;
  s.x = 4;
  s.y = 8;
  s.phase = Press;
  state->apply(editor::ViewportPointer{0, s}, nullptr);
  pointer(4, 8, Press, 3);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_FALSE(state->editor.last_pointer);
}

TEST_F(Interaction, APressWithoutAnActiveLayerStartsNothing) {
  state->model.texture_sets[0].active_layer_idx.reset();
  stroke(4, 12, 8);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_EQ(painted(), 0);
  EXPECT_TRUE(state->history.undo_steps().empty());
}

TEST_F(Interaction, TheCameraClaimsSamplesWhileItsNavigationKeyIsHeld) {
  // The default navigation preset activates with the space key.
  input->apply(tk::KeyStateInput{44, 1, 0});
  stroke(4, 12, 8);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_EQ(painted(), 0);
  EXPECT_FALSE(state->editor.last_pointer) << "claimed samples move no anchor";
  input->apply(tk::KeyStateInput{44, 1, 1});
  stroke(4, 12, 8);
  EXPECT_GT(painted(), 0);
}

// The camera claims gestures that begin while its navigation key is held,
// not one already running: a stroke, or a modal started at a press, that
// sees the key go down keeps the samples that follow (the stroke paints
// what it paints without the key) and ends at its release, the stroke as
// one undo step; the next drag, the key still held, is the camera's.
TEST_F(Interaction, AGestureRunningWhenTheNavigationKeyGoesDownEndsAtItsRelease) {
  const auto gesture = [&](bool key) {
    pointer(2, 8, Press);
    pointer(4, 8, Move);
    if (key) input->apply(tk::KeyStateInput{44, 1, 0});
    pointer(8, 8, Move);
    pointer(12, 8, Move);
    EXPECT_EQ(state->editor.last_pointer->position, (Vec2{12, 8})) << "the anchors follow the gesture";
    pointer(12, 8, Release);
  };
  // The same stroke without the key.
  gesture(false);
  const int unclaimed = painted();
  ASSERT_GT(unclaimed, 0);
  history(HistoryCommand::Kind::Clear);

  struct Row {
    const char* name;
    bool modal;
  } rows[] = {{"a brush stroke", false}, {"a flow modal started at the press", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clear_canvas();
    state->editor.global_tool_state.flow.set(0.3f);
    if (r.modal) {
      set_modal_behaviour(false, false);  // ends at the release, follows x
      state->apply(editor::BeginModal{ModalKind::Flow});
    }
    gesture(true);
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle) << "the release ends it";
    if (r.modal) {
      // 200 pixels per range: 10 pixels right of the press.
      EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.35f, 1e-6f);
      EXPECT_EQ(painted(), 0);
      EXPECT_TRUE(state->history.undo_steps().empty());
    } else {
      EXPECT_EQ(painted(), unclaimed) << "the stroke paints on while the key is held";
      EXPECT_EQ(state->history.undo_steps().size(), 1u);
    }

    const int before = painted();
    const float flow = state->editor.global_tool_state.flow.get();
    stroke(4, 12, 4);
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
    EXPECT_EQ(painted(), before) << "the next drag with the key held is the camera's";
    EXPECT_EQ(state->editor.global_tool_state.flow.get(), flow);
    input->apply(tk::KeyStateInput{44, 1, 1});
    state->apply(editor::CancelModal{});
    history(HistoryCommand::Kind::Clear);
  }
}

TEST_F(Interaction, AnchorsFollowTheSamples) {
  struct Row {
    Phase phase;
    bool hover_anchor;
  } rows[] = {{Hover, true}, {Move, false}, {Release, true}};
  for (const Row& r : rows) {
    state->editor.last_pointer.reset();
    state->editor.last_hover_pointer.reset();
    tk::PointerInput s;
    s.x = 3;
    s.y = 5;
    s.distance = 0.25f;
    s.phase = r.phase;
    state->apply(editor::ViewportPointer{0, s}, &gpu);
    ASSERT_TRUE(state->editor.last_pointer) << int(r.phase);
    EXPECT_EQ(state->editor.last_pointer->position, (Vec2{3, 5}));
    EXPECT_EQ(state->editor.last_pointer->panel, 0u);
    EXPECT_EQ(std::bit_cast<float>(state->editor.last_pointer->value), 0.25f);
    EXPECT_EQ(state->editor.last_hover_pointer.has_value(), r.hover_anchor) << int(r.phase);
  }
}

// A stroke still running when the history steps is ended first: its
// worker joined, its paint kept as a step, which the undo then takes away.
TEST_F(Interaction, UndoAndRedoDuringAStrokeEndItFirst) {
  pointer(4, 8, Press);
  pointer(12, 8, Move);
  const int during = painted();
  ASSERT_GT(during, 0);
  ASSERT_EQ(state->editor.interaction, InteractionState::ToolStroke);

  history(HistoryCommand::Kind::Undo);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_EQ(painted(), 0);
  EXPECT_EQ(state->history.redo_steps().size(), 1u);

  pointer(4, 8, Press);
  pointer(12, 8, Move);
  history(HistoryCommand::Kind::Redo);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_GT(painted(), 0) << "the cut stroke's step cleared the redo list: its paint stays";
  EXPECT_EQ(state->history.undo_steps().size(), 1u);
  // Later samples of the cut stroke start nothing without a press.
  pointer(14, 8, Move);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
}

// Camera actions reach the panel's camera through the dispatcher, but not
// while a stroke holds the editor.
TEST_F(Interaction, CameraActionsWaitWhileAStrokeRuns) {
  const tk::InputEvent wheel = tk::WheelInput{0.0f, 3.0f, 8.0f, 8.0f};
  const auto camera_now = [&] { return state->model.layout.panels[0].camera_3d.camera; };
  const auto before = camera_now();
  pointer(4, 8, Press);
  ASSERT_EQ(state->editor.interaction, InteractionState::ToolStroke);
  state->handle_message(*editor::box_editor_action(editor::ViewportCamera{0, wheel}), {});
  state->handle_message(*editor::box_editor_action(editor::ViewportCameraKey{wheel}), {});
  EXPECT_EQ(camera_now(), before);
  pointer(4, 8, Release);
  state->handle_message(*editor::box_editor_action(editor::ViewportCamera{0, wheel}), {});
  EXPECT_NE(camera_now(), before);
  EXPECT_EQ(state->render.viewports[0].render_camera, camera_now()) << "the ray camera follows";
}

}  // namespace
}  // namespace core::state
