// Meshes, scenes and the environment. The layer images are in
// layer_image_op.cpp.
#include "core/state/editor/import_op.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/model/surface/runtime.hpp"
#include "core/model/surface/scene_surfaces.hpp"
#include "core/state/editor/operation.hpp"
#include "duviraza/image/load.hpp"
#include "duviraza/scene/import.hpp"
#include "scene-ir/mesh/manifold.hpp"
#include "scene-ir/mesh/preparation.hpp"
#include "scene-ir/mesh/topology.hpp"

namespace core::state::editor {

using scene_ir::scene::IrScene;

namespace {

// "notification.import.scene_failed" for a scene file that did not load.
void notify_scene_load_failure(EditorContext& ctx, const filesys::PersistentFile& file,
                               const duviraza::scene::SceneIoError& error) {
  notify_error(ctx, "notification.import.scene_failed",
               {{"name", file_display_name(file)}, {"error", error.debug_string()}});
}

// The scene in `file`. Memory that runs out anywhere in the import fails it
// as a file that cannot be read does ("Cannot allocate memory"): what the
// importer built is released as the failure unwinds (the FBX importer's
// reader program is ended and reaped then too), and nothing was changed yet.
std::expected<IrScene, duviraza::scene::SceneIoError> load_scene(const filesys::PersistentFile& file,
                                                                 bool mesh_only) {
  try {
    return duviraza::scene::load_scene_file(file, mesh_only);
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        duviraza::scene::SceneIoError::of(duviraza::scene::SceneIoError::Kind::IoError, std::strerror(ENOMEM)));
  }
}

// Adds `scene` to the document as surfaces and texture sets, or tells why
// it could not (the document is then unchanged).
void add_scene_to_document(EditorContext& ctx, const IrScene& scene) {
  auto added = core::model::surface::add_scene_surfaces(scene, ctx.model);
  if (!added) notify_error_text(ctx, "Could not import scene: " + added.error().text());
}

bool has_content(const core::model::Model& model) {
  return !model.domains.custom.empty() || !model.texture_sets.empty() || !model.surfaces.surfaces.empty();
}

// A new set-up with `scene`, replacing any set-up in progress.
void start_setup(EditorContext& ctx, IrScene scene) {
  InitialDocumentSetup setup;
  setup.name = application::tracked::Tracked<std::string>(scene.name);
  setup.scene = std::move(scene);
  ctx.editor.initial_setup = std::move(setup);
}

}  // namespace

// ---------------------------------------------------------------------------
// Meshes, scenes and the environment

void import_mesh_surface(EditorContext& ctx, const filesys::PersistentFile& file) {
  const std::string name = file_display_name(file);
  auto scene = load_scene(file, /*mesh_only=*/true);
  if (!scene) {
    return notify_error(ctx, "notification.import.mesh_surface_failed",
                        {{"name", name}, {"error", scene.error().debug_string()}});
  }
  if (scene->meshes.empty()) return notify_error(ctx, "notification.import.mesh_surface_no_meshes", {{"name", name}});

  // The mesh is prepared before the document changes: memory that runs out
  // here fails the import like a preparation failure.
  std::optional<core::model::TriangleMesh> triangles;
  try {
    auto mesh = scene_ir::mesh::prepare_mesh(*scene);
    if (!mesh) return notify_error_text(ctx, "Could not import mesh: " + mesh.error().text());
    scene_ir::mesh::fix_non_manifold(*mesh);
    scene_ir::mesh::fan_triangulate_faces(*mesh);
    // A mesh whose indices do not fit 32 bits cannot become a surface; it is
    // reported like a preparation failure.
    auto converted = core::model::surface::from_ir_mesh(std::move(*mesh));
    if (!converted)
      return notify_error_text(ctx, "Could not import mesh: " + std::string(converted.error().message()));
    triangles = std::move(*converted);
  } catch (const std::bad_alloc&) {
    return notify_error_text(ctx, "Could not import mesh: " + std::string(std::strerror(ENOMEM)));
  }

  notify(ctx, "notification.import.mesh_surface_imported", {{"name", name}});
  auto& container = ctx.model.surfaces;
  container.surfaces.push_back(core::model::surface::make_surface(std::move(*triangles)));
  if (!container.active_surface_idx) container.active_surface_idx = container.surfaces.size() - 1;
  redraw_shown_surfaces(ctx);
}

void set_environment_hdri(EditorContext& ctx, const filesys::PersistentFile& file) {
  auto picture = duviraza::image::load_image_file(file, /*premultiply=*/true);
  if (!picture) {
    return notify_error(ctx, "notification.import.hdr_failed",
                        {{"name", file_display_name(file)},
                         {"error", duviraza::image::image_load_error_name(picture.error())}});
  }
  const auto& pixels = picture->pixels;
  const std::uint32_t width = picture->width;
  EnvironmentPicture environment;
  environment.width = width;
  environment.height = picture->height;
  environment.pixel = [&](std::uint32_t column, std::uint32_t row) {
    const std::uint64_t index = std::uint64_t{column} + std::uint64_t{row} * width;
    return index < pixels.size() ? pixels[index] : mathlib::Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  };
  ctx.host.set_environment(environment);
}

void import_scene(EditorContext& ctx, const filesys::PersistentFile& file) {
  auto scene = load_scene(file, /*mesh_only=*/false);
  if (!scene) return notify_scene_load_failure(ctx, file, scene.error());
  add_scene_to_document(ctx, *scene);
}

void import_scene_file(EditorContext& ctx, const filesys::PersistentFile& file) {
  auto scene = load_scene(file, /*mesh_only=*/false);
  if (!scene) return notify_scene_load_failure(ctx, file, scene.error());
  if (has_content(ctx.model)) ctx.editor.pending_import = std::move(*scene);
  else start_setup(ctx, std::move(*scene));
}

void add_pending_scene_to_document(EditorContext& ctx) {
  auto& pending = ctx.editor.pending_import;
  if (!pending) return;
  const IrScene scene = std::move(*pending);
  pending.reset();
  add_scene_to_document(ctx, scene);
}

void create_document_from_pending_scene(EditorContext& ctx) {
  auto& pending = ctx.editor.pending_import;
  if (!pending) return;
  IrScene scene = std::move(*pending);
  pending.reset();
  ctx.model = core::model::Model::make_empty();
  // The UV plane went with the old model: it is built again for the new
  // one, whatever size it was last built for.
  ctx.editor.uv_plane_cache = UvPlaneCache{};
  // The old document's steps would restore its layers and surfaces into the
  // new one.
  ctx.history.clear();
  ctx.host.sync_viewport_states();
  start_setup(ctx, std::move(scene));
}

void import_scene_into_setup(EditorContext& ctx, const filesys::PersistentFile& file) {
  if (!ctx.editor.initial_setup) return;
  auto scene = load_scene(file, /*mesh_only=*/false);
  if (!scene) return notify_error_text(ctx, scene.error().message());
  auto& setup = *ctx.editor.initial_setup;
  setup.scene = std::move(*scene);
  // VRM avatars are usually drawn with transparency. The extension must be
  // exactly "vrm": the importer reads "VRM" too, but this choice does not
  // follow it.
  if (file.path().filename().extension() == ".vrm") setup.texture_set_display_policy.overwrite(1);
}

}  // namespace core::state::editor
