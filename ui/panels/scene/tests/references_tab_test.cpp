// The References tab: the entries (name, size, menu), the import through the
// open-file dialog, and Delete asking first, by the image and not by its
// place in the list.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/render/reference_image_gpu.hpp"
#include "scene_test_support.hpp"
#include "toolkit/widget/element/texture_image.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using testing::has_text;
using testing::texts_of;

// Selects tab 2 before anything is shown, so each `show` builds the References tab. Images are put
// straight into the model, which keeps files and decoding out of all tests but the import one.
class ReferencesTab : public testing::SceneTest {
 protected:
  ReferencesTab() { tab(2); }
  std::vector<model::ImageReference>& images() { return state->model.references.images; }
  void add_image(std::string name, mathlib::UVec2 size) {
    model::ImageReference r;
    r.name = model::SharedText(std::move(name));
    r.resolution = size;
    // One side is widened before the multiplication, so the product is computed as `std::size_t`
    // and not in the vector's narrower type. 1920 by 1080 gives 2073600 pixels.
    r.pixels.resize(std::size_t{size.x} * size.y);
    images().push_back(std::move(r));
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& r : images()) out.emplace_back(r.name.view());
    return out;
  }
  // Opens the Delete question of entry `i`.
  void ask_delete(std::size_t i) {
    // A failed assertion leaves only this helper, not the test that called it, so the test goes on
    // and reports its own failures as well.
    ASSERT_TRUE(choose("reference_image_" + std::to_string(i), "reference_menu", "Delete"));
    h.settle();
    ASSERT_NE(h.layer("reference_delete_modal"), nullptr);
  }
};

TEST_F(ReferencesTab, EntriesShowNameSizeAndTheMenuFollowsVisibility) {
  show();
  EXPECT_NE(h.find("inspector.scene.reference.import"), nullptr);
  EXPECT_TRUE(h.find("references_list")->children.empty());

  add_image("Sketch", {1920, 1080});
  add_image("Back\nview", {2, 3});
  // Hidden from the start, so the two entries cover both menu labels: "Hide" for the first and
  // "Show" for this one. Either label posts the same toggle, told apart by the index alone.
  images()[1].visible = false;
  show();
  EXPECT_EQ(texts_of(h.find("reference_image_0")), (std::vector<std::string>{"Sketch", "1920x1080"}));
  EXPECT_EQ(texts_of(h.find("reference_image_1")), (std::vector<std::string>{"Back", "2x3"}));

  ASSERT_TRUE(choose("reference_image_0", "reference_menu", "Hide"));
  auto hide = one_action();
  ASSERT_TRUE(hide && hide->get_if<editor::ToggleReferenceImageVisibility>());
  EXPECT_EQ(hide->get_if<editor::ToggleReferenceImageVisibility>()->reference, 0u);
  h.settle();
  ASSERT_TRUE(choose("reference_image_1", "reference_menu", "Show"));
  auto show_one = one_action();
  ASSERT_TRUE(show_one && show_one->get_if<editor::ToggleReferenceImageVisibility>());
  EXPECT_EQ(show_one->get_if<editor::ToggleReferenceImageVisibility>()->reference, 1u);
  h.settle();

  // A click on the entry shows the image on the reference board.
  show();
  // The tap aims at the size label, away from the menu button, so that the entry itself receives
  // the click.
  const auto [x, y] = testing::centre(*testing::find_label(*h.find("reference_image_1"), "2x3"));
  h.tap(x, y);
  auto board = one_action();
  ASSERT_TRUE(board && board->get_if<editor::ShowReferenceImage>());
  EXPECT_EQ(board->get_if<editor::ShowReferenceImage>()->reference, 1u);
}

TEST_F(ReferencesTab, TheThumbnailShowsTheRenderersTextureOnceItExists) {
  add_image("Sketch", {4, 4});
  // Shows the page again on each call, so the node returned reflects the latest state. A node from
  // an earlier call must not be kept across the next one.
  auto thumbnail = [&] {
    show();
    return testing::find_in(*h.find("reference_image_0"), "reference_thumbnail");
  };
  ASSERT_NE(thumbnail(), nullptr);
  EXPECT_EQ(dynamic_cast<const tw::TextureImage*>(thumbnail()->widget.get()), nullptr) << "no texture yet";
  EXPECT_EQ(testing::size_of(*thumbnail()), (std::pair<int, int>{64, 64}));

  auto gpu = std::make_unique<model::ReferenceImageGpu>();
  // An empty resource is enough, since the test compares which texture is shared and not what it
  // contains.
  gpu->thumbnail = std::make_shared<const toolkit::draw_gpu::TextureResource>();
  // The pointer is copied before `gpu` is moved into the image, because `gpu` can no longer be
  // read after that.
  const auto texture = gpu->thumbnail;
  images()[0].gpu.set(std::move(gpu));
  const auto* image = dynamic_cast<const tw::TextureImage*>(thumbnail()->widget.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->texture, texture) << "the renderer's thumbnail, shared";
  // The same 64 by 64 as without a texture, so the entry's layout does not jump when the thumbnail
  // arrives.
  EXPECT_EQ(testing::size_of(*thumbnail()), (std::pair<int, int>{64, 64}));
}

TEST_F(ReferencesTab, ImportAsksForOneFileAndPostsIt) {
  const std::filesystem::path chosen = std::filesystem::path(tree.dir("in")) / "sketch.png";
  // A single answer is prepared. The first tap uses it up, and the second dialog then ends as a
  // cancelled one.
  h.platform().answer_pick_files({chosen});
  show();
  ASSERT_TRUE(h.tap_on("inspector.scene.reference.import"));
  auto import = one_action();
  ASSERT_TRUE(import && import->get_if<editor::ImportReferenceImage>());
  EXPECT_EQ(import->get_if<editor::ImportReferenceImage>()->file, filesys::PersistentFile::file_system(chosen));
  const auto* pick = std::get_if<tk::PickFilesDialog>(&h.platform().dialogs.back());
  ASSERT_NE(pick, nullptr);
  EXPECT_FALSE(pick->multiple);
  ASSERT_TRUE(h.tap_on("inspector.scene.reference.import"));
  EXPECT_TRUE(posted().empty()) << "a cancelled dialog posts nothing";
}

// Deleting a reference records no undo step and its pixels exist only in the
// document: a misclick on Delete must not lose it.
TEST_F(ReferencesTab, DeleteAsksFirstAndCancelKeepsTheImage) {
  add_image("Sketch", {4, 4});
  ask_delete(0);
  EXPECT_TRUE(posted().empty()) << "the menu entry alone deletes nothing";
  EXPECT_NE(find_text("Delete \"Sketch\"?"), nullptr);
  ASSERT_TRUE(h.tap_on("reference_delete_cancel"));
  EXPECT_TRUE(closed("reference_delete_modal"));
  // Hands whatever was posted to the state, so the unchanged list afterwards shows that Cancel
  // requested no deletion.
  deliver();
  EXPECT_EQ(names(), std::vector<std::string>{"Sketch"});

  ask_delete(0);
  ASSERT_TRUE(h.tap_on("reference_delete_confirm"));
  EXPECT_TRUE(closed("reference_delete_modal"));
  deliver();
  EXPECT_TRUE(images().empty());
}

TEST_F(ReferencesTab, TheQuestionFollowsItsImageWhenTheListChanges) {
  add_image("a", {4, 4});
  add_image("b", {4, 4});
  add_image("c", {4, 4});
  // Asked about "c" (index 2); "a" goes meanwhile: "c" is now at index 1.
  ask_delete(2);
  // Applied directly to the state while the question stays open, as a change from elsewhere would
  // be. Index 2 then lies past the end of "b", "c", so only a question that remembers its image
  // can still delete "c".
  state->apply(editor::DeleteReferenceImage{0});
  show();
  EXPECT_NE(find_text("Delete \"c\"?"), nullptr);
  ASSERT_TRUE(h.tap_on("reference_delete_confirm"));
  deliver();
  EXPECT_EQ(names(), std::vector<std::string>{"b"});

  // Asked about "b", which goes meanwhile: the question is empty and
  // deletes nothing.
  add_image("d", {4, 4});
  // The list is now "b", "d". Once "b" is gone, "d" takes over index 0, so a question that kept
  // the index would offer to delete the wrong image.
  ask_delete(0);
  state->apply(editor::DeleteReferenceImage{0});
  show();
  // Without its image the question has no confirm button, so there is nothing left to tap that
  // could delete "d".
  EXPECT_EQ(h.find("reference_delete_confirm"), nullptr);
  EXPECT_EQ(names(), std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace ui
