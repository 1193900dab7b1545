#include "duviraza/scene/format_wavefront/obj_parser.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "duviraza/scene/format_stl/text_lines.hpp"
#include "support/reserve_mapped.hpp"
#include "scene-ir/mesh/normals.hpp"

// Sections: index fields, line continuation, the parser state and its
// statements, finishing a mesh, the entry.
namespace duviraza::scene::wavefront {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using scene_ir::mesh::IrMesh;

// ---- Index fields ---------------------------------------------------------

enum class IndexStatus : std::uint8_t { Ok, Invalid, Overflow };

struct ParsedIndex {
  IndexStatus status = IndexStatus::Invalid;
  std::int64_t value = 0;
};

// One field of a face corner ("12" of "12/3/4"): its text, up to the next
// "/" or the end, and its index. An index is an optional "-" and at least one
// decimal digit, nothing else. A value outside the 32-bit signed range is
// reported as overflow instead of being wrapped into some unrelated,
// possibly valid, index.
struct CornerField {
  std::string_view text;
  ParsedIndex index;
};

// Reads the field starting at `at` into `out` in one pass over its bytes
// and leaves `at` on the "/" after it (or at the end). (Filled in place: a
// field returned by value is built on the stack and copied through a wide
// load that must wait for the narrow stores before it.)
void read_corner_field(std::string_view token, std::size_t& at, CornerField& out) {
  const std::size_t start = at;
  std::size_t i = at;
  const bool negative = i < token.size() && token[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  std::int64_t value = 0;
  bool overflow = false, valid = true;
  for (; i < token.size() && token[i] != '/'; ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') {
      valid = false;
      continue;
    }
    if (!overflow) {
      value = value * 10 + (c - '0');
      overflow = value > std::int64_t{1} << 31;
    }
  }
  at = i;
  out.text = token.substr(start, i - start);
  out.index.value = 0;
  if (!valid || i == digits) {
    out.index.status = IndexStatus::Invalid;
    return;
  }
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
    out.index.status = IndexStatus::Overflow;
  } else {
    out.index.status = IndexStatus::Ok;
    out.index.value = value;
  }
}

// 1-based from the start for positive values, from the end for the others
// (-1 is the last element read so far; 0 is never valid).
std::optional<std::size_t> resolve_index(std::int64_t i, std::size_t count) {
  const std::int64_t r = i > 0 ? i - 1 : static_cast<std::int64_t>(count) + i;
  if (r < 0 || static_cast<std::uint64_t>(r) >= count) return std::nullopt;
  return static_cast<std::size_t>(r);
}

// ---- Line continuation ----------------------------------------------------

// Text whose lines ending in "\" are joined to the next with a space, or none
// when no line continues (the common case, checked without copying).
std::optional<std::string> join_continued_lines(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::nullopt;
  bool any = false;
  stl::LineReader probe(text);
  while (const auto line = probe.next()) {
    if (stl::trim_trailing_whitespace(*line).ends_with('\\')) {
      any = true;
      break;
    }
  }
  if (!any) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  stl::LineReader lines(text);
  while (const auto line = lines.next()) {
    const std::string_view trimmed = stl::trim_trailing_whitespace(*line);
    if (trimmed.ends_with('\\')) {
      out.append(trimmed.substr(0, trimmed.size() - 1));
      out.push_back(' ');
    } else {
      out.append(trimmed);
      out.push_back('\n');
    }
  }
  return out;
}

std::string join_tokens(const std::vector<std::string_view>& tokens, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (i > from) out.push_back(' ');
    out.append(tokens[i]);
  }
  return out;
}

SceneIoError invalid_obj(std::string text) { return SceneIoError::of(SceneIoError::Kind::InvalidObj, std::move(text)); }

std::string line_prefix(std::uint64_t line) { return "line " + std::to_string(line) + ": "; }

// ---- Parser state ---------------------------------------------------------

class ObjParser {
 public:
  explicit ObjParser(bool mesh_only) : mesh_only_(mesh_only) { content_.has_face_material_names = !mesh_only; }

  std::expected<void, SceneIoError> parse(std::string_view text) {
    reserve_for(text);
    std::vector<std::string_view> tokens;
    stl::LineReader lines(text);
    std::uint64_t number = 0;
    while (const auto line = lines.next()) {
      ++number;
      stl::split_tokens(*line, tokens);
      if (tokens.empty() || tokens[0][0] == '#') continue;
      const std::string_view keyword = tokens[0];
      if (keyword == "v") {
        read_vertex(tokens);
      } else if (keyword == "f") {
        if (auto r = read_face(tokens, number); !r) return r;
      } else if (keyword == "vt") {
        all_tex_coords_.push_back({stl::parse_f32_at(tokens, 1, 0), stl::parse_f32_at(tokens, 2, 0)});
      } else if (keyword == "vn") {
        all_normals_.push_back(
            {stl::parse_f32_at(tokens, 1, 0), stl::parse_f32_at(tokens, 2, 0), stl::parse_f32_at(tokens, 3, 0)});
      } else if (keyword == "g" || keyword == "o") {
        if (auto r = finish_mesh(); !r) return r;
        object_name_ = tokens.size() > 1 ? std::string(tokens[1]) : std::string("unnamed");
      } else if (keyword == "mtllib") {
        if (mesh_only_) continue;
        std::string path = join_tokens(tokens, 1);
        if (!path.empty()) content_.material_library = std::move(path);
      } else if (keyword == "usemtl") {
        if (mesh_only_) continue;
        std::string name = join_tokens(tokens, 1);
        material_name_ = name.empty() ? kNoMaterialName : intern_material_name(std::move(name));
      }
    }
    return finish_mesh();
  }

  ObjContent take() { return std::move(content_); }

 private:
  // Counts the statements that fill the big lists in one quick pass, so the
  // lists of a large model are allocated once instead of grown by copying.
  // The current mesh is sized too when the file has no "g" or "o" lines
  // (then it is the only mesh).
  void reserve_for(std::string_view text) {
    std::size_t v = 0, vt = 0, vn = 0, f = 0;
    bool groups = false;
    stl::LineReader lines(text);
    while (const auto line = lines.next()) {
      std::size_t i = 0;
      while (i < line->size() && ((*line)[i] == ' ' || (*line)[i] == '\t')) ++i;
      if (i >= line->size()) continue;
      const char a = (*line)[i];
      const char b = i + 1 < line->size() ? (*line)[i + 1] : '\n';
      if (a == 'v' && (b == ' ' || b == '\t')) ++v;
      else if (a == 'v' && b == 't') ++vt;
      else if (a == 'v' && b == 'n') ++vn;
      else if (a == 'f' && (b == ' ' || b == '\t')) ++f;
      else if ((a == 'g' || a == 'o') && (b == ' ' || b == '\t' || b == '\n' || b == '\r')) groups = true;
    }
    support::reserve_mapped(all_positions_, v);
    support::reserve_mapped(all_tex_coords_, vt);
    support::reserve_mapped(all_normals_, vn);
    if (groups) return;
    support::reserve_mapped(mesh_.indices, 3 * f);
    support::reserve_mapped(mesh_.face_sizes, f);
    if (!mesh_only_) support::reserve_mapped(face_material_names_, f);
    if (vt) support::reserve_mapped(corner_uvs_, 3 * f);
    if (vn) support::reserve_mapped(corner_normals_, 3 * f);
  }

  void read_vertex(const std::vector<std::string_view>& tokens) {
    all_positions_.push_back(
        {stl::parse_f32_at(tokens, 1, 0), stl::parse_f32_at(tokens, 2, 0), stl::parse_f32_at(tokens, 3, 0)});
    const bool coloured = tokens.size() > 4;
    if (coloured && !any_color_) {
      // Colours are kept only once one appears; the vertices before it are white.
      any_color_ = true;
      all_colors_.assign(all_positions_.size() - 1, Vec4{1, 1, 1, 1});
    }
    if (!any_color_) return;
    if (coloured)
      all_colors_.push_back(
          {stl::parse_f32_at(tokens, 4, 1), stl::parse_f32_at(tokens, 5, 1), stl::parse_f32_at(tokens, 6, 1), 1});
    else
      all_colors_.push_back({1, 1, 1, 1});
  }

  std::uint32_t intern_material_name(std::string name) {
    auto [it, inserted] = material_ids_.try_emplace(name, static_cast<std::uint32_t>(content_.material_names.size()));
    if (inserted) content_.material_names.push_back(std::move(name));
    return it->second;
  }

  std::expected<void, SceneIoError> read_face(const std::vector<std::string_view>& tokens, std::uint64_t line) {
    const std::size_t corners_before = mesh_.indices.size();
    std::uint32_t n = 0, with_uv = 0, with_normal = 0;
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      if (n == 65535) return std::unexpected(invalid_obj(line_prefix(line) + "face has too many vertices"));
      ++n;
      const std::string_view token = tokens[t];
      // Up to three fields between slashes; anything after a third slash
      // is not read.
      CornerField fields[3];
      std::size_t field_count = 0;
      for (std::size_t at = 0; field_count < 3;) {
        read_corner_field(token, at, fields[field_count++]);
        if (at == token.size()) break;
        ++at;  // past the slash
      }

      const ParsedIndex position = fields[0].index;
      if (position.status == IndexStatus::Invalid)
        return std::unexpected(
            invalid_obj(line_prefix(line) + "face vertex '" + std::string(token) + "' has no valid position index"));
      const auto p = position.status == IndexStatus::Ok ? resolve_index(position.value, all_positions_.size())
                                                        : std::nullopt;
      if (!p) return std::unexpected(out_of_range(line, "position", position, fields[0].text));
      mesh_.indices.push_back(*p);

      if (field_count >= 2 && !fields[1].text.empty()) {
        const ParsedIndex uv = fields[1].index;
        if (uv.status == IndexStatus::Invalid)
          return std::unexpected(invalid_obj(line_prefix(line) + "texture-coordinate index '" +
                                             std::string(fields[1].text) + "' is invalid"));
        const auto u = uv.status == IndexStatus::Ok ? resolve_index(uv.value, all_tex_coords_.size()) : std::nullopt;
        if (!u) return std::unexpected(out_of_range(line, "texture-coordinate", uv, fields[1].text));
        if (with_uv == 0 && corner_uvs_.size() < corners_before) corner_uvs_.resize(corners_before, Vec2{0, 0});
        corner_uvs_.push_back(all_tex_coords_[*u]);
        ++with_uv;
      }
      if (field_count >= 3 && !fields[2].text.empty()) {
        const ParsedIndex normal = fields[2].index;
        if (normal.status == IndexStatus::Invalid)
          return std::unexpected(
              invalid_obj(line_prefix(line) + "normal index '" + std::string(fields[2].text) + "' is invalid"));
        const auto k = normal.status == IndexStatus::Ok ? resolve_index(normal.value, all_normals_.size())
                                                        : std::nullopt;
        if (!k) return std::unexpected(out_of_range(line, "normal", normal, fields[2].text));
        corner_normals_.push_back(all_normals_[*k]);
        ++with_normal;
      }
    }

    if (n < 3)
      return std::unexpected(invalid_obj(line_prefix(line) + "face has only " + std::to_string(n) +
                                         " vertices; at least 3 are required"));
    if (with_uv != 0 && with_uv != n)
      return std::unexpected(invalid_obj(line_prefix(line) + "face has incomplete texture-coordinate attributes"));
    if (!corner_uvs_.empty()) corner_uvs_.resize(mesh_.indices.size(), Vec2{0, 0});
    if (with_normal != 0 && with_normal != n)
      return std::unexpected(invalid_obj(line_prefix(line) + "face has incomplete normal attributes"));
    if (with_normal == n) {
      if (!normal_ranges_.empty() && normal_ranges_.back().second == corners_before)
        normal_ranges_.back().second = mesh_.indices.size();
      else
        normal_ranges_.emplace_back(corners_before, mesh_.indices.size());
    }
    mesh_.face_sizes.push_back(static_cast<std::uint16_t>(n));
    has_faces_ = true;
    if (!mesh_only_) face_material_names_.push_back(material_name_);
    return {};
  }

  static SceneIoError out_of_range(std::uint64_t line, const char* what, const ParsedIndex& index,
                                   std::string_view field) {
    // An overflowing index is shown as written; it has no 32-bit value.
    const std::string value = index.status == IndexStatus::Ok ? std::to_string(index.value) : std::string(field);
    return invalid_obj(line_prefix(line) + what + " index " + value + " is out of range");
  }

  // ---- Finishing a mesh ---------------------------------------------------

  std::expected<void, SceneIoError> finish_mesh() {
    if (!has_faces_ || mesh_.indices.empty()) return {};

    // Renumber into the mesh's own vertices in order of first use; the stamp
    // array stands for a per-mesh map from global to local index.
    if (stamp_.size() < all_positions_.size()) {
      stamp_.resize(all_positions_.size(), 0);
      local_.resize(all_positions_.size(), 0);
    }
    ++generation_;
    std::vector<Vec4> colors;
    for (std::uint64_t& index : mesh_.indices) {
      if (stamp_[index] != generation_) {
        stamp_[index] = generation_;
        local_[index] = mesh_.positions.size();
        mesh_.positions.push_back(all_positions_[index]);
        if (any_color_) colors.push_back(all_colors_[index]);
      }
      index = local_[index];
    }
    if (any_color_) mesh_.colors = std::move(colors);

    if (!corner_uvs_.empty()) mesh_.uvs = std::exchange(corner_uvs_, {});

    if (!corner_normals_.empty()) {
      if (corner_normals_.size() == mesh_.indices.size()) {
        mesh_.normals = std::exchange(corner_normals_, {});
      } else {
        mesh_.normals.reset();
        scene_ir::mesh::compute_vertex_normals(mesh_);
        if (!mesh_.normals || mesh_.normals->size() != mesh_.indices.size())
          return std::unexpected(invalid_obj("mesh '" + object_name_ + "' could not generate missing normals"));
        std::size_t next = 0;
        for (const auto& [begin, end] : normal_ranges_)
          for (std::uint64_t c = begin; c < end; ++c) (*mesh_.normals)[c] = corner_normals_[next++];
        corner_normals_.clear();
      }
      normal_ranges_.clear();
    }

    mesh_.name = object_name_;
    content_.meshes.push_back(ObjMesh{std::move(mesh_), std::move(face_material_names_)});
    mesh_ = IrMesh{};
    face_material_names_ = {};
    has_faces_ = false;
    return {};
  }

  bool mesh_only_;
  ObjContent content_;
  std::unordered_map<std::string, std::uint32_t> material_ids_;

  std::vector<Vec3> all_positions_;
  std::vector<Vec4> all_colors_;  // empty until a coloured vertex appears, then one per position
  std::vector<Vec2> all_tex_coords_;
  std::vector<Vec3> all_normals_;
  bool any_color_ = false;

  IrMesh mesh_;
  std::vector<Vec2> corner_uvs_;
  std::vector<Vec3> corner_normals_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> normal_ranges_;
  std::vector<std::uint32_t> face_material_names_;
  bool has_faces_ = false;
  std::string object_name_ = "default";
  std::uint32_t material_name_ = kNoMaterialName;

  std::vector<std::uint32_t> stamp_;
  std::vector<std::uint64_t> local_;
  std::uint32_t generation_ = 0;
};

}  // namespace

// ---- Entry ----------------------------------------------------------------

std::expected<ObjContent, SceneIoError> parse_obj(std::string_view text, bool mesh_only) {
  const std::optional<std::string> joined = join_continued_lines(text);
  ObjParser parser(mesh_only);
  if (auto r = parser.parse(joined ? std::string_view(*joined) : text); !r) return std::unexpected(r.error());
  return parser.take();
}

}  // namespace duviraza::scene::wavefront
