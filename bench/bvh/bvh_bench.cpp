// Build time, closest-hit rays per second and sphere queries per second of
// our hierarchy and of Embree 3, on the same displaced-sphere meshes of 10k,
// 100k and 1M triangles. Each pair of lines (Ours / Embree) shares its input.
//
// Builds run in a oneTBB arena of every hardware thread (threads:0) and of
// one thread (threads:1), for both libraries; queries run on one thread. The sphere query lists every triangle within
// the radius; Embree's point query gets the same closest-point test as its
// callback. The counters "hits" and "listed" must agree between the two.

#include "bench/ratio_reporter.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/vec.hpp"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using mathlib::Vec3;
using mathlib::data::bvh::Bvh;

struct BenchMesh {
  std::shared_ptr<const std::vector<Vec3>> positions;
  std::shared_ptr<const std::vector<uint32_t>> indices;
  std::vector<float> embree_vertices;  // x, y, z per vertex plus 4 bytes of padding at the end
  std::vector<Vec3> ray_origins, ray_directions;
  std::vector<Vec3> sphere_centers;
  float sphere_radius = 0;
};

constexpr int kQueries = 1 << 16;

// A UV sphere of 4 n^2 triangles with a bumpy radius, and query sets aimed
// at it: rays from a shell of radius 3 towards points near the centre, and
// sphere centres near the surface whose radius covers about 20 triangles.
const BenchMesh& mesh_of(int64_t triangles) {
  static std::map<int64_t, BenchMesh> cache;
  auto it = cache.find(triangles);
  if (it != cache.end()) return it->second;
  BenchMesh& m = cache[triangles];
  const uint32_t nv = static_cast<uint32_t>(std::lround(std::sqrt(double(triangles) / 4.0)));
  const uint32_t nu = 2 * nv;
  auto radius = [](float u, float v) { return 1.0f + 0.05f * std::sin(9 * u) * std::cos(13 * v) + 0.02f * std::sin(31 * u + 17 * v); };
  std::vector<Vec3> pos;
  for (uint32_t j = 0; j <= nv; ++j)
    for (uint32_t i = 0; i <= nu; ++i) {
      const float u = 2.0f * float(M_PI) * float(i) / float(nu);
      const float v = float(M_PI) * float(j) / float(nv);
      const float r = radius(u, v);
      pos.push_back({r * std::sin(v) * std::cos(u), r * std::sin(v) * std::sin(u), r * std::cos(v)});
    }
  std::vector<uint32_t> idx;
  auto at = [&](uint32_t i, uint32_t j) { return j * (nu + 1) + i; };
  for (uint32_t j = 0; j < nv; ++j)
    for (uint32_t i = 0; i < nu; ++i) {
      idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      idx.insert(idx.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  for (const Vec3& p : pos) m.embree_vertices.insert(m.embree_vertices.end(), {p.x, p.y, p.z});
  m.embree_vertices.push_back(0.0f);
  m.positions = std::make_shared<const std::vector<Vec3>>(std::move(pos));
  m.indices = std::make_shared<const std::vector<uint32_t>>(std::move(idx));

  std::mt19937 rng(12345);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  auto on_sphere = [&] {
    return mathlib::normalize_or_zero({gauss(rng), gauss(rng), gauss(rng)});
  };
  for (int k = 0; k < kQueries; ++k) {
    const Vec3 o = on_sphere() * 3.0f;
    const Vec3 target = on_sphere() * 0.6f;
    m.ray_origins.push_back(o);
    m.ray_directions.push_back(target - o);
    const Vec3 s = on_sphere();
    m.sphere_centers.push_back(s * radius(std::atan2(s.y, s.x), std::acos(s.z)));
  }
  m.sphere_radius = std::sqrt(80.0f / float(m.indices->size() / 3));
  return m;
}

RTCDevice device() {
  static RTCDevice dev = rtcNewDevice(nullptr);
  return dev;
}

RTCScene build_embree(RTCDevice dev, const BenchMesh& m) {
  RTCScene scene = rtcNewScene(dev);
  RTCGeometry geom = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
  rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m.embree_vertices.data(), 0,
                             3 * sizeof(float), m.positions->size());
  rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, m.indices->data(), 0,
                             3 * sizeof(uint32_t), m.indices->size() / 3);
  rtcCommitGeometry(geom);
  rtcAttachGeometry(scene, geom);
  rtcReleaseGeometry(geom);
  rtcCommitScene(scene);
  return scene;
}

// --- Closest point on a triangle (the same test as the library's query) for
// Embree's point-query callback.
Vec3 closest_point(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  using mathlib::dot;
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = p - b;
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float k = 1.0f / (va + vb + vc);
  return a + ab * (vb * k) + ac * (vc * k);
}

struct PointQueryState {
  const BenchMesh* mesh;
  std::vector<uint32_t>* out;
};

bool point_query_callback(RTCPointQueryFunctionArguments* args) {
  const auto* st = static_cast<const PointQueryState*>(args->userPtr);
  const uint32_t t = args->primID;
  const auto& pos = *st->mesh->positions;
  const auto& idx = *st->mesh->indices;
  const Vec3 p{args->query->x, args->query->y, args->query->z};
  const Vec3 q = closest_point(p, pos[idx[3 * t]], pos[idx[3 * t + 1]], pos[idx[3 * t + 2]]);
  const Vec3 d = p - q;
  const float r = args->query->radius;
  if (mathlib::dot(d, d) <= r * r) st->out->push_back(t);
  return false;
}

// --- Build

void BM_Build_Ours(benchmark::State& state) {
  const BenchMesh& m = mesh_of(state.range(0));
  const int threads = int(state.range(1));
  tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
  for (auto _ : state) {
    arena.execute([&] {
      Bvh bvh = Bvh::build(m.positions, m.indices);
      benchmark::DoNotOptimize(bvh.nodes().data());
    });
  }
  state.counters["tris/s"] = benchmark::Counter(double(m.indices->size() / 3), benchmark::Counter::kIsIterationInvariantRate);
}

// Embree runs its build on oneTBB too, so the same arena bounds its threads.
void BM_Build_Embree(benchmark::State& state) {
  const BenchMesh& m = mesh_of(state.range(0));
  const int threads = int(state.range(1));
  tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
  for (auto _ : state) {
    arena.execute([&] {
      RTCScene scene = build_embree(device(), m);
      benchmark::DoNotOptimize(scene);
      rtcReleaseScene(scene);
    });
  }
  state.counters["tris/s"] = benchmark::Counter(double(m.indices->size() / 3), benchmark::Counter::kIsIterationInvariantRate);
}

// --- Closest-hit rays, one thread

void BM_Rays_Ours(benchmark::State& state) {
  const BenchMesh& m = mesh_of(state.range(0));
  const Bvh bvh = Bvh::build(m.positions, m.indices);
  // The first ray makes the copy of the tree that rays walk; like Embree's
  // build, that is not timed.
  benchmark::DoNotOptimize(bvh.raycast(m.ray_origins[0], m.ray_directions[0]));
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int k = 0; k < kQueries; ++k) hits += bvh.raycast(m.ray_origins[k], m.ray_directions[k]).has_value();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_Rays_Embree(benchmark::State& state) {
  const BenchMesh& m = mesh_of(state.range(0));
  RTCScene scene = build_embree(device(), m);
  RTCIntersectContext ctx;
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int k = 0; k < kQueries; ++k) {
      rtcInitIntersectContext(&ctx);
      RTCRayHit rh{};
      rh.ray.org_x = m.ray_origins[k].x;
      rh.ray.org_y = m.ray_origins[k].y;
      rh.ray.org_z = m.ray_origins[k].z;
      rh.ray.dir_x = m.ray_directions[k].x;
      rh.ray.dir_y = m.ray_directions[k].y;
      rh.ray.dir_z = m.ray_directions[k].z;
      rh.ray.tnear = 0.0f;
      rh.ray.tfar = std::numeric_limits<float>::infinity();
      rh.ray.mask = 0xFFFFFFFFu;
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(scene, &ctx, &rh);
      hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    benchmark::DoNotOptimize(hits);
  }
  rtcReleaseScene(scene);
  state.counters["hits"] = double(hits);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// --- Sphere queries, one thread

void BM_Spheres_Ours(benchmark::State& state) {
  const BenchMesh& m = mesh_of(state.range(0));
  const Bvh bvh = Bvh::build(m.positions, m.indices);
  int64_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    for (int k = 0; k < kQueries; ++k) listed += int64_t(bvh.query(m.sphere_centers[k], m.sphere_radius).size());
    benchmark::DoNotOptimize(listed);
  }
  state.counters["listed"] = double(listed);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_Spheres_Embree(benchmark::State& state) {
  const BenchMesh& m = mesh_of(state.range(0));
  RTCScene scene = build_embree(device(), m);
  int64_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    for (int k = 0; k < kQueries; ++k) {
      // A fresh list per query, as the library's query returns one.
      std::vector<uint32_t> found;
      PointQueryState st{&m, &found};
      RTCPointQuery q{};
      q.x = m.sphere_centers[k].x;
      q.y = m.sphere_centers[k].y;
      q.z = m.sphere_centers[k].z;
      q.radius = m.sphere_radius;
      q.time = 0;
      RTCPointQueryContext ctx;
      rtcInitPointQueryContext(&ctx);
      rtcPointQuery(scene, &q, &ctx, point_query_callback, &st);
      listed += int64_t(found.size());
    }
    benchmark::DoNotOptimize(listed);
  }
  rtcReleaseScene(scene);
  state.counters["listed"] = double(listed);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void sizes_and_threads(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 100000, 1000000}) b->Args({n, 0});
  for (int64_t n : {10000, 100000, 1000000}) b->Args({n, 1});
  b->ArgNames({"tris", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 100000, 1000000}) b->Args({n});
  b->ArgNames({"tris"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Build_Ours)->Apply(sizes_and_threads);
BENCHMARK(BM_Build_Embree)->Apply(sizes_and_threads);
BENCHMARK(BM_Rays_Ours)->Apply(sizes);
BENCHMARK(BM_Rays_Embree)->Apply(sizes);
BENCHMARK(BM_Spheres_Ours)->Apply(sizes);
BENCHMARK(BM_Spheres_Embree)->Apply(sizes);

// Five interleaved repetitions by default (see `run_with_ratios`).
int main(int argc, char** argv) {
  std::vector<quoda_bench::RatioPair> pairs;
  for (const char* tris : {"10000", "100000", "1000000"}) {
    const std::string t = std::string("tris:") + tris;
    pairs.push_back({"BM_Rays_Ours/" + t, "BM_Rays_Embree/" + t,
                     std::string("closest-hit rays, ") + tris + " triangles, ours / Embree (CPU time, medians)", true});
    pairs.push_back({"BM_Spheres_Ours/" + t, "BM_Spheres_Embree/" + t,
                     std::string("sphere queries, ") + tris + " triangles, ours / Embree (CPU time, medians)", true});
    for (const char* threads : {"0", "1"})
      pairs.push_back({"BM_Build_Ours/" + t + "/threads:" + threads,
                       "BM_Build_Embree/" + t + "/threads:" + threads,
                       std::string("build, ") + tris + " triangles, " + (threads[0] == '0' ? "all threads" : "one thread") +
                           ", ours / Embree (medians)"});
  }
  return quoda_bench::run_with_ratios(argc, argv, std::move(pairs), 5);
}
