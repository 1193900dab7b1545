/*
 * Builds scene import errors and turns them into text, either a diagnostic form or a message for
 * the user. The user message is assembled from lookups on the kind: a translation key, the name of
 * the placeholder in the translated text and the value to put there. These lookups have to agree
 * with each other and with the payload a kind carries, so adding a kind means going through all of
 * them. Nothing here changes an error once it is built.
 */
#include "duviraza/scene/scene_io_error.hpp"

#include "application/i18n/translation.hpp"
#include "duviraza/image/export.hpp"
#include "support/text.hpp"

namespace duviraza::scene {
const char* scene_io_error_name(SceneIoError::Kind kind) {
  using K = SceneIoError::Kind;
  // No `default`, so compilers that warn about unhandled enumerators point here when a kind is
  // added.
  switch (kind) {
    case K::IoError: return "IoError";
    case K::FormatError: return "FormatError";
    case K::ImageExportError: return "ImageExportError";
    case K::ExternalDependencyUnavailable: return "ExternalDependencyUnavailable";
    case K::InvalidObj: return "InvalidObj";
    case K::UnsupportedFormat: return "UnsupportedFormat";
    case K::PreviewFileLimit: return "PreviewFileLimit";
    case K::UnsupportedGltfExtensions: return "UnsupportedGltfExtensions";
    case K::UnsupportedGltfVersion: return "UnsupportedGltfVersion";
    case K::InvalidDirectory: return "InvalidDirectory";
    case K::InvalidExport: return "InvalidExport";
    case K::InvalidGltf: return "InvalidGltf";
    case K::TooManyMaterials: return "TooManyMaterials";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return "UnsupportedFormat";
}

// `material` counts from 0, so 256 is the first position past the limit: "mesh 'Panel'" with 256
// gives "mesh 'Panel' uses material 256, past the limit of 256 materials per scene".
SceneIoError too_many_materials(const std::string& what, std::uint64_t material) {
  return SceneIoError::of(SceneIoError::Kind::TooManyMaterials,
                          what + " uses material " + std::to_string(material) + ", past the limit of " +
                              std::to_string(kMaxSceneMaterials) + " materials per scene");
}

std::string SceneIoError::debug_string() const {
  using K = Kind;
  std::string out = scene_io_error_name(kind);
  switch (kind) {
    // The platform's text goes in unquoted, unlike the other text payloads below.
    case K::IoError: return out + "(" + text + ")";
    case K::FormatError: return out + "(Error)";
    case K::ImageExportError:
    case K::ExternalDependencyUnavailable:
    case K::InvalidObj:
    case K::UnsupportedGltfExtensions:
    case K::InvalidExport:
    case K::InvalidGltf:
    case K::TooManyMaterials:
      return out + "(" + support::quote_debug(text) + ")";
    case K::UnsupportedGltfVersion: return out + "(" + std::to_string(version) + ")";
    // Kinds without a payload print as the bare name.
    default: return out;
  }
}

const char* SceneIoError::translation_key() const {
  using K = Kind;
  switch (kind) {
    case K::IoError: return "scene_io.io_error";
    case K::FormatError: return "scene_io.format_error";
    case K::ImageExportError: return "scene_io.image_export_error";
    case K::ExternalDependencyUnavailable: return "scene_io.external_dependency_unavailable";
    case K::InvalidObj: return "scene_io.invalid_obj";
    case K::UnsupportedFormat: return "scene_io.unsupported_format";
    case K::UnsupportedGltfExtensions: return "scene_io.unsupported_gltf_extensions";
    case K::UnsupportedGltfVersion: return "scene_io.unsupported_gltf_version";
    case K::InvalidDirectory: return "scene_io.invalid_directory";
    case K::InvalidGltf: return "scene_io.invalid_gltf";
    case K::TooManyMaterials: return "scene_io.too_many_materials";
    case K::PreviewFileLimit:
    // `message` returns before the lookup for these two, so it never asks the translation table
    // for an empty key.
    case K::InvalidExport: return "";
  }
  return "";
}

const char* SceneIoError::placeholder_name() const {
  using K = Kind;
  switch (kind) {
    case K::IoError:
    case K::FormatError:
    case K::ImageExportError:
    case K::InvalidObj:
    case K::InvalidGltf:
    case K::TooManyMaterials: return "details";
    case K::ExternalDependencyUnavailable: return "dependency";
    case K::UnsupportedGltfExtensions: return "extensions";
    case K::UnsupportedGltfVersion: return "version";
    default: return "";
  }
}

std::string SceneIoError::placeholder_value() const {
  // This kind carries no text of its own, so a fixed one stands in.
  if (kind == Kind::FormatError) return "an error occurred when formatting an argument";
  if (kind == Kind::UnsupportedGltfVersion) return std::to_string(version);
  return text;
}

std::string SceneIoError::message(std::string_view locale) const {
  if (kind == Kind::PreviewFileLimit) return "Asset is too large to preview";
  if (kind == Kind::InvalidExport) return text;
  const char* key = translation_key();
  // A key with no translation is shown as it is, so the user still sees which error it was.
  const std::string text_of_key(application::i18n::translate(locale, key).value_or(key));
  const std::string value = placeholder_value();
  const application::i18n::Placeholder filled[] = {{placeholder_name(), value}};
  return application::i18n::substitute_placeholders(text_of_key, filled);
}

std::string SceneIoError::message() const { return message(*application::i18n::current_locale()); }

SceneIoError image_export_failed(const duviraza::image::ImageExportError& error) {
  return SceneIoError::of(SceneIoError::Kind::ImageExportError, error.message);
}

}  // namespace duviraza::scene
