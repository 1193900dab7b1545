// The library's own steps end to end: vertex merging (`merge_vertices`), the
// tangent generation (`generate_tangents`, whose corner welding is the map's
// share) and the whole preparation an import runs on a mesh (`prepare_mesh`,
// non-manifold repair, fan triangulation, vertex normals, tangents). These
// rows use only the library's interface, so the same file builds against
// older code for a before-and-after figure. Items per second are corners:
// on the chosen meshes they stay level as the count doubles while welding
// stays linear.

#include "bench/mesh_prep/meshes.hpp"
#include "scene-ir/mesh/deduplication.hpp"
#include "scene-ir/mesh/manifold.hpp"
#include "scene-ir/mesh/normals.hpp"
#include "scene-ir/mesh/preparation.hpp"
#include "scene-ir/mesh/tangents.hpp"
#include "scene-ir/mesh/topology.hpp"
#include "scene-ir/scene/scene.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace mesh_prep_bench {
namespace {

// What vertex merging reads and changes: positions, corners, faces.
IrMesh merge_input(const IrMesh& m) {
  IrMesh out;
  out.positions = m.positions;
  out.indices = m.indices;
  out.face_sizes = m.face_sizes;
  out.colors = m.colors;
  return out;
}

void merge(benchmark::State& state, const IrMesh& mesh) {
  for (auto _ : state) {
    state.PauseTiming();
    IrMesh m = merge_input(mesh);
    state.ResumeTiming();
    scene_ir::mesh::merge_vertices(m);
    benchmark::DoNotOptimize(m.positions.data());
    state.counters["vertices"] = static_cast<double>(m.positions.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.indices.size()));
}

void tangents(benchmark::State& state, const IrMesh& mesh) {
  for (auto _ : state) benchmark::DoNotOptimize(scene_ir::mesh::generate_tangents(mesh));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.indices.size()));
}

void BM_MergeVertices_Grid(benchmark::State& state) { merge(state, large_grid(state.range(0) != 0)); }
void BM_MergeVertices_Chosen(benchmark::State& state) {
  merge(state, chosen_vertex_mesh(static_cast<std::size_t>(state.range(0))));
}
void BM_Tangents_Grid(benchmark::State& state) { tangents(state, large_grid(state.range(0) != 0)); }
void BM_Tangents_Chosen(benchmark::State& state) {
  tangents(state, chosen_corner_mesh(static_cast<std::size_t>(state.range(0))));
}

void BM_Preparation_Grid(benchmark::State& state) {
  scene_ir::scene::IrScene scene;
  scene.meshes.push_back(large_grid(state.range(0) != 0));
  scene.set_default_instances();
  for (auto _ : state) {
    auto mesh = scene_ir::mesh::prepare_mesh(scene);
    if (!mesh) state.SkipWithError("preparation failed");
    scene_ir::mesh::fix_non_manifold(*mesh);
    scene_ir::mesh::fan_triangulate_faces(*mesh);
    scene_ir::mesh::compute_vertex_normals(*mesh);
    mesh->tangents = scene_ir::mesh::generate_tangents(*mesh);
    benchmark::DoNotOptimize(mesh->tangents);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.meshes[0].indices.size()));
}

void chosen_counts(benchmark::internal::Benchmark* b) {
  for (std::int64_t count : kChosenCounts) b->Arg(count);
}

BENCHMARK(BM_MergeVertices_Grid)->ArgName("split")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeVertices_Chosen)->ArgName("corners")->Apply(chosen_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tangents_Grid)->ArgName("split")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tangents_Chosen)->ArgName("corners")->Apply(chosen_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preparation_Grid)->ArgName("split")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mesh_prep_bench
