// The export section of the document panel: the editor's modal, the
// export-all row and what its buttons ask of the platform and the editor;
// the file share that ends a share; exports into folders that misbehave.

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "export_test_support.hpp"
#include "toolkit/core/layer.hpp"
#include "ui/panels/export/export_section.hpp"

namespace ui::export_test {
namespace {

namespace fs = std::filesystem;
using testing::has_text;

class ExportSection : public testing::PanelTest {
 protected:
  ExportSection() : PanelTest([](const core::state::State& s) { return panels::export_::build_export_section(s); }) {}

  void profile(std::initializer_list<bool> active) {
    auto& textures = state->model.export_profile.textures;
    textures.clear();
    int n = 0;
    for (bool a : active) textures.push_back(texture_named("T" + std::to_string(n++), a));
  }
};

TEST_F(ExportSection, TheRowCountsActiveTexturesAndIsAbsentWithoutThem) {
  struct Row {
    std::initializer_list<bool> active;
    const char* export_all;  // null: no row
  } rows[] = {
      {{}, nullptr},
      {{false, false}, nullptr},
      {{true, false, false, true, false}, "Export All (2)"},
      {{true}, "Export All (1)"},
  };
  for (const Row& r : rows) {
    profile(r.active);
    show();
    ASSERT_NE(h.find("export"), nullptr);
    EXPECT_NE(h.find("document.export.configure"), nullptr);
    if (!r.export_all) {
      EXPECT_FALSE(has_text(h.find("export"), "Export All (0)"));
      EXPECT_EQ(testing::texts_of(h.find("export")), (std::vector<std::string>{"Export", "Configure Export Profile"}));
      continue;
    }
    EXPECT_NE(h.find(r.export_all), nullptr) << r.export_all;
    const std::string share = "Share All (" + std::string(r.export_all).substr(12);
    EXPECT_NE(h.find(share), nullptr) << share;
  }
}

TEST_F(ExportSection, ConfigureOpensTheEditorInItsCentredModal) {
  click("document.export.configure");
  const tk::Layer* modal = h.layer("export_profile_editor_modal");
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->placement, 1u);
  ASSERT_TRUE(modal->backdrop.has_value());
  EXPECT_EQ(*modal->backdrop, (tk::Rgba8{0, 0, 0, 0x66}));
  const tk::Node* box = h.find("export_profile_editor_modal");
  ASSERT_NE(box, nullptr);
  EXPECT_GE(testing::size_of(*box).first, 800);
  EXPECT_GE(testing::size_of(*box).second, 600);
  EXPECT_NE(h.find("export_profile_outliner"), nullptr);
  EXPECT_TRUE(posted().empty()) << "opening the editor posts nothing";
}

// Export All asks for a folder and exports there; a cancelled picker posts
// nothing. Share All asks nothing and posts at once.
TEST_F(ExportSection, ExportAllPicksAFolderAndShareAllPostsAtOnce) {
  profile({true});
  show();
  h.platform().answer_pick_folder(std::nullopt);
  ASSERT_TRUE(h.tap_on("Export All (1)"));
  EXPECT_TRUE(posted().empty()) << "cancelled";
  ASSERT_EQ(h.platform().dialogs.size(), 1u);
  const auto* picker = std::get_if<tk::PickFolderDialog>(&h.platform().dialogs[0]);
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->start_folder.has_value());

  const fs::path folder = tree.dir("chosen");
  h.platform().answer_pick_folder(folder);
  ASSERT_TRUE(h.tap_on("Export All (1)"));
  auto all = only_action<editor::ExportAllTextures>(posted());
  ASSERT_TRUE(all.folder);
  EXPECT_EQ(**all.folder, folder);

  const std::size_t dialogs = h.platform().dialogs.size();
  ASSERT_TRUE(h.tap_on("Share All (1)"));
  EXPECT_FALSE(only_action<editor::ExportAllTextures>(posted()).folder.has_value());
  EXPECT_EQ(h.platform().dialogs.size(), dialogs) << "no folder picker for a share";
}

// A share ends in the file the user keeps: the frame after the run hands the
// written file to the platform, which asks "Save file to..." and writes the
// copy there. One file is offered as it is, several as "export.zip".
TEST_F(ExportSection, ShareAllEndsInTheCopyTheShareDialogWasAnsweredWith) {
  small_document(*state);
  profile({true});
  show();
  const fs::path kept = tree.dir("kept");
  h.platform().answer_pick_folder(kept);
  ASSERT_TRUE(h.tap_on("Share All (1)"));
  h.settle();  // the frame routes the action, the next one takes the share
  ASSERT_FALSE(h.platform().dialogs.empty());
  const auto* dialog = std::get_if<tk::PickFolderDialog>(&h.platform().dialogs.back());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title, "Save file to...");
  EXPECT_TRUE(fs::is_regular_file(kept / "T0.png")) << "the copy is where the user chose";
  EXPECT_EQ(notices().back(), "Exported 1 textures");

  profile({true, true});
  show();
  h.platform().answer_pick_folder(kept);
  ASSERT_TRUE(h.tap_on("Share All (2)"));
  h.settle();
  EXPECT_TRUE(fs::is_regular_file(kept / "export.zip"));
  EXPECT_FALSE(state->editor.pending_file_share.has_value()) << "taken";
}

// Bad input: a name that climbs out of the folder is written inside it; a
// folder that cannot be written tells the user and claims no success.
TEST_F(ExportSection, ExportsStayInsideTheFolderAndAnUnwritableFolderFails) {
  small_document(*state);
  profile({true});
  state->model.export_profile.textures[0].name_format = core::model::SharedText("../x");
  const fs::path parent = tree.dir("outer");
  const fs::path folder = parent / "inner";
  fs::create_directories(folder);
  show();
  h.platform().answer_pick_folder(folder);
  ASSERT_TRUE(h.tap_on("Export All (1)"));
  h.settle();
  ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_regular_file(folder / ".._x.png"));
  EXPECT_FALSE(fs::exists(parent / "x.png"));

  // A folder without write permission; a privileged user writes there
  // anyway, so the texture's file name is also taken by a folder, which no
  // user can replace with a file.
  const fs::path locked = tree.dir("locked");
  fs::create_directories(locked / ".._x.png" / "kept");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  (void)state->notifications->take_all();
  h.platform().answer_pick_folder(locked);
  ASSERT_TRUE(h.tap_on("Export All (1)"));
  h.settle();
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(notices(), std::vector<std::string>{"Failed to export textures"});
  EXPECT_TRUE(fs::is_directory(locked / ".._x.png" / "kept")) << "nothing lost";
}

}  // namespace
}  // namespace ui::export_test
