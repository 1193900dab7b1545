#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/model/model.hpp"
#include "core/model/surface/mesh_check.hpp"

// The surface build: brings a surface's derived state (runtime.hpp) up to
// date with its stored fields, doing only what its rebuild flags ask for.
namespace core::model::surface {

/// Whether a surface gets a padding skirt, and how wide it is in UV units.
struct PaddingParameters {
  bool enabled = false;
  float width = 0.0f;
};

/// The padding of `surface`: never for the core state's own surface; for a
/// document surface whose texture set (`texture_set_idx` within
/// `texture_sets`) exists, enabled when the set's `padding` is not 0, with
/// width `padding` / min(reference width, height) when both are non-zero;
/// without a texture set always enabled. The width defaults to 1/1024. Pure.
PaddingParameters padding_parameters(const MeshSurface& surface, std::span<const TextureSet> texture_sets,
                                     bool is_document_surface);

/// Rebuilds what the surface's flags ask for, then clears them:
/// - source stage (`needs_source_rebuild`): the mesh and UV wire lists,
///   island labels and render tangents;
/// - query stage (`needs_query_rebuild`): the padding skirt when padding is
///   enabled (without it, or when the skirt cannot be made, the bare mesh)
///   and the visibility query mesh over it;
/// - the GPU slot is emptied after each stage that ran, and when
///   `needs_gpu_refresh` is set.
/// The half-edge mesh both stages need is built once per call.
///
/// Errors: the mesh's arrays do not fit together (`check_surface_mesh`); the
/// surface's derived fields are then emptied (nothing is drawn or picked),
/// the error is kept in `build_error`, and the flags are cleared all the
/// same. Main thread; the parallel parts run on oneTBB's pool and give the
/// same result whatever the number of threads.
std::expected<void, SurfaceMeshError> rebuild_caches(MeshSurface& surface, std::span<const TextureSet> texture_sets,
                                                     bool is_document_surface);

/// A surface whose build failed: its index in the document's list, or none
/// for the core state's own surface.
struct SurfaceBuildFailure {
  std::optional<std::size_t> surface_index;
  SurfaceMeshError error;
};

/// The surface builds of the post-action pass: resolves which document
/// surfaces are shown, builds every document surface in list order, then the
/// core state's own surface (`SurfaceContainer::uv_plane`, never padded).
/// Returns the surfaces that could not be built. Main thread.
std::vector<SurfaceBuildFailure> rebuild_surfaces(Model& model);

}  // namespace core::model::surface
