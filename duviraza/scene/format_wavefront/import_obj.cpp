#include "duviraza/scene/format_wavefront/import_obj.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/scene/format_stl/text_lines.hpp"
#include "duviraza/scene/format_wavefront/decode_text.hpp"
#include "duviraza/scene/format_wavefront/mtl.hpp"
#include "duviraza/scene/format_wavefront/obj_parser.hpp"
#include "support/reserve_mapped.hpp"

namespace duviraza::scene::wavefront {

std::expected<scene_ir::scene::IrScene, SceneIoError> import_obj(const filesys::PersistentFile& file,
                                                                 bool mesh_only) {
  std::vector<std::uint8_t> bytes;
  auto reader = file.reader();
  // A file that cannot be opened is reported, never read as an empty model,
  // with the system's text of the failure like the other importers.
  if (!reader) {
    const auto why = file.read_bytes();
    return std::unexpected(SceneIoError::of(SceneIoError::Kind::IoError,
                                            why ? reader.error().debug_string() : why.error().message));
  }
  {
    // Sized up front: growing a buffer of a large model by doubling costs
    // as much as reading it.
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(file.path(), ec); !ec && file.is_file_system())
      support::reserve_mapped(bytes, static_cast<std::size_t>(size));
    if (auto read = (*reader)->read_to_end(bytes); !read)
      return std::unexpected(SceneIoError::of(SceneIoError::Kind::IoError, read.error().message));
  }
  // UTF-8 text (the common case) is parsed where it lies; other encodings
  // are converted first.
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const bool utf16 = raw.starts_with("\xFE\xFF") || raw.starts_with("\xFF\xFE");
  std::string converted;
  std::string_view text;
  if (!utf16 && stl::is_valid_utf8_text(raw)) {
    text = stl::skip_utf8_bom(raw);
  } else {
    auto decoded = decode_text(bytes);
    if (!decoded) return std::unexpected(decoded.error());
    converted = std::move(*decoded);
    text = converted;
  }
  auto content = parse_obj(text, mesh_only);
  if (!content) return std::unexpected(content.error());
  bytes = {};
  converted = {};

  auto materials = resolve_obj_materials(*content, file);
  if (!materials) return std::unexpected(materials.error());

  scene_ir::scene::IrScene scene;
  scene.name = file.file_stem();
  scene.meshes.reserve(content->meshes.size());
  for (ObjMesh& m : content->meshes) scene.meshes.push_back(std::move(m.mesh));
  scene.materials = std::move(materials->materials);
  scene.textures = std::move(materials->textures);
  scene.set_default_instances();
  return scene;
}

}  // namespace duviraza::scene::wavefront
