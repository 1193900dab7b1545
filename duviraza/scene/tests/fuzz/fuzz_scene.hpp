#pragma once

// What the scene importers' fuzz targets share: the input written to a file
// of a private folder (the importers read files), and the checks every
// imported scene must pass. Any failed check aborts, which the fuzzer and
// the corpus replay report as a finding.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "duviraza/scene/scene_io_error.hpp"
#include "scene-ir/mesh/preparation.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

/// A folder of this process for the inputs, made once, reused, and removed
/// when the process ends.
inline const std::filesystem::path& input_folder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "quoda-fuzz-XXXXXX").string();
      check(::mkdtemp(pattern.data()) != nullptr);
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

/// Writes `data` to `name` in the input folder and returns its path.
inline std::filesystem::path write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const auto path = input_folder() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  check(static_cast<bool>(out));
  return path;
}

/// Every importer's promise about what it returns: instances and materials
/// that refer to what exists, textures whose pixels fill their size, errors
/// of a known kind; meshes that pass the validity check when the importer
/// checks them (`meshes_valid`; the glTF importer hands its meshes on as
/// read, and mesh preparation refuses the invalid ones). The scene then goes
/// through mesh preparation, as every import does next.
inline void check_result(const std::expected<scene_ir::scene::IrScene, SceneIoError>& result,
                         bool meshes_valid = true) {
  if (!result) {
    check(result.error().kind <= SceneIoError::Kind::TooManyMaterials);
    return;
  }
  if (meshes_valid)
    for (const auto& mesh : result->meshes) check(mesh.is_valid());
  for (const auto& instance : result->instances) check(instance.mesh < result->meshes.size());
  for (const auto& texture : result->textures)
    check(texture.pixels.size() == std::uint64_t{texture.width} * texture.height);
  for (const auto& material : result->materials)
    for (const auto& t : {material.base_color_texture, material.roughness_texture, material.metalness_texture,
                          material.normal_texture, material.occlusion_texture})
      check(!t || *t < result->textures.size());
  if (auto prepared = scene_ir::mesh::prepare_mesh(*result)) check(prepared->is_valid());
}

}  // namespace duviraza::scene::fuzz
