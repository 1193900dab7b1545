// The user's "Assets" folder at start-up.
#include "core/state/asset/user_assets.hpp"

#include <gtest/gtest.h>

#include <set>

#include "asset_fixture.hpp"

namespace core::state::asset {
namespace {
using namespace fixture;
namespace fs = std::filesystem;

// A set, because directory_iterator lists in no particular order. A missing folder makes it throw,
// so comparing with an empty set also proves that the folder exists.
std::set<std::string> file_names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(UserAssets, OnlySubfoldersOfAssetsBecomeAssetFolders) {
  TempTree data;
  data.dir("Assets/Alpha");
  data.dir("Assets/HDRI");
  data.file("Assets/notes.txt", "a plain file");
  data.file("Assets/brush.png", farbfeld_fill(1, 1, {1, 1, 1, 255}));
  data.link(data / "Assets/HDRI", "Assets/linked");  // a link to a folder is a folder
  HandServedLibrary h;
  register_user_asset_folders(h.library, data.root());
  std::set<std::string> names;
  for (const auto& f : h.library.folders) names.insert(f.name.str());
  EXPECT_EQ(names, (std::set<std::string>{"Alpha", "HDRI", "linked"}));
  // Each added folder becomes selected, so the last of the three is, whichever the system listed
  // last.
  EXPECT_EQ(h.library.selected_folder, 2u);
  EXPECT_TRUE(wait_until_loaded(h.library));

  HandServedLibrary none;
  register_user_asset_folders(none.library, data / "nowhere");
  EXPECT_TRUE(none.library.folders.empty());
}

TEST(UserAssets, EmptyKindFoldersAreSeededFromTheBuiltInOnesOnce) {
  TempTree resources;
  resources.file("builtin/HDRI/studio.exr", "exr bytes");
  resources.file("builtin/HDRI/blank.hdr", "");
  resources.file("builtin/Decal/logo.png", "png bytes");
  resources.file("builtin/Stencil/dots.png", "stencil bytes");
  TempTree data;
  // One file is enough to keep Stencil from being seeded, so dots.png must not appear beside it.
  data.file("Assets/Stencil/mine.png", "the user's own");  // before the first start

  std::vector<std::string> lines;
  const PrintLine print = [&](std::string_view line) { lines.emplace_back(line); };
  prepare_user_asset_folders(data.root(), resources.root(), print);
  for (const char* kind : {"Alpha", "Decal", "HDRI", "Stencil"}) EXPECT_TRUE(fs::is_directory(data / "Assets" / kind));
  // The count covers the built-in files found, not those copied: HDRI reports 2 although the empty
  // blank.hdr is left out. Alpha has no source and Stencil is not empty, so neither prints a line.
  EXPECT_EQ(lines, (std::vector<std::string>{"Copying 1 builtin assets from builtin/Decal",
                                             "Copying 2 builtin assets from builtin/HDRI"}));
  EXPECT_EQ(file_names(data / "Assets/HDRI"), std::set<std::string>{"studio.exr"});  // the empty file is not copied
  EXPECT_EQ(slurp(data / "Assets/HDRI/studio.exr"), "exr bytes");
  EXPECT_EQ(file_names(data / "Assets/Stencil"), std::set<std::string>{"mine.png"});
  EXPECT_TRUE(file_names(data / "Assets/Alpha").empty());  // no built-in alphas

  lines.clear();
  prepare_user_asset_folders(data.root(), resources.root(), print);
  // Decal and HDRI now have content. Alpha is still empty, but with nothing to copy it stays
  // silent.
  EXPECT_TRUE(lines.empty());

  // A kind folder emptied by the user is seeded again at the next start.
  fs::remove(data / "Assets/Decal/logo.png");
  // No record of earlier seeding is kept; only whether the folder is empty counts, so a deleted
  // logo.png comes back.
  prepare_user_asset_folders(data.root(), resources.root(), print);
  EXPECT_EQ(lines, std::vector<std::string>{"Copying 1 builtin assets from builtin/Decal"});
  EXPECT_EQ(slurp(data / "Assets/Decal/logo.png"), "png bytes");

  // Without a resource folder the folders are still made.
  TempTree fresh;
  // Without resources there is nothing to copy from, but later code can still count on the kind
  // folders.
  prepare_user_asset_folders(fresh.root(), std::nullopt, print);
  EXPECT_TRUE(fs::is_directory(fresh / "Assets/HDRI"));
}

}  // namespace
}  // namespace core::state::asset
