#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duviraza::image {
struct ImageExportError;
}

namespace duviraza::scene {

/// The error of scene import. The variant's number is stored nowhere but
/// keeps the order below. Text payloads are UTF-8.
struct SceneIoError {
  enum class Kind : std::uint8_t {
    IoError = 0,                        // payload: the platform's I/O message
    FormatError = 1,                    // no payload
    ImageExportError = 2,               // payload: text
    ExternalDependencyUnavailable = 3,  // payload: the missing reference
    InvalidObj = 4,                     // payload: details
    UnsupportedFormat = 5,              // no payload
    PreviewFileLimit = 6,               // no payload
    UnsupportedGltfExtensions = 7,      // payload: the extension names
    UnsupportedGltfVersion = 8,         // payload: `version`
    InvalidDirectory = 9,               // no payload
    InvalidExport = 10,                 // payload: text
    // A glTF document that cannot be read: bad JSON, a damaged container, a
    // broken reference or a refused resource. Payload: what is wrong. Its
    // user-facing text, "scene_io.invalid_gltf", reads "Invalid glTF file:
    // %{details}" in English.
    InvalidGltf = 11,
    // A scene whose faces use more materials than a face's one-byte material
    // id can tell apart (more than 256). Payload: which material of which
    // part. Its user-facing text, "scene_io.too_many_materials", reads "Too
    // many materials: %{details}" in English.
    TooManyMaterials = 12,
  };

  Kind kind = Kind::UnsupportedFormat;
  std::string text;          // the text payload of the kinds that carry one
  std::uint32_t version = 0;  // UnsupportedGltfVersion only

  static SceneIoError of(Kind kind, std::string text = {}) { return {kind, std::move(text), 0}; }
  static SceneIoError unsupported_gltf_version(std::uint32_t v) {
    return {Kind::UnsupportedGltfVersion, {}, v};
  }

  /// The diagnostic form shown in import-failed messages: the variant name,
  /// then the payload in parentheses (a text quoted with the usual escapes):
  /// `UnsupportedFormat`, `InvalidObj("line 3: ...")`, `UnsupportedGltfVersion(1)`.
  std::string debug_string() const;

  /// The translation key of the user-facing text ("scene_io.invalid_obj"), or
  /// empty for `PreviewFileLimit` and `InvalidExport`, which are not translated.
  const char* translation_key() const;

  /// The placeholder the translated text fills ("details", "dependency",
  /// "extensions", "version"), or empty when the text has none.
  const char* placeholder_name() const;
  /// The value for that placeholder (the payload; for `FormatError` the
  /// fixed formatting-failure text).
  std::string placeholder_value() const;

  /// The message shown to the user, in the framework's translation table
  /// under `locale` (with its fallbacks), the placeholder filled in:
  /// "Unsupported glTF version 1; only glTF 2.0 is supported". Two kinds
  /// read the same in every language: `PreviewFileLimit` ("Asset is too
  /// large to preview") and `InvalidExport` (its text as it stands). Any
  /// thread.
  std::string message(std::string_view locale) const;
  /// `message` in the current interface language.
  std::string message() const;

  friend bool operator==(const SceneIoError&, const SceneIoError&) = default;
};

/// Face material ids are one byte: a scene's faces can use at most this many
/// materials.
inline constexpr std::uint64_t kMaxSceneMaterials = 256;

/// `TooManyMaterials` for the material at position `material` (0-based),
/// used by `what` ("material 300", "mesh 'Panel'"): the payload reads
/// "<what> uses material <material>, past the limit of 256 materials per
/// scene".
SceneIoError too_many_materials(const std::string& what, std::uint64_t material);

/// The variant name of a kind ("InvalidDirectory").
const char* scene_io_error_name(SceneIoError::Kind kind);

/// The value an image export failure is reported as: `ImageExportError`
/// carrying the writer's message.
SceneIoError image_export_failed(const duviraza::image::ImageExportError& error);

}  // namespace duviraza::scene
