#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duviraza/scene/format_gltf/json.hpp"
#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"

namespace duviraza::scene::gltf {

using Bytes = std::vector<std::uint8_t>;

/// A loaded glTF document: the JSON root and one binary blob holding every
/// byte a mesh attribute or embedded image refers to. For a JSON text
/// document the used buffers are concatenated into `binary` and the used
/// buffer views rebased onto it (buffer 0); for GLB it is the binary chunk,
/// left where it lies in the file's bytes. Move only: `binary` views
/// `storage`.
struct GltfDocument {
  JsonValue json;
  Bytes storage;
  std::span<const std::uint8_t> binary;

  GltfDocument() = default;
  GltfDocument(GltfDocument&&) noexcept = default;
  GltfDocument& operator=(GltfDocument&&) noexcept = default;
  GltfDocument(const GltfDocument&) = delete;
  GltfDocument& operator=(const GltfDocument&) = delete;
};

/// Reads and checks a glTF document (JSON text or GLB, told apart by the
/// first bytes): JSON syntax, the asset version and required extensions, and
/// for JSON text the buffers and views that meshes (and, unless `mesh_only`,
/// images) use. Errors: `InvalidGltf` with what is wrong (bad JSON with its
/// position, damaged container, broken reference, refused uri),
/// `UnsupportedGltfVersion`, `UnsupportedGltfExtensions`,
/// `ExternalDependencyUnavailable` for a missing buffer file. Caller's thread.
std::expected<GltfDocument, SceneIoError> load_gltf_document(const filesys::PersistentFile& file,
                                                             bool mesh_only);

/// Accepts an "asset" object whose "version" string is exactly "2.0".
/// Errors: `InvalidGltf` without such an object; `UnsupportedGltfVersion`
/// with the number before the first "." (0 when it is not a plain u32).
std::expected<void, SceneIoError> check_asset_version(const JsonValue& root);

/// The unsupported names in "extensionsRequired", each once, joined with
/// ", "; none when every required extension is acceptable.
std::optional<std::string> find_unsupported_required_extensions(const JsonValue& root, bool mesh_only);

/// The bytes a glTF uri denotes: a "data:" uri's payload (Base64 when its
/// header has a "base64" piece), or the percent-decoded uri as a path
/// resolved against the document's folder (`resolve_named_path`: backslashes
/// separate folders, ".." steps out, an absolute path stands by itself).
/// Errors: `InvalidGltf` for a malformed data uri, bad Base64 or a
/// non-UTF-8 path; `ExternalDependencyUnavailable` (the uri as written) for
/// a missing file or a document without a folder. An existing file that
/// cannot be read gives no bytes.
std::expected<Bytes, SceneIoError> resolve_uri_bytes(const filesys::PersistentFile& file,
                                                     const std::string& uri);

/// URI percent-decoding: "%" and two hex digits become one byte; any other
/// "%" is kept; "+" stays "+". Pure.
std::string percent_decode(const std::string& text);

/// Strict standard Base64 (RFC 4648): canonical padding, no other bytes,
/// zero unused bits. None when the text breaks any rule. Pure.
std::optional<Bytes> decode_base64_strict(const std::string& text);

}  // namespace duviraza::scene::gltf
