// Registering folders and scanning them on their own threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "asset_fixture.hpp"

namespace core::state::asset {
namespace {
using namespace fixture;
namespace fs = std::filesystem;
using duviraza::image::ImageFormat;

filesys::SharedPath shared(const fs::path& p) { return filesys::make_shared_path(p); }

// Keyed by name, so the result says what a folder lists, not in what order; the walk-order test
// reads entries() directly for that reason. entries() is dereferenced unchecked, so wait until the
// folder has loaded before calling this.
std::map<std::string, AssetKind> listed(const AssetLibrary& library, std::size_t index) {
  std::map<std::string, AssetKind> out;
  for (const auto& e : *library.folders.at(index).entries()) out.emplace(e.name.str(), e.kind);
  return out;
}

TEST(FolderScan, ListsImagesByContentAndOtherKindsByName) {
  TempTree tree;
  const Rgba8 red{200, 10, 10, 255};
  // Farbfeld bytes under an upper-case PNG name: the file counts as an image through its extension
  // in either letter case, but its bytes decide how it is decoded.
  tree.file("photo.PNG", farbfeld_fill(3, 2, red));
  tree.file("photo.JPEG", encoded(float_image(8, 8, {0.5f, 0.5f, 0.5f, 1.0f}), ImageFormat::Jpg));
  tree.file("x.png", encoded(float_image(4, 4, {0.9f, 0.1f, 0.1f, 1.0f}), ImageFormat::Jpg));  // JPEG data
  // This file and the next four must all stay out of the list: no bytes, undecodable bytes, a name
  // that is all dot and suffix, a foreign extension and no extension. Two of them hold a decodable
  // picture, so good content alone does not get a file listed.
  tree.file("empty.png", "");
  tree.file("broken.webp", "not an image at all");
  tree.file(".png", farbfeld_fill(1, 1, red));
  tree.file("notes.txt", "text");
  tree.file("noextension", farbfeld_fill(1, 1, red));
  // Listed as Hdr although it cannot be decoded: for this kind the name is enough, so a listed
  // entry is no proof that an image can be made from it.
  tree.file("scene.exr", "not even an image");
  tree.file("brush.toml", "[brush]\n");
  tree.file("old.tga", farbfeld_fill(1, 1, red));  // decoded by content like any other

  HandServedLibrary h;
  h.library.add_folder(shared(tree.root()));
  ASSERT_TRUE(wait_until_loaded(h.library));
  const std::map<std::string, AssetKind> expected = {
      {"photo.PNG", AssetKind::Color},  {"photo.JPEG", AssetKind::Grayscale}, {"x.png", AssetKind::Color},
      {"scene.exr", AssetKind::Hdr},    {"brush.toml", AssetKind::Toml},      {"old.tga", AssetKind::Color},
  };
  // Whole maps are compared, so a file listed by mistake fails the test just as a missing one
  // does.
  EXPECT_EQ(listed(h.library, 0), expected);
  const AssetEntry* photo = find_entry(h.library, 0, "photo.PNG");
  ASSERT_NE(photo, nullptr);
  // The id follows from the file's path alone, which lets other tests build matching entries with
  // asset_id and no scan.
  EXPECT_EQ(photo->id, asset_id(tree / "photo.PNG"));
}

TEST(FolderScan, GreyTestAllowsEightLevelsBetweenNeighbouringChannels) {
  struct Row {
    const char* name;
    std::vector<Rgba8> pixels;
    AssetKind kind;
  };
  // Each row sits on one side of the limit. In grey.png green and blue differ by 105 - 97 = 8,
  // which still passes. In one_off.png a single pixel with 109 - 100 = 9 turns the whole image to
  // Color, and blue_off.png does the same between green and blue only.
  const Row rows[] = {
      {"grey.png", {{100, 105, 97, 255}, {100, 105, 97, 255}, {100, 105, 97, 255}, {100, 105, 97, 255}},
       AssetKind::Grayscale},
      {"one_off.png", {{100, 105, 97, 255}, {100, 105, 97, 255}, {100, 109, 100, 255}, {100, 105, 97, 255}},
       AssetKind::Color},
      {"blue_off.png", {{100, 100, 100, 255}, {100, 100, 109, 255}, {100, 100, 100, 255}, {0, 0, 0, 0}},
       AssetKind::Color},
      // Alpha is not looked at: colour stays colour where nothing shows.
      {"clear_colour.png", {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {9, 0, 0, 0}}, AssetKind::Color},
      {"clear_grey.png", {{8, 0, 8, 0}, {0, 8, 0, 0}, {7, 7, 7, 0}, {255, 255, 255, 0}}, AssetKind::Grayscale},
  };
  TempTree tree;
  // Farbfeld is lossless, so differences of exactly 8 and 9 levels reach the scan; JPEG could
  // shift them across the limit.
  for (const auto& r : rows) tree.file(r.name, farbfeld(2, 2, r.pixels));
  HandServedLibrary h;
  h.library.add_folder(shared(tree.root()));
  ASSERT_TRUE(wait_until_loaded(h.library));
  const auto kinds = listed(h.library, 0);
  for (const auto& r : rows) {
    // Stops here for an unlisted file, since at() on the next line would throw without saying
    // which row failed.
    ASSERT_TRUE(kinds.contains(r.name)) << r.name;
    EXPECT_EQ(kinds.at(r.name), r.kind) << r.name;
  }
}

TEST(FolderScan, WalksDepthFirstWithFilesBeforeSubfolders) {
  TempTree tree;
  const std::string image = farbfeld_fill(1, 1, {1, 1, 1, 255});
  tree.file("top.png", image);
  tree.file("a/one.png", image);
  tree.file("a/deep/two.png", image);
  tree.file("b/three.png", image);
  tree.file(".hidden/four.png", image);
  HandServedLibrary h;
  h.library.add_folder(shared(tree.root()));
  ASSERT_TRUE(wait_until_loaded(h.library));
  std::vector<std::string> names;
  for (const auto& e : *h.library.folders[0].entries()) names.push_back(e.name.str());
  // Fatal on purpose: names[0] below needs a non-empty list.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "top.png");
  // A folder's own files come before its subfolders' (listing order between
  // siblings is the system's).
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("a/one.png"), at("a/deep/two.png"));
  // Folder a holds one file and one subfolder, so its deep file must follow directly. A sibling
  // such as b/three.png in between would mean the walk is not depth-first.
  EXPECT_EQ(at("a/deep/two.png"), at("a/one.png") + 1);
  // For an absent name, at() gives names.size(), so this and the next check only ask that the file
  // is listed. Folders with a leading dot are walked too.
  EXPECT_LT(at(".hidden/four.png"), static_cast<std::ptrdiff_t>(names.size()));
  EXPECT_LT(at("b/three.png"), static_cast<std::ptrdiff_t>(names.size()));
}

TEST(FolderScan, LinksBackUpTheTreeAreNotWalkedAgain) {
  TempTree tree;
  tree.file("A/x.png", farbfeld_fill(1, 1, {1, 1, 1, 255}));
  // All three links lead back to A, two from A itself and one from a subfolder. If they were
  // followed, x.png would turn up again as loop/x.png, again/x.png and sub/up/x.png, and the walk
  // could go on through each copy.
  tree.link(tree / "A", "A/loop");
  tree.link(tree / "A", "A/again");
  tree.dir("A/sub");
  tree.link(tree / "A", "A/sub/up");
  HandServedLibrary h;
  h.library.add_folder(shared(tree / "A"));
  ASSERT_TRUE(wait_until_loaded(h.library));
  ASSERT_EQ(h.library.folders[0].entries()->size(), 1u);
  EXPECT_EQ(h.library.folders[0].entries()->front().name.str(), "x.png");
}

TEST(FolderScan, MissingFolderLoadsEmptyAndANestedFolderSharesIds) {
  TempTree tree;
  tree.file("outer/inner/leaf.png", farbfeld_fill(2, 2, {50, 50, 50, 255}));
  HandServedLibrary h;
  // A folder that does not exist still has to finish loading, otherwise wait_until_loaded would
  // never succeed for the library.
  h.library.add_folder(shared(tree / "missing"));
  h.library.add_folder(shared(tree / "outer"));
  h.library.add_folder(shared(tree / "outer/inner"));
  ASSERT_TRUE(wait_until_loaded(h.library));
  EXPECT_TRUE(h.library.folders[0].entries()->empty());
  const AssetEntry* long_name = find_entry(h.library, 1, "inner/leaf.png");
  const AssetEntry* short_name = find_entry(h.library, 2, "leaf.png");
  ASSERT_NE(long_name, nullptr);
  ASSERT_NE(short_name, nullptr);
  // The names differ because each is relative to its own folder, but the id comes from the file,
  // so both entries lead to the same cached image.
  EXPECT_EQ(long_name->id, short_name->id);
}

TEST(FolderScan, AScanThatEndsWithoutAListLeavesTheFolderLoadedAndEmpty) {
  HandServedLibrary h;
  auto [tx, rx] = support::make_channel<std::vector<AssetEntry>>();
  // Pushed in directly instead of through add_folder, so no scan thread runs and the test alone
  // decides when the sending end goes away.
  h.library.folders.push_back({FolderScanning{std::move(rx)}, SharedText("x"), shared("/nowhere")});
  EXPECT_FALSE(h.library.update_folders());  // still scanning
  EXPECT_FALSE(h.library.folders[0].is_loaded());
  // Drops the only sender without a list having been sent, as when a scan ends early.
  // update_folders must take the closed channel as the end of the scan, or the folder would count
  // as scanning for good.
  tx = {};
  EXPECT_TRUE(h.library.update_folders());
  ASSERT_TRUE(h.library.folders[0].is_loaded());
  EXPECT_TRUE(h.library.folders[0].entries()->empty());
}

TEST(AssetFolders, AFolderRegisteredAgainInAnyWritingChangesNothing) {
  HandServedLibrary h;
  h.library.add_folder(shared("/nonexistent/quoda/A"));
  h.library.add_folder(shared("/nonexistent/quoda/B"));
  // Adding B selected it, so the selection is moved to A. A repeated add that selected the
  // existing B would then show up as 1.
  h.library.selected_folder = 0;
  for (const char* again : {"/nonexistent/quoda/B", "/nonexistent/quoda/B/", "/nonexistent//quoda/B",
                            "\\nonexistent\\quoda\\B"}) {
    h.library.add_folder(shared(again));
    EXPECT_EQ(h.library.folders.size(), 2u) << again;
    EXPECT_EQ(h.library.selected_folder, 0u) << again;
  }
  h.library.add_folder(shared("/nonexistent/quoda/b"));  // another folder where letter case matters
  ASSERT_EQ(h.library.folders.size(), 3u);
  EXPECT_EQ(h.library.selected_folder, 2u);
  EXPECT_EQ(h.library.folders[2].name.str(), "b");
  EXPECT_TRUE(wait_until_loaded(h.library));
}

TEST(AssetFolders, RemovingAndReloadingKeepTheSelectionOnTheSameFolder) {
  // The last folder added is the selected one, so each block below starts with A, B, C and C
  // selected at index 2.
  const auto make = [] {
    auto h = std::make_unique<HandServedLibrary>();
    for (const char* p : {"/nonexistent/A", "/nonexistent/B", "/nonexistent/C"}) h->library.add_folder(shared(p));
    EXPECT_EQ(h->library.selected_folder, 2u);
    return h;
  };
  const auto names = [](const AssetLibrary& l) {
    std::string s;
    for (const auto& f : l.folders) s += f.name.str();
    return s;
  };
  {
    auto h = make();
    h->library.remove_folder(0);
    EXPECT_EQ(names(h->library), "BC");
    EXPECT_EQ(h->library.selected_folder, 1u);  // still C
    // Index 1 is now C, the selected folder itself. The selection is cleared and does not pass on
    // to B.
    h->library.remove_folder(1);
    EXPECT_EQ(h->library.selected_folder, std::nullopt);
    // An index past the end is ignored, here as in rename_folder and reload_folder below.
    h->library.remove_folder(5);
    EXPECT_EQ(names(h->library), "B");
  }
  {
    auto h = make();
    h->library.rename_folder(0, "Mine");
    h->library.rename_folder(7, "Nothing");
    EXPECT_EQ(names(h->library), "MineBC");
    // Reloading takes the folder out and adds it again at the end, named after its path once more.
    h->library.reload_folder(0);
    EXPECT_EQ(names(h->library), "BCA");  // the custom name is lost
    // Index 2 is now A: the reloaded folder ends up selected, just as a newly added one does,
    // although C was selected before.
    EXPECT_EQ(h->library.selected_folder, 2u);
    // update_folders has not run since the reload, so the new scan's list has not been taken in
    // yet.
    EXPECT_FALSE(h->library.folders[2].is_loaded());
    h->library.reload_folder(3);
    EXPECT_EQ(names(h->library), "BCA");
    EXPECT_TRUE(wait_until_loaded(h->library));
  }
}

}  // namespace
}  // namespace core::state::asset
