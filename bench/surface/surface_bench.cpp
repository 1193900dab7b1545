// Building a surface from a UV sphere of about a million triangles (a UV
// seam down one meridian, every pole triangle its own pole UV): the whole
// surface build (half-edge topology with seams, wire lists, islands, padding
// skirt, query mesh cut into small UV triangles, hierarchy, barycentrics)
// beside mesh preparation alone (`prepare_mesh`: merging, repair) on the same
// mesh, with every hardware thread (threads:0) and one (threads:1). The
// stage benchmarks split the build up to show where the time goes; each
// prints its share of the whole build as a counter. The ratio line
// ("build/prepare") is the build's time over preparation's, same thread
// count.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <map>
#include <numeric>
#include <optional>
#include <string>

#include "core/model/surface/query_mesh/visibility.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/surface/tests/fixtures.hpp"
#include "core/model/surface/topology_mesh.hpp"
#include "core/model/surface/topology_mesh/wire_indices.hpp"
#include "emesh-uv/analisys.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "ruzazi-accel/barycentric.hpp"
#include "ruzazi-accel/tesselator.hpp"
#include "ruzazi-accel/uv.hpp"
#include "scene-ir/mesh/preparation.hpp"

namespace {

using core::model::MeshSurface;
using core::model::TriangleMesh;
namespace surface = core::model::surface;

// 500 rings x 1000 segments: 998,000 triangles.
const TriangleMesh& sphere() {
  static const TriangleMesh mesh = surface::testing::uv_sphere(500, 1000);
  return mesh;
}

const scene_ir::scene::IrScene& sphere_scene() {
  static const scene_ir::scene::IrScene scene = [] {
    const TriangleMesh& m = sphere();
    scene_ir::mesh::IrMesh ir;
    ir.name = "sphere";
    ir.positions.assign(m.positions.span().begin(), m.positions.span().end());
    ir.indices.assign(m.indices.span().begin(), m.indices.span().end());
    ir.face_sizes.assign(m.triangle_count(), 3);
    ir.uvs.emplace(m.uvs.span().begin(), m.uvs.span().end());
    ir.normals.emplace(m.normals.span().begin(), m.normals.span().end());
    scene_ir::scene::IrScene s;
    s.meshes.push_back(std::move(ir));
    s.set_default_instances();
    return s;
  }();
  return scene;
}

std::map<std::string, double> g_seconds;  // mean seconds per iteration, by name and thread count

int threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? tbb::task_arena::automatic : static_cast<int>(state.range(0));
}

std::string key(const char* name, const benchmark::State& state) {
  return std::string(name) + "/" + std::to_string(state.range(0));
}

template <typename Body>
void run(benchmark::State& state, const char* name, Body body) {
  tbb::task_arena arena(threads_of(state));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    arena.execute(body);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_seconds[key(name, state)] = total / static_cast<double>(state.iterations());
  state.counters["triangles"] = static_cast<double>(sphere().triangle_count());
  const auto build = g_seconds.find(key("build", state));
  if (build != g_seconds.end() && std::string(name) != "build") {
    state.counters["share_of_build"] = g_seconds[key(name, state)] / build->second;
  }
  if (std::string(name) == "build") {
    const auto prepare = g_seconds.find(key("prepare", state));
    if (prepare != g_seconds.end()) state.counters["build/prepare"] = g_seconds[key(name, state)] / prepare->second;
  }
}

// The peer: mesh preparation alone (our scene-ir; what every import runs
// before a surface is made).
void BM_Prepare(benchmark::State& state) {
  run(state, "prepare", [] { benchmark::DoNotOptimize(scene_ir::mesh::prepare_mesh(sphere_scene())); });
}

// The whole surface build of a new surface: every stage, padding on.
void BM_Build(benchmark::State& state) {
  run(state, "build", [] {
    MeshSurface s = surface::make_surface(sphere());
    benchmark::DoNotOptimize(surface::rebuild_caches(s, {}, true));
  });
}

void BM_Stage_Topology(benchmark::State& state) {
  run(state, "topology", [] { benchmark::DoNotOptimize(surface::TopologyMesh::build(sphere())); });
}

void BM_Stage_WireLists(benchmark::State& state) {
  run(state, "wire_lists", [] {
    const TriangleMesh& m = sphere();
    benchmark::DoNotOptimize(surface::build_wire_indices(m.indices.span(), static_cast<std::uint32_t>(m.positions.size())));
    benchmark::DoNotOptimize(surface::build_uv_wire_indices(static_cast<std::uint32_t>(m.triangle_count())));
  });
}

const surface::TopologyMesh& sphere_topology() {
  static const surface::TopologyMesh topology = *surface::TopologyMesh::build(sphere());
  return topology;
}

void BM_Stage_Islands(benchmark::State& state) {
  run(state, "islands", [] {
    const surface::TopologyMesh& t = sphere_topology();
    benchmark::DoNotOptimize(
        emesh_uv::label_islands(t.data, t.face_source_triangle, static_cast<std::uint32_t>(sphere().triangle_count())));
  });
}

// The padding skirt alone (its input copied outside the timing).
void BM_Stage_Skirt(benchmark::State& state) {
  tbb::task_arena arena(threads_of(state));
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    emesh::mesh::TopologyMeshData data = sphere_topology().data;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    arena.execute([&] {
      benchmark::DoNotOptimize(ruzazi_accel::uv::compute_expand_geometry(
          std::move(data), sphere_topology().face_source_triangle, 1.0f / 1024.0f));
    });
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_seconds[key("skirt", state)] = total / static_cast<double>(state.iterations());
  const auto build = g_seconds.find(key("build", state));
  if (build != g_seconds.end()) state.counters["share_of_build"] = g_seconds[key("skirt", state)] / build->second;
}

const ruzazi_accel::uv::ExpandedGeometry& padded_sphere() {
  static const ruzazi_accel::uv::ExpandedGeometry padded = *ruzazi_accel::uv::compute_expand_geometry(
      sphere_topology().data, sphere_topology().face_source_triangle, 1.0f / 1024.0f);
  return padded;
}

void BM_Stage_Tessellate(benchmark::State& state) {
  run(state, "tessellate", [] {
    const auto& p = padded_sphere();
    benchmark::DoNotOptimize(ruzazi_accel::tesselator::tesselate_query_triangles(p.positions, p.indices, p.uvs, p.triangle_map));
  });
}

const std::vector<ruzazi_accel::tesselator::TesselTriangle>& sphere_pieces() {
  static const auto pieces = [] {
    const auto& p = padded_sphere();
    return ruzazi_accel::tesselator::tesselate_query_triangles(p.positions, p.indices, p.uvs, p.triangle_map);
  }();
  return pieces;
}

const MeshSurface& plain_surface() {
  static const MeshSurface s = surface::make_surface(sphere());
  return s;
}

void BM_Stage_VisibleAndBarycentrics(benchmark::State& state) {
  run(state, "visible_barycentrics", [] {
    const auto visible = surface::build_visibility_query(sphere_pieces(), plain_surface().source_triangle_states);
    benchmark::DoNotOptimize(ruzazi_accel::barycentric::source_barycentrics(
        visible.positions, visible.source_triangles, sphere().positions.span(), sphere().indices.span()));
  });
}

void BM_Stage_Hierarchy(benchmark::State& state) {
  static const auto visible = surface::build_visibility_query(sphere_pieces(), plain_surface().source_triangle_states);
  static const auto positions = std::make_shared<const std::vector<mathlib::Vec3>>(visible.positions);
  static const auto indices = std::make_shared<const std::vector<std::uint32_t>>(visible.indices);
  run(state, "hierarchy", [] { benchmark::DoNotOptimize(mathlib::data::bvh::Bvh::build(positions, indices, {8, false})); });
  state.counters["query_triangles"] = static_cast<double>(visible.source_triangles.size());
}

#define SURFACE_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
SURFACE_BENCH(BM_Prepare);
SURFACE_BENCH(BM_Build);
SURFACE_BENCH(BM_Stage_Topology);
SURFACE_BENCH(BM_Stage_WireLists);
SURFACE_BENCH(BM_Stage_Islands);
SURFACE_BENCH(BM_Stage_Skirt);
SURFACE_BENCH(BM_Stage_Tessellate);
SURFACE_BENCH(BM_Stage_VisibleAndBarycentrics);
SURFACE_BENCH(BM_Stage_Hierarchy);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The inputs of every stage are made once, before anything is timed.
  sphere_scene();
  (void)sphere_pieces();
  (void)plain_surface();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
