/*
 * Turns a scene file's path into the importer that reads it. The load call first asks the
 * extension lookup for a format and stops with an error when there is none; otherwise it hands the
 * file to that format's importer and returns the result untouched. Nothing is kept between calls.
 */
#include "duviraza/scene/import.hpp"

#include <string>

#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "duviraza/scene/format_gltf/import_gltf.hpp"
#include "duviraza/scene/format_stl/import_stl.hpp"
#include "duviraza/scene/format_wavefront/import_obj.hpp"

namespace duviraza::scene {

std::optional<SceneFormat> scene_format_for_path(const std::filesystem::path& path) {
  // A trailing separator or "." component does not count: "dir/scene.obj/"
  // still names scene.obj.
  std::filesystem::path p = path;
  // The relative-path test ends the loop at a root, whose parent is itself; without it "/" would
  // spin forever.
  while (!p.empty() && (p.filename().empty() || p.filename() == ".") && p.has_relative_path())
    p = p.parent_path();
  const std::string name = p.has_relative_path() ? p.filename().string() : std::string();
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // Refuses "scene", ".obj" and "scene."; "a.b.obj" passes because the last dot counts.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  // Done by hand so the process locale cannot change the result.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "glb" || ext == "vrm" || ext == "gltf") return SceneFormat::Gltf;
  if (ext == "fbx") return SceneFormat::Fbx;
  if (ext == "obj") return SceneFormat::Obj;
  if (ext == "stl") return SceneFormat::Stl;
  return std::nullopt;
}

std::expected<IrScene, SceneIoError> load_scene_file(const filesys::PersistentFile& file,
                                                     bool mesh_only) {
  const auto format = scene_format_for_path(file.path());
  if (!format) return std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
  switch (*format) {
    case SceneFormat::Gltf: return gltf::import_gltf(file, mesh_only);
    case SceneFormat::Fbx: return fbx::import_fbx(file, mesh_only);
    case SceneFormat::Obj: return wavefront::import_obj(file, mesh_only);
    // The STL importer takes no `mesh_only`, so the flag has no effect here.
    case SceneFormat::Stl: return stl::import_stl(file);
  }
  // Not reached: every format has an importer.
  return std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
}

}  // namespace duviraza::scene
