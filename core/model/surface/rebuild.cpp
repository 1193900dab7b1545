/*
 * Brings a surface's derived data up to date in two stages, each run only when its flag is set.
 * The mesh is checked first, then one half-edge mesh is built for both stages; the source stage
 * reads it, and the query stage consumes it to grow the padding skirt. A failure in the check or
 * the half-edge build empties the derived data instead of leaving results of an older mesh. The
 * flags are cleared on either outcome.
 */
#include "core/model/surface/rebuild.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "core/model/surface/query_mesh/visibility.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/surface/topology_mesh.hpp"
#include "core/model/surface/topology_mesh/wire_indices.hpp"
#include "emesh-uv/analisys.hpp"
#include "ruzazi-accel/uv.hpp"

namespace core::model::surface {
namespace {

// In UV units; used when there is no texture set or a side of its reference size is 0.
constexpr float kDefaultPaddingWidth = 1.0f / 1024.0f;

// Leaves the flags and `build_error` alone; the caller sets those.
void clear_derived(SurfaceRuntime& rt) {
  rt.wire_indices = {};
  rt.uv_wire_indices = {};
  rt.triangle_islands = {};
  rt.render_tangents = {};
  rt.visibility_query = VisibilityQueryMesh{};
}

void clear_flags(SurfaceRuntime& rt) {
  rt.needs_source_rebuild = false;
  rt.needs_query_rebuild = false;
  rt.needs_gpu_refresh = false;
}

void run_source_stage(MeshSurface& surface, SurfaceRuntime& rt, const TopologyMesh& topology) {
  const TriangleMesh& mesh = surface.source_mesh;
  const auto triangles = static_cast<std::uint32_t>(mesh.triangle_count());
  rt.wire_indices = SharedArray<std::uint32_t>(
      build_wire_indices(mesh.indices.span(), static_cast<std::uint32_t>(mesh.positions.size())));
  rt.uv_wire_indices = SharedArray<std::uint32_t>(build_uv_wire_indices(triangles));
  rt.triangle_islands = SharedArray<std::array<std::uint32_t, 2>>(
      emesh_uv::label_islands(topology.data, topology.face_source_triangle, triangles));
  // Shares the source mesh's tangents rather than copying the elements.
  rt.render_tangents = mesh.tangents;
  invalidate_gpu(surface);
}

// Takes the half-edge mesh by value because growing the skirt moves its data away. It may be
// absent, and then the bare mesh is used.
void run_query_stage(MeshSurface& surface, SurfaceRuntime& rt, std::optional<TopologyMesh> topology,
                     const PaddingParameters& padding) {
  const TriangleMesh& mesh = surface.source_mesh;
  std::optional<ruzazi_accel::uv::ExpandedGeometry> expanded;
  if (padding.enabled && topology) {
    expanded = ruzazi_accel::uv::compute_expand_geometry(std::move(topology->data), topology->face_source_triangle,
                                                         padding.width);
  }
  std::vector<std::uint32_t> identity;
  PaddedMesh padded;
  if (expanded) {
    // The spans point into `expanded`, and in the other branch into `identity` and the mesh, so
    // these locals are declared outside the branches to outlive the build call below.
    padded = {expanded->positions, expanded->indices, expanded->uvs, expanded->triangle_map,
              std::move(expanded->padding_outline), expanded->skirt_start};
  } else {
    // Without a skirt each triangle stands for itself, so the map is 0, 1, 2 and so on.
    identity.resize(mesh.triangle_count());
    std::iota(identity.begin(), identity.end(), 0u);
    padded = {mesh.positions.span(), mesh.indices.span(), mesh.uvs.span(), identity, {}};
  }
  rt.visibility_query = build_visibility_query_mesh(std::move(padded), mesh, surface.source_triangle_states);
  invalidate_gpu(surface);
}

}  // namespace

PaddingParameters padding_parameters(const MeshSurface& surface, std::span<const TextureSet> texture_sets,
                                     bool is_document_surface) {
  // Stays null for an index out of range too, which is then treated like having no texture set.
  const TextureSet* set = nullptr;
  if (surface.texture_set_idx && *surface.texture_set_idx < texture_sets.size()) {
    set = &texture_sets[*surface.texture_set_idx];
  }
  PaddingParameters p;
  p.enabled = is_document_surface && (set == nullptr || set->padding != 0);
  p.width = kDefaultPaddingWidth;
  // Padding 8 with a 2048 x 1024 reference gives 8 / 1024, about 0.0078. The zero test also
  // prevents a division by zero.
  if (set != nullptr && set->reference_resolution.x != 0 && set->reference_resolution.y != 0) {
    p.width = static_cast<float>(set->padding) / std::min(static_cast<float>(set->reference_resolution.x),
                                                          static_cast<float>(set->reference_resolution.y));
  }
  return p;
}

std::expected<void, SurfaceMeshError> rebuild_caches(MeshSurface& surface, std::span<const TextureSet> texture_sets,
                                                     bool is_document_surface) {
  SurfaceRuntime& rt = surface_runtime(surface);
  const PaddingParameters padding = padding_parameters(surface, texture_sets, is_document_surface);
  const bool source_stage = rt.needs_source_rebuild;
  const bool query_stage = rt.needs_query_rebuild;

  std::optional<TopologyMesh> topology;
  if (source_stage || query_stage) {
    std::expected<void, SurfaceMeshError> checked = check_surface_mesh(surface);
    // A query stage without padding works on the bare mesh, so the half-edge mesh is skipped when
    // nothing would read it.
    if (checked && (source_stage || padding.enabled)) {
      auto built = TopologyMesh::build(surface.source_mesh);
      if (built) {
        topology = std::move(*built);
      } else {
        checked = std::unexpected(built.error());
      }
    }
    // Both kinds of failure end here. With the flags cleared, a broken mesh is not checked again
    // on later calls until a rebuild flag is set anew.
    if (!checked) {
      clear_derived(rt);
      rt.build_error = checked.error();
      invalidate_gpu(surface);
      clear_flags(rt);
      return checked;
    }
    // Reset only when a stage was due, so a call that just refreshes the GPU slot keeps an earlier
    // error.
    rt.build_error.reset();
  }

  // A source stage that gets this far has a half-edge mesh, since a failed build returned above.
  // It must run first, because the query stage moves that mesh away.
  if (source_stage) run_source_stage(surface, rt, *topology);
  if (query_stage) run_query_stage(surface, rt, std::move(topology), padding);
  if (rt.needs_gpu_refresh) invalidate_gpu(surface);
  clear_flags(rt);
  return {};
}

std::vector<SurfaceBuildFailure> rebuild_surfaces(Model& model) {
  std::vector<SurfaceBuildFailure> failures;
  resolve_effective_visibility(model.surfaces);
  for (std::size_t i = 0; i < model.surfaces.surfaces.size(); ++i) {
    // A failure is recorded and the loop goes on, so one broken surface does not stop the others
    // from being built.
    auto built = rebuild_caches(model.surfaces.surfaces[i], model.texture_sets, true);
    if (!built) failures.push_back({i, built.error()});
  }
  // Passing false turns padding off for this surface, and its failure carries no index because it
  // is not in the list.
  auto built = rebuild_caches(model.surfaces.uv_plane, model.texture_sets, false);
  if (!built) failures.push_back({std::nullopt, built.error()});
  return failures;
}

}  // namespace core::model::surface
