/*
 * Takes an FBX file from disk to an `IrScene` in two stages. `import_with_reader` reads the bytes,
 * has the reader program parse them into an `FbxScene` and hands that to `convert_fbx_scene`. The
 * conversion runs textures, materials and meshes in that order, because the three steps share one
 * `FbxWorkingMaps`. Both `import_fbx` overloads differ only in where the path of the reader
 * program comes from.
 */
#include "duviraza/scene/format_fbx/import_fbx.hpp"

#include <vector>

#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "duviraza/scene/format_fbx/fbx_log.hpp"
#include "duviraza/scene/format_fbx/materials.hpp"
#include "duviraza/scene/format_fbx/mesh_conversion.hpp"
#include "filesys/text.hpp"

namespace duviraza::scene::fbx {

std::expected<scene_ir::scene::IrScene, SceneIoError> convert_fbx_scene(const FbxScene& scene,
                                                                        const filesys::PersistentFile& file,
                                                                        bool mesh_only) {
  fbx_log("Parsed scene: nodes=" + std::to_string(scene.nodes.size()) + ", meshes=" +
          std::to_string(scene.meshes.size()) + ", materials=" + std::to_string(scene.materials.size()) +
          ", textures=" + std::to_string(scene.textures.size()));
  scene_ir::scene::IrScene out;
  out.name = file.file_stem();
  FbxWorkingMaps maps;
  // With `mesh_only`, `maps` stays as constructed but is still passed to the mesh conversion
  // below.
  if (!mesh_only) resolve_fbx_textures(scene, file, out.textures, maps);
  fbx_log("Resolved " + std::to_string(out.textures.size()) + " unique texture images");
  if (!mesh_only) convert_fbx_materials(scene, out.materials, maps);
  fbx_log("Converted " + std::to_string(out.materials.size()) + " materials");

  for (const FbxNode& node : scene.nodes) {
    // The index is checked here because decoding a scene does not check it; a node pointing past
    // the meshes is skipped like one without a mesh.
    if (!node.mesh || *node.mesh >= scene.meshes.size()) continue;
    const FbxMesh& mesh = scene.meshes[*node.mesh];
    auto converted = convert_fbx_mesh(scene, node, mesh, maps);
    // One mesh that cannot be converted ends the whole import; the instances built so far are
    // dropped.
    if (!converted) return std::unexpected(converted.error());
    scene_ir::scene::IrInstance instance;
    // Column `c` starts at element `c * 4`, so the translation (`c` = 3) comes from elements 12 to
    // 14. The fourth row is not read but set to 0, 0, 0, 1.
    for (int c = 0; c < 4; ++c)
      instance.transform.cols[c] = {static_cast<float>(node.geometry_to_world[c * 4]),
                                    static_cast<float>(node.geometry_to_world[c * 4 + 1]),
                                    static_cast<float>(node.geometry_to_world[c * 4 + 2]), c == 3 ? 1.0f : 0.0f};
    // Taken before the mesh is appended, so it is the index the mesh is about to get. It counts
    // converted meshes, not nodes: if node 0 has no mesh, node 1 gets index 0.
    instance.mesh = out.meshes.size();
    instance.name = node.name.empty() ? mesh.name : node.name;
    out.meshes.push_back(std::move(*converted));
    out.instances.push_back(std::move(instance));
  }
  fbx_log("Converted " + std::to_string(out.instances.size()) + " mesh instances");
  return out;
}

namespace {

std::expected<scene_ir::scene::IrScene, SceneIoError> import_with_reader(
    const filesys::PersistentFile& file, bool mesh_only,
    const std::expected<std::filesystem::path, std::string>& reader_program) {
  auto read = file.read_bytes();
  if (!read) return std::unexpected(SceneIoError::of(SceneIoError::Kind::IoError, read.error().message));
  std::vector<std::uint8_t> bytes = std::move(*read);
  const std::string file_name = file.path().has_filename() ? filesys::path_to_text(file.path().filename()) : "";
  fbx_log("Importing '" + file_name + "' (" + std::to_string(bytes.size()) + " bytes)");
  // Starts as an error: the reason why no reader program was found, or an empty text that the next
  // line replaces.
  std::expected<FbxScene, std::string> parsed = std::unexpected(reader_program ? std::string() : reader_program.error());
  if (reader_program) parsed = read_fbx_scene_isolated(bytes, mesh_only, fbx_reader_run(*reader_program, bytes));
  bytes = {};
  if (!parsed) {
    fbx_log("Failed to parse '" + file_name + "': " + parsed.error());
    // The diagnostic text goes only to the log; the caller gets the same kind for a missing reader
    // and a failed parse.
    return std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
  }
  return convert_fbx_scene(*parsed, file, mesh_only);
}

}  // namespace

std::expected<scene_ir::scene::IrScene, SceneIoError> import_fbx(const filesys::PersistentFile& file,
                                                                 bool mesh_only) {
  return import_with_reader(file, mesh_only, find_fbx_reader_program());
}

std::expected<scene_ir::scene::IrScene, SceneIoError> import_fbx(const filesys::PersistentFile& file, bool mesh_only,
                                                                 const std::filesystem::path& reader_program) {
  // The path becomes an `expected` that holds a value, so the branch for a missing reader program
  // is not taken on this route.
  return import_with_reader(file, mesh_only, reader_program);
}

}  // namespace duviraza::scene::fbx
