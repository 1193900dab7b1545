// The user-facing messages of scene and image I/O errors.
#include "duviraza/scene/scene_io_error.hpp"

#include <gtest/gtest.h>

#include "duviraza/image/export.hpp"

namespace duviraza::scene {
namespace {
using K = SceneIoError::Kind;

// Payload kinds put their text after a colon, except InvalidExport, whose payload is the whole
// message, and the glTF version, which is set inside the sentence. Comparing whole strings also
// fixes the punctuation around the payload.
TEST(SceneIoMessage, EnglishTextOfEveryKind) {
  // Rows carry no name of their own; the debug string, which tells the kind, labels a failing one
  // instead.
  struct Row {
    SceneIoError error;
    const char* message;
  };
  const Row rows[] = {
      {SceneIoError::of(K::IoError, "No such file or directory"), "File read/write error: No such file or directory"},
      {SceneIoError::of(K::FormatError), "Data formatting error: an error occurred when formatting an argument"},
      {SceneIoError::of(K::ImageExportError, "disk full"), "Image export failed: disk full"},
      {SceneIoError::of(K::ExternalDependencyUnavailable, "model.bin"), "Required dependency unavailable: model.bin"},
      {SceneIoError::of(K::InvalidObj, "line 3: \"f\" needs 3 vertices"),
       "Invalid OBJ file: line 3: \"f\" needs 3 vertices"},
      {SceneIoError::of(K::UnsupportedFormat), "Unsupported file format"},
      {SceneIoError::of(K::PreviewFileLimit), "Asset is too large to preview"},
      {SceneIoError::of(K::UnsupportedGltfExtensions, "KHR_draco_mesh_compression"),
       "Unsupported glTF extensions: KHR_draco_mesh_compression"},
      {SceneIoError::unsupported_gltf_version(1), "Unsupported glTF version 1; only glTF 2.0 is supported"},
      {SceneIoError::of(K::InvalidDirectory), "Invalid directory"},
      {SceneIoError::of(K::InvalidExport, "Export folder is not a folder: /tmp/x"),
       "Export folder is not a folder: /tmp/x"},
      // A placeholder-like text in a payload is not filled in again.
      {SceneIoError::of(K::InvalidObj, "%{details}"), "Invalid OBJ file: %{details}"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.error.message("en"), r.message) << r.error.debug_string();
}

// InvalidExport shows its payload as given, so the language cannot change it; PreviewFileLimit has
// one fixed sentence that all four locales share.
TEST(SceneIoMessage, UntranslatedKindsReadTheSameInEveryLanguage) {
  const SceneIoError limit = SceneIoError::of(K::PreviewFileLimit);
  const SceneIoError invalid = SceneIoError::of(K::InvalidExport, "Nothing to export");
  for (const char* locale : {"en", "ja", "zh", "fr"}) {
    EXPECT_EQ(limit.message(locale), "Asset is too large to preview") << locale;
    EXPECT_EQ(invalid.message(locale), "Nothing to export") << locale;
  }
  // Translated kinds follow the language; an unknown one falls back to English.
  EXPECT_EQ(SceneIoError::unsupported_gltf_version(1).message("ja"),
            "サポートされていない glTF バージョン 1（glTF 2.0 のみ対応）");
  EXPECT_EQ(SceneIoError::of(K::InvalidDirectory).message("fr"), "Invalid directory");
}

// Only the writer's message crosses over: Kind::Io of the image error shows up in neither the
// debug text nor the user's message.
TEST(SceneIoMessage, ImageExportFailuresCarryTheWritersMessage) {
  const image::ImageExportError failure{image::ImageExportError::Kind::Io, "No space left on device"};
  const SceneIoError error = image_export_failed(failure);
  EXPECT_EQ(error.debug_string(), "ImageExportError(\"No space left on device\")");
  EXPECT_EQ(error.message("en"), "Image export failed: No space left on device");
  // The debug form quotes this payload and escapes the quotes within it, while message() leaves
  // them bare, as the InvalidObj row with "f" above shows. IoError differs: read_failure_test.cpp
  // expects its payload without quotes.
  EXPECT_EQ(SceneIoError::of(K::InvalidObj, "say \"hi\"").debug_string(), "InvalidObj(\"say \\\"hi\\\"\")");
}

}  // namespace
}  // namespace duviraza::scene
