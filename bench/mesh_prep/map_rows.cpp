// The welding maps alone on the keys vertex merging and corner welding build:
// the seeded map (`mathlib::data::WeldMap`) and, timed in turn with it on the
// same keys, a map under the unseeded hash those steps used before (the
// peer). Each map is reserved as the step reserves it and gets every key
// once, first to last, as the step does.

#include "bench/mesh_prep/meshes.hpp"
#include "bench/ratio_reporter.hpp"
#include "mathlib/data/weld_map.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace mesh_prep_bench {
namespace {

template <class Key, class Hash>
std::size_t weld(const std::vector<Key>& keys, std::size_t reserve) {
  std::unordered_map<Key, std::uint64_t, Hash> map;
  map.reserve(reserve);
  for (std::size_t i = 0; i < keys.size(); ++i) map.try_emplace(keys[i], i);
  return map.size();
}

template <class Key, class Unseeded>
void seeded_against_unseeded(benchmark::State& state, const std::vector<Key>& keys, std::size_t reserve) {
  std::size_t seeded = 0, unseeded = 0;
  quoda_bench::time_in_turn(
      state, [&] { seeded = weld<Key, mathlib::data::WeldKeyHash<Key>>(keys, reserve); },
      [&] { unseeded = weld<Key, Unseeded>(keys, reserve); }, "seeded_ms", "unseeded_ms");
  if (seeded != unseeded) state.SkipWithError("the maps disagree");
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["distinct"] = static_cast<double>(seeded);
}

// Vertex merging reserves one entry per vertex, corner welding one per corner.
void vertex_map(benchmark::State& state, const IrMesh& mesh) {
  static std::map<const IrMesh*, std::vector<VertexKey>> keys;
  if (!keys.contains(&mesh)) keys[&mesh] = vertex_keys(mesh);
  seeded_against_unseeded<VertexKey, UnseededVertexHash>(state, keys[&mesh], mesh.positions.size());
}

void corner_map(benchmark::State& state, const IrMesh& mesh) {
  static std::map<const IrMesh*, std::vector<CornerKey>> keys;
  if (!keys.contains(&mesh)) keys[&mesh] = corner_keys(mesh);
  seeded_against_unseeded<CornerKey, UnseededCornerHash>(state, keys[&mesh], mesh.indices.size());
}

void BM_VertexMap_Grid(benchmark::State& state) { vertex_map(state, large_grid(state.range(0) != 0)); }
void BM_VertexMap_Chosen(benchmark::State& state) {
  vertex_map(state, chosen_vertex_mesh(static_cast<std::size_t>(state.range(0))));
}
void BM_CornerMap_Grid(benchmark::State& state) { corner_map(state, large_grid(state.range(0) != 0)); }
void BM_CornerMap_Chosen(benchmark::State& state) {
  corner_map(state, chosen_corner_mesh(static_cast<std::size_t>(state.range(0))));
}

void chosen_counts(benchmark::internal::Benchmark* b) {
  for (std::int64_t count : kChosenCounts) b->Arg(count);
}

BENCHMARK(BM_VertexMap_Grid)->ArgName("split")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexMap_Chosen)->ArgName("corners")->Apply(chosen_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerMap_Grid)->ArgName("split")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerMap_Chosen)->ArgName("corners")->Apply(chosen_counts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mesh_prep_bench
