/*
 * Checks the tagged action value that drives the editor: its numbering, how it owns the record
 * inside it, and how it travels in the toolkit's message boxes. An action is built from a record
 * such as `RenameLayer`, reports that record's tag, and gives the record back through `get_if` or
 * `visit`. Ownership is measured from outside, by watching the use count of a shared path while
 * actions are copied, moved and overwritten. The last tests unwrap boxed messages with
 * `editor_action_of`, including those made for key bindings.
 */
#include "core/state/editor/editor_action.hpp"

#include <gtest/gtest.h>

#include "core/state/editor/keymap_actions.hpp"

namespace editor_test {
namespace {

using namespace core::state::editor;

// The tags senders and stored key maps rely on.
TEST(EditorAction, TagsAreFixed) {
  struct Row {
    std::uint8_t actual;
    std::uint8_t expected;
  };
  // The expected tags are written as numbers so that reordering the records fails here instead of
  // moving both sides together. Several rows pin neighbours, such as 9 and 10 or 76 and 77, which
  // catches a record inserted between them.
  const Row rows[] = {
      {kTagOf<ViewportPointer>, 0},        {kTagOf<EndTweak>, 9},
      {kTagOf<ToggleInspector>, 10},       {kTagOf<OverrideTool>, 19},
      {kTagOf<RestorePreviousTool>, 20},   {kTagOf<SetToolRadius>, 23},
      {kTagOf<AddAssetFolder>, 32},        {kTagOf<SetAssetSearch>, 38},
      {kTagOf<UseAsset>, 39},              {kTagOf<ImportMeshSurface>, 41},
      {kTagOf<SetAllTriangleSelection>, 61}, {kTagOf<SetTextureSetInterpolationMode>, 76},
      {kTagOf<ActivateLayer>, 77},         {kTagOf<ResizeLayer>, 85},
      {kTagOf<SetLayerAlphaLock>, 87},     {kTagOf<MergeLayerDown>, 91},
      {kTagOf<ClearLayerMask>, 95},        {kTagOf<ImportImageToActiveLayer>, 98},
      {kTagOf<AddDomain>, 99},             {kTagOf<SetDisplayColorOverride>, 108},
      {kTagOf<SwapAllPaintColors>, 110},   {kTagOf<ToggleReferenceImageVisibility>, 114},
      {kTagOf<ResetStencilScale>, 117},    {kTagOf<FrameScene>, 118},
      {kTagOf<SelectExportTexture>, 123},  {kTagOf<SetExportChannel>, 133},
      {kTagOf<SetAllExportTexturesActive>, 138}, {kTagOf<DiscardPendingScene>, 143},
      {kTagOf<ClearSetupScene>, 145},      {kTagOf<SkipSetup>, 147},
  };
  for (const auto& r : rows) EXPECT_EQ(r.actual, r.expected);
  // Tags start at 0, so the count is one more than the last tag, 147.
  EXPECT_EQ(kEditorActionCount, 148u);
  for (std::size_t tag = 0; tag < kEditorActionCount; ++tag)
    EXPECT_EQ(EditorAction::with_default_payload(static_cast<std::uint8_t>(tag)).tag(), tag);
  EXPECT_NE(EditorAction::with_default_payload(147).get_if<SkipSetup>(), nullptr);
}

TEST(EditorAction, CopiesOwnTheirTextAndShareTheirReferences) {
  auto path = filesys::make_shared_path("/assets/folder");
  std::optional<EditorAction> original = EditorAction(RenameLayer{1, 2, "Base"});
  EditorAction copy = *original;
  // Changing the original's text shows that the copy has its own string; destroying the original
  // then shows that the copy does not refer into it.
  original->get_if<RenameLayer>()->name = "changed";
  original.reset();
  EXPECT_EQ(copy.get_if<RenameLayer>()->name, "Base");

  std::optional<EditorAction> folder = EditorAction(AddAssetFolder{path});
  const EditorAction folder_copy = *folder;
  // Three owners: `path`, the action in `folder` and its copy. Destroying `folder` takes one away.
  EXPECT_EQ(path.use_count(), 3);
  folder.reset();
  EXPECT_EQ(path.use_count(), 2);
  EXPECT_EQ(*folder_copy.get_if<AddAssetFolder>()->folder, "/assets/folder");
}

// The action holds its record itself: assigning over an action or moving
// it away must hand the record over once and release the record it held.
TEST(EditorAction, AssignmentsAndMovesHandOverTheRecordAndReleaseTheOldOne) {
  auto path = filesys::make_shared_path("/assets/folder");
  EditorAction folder = AddAssetFolder{path};
  EditorAction other = RenameLayer{1, 2, "Base"};
  other = folder;
  EXPECT_EQ(path.use_count(), 3);
  EXPECT_EQ(other.tag(), kTagOf<AddAssetFolder>);
  EXPECT_EQ(*other.get_if<AddAssetFolder>()->folder, "/assets/folder");

  folder = RenameLayer{3, 4, "Top"};
  EXPECT_EQ(path.use_count(), 2);
  EXPECT_EQ(folder.get_if<RenameLayer>()->name, "Top");
  EXPECT_EQ(folder.get_if<AddAssetFolder>(), nullptr);

  // A move must neither add an owner nor leave one in the moved-from action; either would raise
  // the count to 3.
  EditorAction moved = std::move(other);
  EXPECT_EQ(path.use_count(), 2);
  other = std::move(moved);
  EXPECT_EQ(path.use_count(), 2);
  // Going through a const reference picks the copy assignment with the same object on both sides.
  // Releasing the old record before copying it would destroy the source, so the path must still
  // read back.
  const EditorAction& same = other;
  other = same;
  EXPECT_EQ(*other.get_if<AddAssetFolder>()->folder, "/assets/folder");
  other = CancelModal{};
  EXPECT_EQ(path.use_count(), 1);
}

// `visit` hands over the record of the action's own tag, for every tag.
TEST(EditorAction, VisitSeesTheRecordOfTheTag) {
  for (std::size_t tag = 0; tag < kEditorActionCount; ++tag) {
    const EditorAction action = EditorAction::with_default_payload(static_cast<std::uint8_t>(tag));
    // The generic lambda is instantiated for each record type; `decay_t` strips the const
    // reference so that `kTagOf` is asked for the plain record.
    const std::uint8_t seen = action.visit([](const auto& record) { return kTagOf<std::decay_t<decltype(record)>>; });
    EXPECT_EQ(seen, tag);
  }
}

TEST(EditorAction, NoNameAndAnEmptyNameAreDifferentActions) {
  const EditorAction unnamed = AddDomain{std::nullopt, core::model::DomainUsage::Color,
                                         core::model::CanvasFormat::ByteColor};
  // An empty string still counts as a given name and must not collapse to `nullopt`.
  const EditorAction empty = AddDomain{std::string(), core::model::DomainUsage::Color,
                                       core::model::CanvasFormat::ByteColor};
  EXPECT_FALSE(unnamed.get_if<AddDomain>()->name.has_value());
  ASSERT_TRUE(empty.get_if<AddDomain>()->name.has_value());
  EXPECT_EQ(*empty.get_if<AddDomain>()->name, "");
}

TEST(EditorAction, TravelsAsABoxedMessage) {
  auto message = box_editor_action(FillLayer{0, 1, 2, {0.5f, 0.5f, 0.5f, 1.0f}});
  auto clone = message->clone_box();
  message.reset();
  const EditorAction* action = editor_action_of(*clone);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->tag(), 90);
  EXPECT_EQ(action->get_if<FillLayer>()->domain, 2u);
  // A plain byte of 90 equals the `FillLayer` tag but is not an editor action, so recognition must
  // rest on the payload's type, not its value.
  EXPECT_EQ(editor_action_of(*toolkit::core::box_message(std::uint8_t{90})), nullptr);
}

// What the default key bindings send.
TEST(EditorAction, KeyMapActions) {
  const KeymapActions actions;
  auto tag_of = [](const std::unique_ptr<toolkit::core::Message>& m) { return editor_action_of(*m)->tag(); };

  // The key map passes plain numbers and the actions carry enumerators: 3 becomes
  // `StencilRotation` here, 4 becomes `Document` for the inspector and 2 becomes `Selection` for
  // the tool override.
  auto modal = actions.begin_modal(3);
  EXPECT_EQ(tag_of(modal), 5);
  EXPECT_EQ(editor_action_of(*modal)->get_if<BeginModal>()->kind, ModalKind::StencilRotation);
  EXPECT_EQ(tag_of(actions.cancel_modal()), 6);
  auto inspector = actions.toggle_inspector(4);
  EXPECT_EQ(tag_of(inspector), 10);
  EXPECT_EQ(editor_action_of(*inspector)->get_if<ToggleInspector>()->inspector, InspectorKind::Document);
  auto override_tool = actions.override_tool(2);
  EXPECT_EQ(tag_of(override_tool), 19);
  EXPECT_EQ(editor_action_of(*override_tool)->get_if<OverrideTool>()->tool_override, ToolOverride::Selection);
  EXPECT_EQ(tag_of(actions.restore_previous_tool()), 20);
  auto step = actions.step_brush_radius(-2.0f);
  EXPECT_EQ(tag_of(step), 22);
  EXPECT_EQ(editor_action_of(*step)->get_if<StepToolRadius>()->pixels, -2.0f);
  auto select_all = actions.set_all_triangle_selection(true);
  EXPECT_EQ(tag_of(select_all), 61);
  EXPECT_TRUE(editor_action_of(*select_all)->get_if<SetAllTriangleSelection>()->selected);
  EXPECT_EQ(tag_of(actions.swap_all_paint_colors()), 110);
  auto frame = actions.frame_scene(0);
  EXPECT_EQ(tag_of(frame), 118);
  EXPECT_EQ(editor_action_of(*frame)->get_if<FrameScene>()->panel, 0u);
}

}  // namespace
}  // namespace editor_test
