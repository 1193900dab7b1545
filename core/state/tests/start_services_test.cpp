// Start-up: the core state in the user's folders, and the document it opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "application/i18n/translation.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "core/state/testing/state_testing.hpp"

namespace core::state {
namespace {

namespace fs = std::filesystem;
using testing::StateTest;

// Matches by prefix, so paths or counts after the given start don't matter. An empty list gives
// false, which is what the second start in the next test relies on after the lines are cleared.
bool printed(const std::vector<std::string>& lines, std::string_view start) {
  return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(start); });
}

using StartServices = StateTest;

TEST_F(StartServices, FirstStartPreparesTheUserFoldersAndSettingsASecondStartCopiesNothing) {
  tree.file("assets/builtin/Decal/dot.png", "not really a picture");
  // One file goes into each of two kind folders, yet the line expected below counts 1, not 2: the
  // number is not the total over both kinds.
  tree.file("assets/builtin/Stencil/lines.png", "not really a picture either");
  {
    // The inner block destroys the first state before the second start, so that start learns of
    // the earlier one through what lies on disk.
    auto state = start(true);
    EXPECT_TRUE(printed(*lines, "User data directory: ")) << lines->size();
    EXPECT_TRUE(printed(*lines, "Copying 1 builtin assets from"));
    // Alpha and HDRI have no planted source folder but must exist too: the folders don't depend on
    // there being something to copy.
    for (const char* kind : {"Alpha", "Decal", "HDRI", "Stencil"}) {
      EXPECT_TRUE(fs::is_directory(tree / "data" / "Assets" / kind)) << kind;
    }
    EXPECT_TRUE(fs::exists(tree / "data" / "Assets" / "Decal" / "dot.png"));
    EXPECT_EQ(state->assets.folders.size(), 4u) << "every kind folder is an asset folder";
    EXPECT_TRUE(fs::exists(tree / "config" / "settings.toml")) << "the defaults are written at the first start";
    EXPECT_TRUE(printed(*lines, "Settings file path: "));
  }
  // Without this the first start's "Copying 1 ..." line would still be in the list and fail the
  // check below, which leaves the count open to match a copy of any size.
  lines->clear();
  auto again = start(true);
  EXPECT_FALSE(printed(*lines, "Copying ")) << "folders that hold something are never touched";
}

TEST_F(StartServices, TheSystemLanguageIsTheFirstPreferredLocaleWeHave) {
  // In {"fr", "ja"} the first entry has no translation and is passed over, giving "ja". "zh-Hans"
  // is met by "zh" and wins over the later "en". With no match, or an empty list, the locale is
  // "en".
  struct Row {
    std::vector<std::string> preferred;
    std::string locale;
  } rows[] = {{{"fr", "ja"}, "ja"}, {{"fr"}, "en"}, {{"zh-Hans", "en"}, "zh"}, {{}, "en"}};
  for (const Row& r : rows) {
    *languages = r.preferred;
    // The preferred list has to be set before this call, as the locale is chosen during start; it
    // is then read through a free function, not through the state.
    auto state = start();
    EXPECT_EQ(*application::i18n::current_locale(), r.locale) << (r.preferred.empty() ? "" : r.preferred[0]);
  }
}

TEST_F(StartServices, ARefusedSettingsFileIsToldAndKeptThroughTheStartUpDocument) {
  // Neither line is valid TOML: the table header is not closed and the key has no value. The file
  // is written before start so that start-up meets it instead of writing defaults.
  const std::string damaged = "[theme\ntheme_variant = ";
  tree.file("config/settings.toml", damaged);
  auto state = start(true);
  open_startup_document(*state);
  // Taken after the document has opened, so the notice raised by the settings must have survived
  // that step, and the step must have added none of its own.
  const auto listed = state->notifications->snapshot();
  ASSERT_EQ(listed.size(), 1u) << "start-up shows the settings notice and nothing else";
  EXPECT_EQ(listed[0].kind, application::notification::NotificationKind::Error);
  EXPECT_EQ(filesys::testing::slurp(tree / "config" / "settings.toml"), damaged) << "the refused file is kept";
}

using StartupDocument = StateTest;

// Without the demonstration files, or without the resource folder at all,
// the document still gets its colour domain and its texture set with the
// two layers; no action is sent for the missing files, so nothing reports
// them, and nothing can be undone.
TEST_F(StartupDocument, WithoutDemoFilesTheDocumentStillHasItsDomainTextureSetAndLayers) {
  for (const bool resource_folder : {true, false}) {
    SCOPED_TRACE(resource_folder ? "an empty resource folder" : "no resource folder");
    auto state = start(resource_folder);
    open_startup_document(*state);
    const core::model::Model& m = state->model;
    ASSERT_EQ(m.domains.custom.size(), 1u);
    EXPECT_EQ(m.domains.custom[0].name.view(), "Color");
    ASSERT_EQ(m.texture_sets.size(), 1u);
    EXPECT_EQ(m.texture_sets[0].name, "Dino Texture");
    ASSERT_EQ(m.texture_sets[0].layers.size(), 2u);
    EXPECT_EQ(std::string_view(m.texture_sets[0].layers[0].name), "Base");
    EXPECT_EQ(std::string_view(m.texture_sets[0].layers[1].name), "Color");
    // Layers are listed bottom of the vector first: index 0 is "Base", and the active index 1 is
    // "Color", the last one.
    EXPECT_EQ(m.texture_sets[0].active_layer_idx, std::optional<std::size_t>(1));
    EXPECT_TRUE(m.surfaces.surfaces.empty());

    EXPECT_TRUE(state->history.undo_steps().empty());
    EXPECT_TRUE(state->history.redo_steps().empty());
    EXPECT_TRUE(state->notifications->snapshot().empty());
    // An empty notification list could also mean that a notice was raised and then dismissed.
    // Dismissed ones are kept in this second list, so it is searched for the file names as well.
    for (const auto& n : state->dismissed_notifications) {
      for (const char* file : {"mesh.glb", "normal_map.jpg", "color.webp", "machine_shop_01_1k.exr"})
        EXPECT_EQ(n.message.find(file), std::string::npos) << "no action was sent for " << file << ": " << n.message;
    }
    EXPECT_FALSE(state->editor.initial_setup.has_value()) << "the document is not empty";
    EXPECT_FALSE(core::state::document::has_unsaved_changes(state->history));

    for (const core::model::Panel& p : m.layout.panels) {
      EXPECT_EQ(p.camera_3d.camera.position, (mathlib::Vec3{2.0f, 1.0f, 0.5f}));
      // The view direction is the unit vector from (2, 1, 0.5) to the origin.
      const mathlib::Vec3 f = p.camera_3d.camera.forward;
      // The length is sqrt(4 + 1 + 0.25) = sqrt(5.25), about 2.291, so the parts are about -0.873,
      // -0.436 and -0.218. Normalising rounds, hence the tolerance; the position above is stored
      // as given and compared exactly.
      EXPECT_NEAR(f.x, -2.0 / std::sqrt(5.25), 1e-6);
      EXPECT_NEAR(f.y, -1.0 / std::sqrt(5.25), 1e-6);
      EXPECT_NEAR(f.z, -0.5 / std::sqrt(5.25), 1e-6);
      EXPECT_EQ(p.camera_3d.origin, (mathlib::Vec3{0.0f, 0.0f, 0.0f}));
    }
  }
}

}  // namespace
}  // namespace core::state
