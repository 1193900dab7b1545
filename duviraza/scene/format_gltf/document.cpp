/*
 * Turns the bytes of a glTF file into a checked JSON tree and the binary blob its views index,
 * with failures returned as a SceneIoError. load_gltf_document looks at the first bytes and takes
 * one of two routes, both through parse_checked, so version and extensions are settled before any
 * buffer is gathered. The GLB route keeps the file's own bytes as storage; the text route runs
 * load_used_buffers, which fetches each used buffer through resolve_uri_bytes and rewrites the
 * used views in the tree. Tree and blob therefore belong together: the offsets in one hold only
 * for the other.
 */
#include "duviraza/scene/format_gltf/document.hpp"

#include "duviraza/scene/named_path.hpp"
#include "support/text.hpp"

#include <algorithm>
#include <cstring>

namespace duviraza::scene::gltf {
namespace {

using Kind = SceneIoError::Kind;

std::unexpected<SceneIoError> invalid(std::string what) {
  return std::unexpected(SceneIoError::of(Kind::InvalidGltf, std::move(what)));
}

// Has no bounds check of its own: the caller must know that the bytes from at to at + 3 exist. The
// bytes 02 00 00 00 give 2 whatever the host's byte order.
std::uint32_t read_le32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}



// The order decides which error wins: a document that has the wrong version and also requires an
// unsupported extension reports the version.
std::expected<JsonValue, SceneIoError> parse_checked(std::span<const std::uint8_t> text, bool mesh_only) {
  auto json = parse_json(text);
  if (!json) return invalid("JSON: " + json.error().to_string());
  if (auto ok = check_asset_version(*json); !ok) return std::unexpected(ok.error());
  if (auto names = find_unsupported_required_extensions(*json, mesh_only))
    return std::unexpected(SceneIoError::of(Kind::UnsupportedGltfExtensions, *names));
  return std::move(*json);
}

// Gathers the buffers that used views point into, concatenates them into
// the blob and rebases the used views onto it.
std::expected<Bytes, SceneIoError> load_used_buffers(const filesys::PersistentFile& file, JsonValue& root,
                                                     bool mesh_only) {
  const JsonValue* views = root.find("bufferViews");
  const std::size_t view_count = views ? views->size() : 0;
  // Views are only flagged at first and rebased once at the end. Several accessors may share a
  // view, and rebasing it per accessor would add the buffer's start more than once.
  std::vector<bool> view_used(view_count, false);
  // Root members are looked up once, not per element: the root may hold
  // any number of keys.
  const JsonValue* accessors = root.find("accessors");
  const JsonValue* images = root.find("images");

  // An absent index, one that is not an unsigned number, and an accessor without a bufferView pass
  // quietly and mark nothing. A number that points at nothing is an error.
  auto mark_accessor = [&](const JsonValue* index) -> std::expected<void, SceneIoError> {
    const auto a = index ? index->as_unsigned() : std::nullopt;
    if (!a) return {};
    if (!accessors || !accessors->is_array() || *a >= accessors->size())
      return invalid("accessor " + std::to_string(*a) + " does not exist");
    const JsonValue* view = accessors->at(*a)->find("bufferView");
    if (!view) return {};
    const auto v = view->as_unsigned();
    if (!v || *v >= view_count) return invalid("accessor " + std::to_string(*a) + " names a missing buffer view");
    view_used[*v] = true;
    return {};
  };

  if (const JsonValue* meshes = root.find("meshes")) {
    for (const JsonValue& mesh : meshes->items()) {
      const JsonValue* primitives = mesh.find("primitives");
      if (!primitives) continue;
      for (const JsonValue& primitive : primitives->items()) {
        // A missing mode counts as 4. convert_primitive skips primitives by the same test and
        // reads the same six accessors; if the two drift apart, it would decode through views that
        // were never rebased onto the blob.
        if (const JsonValue* mode = primitive.find("mode"); mode && mode->as_unsigned() && *mode->as_unsigned() != 4)
          continue;
        const JsonValue* attributes = primitive.find("attributes");
        const JsonValue* names[] = {
            primitive.find("indices"),
            attributes ? attributes->find("POSITION") : nullptr,
            attributes ? attributes->find("NORMAL") : nullptr,
            attributes ? attributes->find("TEXCOORD_0") : nullptr,
            attributes ? attributes->find("TANGENT") : nullptr,
            attributes ? attributes->find("COLOR_0") : nullptr,
        };
        for (const JsonValue* name : names)
          if (auto ok = mark_accessor(name); !ok) return std::unexpected(ok.error());
      }
    }
  }

  // Under mesh_only a view used just by an image stays unmarked: it keeps its old buffer and
  // offset, which do not apply to the blob.
  if (!mesh_only) {
    // Textures drive the marking, not the image list, so an image that no texture names causes no
    // load.
    if (const JsonValue* textures = root.find("textures")) {
      for (const JsonValue& texture : textures->items()) {
        const JsonValue* source = texture.find("source");
        const auto s = source ? source->as_unsigned() : std::nullopt;
        if (!s) continue;
        if (!images || !images->is_array() || *s >= images->size())
          return invalid("texture source " + std::to_string(*s) + " does not exist");
        const JsonValue* view = images->at(*s)->find("bufferView");
        if (!view) continue;
        const auto v = view->as_unsigned();
        if (!v || *v >= view_count) return invalid("image " + std::to_string(*s) + " names a missing buffer view");
        view_used[*v] = true;
      }
    }
  }

  // The list is required even when no view was marked, so a text document without one is refused.
  const JsonValue* buffers = root.find("buffers");
  if (!buffers || !buffers->is_array()) return invalid("the document has no buffers list");
  std::vector<bool> buffer_used(buffers->size(), false);
  // Only marked views are checked, so a broken view that nothing uses does not stop the load.
  for (std::size_t v = 0; v < view_count; ++v) {
    if (!view_used[v]) continue;
    const JsonValue* b = views->at(v)->find("buffer");
    const auto index = b ? b->as_unsigned() : std::nullopt;
    if (!index || *index >= buffers->size())
      return invalid("buffer view " + std::to_string(v) + " names a missing buffer");
    buffer_used[*index] = true;
  }

  Bytes binary;
  // ranges[i] is the half-open range of buffer i in the blob, indexed by the buffer's original
  // number; unused buffers keep {0, 0}. Used buffers of 100 and 50 bytes get {0, 100} and {100,
  // 150}.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(buffers->size(), {0, 0});
  for (std::size_t i = 0; i < buffers->size(); ++i) {
    if (!buffer_used[i]) continue;
    const JsonValue* length_value = buffers->at(i)->find("byteLength");
    const std::uint64_t length = length_value && length_value->as_unsigned() ? *length_value->as_unsigned() : 0;
    const JsonValue* uri = buffers->at(i)->find("uri");
    if (length == 0 || !uri || !uri->is_string())
      return invalid("buffer " + std::to_string(i) + " has no usable byteLength and uri");
    auto bytes = resolve_uri_bytes(file, *uri->as_string());
    if (!bytes) return std::unexpected(bytes.error());
    // Surplus bytes are allowed and cut off below, so that the next buffer starts right after the
    // declared length.
    if (bytes->size() < length) return invalid("buffer " + std::to_string(i) + " is shorter than its byteLength");
    const std::uint64_t start = binary.size();
    // Zero lengths were refused above, so an empty blob means that this is the first used buffer.
    // It is moved in, which spares a document with one used buffer a second copy of its bytes.
    if (binary.empty()) {
      bytes->resize(length);
      binary = std::move(*bytes);
    } else {
      binary.insert(binary.end(), bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(length));
    }
    ranges[i] = {start, start + length};
  }

  // Without bufferViews view_count is 0, so the loop never touches this pointer.
  JsonValue* mutable_views = root.find_mut("bufferViews");
  for (std::size_t v = 0; v < view_count; ++v) {
    if (!view_used[v]) continue;
    JsonValue* view = mutable_views->at_mut(v);
    const auto buffer = view->find("buffer")->as_unsigned();
    std::uint64_t offset = 0;
    if (const JsonValue* o = view->find("byteOffset")) {
      if (!o->as_unsigned()) return invalid("buffer view " + std::to_string(v) + " has a bad byteOffset");
      offset = *o->as_unsigned();
    }
    const JsonValue* l = view->find("byteLength");
    const auto length = l ? l->as_unsigned() : std::nullopt;
    if (!length || *length == 0) return invalid("buffer view " + std::to_string(v) + " has a bad byteLength");
    const auto [start, end] = ranges[*buffer];
    // The first test keeps the sum from wrapping past 64 bits. The limit is the view's own buffer,
    // not the blob, so a view cannot reach into a neighbour: in the range {100, 150}, offset 40
    // with length 10 passes and offset 41 does not.
    if (offset > UINT64_MAX - *length || offset + *length > end - start)
      return invalid("buffer view " + std::to_string(v) + " lies outside its buffer");
    // Offset and length were copied out before these writes. In the same example the view ends up
    // in buffer 0 with byteOffset 140.
    view->set("buffer", JsonValue::unsigned_number(0));
    view->set("byteOffset", JsonValue::unsigned_number(start + offset));
  }
  return binary;
}

}  // namespace

std::expected<void, SceneIoError> check_asset_version(const JsonValue& root) {
  const JsonValue* asset = root.find("asset");
  const JsonValue* version = asset ? asset->find("version") : nullptr;
  if (!asset || !asset->is_object() || !version || !version->is_string())
    return invalid("the document has no asset version");
  const std::string& text = *version->as_string();
  // The whole string is compared, so "2.1" is refused as well and reported as version 2.
  if (text == "2.0") return {};
  std::string major = text.substr(0, text.find('.'));
  std::uint64_t n = 0;
  // One leading "+" is skipped, so "+3.0" reports 3. At least one digit must follow; a bare "+" or
  // an empty major part reports 0.
  std::size_t i = !major.empty() && major[0] == '+' ? 1 : 0;
  bool ok = i < major.size();
  // n is tested after each digit, so it cannot wrap 64 bits however long the text is; 4294967296
  // is already too large and reports 0.
  for (; ok && i < major.size(); ++i) {
    if (major[i] < '0' || major[i] > '9') ok = false;
    else if ((n = n * 10 + static_cast<unsigned>(major[i] - '0')) > UINT32_MAX) ok = false;
  }
  return std::unexpected(SceneIoError::unsupported_gltf_version(ok ? static_cast<std::uint32_t>(n) : 0));
}

std::optional<std::string> find_unsupported_required_extensions(const JsonValue& root, bool mesh_only) {
  const JsonValue* required = root.find("extensionsRequired");
  if (!required || !required->is_array()) return std::nullopt;
  std::vector<std::string> found;
  for (const JsonValue& item : required->items()) {
    const std::string* name = item.as_string();
    if (!name) continue;
    // KHR_texture_basisu concerns only images, which mesh_only leaves out. The other three change
    // how mesh data is stored, so they are refused either way.
    const bool rejected = *name == "KHR_draco_mesh_compression" || *name == "EXT_meshopt_compression" ||
                          *name == "KHR_mesh_quantization" || (*name == "KHR_texture_basisu" && !mesh_only);
    if (rejected && std::find(found.begin(), found.end(), *name) == found.end()) found.push_back(*name);
  }
  if (found.empty()) return std::nullopt;
  std::string joined;
  for (const auto& name : found) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

std::string percent_decode(const std::string& text) {
  if (text.find('%') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%", so a "%4" at the end is kept as written. Decoded output
    // is not scanned again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = support::hex_digit_value(text[i + 1]);
      const int lo = support::hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<Bytes> decode_base64_strict(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    // Padding is recognised only in the last group; a "=" anywhere else reaches value() and fails.
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    // Four characters of 6 bits build 24 bits, the first on top, with padding as zero. "TWE="
    // gives 19, 22, 4 and 0, hence the bytes 0x4D 0x61. "TWF=" would give the same two bytes but
    // leaves 0x40 in the low byte, so it is refused.
    std::uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      int v = 0;
      if (k >= 4 - padding) {
        if (text[i + k] != '=') return std::nullopt;
      } else {
        v = value(text[i + k]);
        if (v < 0) return std::nullopt;
      }
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    // Non-canonical input leaves bits set in the padding positions.
    if ((padding == 1 && (group & 0xff)) || (padding == 2 && (group & 0xffff))) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::expected<Bytes, SceneIoError> resolve_uri_bytes(const filesys::PersistentFile& file, const std::string& uri) {
  // A data uri is answered before the folder lookup, so embedded buffers work for a document that
  // has no folder.
  if (uri.rfind("data:", 0) == 0) {
    const std::size_t comma = uri.find(',', 5);
    if (comma == std::string::npos) return invalid("a data uri has no payload");
    const std::string header = uri.substr(5, comma - 5);
    // Percent-decoding comes before Base64, since a uri may carry Base64 characters escaped, such
    // as "%3D" for "=".
    const std::string payload = percent_decode(uri.substr(comma + 1));
    bool base64 = false;
    // Compares whole pieces between semicolons, so "application/octet-stream;base64" matches and
    // "base64x" does not. When no ";" follows, min() turns npos into the header's end, and start
    // then moves past it and ends the loop.
    for (std::size_t start = 0; start <= header.size();) {
      const std::size_t end = std::min(header.find(';', start), header.size());
      if (header.compare(start, end - start, "base64") == 0) base64 = true;
      start = end + 1;
    }
    if (!base64) return Bytes(payload.begin(), payload.end());
    auto decoded = decode_base64_strict(payload);
    if (!decoded) return invalid("a data uri holds bad Base64");
    return std::move(*decoded);
  }

  const std::string decoded = percent_decode(uri);
  // Checked after decoding, because escapes such as "%FF" can turn plain ASCII text into bytes
  // that are not UTF-8.
  if (!support::is_valid_utf8(decoded)) return invalid("a uri is not valid UTF-8: " + uri);
  const auto folder = scene_file_folder(file);
  if (!folder) return std::unexpected(SceneIoError::of(Kind::ExternalDependencyUnavailable, uri));
  const auto resource = filesys::PersistentFile::file_system(resolve_named_path(*folder, decoded));
  if (!resource.exists()) return std::unexpected(SceneIoError::of(Kind::ExternalDependencyUnavailable, uri));
  auto bytes = resource.read_bytes();
  if (!bytes) return std::unexpected(SceneIoError::of(Kind::ExternalDependencyUnavailable, uri));
  return std::move(*bytes);
}

std::expected<GltfDocument, SceneIoError> load_gltf_document(const filesys::PersistentFile& file, bool mesh_only) {
  auto read = file.read_bytes();
  if (!read) return std::unexpected(SceneIoError::of(Kind::IoError, read.error().message));
  Bytes content = std::move(*read);
  GltfDocument doc;
  // GLB layout as read here: "glTF" at 0, version at 4, JSON chunk length at 12, its type at 16,
  // its text from 20. Content under 12 bytes takes the text route.
  if (content.size() >= 12 && std::memcmp(content.data(), "glTF", 4) == 0) {
    const std::uint32_t version = read_le32(content, 4);
    if (version != 2) return std::unexpected(SceneIoError::unsupported_gltf_version(version));
    if (content.size() < 20 || std::memcmp(content.data() + 16, "JSON", 4) != 0)
      return invalid("the GLB container has no JSON chunk");
    // Held in 64 bits, so adding 20 to a length near the u32 limit cannot wrap and slip through
    // the check.
    const std::uint64_t json_length = read_le32(content, 12);
    if (20 + json_length > content.size()) return invalid("the GLB JSON chunk runs past the end of the file");
    auto json = parse_checked(std::span(content).subspan(20, json_length), mesh_only);
    if (!json) return std::unexpected(json.error());
    doc.json = std::move(*json);
    const std::uint64_t bin_header = 20 + json_length;
    // With 80 bytes of JSON the chunk header lies at 100, its type at 104 and its data from 108.
    // Without a BIN chunk that fits in the file, binary stays empty.
    if (content.size() >= bin_header + 8 && std::memcmp(content.data() + bin_header + 4, "BIN\0", 4) == 0) {
      const std::uint64_t bin_length = read_le32(content, bin_header);
      if (bin_header + 8 + bin_length <= content.size()) {
        // The chunk stays where it lies in the file's bytes.
        doc.storage = std::move(content);
        // The span is taken from storage after the move, since content no longer holds the bytes.
        // It stays valid when doc is moved, because a moved vector hands over its buffer.
        doc.binary = std::span<const std::uint8_t>(doc.storage).subspan(bin_header + 8, bin_length);
      }
    }
    return doc;
  }

  if (!support::is_valid_utf8(content)) return invalid("the JSON text is not valid UTF-8");
  auto json = parse_checked(content, mesh_only);
  if (!json) return std::unexpected(json.error());
  doc.json = std::move(*json);
  content = {};
  // Rewrites the used views inside doc.json, so the tree must already be in place and must be kept
  // together with the blob returned here.
  auto binary = load_used_buffers(file, doc.json, mesh_only);
  if (!binary) return std::unexpected(binary.error());
  doc.storage = std::move(*binary);
  doc.binary = doc.storage;
  return doc;
}

}  // namespace duviraza::scene::gltf
