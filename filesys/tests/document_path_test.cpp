/*
 * Pins down how document paths gain their extension, which file a save goes to and how the next
 * numbered version is named. The first two tests use paths that they never create. The version
 * test works in a temporary tree and adds entries between calls, so the order of its expectations
 * matters.
 */
#include "filesys/document_path.hpp"

#include <gtest/gtest.h>

#include "filesys/testing/temp_tree.hpp"

namespace filesys {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(DocumentPath, ExtensionsAndTheDocumentExtension) {
  struct Row {
    const char* path;
    const char* extension;  // nullptr: none
    const char* with_qdx;
  };
  // A leading dot starts no extension, so ".qdx" has none and gains one, whereas "cat." has an
  // empty one, which is not the same as none. A trailing separator or "." is ignored, and a path
  // without a file name comes back unchanged.
  const Row rows[] = {
      {"/docs/cat.qdx", "qdx", "/docs/cat.qdx"},
      {"/docs/cat.QDX", "QDX", "/docs/cat.qdx"},
      {"/docs/cat", nullptr, "/docs/cat.qdx"},
      {"/docs/.qdx", nullptr, "/docs/.qdx.qdx"},
      {"/docs/cat.", "", "/docs/cat.qdx"},
      {"/docs/cat.tar.gz", "gz", "/docs/cat.tar.qdx"},
      {"/docs.d/cat", nullptr, "/docs.d/cat.qdx"},
      {"/docs/cat/", nullptr, "/docs/cat.qdx"},
      {"/docs/cat.txt/.", "txt", "/docs/cat.qdx"},
      {"cat", nullptr, "cat.qdx"},
      {"/docs/..", nullptr, "/docs/.."},
      {"..", nullptr, ".."},
      {"/", nullptr, "/"},
      {"", nullptr, ""},
      {"/docs/caf\xC3\xA9.qdx", "qdx", "/docs/caf\xC3\xA9.qdx"},
      {"/docs/bad.\xFF", "\xFF", "/docs/bad.qdx"},
  };
  for (const auto& r : rows) {
    const auto found = path_extension(r.path);
    EXPECT_EQ(found.has_value(), r.extension != nullptr) << r.path;
    if (found && r.extension) {
      EXPECT_EQ(*found, r.extension) << r.path;
    }
    // The match is case-sensitive: "QDX" does not count as "qdx", although `with_extension` still
    // replaces it.
    EXPECT_EQ(has_extension(r.path, "qdx"), r.extension && std::string_view(r.extension) == "qdx") << r.path;
    EXPECT_EQ(with_extension(r.path, "qdx").native(), r.with_qdx) << r.path;
  }
}

TEST(DocumentPath, SaveTargets) {
  EXPECT_EQ(document_target(PersistentFile::file_system("/docs/cat"), "qdx").value().path(), "/docs/cat.qdx");
  EXPECT_EQ(document_target(PersistentFile::file_system("/docs/cat.qdx"), "qdx").value().path(), "/docs/cat.qdx");
  EXPECT_EQ(document_target(PersistentFile::file_system("/docs/.qdx"), "qdx").value().path(), "/docs/.qdx.qdx");
  // An embedded file must already carry the extension; it is refused rather than renamed.
  EXPECT_EQ(document_target(PersistentFile::embedded("demo/cat.qdx"), "qdx").value(),
            PersistentFile::embedded("demo/cat.qdx"));
  EXPECT_EQ(document_target(PersistentFile::embedded("demo/cat.glb"), "qdx").error(), FileError::Kind::FileExtensionError);
}

TEST(DocumentPath, NextVersionFile) {
  TempTree tree;
  const fs::path dir = tree.root();
  // Errors come back as their text, so one string comparison covers both outcomes.
  auto next = [&](const fs::path& current) -> std::string {
    auto file = next_version_file(PersistentFile::file_system(current), "qdx");
    if (!file) return file.error().debug_string();
    EXPECT_TRUE(file->is_file_system());
    return fs::relative(file->path(), dir).native();
  };
  EXPECT_EQ(next(dir / "cat.qdx"), "cat_001.qdx");
  EXPECT_EQ(next(dir / "cat_007.qdx"), "cat_008.qdx");
  tree.file("cat_008.qdx", "");
  tree.dir("cat_009.qdx");
  tree.link("nowhere", "cat_010.qdx");
  EXPECT_EQ(next(dir / "cat_007.qdx"), "cat_011.qdx") << "files, folders and dangling links are all taken";
  // Exactly three digits after the underscore are read as a version. Two digits, four digits or
  // letters stay part of the name and "_001" is appended.
  EXPECT_EQ(next(dir / "cat_07.qdx"), "cat_07_001.qdx");
  EXPECT_EQ(next(dir / "cat_abc.qdx"), "cat_abc_001.qdx");
  EXPECT_EQ(next(dir / "cat_0007.qdx"), "cat_0007_001.qdx");
  EXPECT_EQ(next(dir / "cat"), "cat_001.qdx") << "the document extension is given first";
  EXPECT_EQ(next(dir / "cat.png"), "cat_001.qdx");
  EXPECT_EQ(next(dir / "cat_999.qdx"), "cat_1000.qdx");
  tree.file("cat_1000.qdx", "");
  EXPECT_EQ(next(dir / "cat_999.qdx"), "FileVersioningError");
  tree.file("dog_998.qdx", "");
  tree.file("dog_999.qdx", "");
  // "dog_1000.qdx" is free here, yet a search begun at 998 ends once 999 is taken; only a start at
  // 999 itself gave 1000 above.
  EXPECT_EQ(next(dir / "dog_998.qdx"), "FileVersioningError") << "past 999 there is no number left";
  EXPECT_EQ(next("/"), "FileVersioningError");

  // The two errors show that the extension is checked before the kind of file.
  EXPECT_EQ(next_version_file(PersistentFile::embedded("demo/cat.qdx"), "qdx").error(),
            FileError::Kind::FileVersioningError);
  EXPECT_EQ(next_version_file(PersistentFile::embedded("demo/cat.glb"), "qdx").error(),
            FileError::Kind::FileExtensionError);
}

}  // namespace
}  // namespace filesys
