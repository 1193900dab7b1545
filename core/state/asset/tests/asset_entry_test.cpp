/*
 * Pins down how asset paths are compared, hashed into ids, shortened to names and classed by
 * extension. The tests work on literal paths, mostly in tables of input and expected result, and
 * create no files. They share no state, so each can run alone.
 */
#include "core/state/asset/asset_entry.hpp"

#include <gtest/gtest.h>

namespace core::state::asset {
namespace {

TEST(AssetPaths, FolderPathsCompareByComponents) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  // Repeated or trailing separators, backslashes and "." components make no difference to the
  // comparison.
  const Row rows[] = {
      {"/data/Assets/Alpha", "/data/Assets/Alpha", true},
      {"/data/Assets/Alpha", "/data/Assets/Alpha/", true},
      {"/data/Assets/Alpha", "/data//Assets///Alpha", true},
      {"/data/Assets/Alpha", "\\data\\Assets\\Alpha", true},
      {"/data/Assets/Alpha", "/data/./Assets/Alpha/.", true},
      {"/data/Assets/Alpha", "/data/Assets/alpha", false},  // letter case matters
      {"/data/Assets/Alpha", "/data/Assets/Alpha/..", false},
      {"/data/Assets/Alpha", "/data/Assets", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_same_folder_path(r.a, r.b), r.same) << r.a << " vs " << r.b;
}

// The hashed count is the sum of the component lengths without their zero bytes: 4 + 4 + 6 + 5 + 9
// = 28.
TEST(AssetPaths, IdIsSipHash13OfTheComponentBytesAndTheirCount) {
  // Independent value: CPython 3.11's bytes hash is SipHash-1-3 and, with
  // PYTHONHASHSEED=0, uses the zero key:
  // hash(b"home\0user\0Assets\0Alpha\0brush.png\0" + (28).to_bytes(8, "little")).
  EXPECT_EQ(asset_id("/home/user/Assets/Alpha/brush.png"), 0xbf6507e6676bd552ull);
  // Spellings that split into the same components must share an id, as the image cache looks
  // images up by id.
  EXPECT_EQ(asset_id("/home/user/Assets/Alpha/brush.png"), asset_id("\\home\\user//Assets/./Alpha/brush.png"));
  EXPECT_NE(asset_id("/home/user/Assets/Alpha/brush.png"), asset_id("/home/user/Assets/Alpha/Brush.png"));
  // Components do not run together: a file in "set1" is not "set10.png".
  EXPECT_NE(asset_id("/Assets/set1/0.png"), asset_id("/Assets/set10.png"));
  // Both paths have the letters "abc" and a count of 3, so only the position of the zero bytes
  // tells them apart.
  EXPECT_NE(asset_id("/a/bc"), asset_id("/ab/c"));
}

TEST(AssetPaths, DisplayNameIsTheLastComponent) {
  struct Row {
    std::string path;
    std::string name;
  };
  // A path that ends in no ordinary name, such as "/" or "/data/..", is shown whole. The byte 0xff
  // is not valid UTF-8 and becomes the replacement character U+FFFD, written here as its three
  // bytes.
  const Row rows[] = {
      {"/data/Assets/Stencil", "Stencil"},
      {"/data/Assets/Stencil/", "Stencil"},
      {"relative", "relative"},
      {"/", "/"},
      {"/data/..", "/data/.."},
      {"/data/bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& r : rows) EXPECT_EQ(folder_display_name(r.path), r.name) << r.path;
}

TEST(AssetPaths, EntryNameIsRelativeToTheRegisteredFolder) {
  EXPECT_EQ(relative_entry_name("/data/A/", "/data/A/sub/deeper/x.png"), "sub/deeper/x.png");
  EXPECT_EQ(relative_entry_name("/data/A", "/data/A/x.png"), "x.png");
  // A file outside the folder falls back to its bare file name.
  EXPECT_EQ(relative_entry_name("/data/B", "/data/A/x.png"), "x.png");
  // A backslash is part of a file name here: the name joins back onto the folder.
  EXPECT_EQ(relative_entry_name("/data/A", "/data/A/odd\\name.png"), "odd\\name.png");
}

TEST(AssetPaths, ExtensionDecidesWhatIsListed) {
  struct Row {
    const char* name;
    std::optional<ExtensionClass> cls;
  };
  // Only the text after the last dot counts, in any letter case, so "archive.tar.png" is an image
  // and "photo.png.bak" is not listed. A sole leading dot starts a name rather than an extension:
  // ".png" has none, while ".hidden.png" does.
  const Row rows[] = {
      {"photo.PNG", ExtensionClass::Image},
      {"photo.JPEG", ExtensionClass::Image},
      {"a.jpg", ExtensionClass::Image},
      {"scan.Tif", ExtensionClass::Image},
      {"scan.tiff", ExtensionClass::Image},
      {"leaf.webp", ExtensionClass::Image},
      {"old.tga", ExtensionClass::Image},
      {"archive.tar.png", ExtensionClass::Image},
      {".hidden.png", ExtensionClass::Image},
      {"scene.exr", ExtensionClass::Hdr},
      {"sky.HDR", ExtensionClass::Hdr},
      {"brush.toml", ExtensionClass::Toml},
      {".png", std::nullopt},
      {"notes.txt", std::nullopt},
      {"README", std::nullopt},
      {"trailing.", std::nullopt},
      {"..", std::nullopt},
      {"photo.pn\xff", std::nullopt},
      {"photo.png.bak", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(classify_extension(r.name), r.cls) << r.name;
}

}  // namespace
}  // namespace core::state::asset
