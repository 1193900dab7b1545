/*
 * Checks the undo history that layer actions share and the surface on which the UV view draws a
 * texture set. The history tests dispatch actions and compare the undo and redo lists with the
 * folders on disk, because each kept step owns one folder that has to go when the step goes. They
 * also cover the language of labels and messages, and a step whose data cannot be written. The UV
 * plane tests skip dispatch and call the rebuild function directly, with a cache and a plane that
 * live from one call to the next.
 */
#include "core/state/editor/operation.hpp"

#include <gtest/gtest.h>

#include "application/i18n/translation.hpp"
#include "core/i18n/translation.hpp"
#include "core/model/surface/runtime.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

namespace fs = std::filesystem;

class OperationPattern : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    model.texture_sets.push_back(set_of(
        {layer_of("A", 2, 2, {DomainStorage::disabled(), DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 2, 2, {}))})},
        0));
  }
  static fs::path history_root() { return application::history::HistoryFolder::root().value(); }
  // Counts the entries directly under the history root. The root may not exist before a first step
  // is written, and a directory iterator throws on a missing path, so that case returns 0 first.
  static std::size_t folder_count() {
    if (!fs::exists(history_root())) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(history_root()), fs::directory_iterator()));
  }
};

// Pushing beyond the limit drops the oldest step and its folder; the undo
// list keeps 100.
TEST_F(OperationPattern, HistoryKeepsTheLast100Steps) {
  for (int i = 0; i < 100; ++i) dispatch(RenameLayer{0, 0, "name " + std::to_string(i)});
  ASSERT_EQ(undo_count(), 100u);
  // The paths are taken before the next push, because the oldest step is gone from the list
  // afterwards.
  const fs::path oldest = folder_of(*history.undo_steps().front());
  const fs::path second = folder_of(*history.undo_steps()[1]);
  ASSERT_TRUE(fs::exists(oldest));
  dispatch(RenameLayer{0, 0, "name 100"});
  EXPECT_EQ(undo_count(), 100u);
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_EQ(folder_of(*history.undo_steps().front()), second);
  EXPECT_EQ(folder_count(), 100u);
}

TEST_F(OperationPattern, APushAfterUndoClearsTheRedoSteps) {
  dispatch(RenameLayer{0, 0, "one"});
  dispatch(RenameLayer{0, 0, "two"});
  undo(2);
  ASSERT_EQ(history.redo_steps().size(), 2u);
  // The folder paths are saved now, since the steps that know them are dropped by the next push.
  std::vector<fs::path> redo_folders;
  for (const auto& step : history.redo_steps()) redo_folders.push_back(folder_of(*step));
  // Layer 0 is active already, so nothing visible changes, but the action still pushes a step and
  // that alone clears the redo list.
  dispatch(ActivateLayer{0, 0});
  EXPECT_TRUE(history.redo_steps().empty());
  for (const auto& folder : redo_folders) EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(folder_count(), 1u);
}

TEST_F(OperationPattern, AnOperationThatStopsLeavesNoFolder) {
  // A missing layer or texture set stops these three actions before a folder is made, so neither
  // the list nor the disk shows a trace.
  dispatch(RenameLayer{0, 5, "x"});
  dispatch(DeleteLayer{0, 5});
  dispatch(FillLayer{3, 0, 0, {}});
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(folder_count(), 0u);
}

TEST_F(OperationPattern, LabelsAndNotificationsFollowTheInterfaceLocale) {
  struct Row {
    const char* locale;
    const char* table_locale;  // where the text comes from
  };
  // A full tag falls back to its language, so zh-Hans-CN uses the zh table, and a language without
  // a table falls back to English, as fr-CA does.
  const Row rows[] = {{"ja", "ja"}, {"zh-Hans-CN", "zh"}, {"fr-CA", "en"}};
  for (const auto& r : rows) {
    application::i18n::set_current_locale(r.locale);
    dispatch(RenameLayer{0, 0, r.locale});
    EXPECT_EQ(last_label(), *core::i18n::translate(r.table_locale, "history.layer.rename")) << r.locale;
    const std::string text = std::string(*core::i18n::translate(r.table_locale, "notification.layer.renamed"));
    const Placeholder name[] = {{"name", r.locale}};
    EXPECT_EQ(last_message(), application::i18n::substitute_placeholders(text, name)) << r.locale;
  }
  application::i18n::set_current_locale("en");
  EXPECT_EQ(translate_text("history.layer.none"), "history.layer.none") << "a key without a text shows the key";
}

// A layer step whose snapshot cannot be written: the change is made and
// told, no step is pushed and the user learns that it cannot be undone.
TEST_F(OperationPattern, FailedSnapshotWriteStillChangesTheLayer) {
  block_history_folder();
  // Both actions run while the folder is blocked, so both fail to save their undo data, yet only
  // one notice is expected.
  dispatch(FillLayer{0, 0, 1, {1, 0, 0, 1}});
  dispatch(DeleteLayer{0, 0});
  unblock_history_folder();
  EXPECT_TRUE(model.texture_sets[0].layers.empty());
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(messages(), (std::vector<std::string>{"This change cannot be undone: its undo data could not be saved",
                                                  "Layer 'A' deleted"}))
      << "the notice is listed once";
}

// ---------------------------------------------------------------------------
// The UV plane surface

class UvPlane : public ::testing::Test {
 protected:
  // One texture set whose active layer is `width` x `height`.
  void active_layer(std::int32_t width, std::int32_t height) {
    // The whole list is replaced, so a later call also undoes any change a test made to the set,
    // such as its active layer index.
    sets.assign(1, set_of({layer_of("A", width, height, {})}, 0));
    sets[0].reference_resolution = {2048, 1024};
  }
  bool rebuild(std::optional<std::size_t> link = 0) { return rebuild_uv_plane_surface(cache, plane, link, sets); }
  std::size_t vertices() const { return plane.source_mesh.positions.size(); }

  std::vector<TextureSet> sets;
  UvPlaneCache cache;
  core::model::MeshSurface plane;
};

TEST_F(UvPlane, OneGridLinePer512Pixels) {
  struct Row {
    std::int32_t width, height;
    std::size_t vertices;
  };
  // Each side is divided by 512 and rounded down, with at least two lines: 5000 / 512 is 9.8 and
  // gives 9, while 100 gives 2, the fewest that can span the plane.
  const Row rows[] = {{1024, 1024, 2 * 2}, {4096, 2048, 8 * 4}, {1536, 1536, 3 * 3}, {100, 5000, 2 * 9}};
  for (const auto& r : rows) {
    active_layer(r.width, r.height);
    rebuild();
    EXPECT_EQ(vertices(), r.vertices) << r.width << "x" << r.height;
    EXPECT_EQ(plane.texture_set_idx, 0u);
  }
}

TEST_F(UvPlane, RebuiltOnlyWhenTheSizeOrAspectChanges) {
  active_layer(1024, 1024);
  rebuild();
  // The name serves as a marker: a rebuild replaces the surface and loses it, while a call that
  // only links leaves it.
  plane.name = "kept";
  rebuild();
  EXPECT_EQ(plane.name, "kept") << "same size and aspect: only linked";

  // The layer keeps its size, but the reference goes from 2:1 to 1:1, and the aspect alone is
  // enough to force a rebuild.
  sets[0].reference_resolution = {1024, 1024};
  rebuild();
  EXPECT_EQ(plane.name, "") << "a new aspect rebuilds the plane";

  plane.name = "kept";
  sets[0].uv_aspect_ratio = core::model::TextureSetUvAspectRatio::Square;
  rebuild();
  EXPECT_EQ(plane.name, "kept") << "Square: aspect 1, as before";
  sets[0].reference_resolution = {4096, 1024};
  rebuild();
  EXPECT_EQ(plane.name, "kept") << "Square ignores the reference resolution";
}

// A plane made anew is built at once, ready to be drawn; each call tells
// whether what the plane shows changed.
TEST_F(UvPlane, MadeAnewItIsBuiltAndTheCallTellsWhatChanged) {
  active_layer(1024, 1024);
  // The second set is an equal copy, so linking to it needs no new grid and the call must still
  // report a change.
  sets.push_back(sets[0]);
  EXPECT_TRUE(rebuild()) << "made";
  const core::model::SurfaceRuntime* runtime = core::model::surface::find_surface_runtime(plane);
  ASSERT_NE(runtime, nullptr) << "built";
  EXPECT_FALSE(runtime->needs_source_rebuild || runtime->needs_query_rebuild);
  EXPECT_FALSE(runtime->build_error.has_value());
  EXPECT_FALSE(runtime->uv_wire_indices.empty());
  EXPECT_FALSE(rebuild()) << "the same set again";
  EXPECT_TRUE(rebuild(1)) << "another set of the same size: linked to it";
  EXPECT_EQ(plane.texture_set_idx, 1u);
  EXPECT_FALSE(rebuild(1));
  sets[1].layers[0].resolution = {2048, 1024};
  EXPECT_TRUE(rebuild(1)) << "another size";
  EXPECT_TRUE(rebuild(std::nullopt)) << "emptied";
  EXPECT_FALSE(rebuild(std::nullopt)) << "empty already";
}

TEST_F(UvPlane, WithoutAnActiveLayerThePlaneIsEmpty) {
  active_layer(1024, 1024);
  rebuild();
  ASSERT_GT(vertices(), 0u);
  rebuild(std::nullopt);
  EXPECT_EQ(vertices(), 0u);
  EXPECT_FALSE(plane.texture_set_idx.has_value());

  // The link points past the only set here, and next the active index points past the only layer.
  // Both are treated like no layer at all.
  rebuild(3);
  EXPECT_EQ(vertices(), 0u);
  sets[0].active_layer_idx = 4;
  rebuild();
  EXPECT_EQ(vertices(), 0u);

  active_layer(0, 512);
  rebuild();
  EXPECT_EQ(vertices(), 0u);
  EXPECT_FALSE(plane.texture_set_idx.has_value()) << "a layer of no pixels gives an unlinked plane";
}

}  // namespace
}  // namespace editor_test
