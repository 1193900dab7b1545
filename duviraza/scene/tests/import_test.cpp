/*
 * Checks the entry point that picks a scene importer, and the error type that importers report
 * through. The choice rests on the path's last extension alone: an unknown one fails at once, and
 * a known one hands the file over whatever it contains. The error tests then fix the diagnostic
 * text, the translation keys and the placeholders, which callers can compare as plain strings.
 */
#include "duviraza/scene/import.hpp"
#include "filesys/testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace duviraza::scene {
namespace {

// Case is ignored for ASCII letters, and a trailing slash or "/." is dropped before the name is
// examined. A leading dot starts a name, not an extension, so ".obj" has no format while
// ".hidden.v2.obj" does.
TEST(SceneImportEntry, ChoosesImporterByLastExtension) {
  struct Row { const char* path; std::optional<SceneFormat> format; };
  const Row rows[] = {
      {"Model.GLB", SceneFormat::Gltf},
      {"model.Gltf", SceneFormat::Gltf},
      {"avatar.vrm", SceneFormat::Gltf},
      {"MESH.OBJ", SceneFormat::Obj},
      {"part.StL", SceneFormat::Stl},
      {"scene.tar.fbx", SceneFormat::Fbx},
      {"dir/.hidden.v2.obj", SceneFormat::Obj},
      {"dir/scene.obj/", SceneFormat::Obj},
      {"dir/scene.obj/.", SceneFormat::Obj},
      {".obj", std::nullopt},
      {"noextension", std::nullopt},
      {"model.", std::nullopt},
      {"model.gltf2", std::nullopt},
      {"dir/..", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"model.\xef\xbd\x8f\xef\xbd\x82\xef\xbd\x8a", std::nullopt},  // full-width "obj"
  };
  for (const auto& r : rows) EXPECT_EQ(scene_format_for_path(r.path), r.format) << r.path;
}

TEST(SceneImportEntry, UnknownExtensionFailsWithoutOpening) {
  // The path does not exist, so an attempt to open it would surface as a different kind of error.
  auto result = load_scene_file(filesys::PersistentFile::file_system("/nonexistent/scene.dae"), false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, SceneIoError::Kind::UnsupportedFormat);
  EXPECT_EQ(result.error().debug_string(), "UnsupportedFormat");
}

TEST(SceneImportEntry, ContentIsLeftToTheChosenImporter) {
  // An STL text named .gltf reaches the glTF importer, which reports its own error.
  const filesys::testing::TempTree dir;
  const auto path = dir.file("entry.gltf", "solid x\nendsolid x\n");
  auto result = load_scene_file(filesys::PersistentFile::file_system(path), false);
  ASSERT_FALSE(result.has_value());
  // The s of "solid" cannot begin a JSON value, hence column 1; the importer puts "JSON: " before
  // the parser's text.
  EXPECT_EQ(result.error(), SceneIoError::of(SceneIoError::Kind::InvalidGltf, "JSON: expected value at line 1 column 1"));
}

TEST(SceneIoError, DiagnosticTextNamesVariantAndPayload) {
  using K = SceneIoError::Kind;
  struct Row { SceneIoError error; const char* text; };
  // Payload text is quoted, with quotes and backslashes escaped, while the version number is
  // printed bare. Without a payload InvalidDirectory is just its name, but FormatError still
  // prints "(Error)".
  const Row rows[] = {
      {SceneIoError::of(K::InvalidObj, "line 3: face has only 2 vertices; at least 3 are required"),
       "InvalidObj(\"line 3: face has only 2 vertices; at least 3 are required\")"},
      {SceneIoError::unsupported_gltf_version(1), "UnsupportedGltfVersion(1)"},
      {SceneIoError::of(K::InvalidDirectory), "InvalidDirectory"},
      {SceneIoError::of(K::FormatError), "FormatError(Error)"},
      {SceneIoError::of(K::ExternalDependencyUnavailable, "a \"b\"\\c"),
       "ExternalDependencyUnavailable(\"a \\\"b\\\"\\\\c\")"},
      {SceneIoError::of(K::TooManyMaterials, "mesh 'a' uses material 256"), "TooManyMaterials(\"mesh 'a' uses material 256\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.error.debug_string(), r.text);
  EXPECT_STREQ(SceneIoError::unsupported_gltf_version(1).translation_key(), "scene_io.unsupported_gltf_version");
  EXPECT_EQ(SceneIoError::unsupported_gltf_version(1).placeholder_value(), "1");
  // InvalidExport has no translation, which shows as an empty key rather than a null pointer.
  EXPECT_STREQ(SceneIoError::of(K::InvalidExport, "x").translation_key(), "");
  EXPECT_STREQ(SceneIoError::of(K::TooManyMaterials, "x").translation_key(), "scene_io.too_many_materials");
  EXPECT_STREQ(SceneIoError::of(K::TooManyMaterials, "x").placeholder_name(), "details");
}

}  // namespace
}  // namespace duviraza::scene
