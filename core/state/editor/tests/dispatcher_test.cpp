/*
 * Drives the editor's dispatcher with actions and checks what reaches the model, the editor state,
 * the asset state and the host. Two sweeps go over tags 0 to 147 with default payloads and count
 * the host calls that follow each action, first with an idle editor and then with a busy one. The
 * remaining tests send typed actions and look at single handlers, mostly at how they treat
 * repeated, missing or out-of-range values. The fixture's state lives through a whole test, so
 * loops set back what they are about to compare.
 */
#include "core/state/editor/dispatcher.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "editor_test_support.hpp"

// The display resources of a texture set are core/render's; a stand-in here.
namespace core::model {
// Empty but complete, so that the redraw test can create one with make_unique and its owner can
// destroy it.
struct TextureSetDisplay {};
}  // namespace core::model

namespace editor_test {
namespace {

using core::model::ViewportSceneContent;

class Dispatcher : public EditorTest {};

// The tags followed by the redraw marks, as the dispatcher's table lists them.
const std::set<int> kMarkingTags = [] {
  // Tags 0 to 8, 10 to 12, 17 to 20 and 38 are left out: they must leave the viewport unmarked. A
  // new action whose tag shifts the others needs these ranges adjusted.
  std::set<int> tags = {9, 13, 14, 15, 16};
  for (int t = 21; t <= 37; ++t) tags.insert(t);
  for (int t = 39; t <= 147; ++t) tags.insert(t);
  return tags;
}();

// Every tag reaches the dispatcher: the post-action pass always runs, the
// display blit whenever GPU access is given, the redraw marks for the tags
// that change what is shown.
TEST_F(Dispatcher, EveryTagRunsThePostActionPassAndTheMarksOfItsTag) {
  // Only the host is made anew for each dispatch, so its counters belong to one action, while the
  // model and the editor keep what earlier tags left in them. Each tag runs first without and then
  // with GPU access.
  for (int tag = 0; tag < 148; ++tag) {
    for (GpuAccess* gpu : {static_cast<GpuAccess*>(nullptr), fake_gpu()}) {
      host = FakeHost{};
      dispatch(EditorAction::with_default_payload(static_cast<std::uint8_t>(tag)), gpu);
      EXPECT_EQ(host.refreshes, 1) << tag;
      // The camera key renders the display at once after navigating, then
      // the dispatcher's blit follows as after every action.
      EXPECT_EQ(host.display_renders, gpu ? (tag == 4 ? 2 : 1) : 0) << tag;
      // The display colour override, and Show All (which has nothing to
      // find missing), mark once more on their own.
      const bool own_marks = tag == 108 || tag == kTagOf<ShowAllSurfaces>;
      // For example, tag 38 expects 0 marks, tag 39 expects 1, and tag 108 expects 2: one from its
      // handler and one from the dispatcher.
      const int marks = kMarkingTags.contains(tag) ? (own_marks ? 2 : 1) : 0;
      EXPECT_EQ(host.viewport_marks, marks) << tag;
    }
  }
}

// While a tool stroke or a modal holds the editor, only the input tags below
// 10 and the two tool-override tags pass; a refused action sets no marks
// but is still followed by the display blit and the post-action pass.
TEST_F(Dispatcher, BusyEditorRefusesAllButInputAndToolOverrides) {
  for (auto busy : {InteractionState::ToolStroke, InteractionState::PointerModal, InteractionState::TweakModal}) {
    for (int tag = 0; tag < 148; ++tag) {
      // Twelve tags pass: 0 to 9, 19 and 20. The predicate is checked beside the dispatch, so the
      // two cannot drift apart unnoticed.
      const bool passes = tag < 10 || tag == 19 || tag == 20;
      EXPECT_EQ(is_refused_while_busy(static_cast<std::uint8_t>(tag)), !passes) << tag;
      // Set before each dispatch because an action that passes may end the busy state, as EndTweak
      // does for a modal, and the tags after it would then no longer be refused.
      editor.interaction = busy;
      host = FakeHost{};
      dispatch(EditorAction::with_default_payload(static_cast<std::uint8_t>(tag)), fake_gpu());
      EXPECT_EQ(host.refreshes, 1) << tag;
      EXPECT_EQ(host.display_renders, 1) << tag;
      // Marks are checked for refused tags only, since a passing one may set them: tag 9 passes
      // and is also a marking tag.
      if (!passes) {
        EXPECT_EQ(host.viewport_marks, 0) << tag;
      }
    }
  }
}

// Covers both kinds of target, the document and the editor's own state, and checks that a refusal
// leaves no undo step.
TEST_F(Dispatcher, RefusedActionChangesNothing) {
  model.texture_sets.push_back(set_of({}));
  editor.interaction = InteractionState::ToolStroke;
  dispatch(AddLayer{0, NewLayerKind::Canvas});
  dispatch(ToggleInspector{InspectorKind::Scene});
  EXPECT_TRUE(model.texture_sets[0].layers.empty());
  EXPECT_EQ(editor.open_inspector, InspectorKind::None);
  EXPECT_EQ(undo_count(), 0u);

  // The same action now succeeds, which shows that the stroke was the reason for the refusal and
  // not the payload.
  editor.interaction = InteractionState::Idle;
  dispatch(AddLayer{0, NewLayerKind::Canvas});
  EXPECT_EQ(model.texture_sets[0].layers.size(), 1u);
}

// The pending modal is dropped in all four rows, even where the interaction state stays as it was.
// A stroke must survive because EndTweak is not what finishes it.
TEST_F(Dispatcher, EndTweakEndsAModalButLeavesAStroke) {
  struct Row {
    InteractionState before;
    InteractionState after;
  };
  const Row rows[] = {{InteractionState::PointerModal, InteractionState::Idle},
                      {InteractionState::TweakModal, InteractionState::Idle},
                      {InteractionState::ToolStroke, InteractionState::ToolStroke},
                      {InteractionState::Idle, InteractionState::Idle}};
  for (const auto& r : rows) {
    editor.interaction = r.before;
    editor.pending_modal = ModalKind::Flow;
    dispatch(EndTweak{});
    EXPECT_EQ(editor.interaction, r.after);
    EXPECT_FALSE(editor.pending_modal.has_value());
  }
}

// Sending the open kind again closes it, another kind replaces it, and None closes whatever is
// open. Each row starts closed, so its result depends on its own sends alone.
TEST_F(Dispatcher, ToggleInspector) {
  struct Row {
    std::vector<InspectorKind> sent;
    InspectorKind open;
  };
  const Row rows[] = {
      {{InspectorKind::Scene}, InspectorKind::Scene},
      {{InspectorKind::Scene, InspectorKind::Scene}, InspectorKind::None},
      {{InspectorKind::Scene, InspectorKind::Document}, InspectorKind::Document},
      {{InspectorKind::Layer, InspectorKind::None}, InspectorKind::None},
      {{InspectorKind::None}, InspectorKind::None},
  };
  for (const auto& r : rows) {
    editor.open_inspector = InspectorKind::None;
    for (auto kind : r.sent) dispatch(ToggleInspector{kind});
    EXPECT_EQ(editor.open_inspector, r.open);
  }
}

// The numbers all differ, so a handler that writes into another's field is noticed.
TEST_F(Dispatcher, StoresInterfaceChoices) {
  dispatch(SetSceneInspectorTab{3});
  dispatch(SetToolInspectorTab{4});
  dispatch(SetColorChart{5});
  dispatch(SetColorSliders{6});
  dispatch(SetShowHexColor{true});
  dispatch(SetTouchShortcutMode{TouchShortcutMode::Tool});
  dispatch(SetAssetBrowserVisible{true});
  dispatch(SetAssetSearch{"bricks"});
  dispatch(SelectAssetFolder{7});
  EXPECT_EQ(editor.scene_inspector_tab, 3);
  EXPECT_EQ(editor.tool_inspector_tab, 4);
  EXPECT_EQ(editor.color_chart, 5);
  EXPECT_EQ(editor.color_sliders, 6);
  EXPECT_TRUE(editor.show_hex_color);
  EXPECT_EQ(editor.touch_shortcut_mode, TouchShortcutMode::Tool);
  EXPECT_TRUE(editor.asset_browser.visible);
  EXPECT_EQ(assets.search_text, "bricks");
  EXPECT_EQ(assets.selected_folder, 7u) << "stored unchecked";
}

// The radius is kept per kind of viewport content, and Uv2d selects entry 1. The other two entries
// must keep their 0.1.
TEST_F(Dispatcher, ToolRadiusOfTheInteractionContentAndFlow) {
  editor.interaction_content = ViewportSceneContent::Uv2d;
  // The stamp is taken before the change because the new value has to be written into the existing
  // slot; a replaced slot would carry another stamp.
  const auto stamp = editor.global_tool_state.radius[1].stamp();
  dispatch(SetToolRadius{0.25f});
  EXPECT_EQ(*editor.global_tool_state.radius[0], 0.1f);
  EXPECT_EQ(*editor.global_tool_state.radius[1], 0.25f);
  EXPECT_EQ(*editor.global_tool_state.radius[2], 0.1f);
  EXPECT_EQ(editor.global_tool_state.radius[1].stamp(), stamp) << "controls stay bound to the value";

  editor.global_tool_state.flow.overwrite(0.3f);
  dispatch(ResetToolFlow{});
  EXPECT_EQ(*editor.global_tool_state.flow, 1.0f);
}

// A plain test for values at or below zero would let NaN through, as it compares false with
// everything, and positive infinity as well. The radius is first set to 0.25 so that a refused
// value can be told from a stored one.
TEST_F(Dispatcher, ToolRadiusAtOrBelowZeroOrNotFiniteIsRefused) {
  editor.interaction_content = ViewportSceneContent::Scene3d;
  dispatch(SetToolRadius{0.25f});
  for (const float bad : {0.0f, -0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    dispatch(SetToolRadius{bad});
    EXPECT_EQ(*editor.global_tool_state.radius[0], 0.25f) << bad;
  }
  dispatch(SetToolRadius{0.001f});
  EXPECT_EQ(*editor.global_tool_state.radius[0], 0.001f) << "a small positive radius is a radius";
}

// Slot 0 is the mask and slot n is custom[n - 1], so two custom domains give the valid slots 0 to
// 2.
TEST_F(Dispatcher, DomainEditSwitches) {
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  auto enabled = [&] {
    return std::vector<bool>{model.domains.mask.edit_enabled, model.domains.custom[0].edit_enabled,
                             model.domains.custom[1].edit_enabled};
  };
  dispatch(SetDomainEditEnabled{2, true});
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
  dispatch(ToggleDomainEditEnabled{1});
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
  dispatch(SetDomainEditEnabled{3, true});
  dispatch(ToggleDomainEditEnabled{9});
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true})) << "slots beyond the domains";
  dispatch(SoloDomainEditEnabled{0});
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  dispatch(SoloDomainEditEnabled{2});
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
  // Solo behaves unlike Set and Toggle for a missing slot: it still switches the others off, and
  // no domain is left enabled.
  dispatch(SoloDomainEditEnabled{3});
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
}

// Sending the current slot again clears the override, as does an empty value, and another slot
// replaces it. The model has no custom domains here, so slots 1 and 3 also show that the value is
// stored without being checked.
TEST_F(Dispatcher, DisplayColorOverride) {
  struct Row {
    std::vector<std::optional<Index>> sent;
    std::optional<std::size_t> result;
  };
  const Row rows[] = {
      {{3}, 3},
      {{3, 3}, std::nullopt},
      {{3, std::nullopt}, std::nullopt},
      {{3, 1}, 1},
      {{std::nullopt}, std::nullopt},
  };
  for (const auto& r : rows) {
    model.domains.display_color_override.reset();
    for (auto slot : r.sent) dispatch(SetDisplayColorOverride{slot});
    EXPECT_EQ(model.domains.display_color_override, r.result);
  }
}

// Each handler gets a valid index and then one past the end, which must be ignored and not
// clamped.
TEST_F(Dispatcher, ModelSwitchesAndSelections) {
  model.texture_sets.push_back(set_of({layer_of("A", 1, 1, {})}));
  dispatch(SetLayerAlphaLock{0, 0, true});
  // These carry false, so the lock would be lost if either index were bent to the existing layer.
  dispatch(SetLayerAlphaLock{0, 5, false});
  dispatch(SetLayerAlphaLock{3, 0, false});
  EXPECT_TRUE(model.texture_sets[0].layers[0].alpha_lock);

  model.references.images.resize(2);
  dispatch(ToggleReferenceImageVisibility{1});
  // With two images, a clamped index 2 would toggle image 1 back to visible.
  dispatch(ToggleReferenceImageVisibility{2});
  EXPECT_TRUE(model.references.images[0].visible);
  EXPECT_FALSE(model.references.images[1].visible);

  model.export_profile.textures.resize(2);
  dispatch(SelectExportTexture{1});
  EXPECT_EQ(model.export_profile.selected_texture, 1u);
  dispatch(SelectExportTexture{2});
  EXPECT_EQ(model.export_profile.selected_texture, 1u) << "an index past the textures changes nothing";
}

TEST_F(Dispatcher, StencilResetsReachEveryViewport) {
  dispatch(ResetStencilPosition{});
  dispatch(ResetStencilRotation{});
  dispatch(ResetStencilScale{});
  // Sent twice to show that each action reaches the host once, with no merging of repeats.
  dispatch(ResetStencilScale{});
  EXPECT_EQ(host.stencil_position_resets, 1);
  EXPECT_EQ(host.stencil_rotation_resets, 1);
  EXPECT_EQ(host.stencil_scale_resets, 2);
}

// Both actions drop an imported scene, but from different owners: one clears the pending import,
// the other empties the scene inside the initial set-up and keeps the set-up itself.
TEST_F(Dispatcher, PendingSceneAndSetupScene) {
  editor.pending_import = scene_ir::scene::IrScene{};
  dispatch(DiscardPendingScene{});
  EXPECT_FALSE(editor.pending_import.has_value());

  dispatch(ClearSetupScene{});
  EXPECT_FALSE(editor.initial_setup.has_value()) << "no set-up is made";
  editor.initial_setup.emplace();
  editor.initial_setup->scene = scene_ir::scene::IrScene{};
  dispatch(ClearSetupScene{});
  ASSERT_TRUE(editor.initial_setup.has_value());
  EXPECT_FALSE(editor.initial_setup->scene.has_value());
}

// The redraw marks release every texture set's display resources and mark
// all its display tiles.
TEST_F(Dispatcher, RedrawMarksEveryTextureSetsDisplay) {
  model.texture_sets.push_back(set_of({}));
  model.texture_sets.push_back(set_of({}));
  for (auto& set : model.texture_sets) {
    set.display.set(std::make_unique<core::model::TextureSetDisplay>());
    // The marks are taken away here so that those found after the dispatch can only come from it.
    set.display_tiles.resize({256, 128});
    (void)set.display_tiles.take();
  }
  dispatch(AssetManagerThumbnailsUpdated{});
  EXPECT_EQ(host.viewport_marks, 1);
  for (auto& set : model.texture_sets) {
    EXPECT_FALSE(set.display.has_value());
    const auto marks = set.display_tiles.marks();
    EXPECT_TRUE(marks.get(0) && marks.get(1));
  }
}

}  // namespace
}  // namespace editor_test
