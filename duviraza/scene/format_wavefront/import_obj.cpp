#include "duviraza/scene/format_wavefront/import_obj.hpp"

#include <vector>

#include "duviraza/scene/format_wavefront/decode_text.hpp"
#include "duviraza/scene/format_wavefront/mtl.hpp"
#include "duviraza/scene/format_wavefront/obj_parser.hpp"

namespace duviraza::scene::wavefront {

std::expected<scene_ir::scene::IrScene, SceneIoError> import_obj(const filesys::PersistentFile& file,
                                                                 bool mesh_only) {
  std::vector<std::uint8_t> bytes;
  if (auto reader = file.reader()) {
    if (!(*reader)->read_to_end(bytes)) bytes.clear();
  }
  auto text = decode_text(bytes);
  if (!text) return std::unexpected(text.error());
  bytes = {};
  auto content = parse_obj(*text, mesh_only);
  if (!content) return std::unexpected(content.error());
  text->clear();
  text->shrink_to_fit();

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
