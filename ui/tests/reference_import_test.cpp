// Reference images from chosen files: the open-file dialog a control asks
// for, the actions its answer becomes, and what the core makes of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "duviraza/image/export.hpp"
#include "toolkit/widget/element/button.hpp"
#include "ui/partials/reference_import.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using core::model::ViewportSceneContent;

class ReferenceImport : public testing::InterfaceTest {
 protected:
  ReferenceImport() {
    state->editor.initial_setup.reset();
    state->sync_viewport_states();
    h.push_layer(toolkit::testing::layer_of("import", [] {
      std::vector<tk::Node> v;
      v.push_back(toolkit::widget::Button::with_label("Import", partials::import_reference_response()).with_id("import"));
      return v;
    }, {{10, 10}}));
    show();
  }
  // The paths of the reference imports posted since the last look, each
  // handed to the core.
  std::vector<std::filesystem::path> imports() {
    std::vector<std::filesystem::path> out;
    for (auto& m : h.take_queued())
      if (const editor::EditorAction* a = editor::editor_action_of(*m))
        if (const auto* i = a->get_if<editor::ImportReferenceImage>()) {
          out.push_back(i->file.path());
          state->handle_message(*m, {});
        }
    return out;
  }
  std::vector<std::string> notifications() {
    std::vector<std::string> out;
    for (const auto& n : state->notifications->snapshot()) out.push_back(n.message);
    return out;
  }
  std::filesystem::path picture() {
    const auto path = std::filesystem::path(tree.dir("pictures")) / "board.png";
    scene_ir::scene::IrTexture t;
    t.width = 4;
    t.height = 2;
    t.pixels.assign(8, mathlib::Vec4{0.2f, 0.4f, 0.6f, 1});
    EXPECT_TRUE(duviraza::image::export_image(t, filesys::PersistentFile::file_system(path),
                                              duviraza::image::ImageFormat::Png, false)
                    .has_value());
    return path;
  }
};

// The dialog offers every file, in the system's folder, one at a time.
// Cancelling queues nothing; a chosen picture becomes one import, which puts
// it on the board (the layout splits to show it); a file that is no picture
// is queued all the same and the core tells it failed.
TEST_F(ReferenceImport, TheChosenFileBecomesOneImportAndCancellingNone) {
  ASSERT_TRUE(h.tap_on("import"));
  EXPECT_TRUE(imports().empty());
  ASSERT_EQ(h.platform().dialogs.size(), 1u);
  const auto* dialog = std::get_if<tk::PickFilesDialog>(&h.platform().dialogs[0]);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->extensions.empty());
  EXPECT_FALSE(dialog->start_folder.has_value());
  EXPECT_FALSE(dialog->multiple);
  EXPECT_TRUE(notifications().empty());

  const auto path = picture();
  h.platform().answer_pick_files({path});
  ASSERT_TRUE(h.tap_on("import"));
  EXPECT_EQ(imports(), std::vector<std::filesystem::path>{path});
  ASSERT_EQ(state->model.references.images.size(), 1u);
  EXPECT_EQ(state->model.references.images[0].resolution, (mathlib::UVec2{4, 2}));
  ASSERT_EQ(state->model.layout.panels.size(), 2u);
  EXPECT_EQ(state->model.layout.panels[1].content, ViewportSceneContent::ReferenceBoard);
  EXPECT_EQ(notifications().back(), "Reference image imported");

  const auto text = std::filesystem::path(tree.dir("pictures")) / "notes.txt";
  std::ofstream(text) << "not a picture";
  h.platform().answer_pick_files({text});
  ASSERT_TRUE(h.tap_on("import"));
  EXPECT_EQ(imports(), std::vector<std::filesystem::path>{text});
  EXPECT_EQ(state->model.references.images.size(), 1u);
  EXPECT_EQ(notifications().back(), "Failed to import reference image");
}

// Several files (the dialog asks for one, the answer may hold more) give one
// import each, in the answer's order.
TEST_F(ReferenceImport, SeveralFilesGiveOneImportEachInOrder) {
  const std::vector<std::filesystem::path> files = {"/a/one.png", "/b/two.jpg", "/a/three.exr"};
  const tk::MessageList messages = partials::import_reference_files(files);
  std::vector<std::filesystem::path> paths;
  for (const auto& m : messages) {
    const editor::EditorAction* a = editor::editor_action_of(*m);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->get_if<editor::ImportReferenceImage>(), nullptr);
    paths.push_back(a->get_if<editor::ImportReferenceImage>()->file.path());
  }
  EXPECT_EQ(paths, files);
  EXPECT_TRUE(partials::import_reference_files({}).empty());
}

}  // namespace
}  // namespace ui
