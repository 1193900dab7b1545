/*
 * Turns the bytes of an STL file into a scene with one mesh whose corners are never shared between
 * triangles. The binary layout is tried first, judged by size alone. When it does not fit, the
 * bytes go through the UTF-8 check, the byte-order mark removal and the first-line test before the
 * text parser sees them, in that order because the line helpers need valid UTF-8. Both parsers
 * append to positions, indices and normals in step, so the three stay equally long.
 */
#include "duviraza/scene/format_stl/import_stl.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "duviraza/scene/format_stl/text_lines.hpp"

namespace duviraza::scene::stl {
namespace {

using scene_ir::mesh::IrMesh;

constexpr std::size_t kHeaderBytes = 84;
constexpr std::size_t kRecordBytes = 50;

// Builds the value by shifts, so neither the host's byte order nor the alignment of `p` matters;
// the caller guarantees four readable bytes.
std::uint32_t read_u32_le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Reinterprets the stored bits without filtering them, so a NaN or infinity in the file reaches
// the mesh.
float read_f32_le(const std::uint8_t* p) {
  const std::uint32_t bits = read_u32_le(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

mathlib::Vec3 read_vec3_le(const std::uint8_t* p) {
  return {read_f32_le(p), read_f32_le(p + 4), read_f32_le(p + 8)};
}

// The triangle count of a binary file, or none when the bytes cannot hold the
// records it announces. The count is checked against the length before
// anything is reserved, so a damaged count never drives an allocation.
std::optional<std::uint32_t> binary_triangle_count(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const std::uint32_t count = read_u32_le(bytes.data() + 80);
  // Computed in 64 bits because 50 times a large 32-bit count would overflow 32. Two triangles
  // need 84 + 2 * 50 = 184 bytes; surplus bytes after the records are accepted.
  const std::uint64_t needed = kHeaderBytes + std::uint64_t{kRecordBytes} * count;
  if (needed > bytes.size()) return std::nullopt;
  return count;
}

// Relies on `count` having passed `binary_triangle_count`: the record reads here have no bounds
// checks of their own.
IrMesh parse_binary(const std::vector<std::uint8_t>& bytes, std::uint32_t count) {
  IrMesh mesh;
  mesh.positions.reserve(std::size_t{3} * count);
  mesh.indices.reserve(std::size_t{3} * count);
  mesh.face_sizes.reserve(count);
  auto& normals = mesh.normals.emplace();
  normals.reserve(std::size_t{3} * count);
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::uint8_t* record = bytes.data() + kHeaderBytes + std::size_t{kRecordBytes} * t;
    const mathlib::Vec3 normal = read_vec3_le(record);
    for (int k = 0; k < 3; ++k) {
      mesh.indices.push_back(mesh.positions.size());
      // The normal fills bytes 0 to 11, so the corners start at 12, 24 and 36; the last two bytes
      // of the 50 are not read.
      mesh.positions.push_back(read_vec3_le(record + 12 + 12 * k));
      normals.push_back(normal);
    }
    mesh.face_sizes.push_back(3);
  }
  return mesh;
}

// The first line must be "solid" alone or "solid" followed by whitespace, and
// a second line must follow.
bool is_ascii_stl(std::string_view text) {
  LineReader lines(text);
  const auto first = lines.next();
  if (!first || first->size() < 5 || !first->starts_with("solid")) return false;
  if (!lines.next()) return false;
  // A bare "solid" needs its own test, since the empty rest would give a whitespace length of 0.
  // "solidcube" is refused.
  return first->size() == 5 || leading_whitespace_length(first->substr(5)) > 0;
}

IrMesh parse_ascii(std::string_view text) {
  IrMesh mesh;
  auto& normals = mesh.normals.emplace();
  // Lives outside the loop: a facet line without "normal" keeps the previous facet's normal, and
  // vertices before any facet get +Z.
  mathlib::Vec3 normal{0, 0, 1};
  std::vector<std::string_view> tokens;
  LineReader lines(text);
  while (const auto line = lines.next()) {
    split_tokens(*line, tokens);
    if (tokens.empty()) continue;
    if (tokens[0] == "facet") {
      if (tokens.size() > 1 && tokens[1] == "normal")
        normal = {parse_f32_at(tokens, 2, 0), parse_f32_at(tokens, 3, 0), parse_f32_at(tokens, 4, 0)};
    } else if (tokens[0] == "vertex") {
      mesh.indices.push_back(mesh.positions.size());
      mesh.positions.push_back({parse_f32_at(tokens, 1, 0), parse_f32_at(tokens, 2, 0), parse_f32_at(tokens, 3, 0)});
      normals.push_back(normal);
    } else if (tokens[0] == "endfacet") {
      const std::size_t corners = mesh.indices.size();
      if (corners >= 3 && corners % 3 == 0) mesh.face_sizes.push_back(3);
    }
  }
  // Files that never close their facets still describe triangles.
  if (mesh.face_sizes.empty() && mesh.indices.size() >= 3) mesh.face_sizes.assign(mesh.indices.size() / 3, 3);
  return mesh;
}

}  // namespace

std::expected<scene_ir::scene::IrScene, SceneIoError> import_stl(const filesys::PersistentFile& file) {
  auto read = file.read_bytes();
  if (!read) return std::unexpected(SceneIoError::of(SceneIoError::Kind::IoError, read.error().message));
  const std::vector<std::uint8_t>& bytes = *read;

  IrMesh mesh;
  // Text seldom passes as binary: byte 83 is the count's highest, and even a line feed there
  // (0x0A) announces at least 167,772,160 records, over 8 GB.
  if (const auto count = binary_triangle_count(bytes)) {
    mesh = parse_binary(bytes, *count);
  } else {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!is_valid_utf8_text(text)) return std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
    // A byte-order mark written by a text editor is not part of "solid".
    text = skip_utf8_bom(text);
    if (!is_ascii_stl(text)) return std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
    mesh = parse_ascii(text);
  }

  scene_ir::scene::IrScene scene;
  scene.name = file.file_stem();
  mesh.name = scene.name;
  scene.meshes.push_back(std::move(mesh));
  scene.set_default_instances();
  return scene;
}

}  // namespace duviraza::scene::stl
