// Import time of a Wavefront OBJ file of 1M triangles (a 708 x 708 quad grid
// split into triangles, with texture coordinates and normals on every
// corner): our importer (`import_obj`, mesh only: read, decode, parse,
// renumber) and tinyobjloader (`ObjReader::ParseFromFile`, no
// triangulation) on the same file in one run. Both read the file from disk
// each iteration. The counter "corners" must agree between the two.

#include "bench/ratio_reporter.hpp"
#include "duviraza/scene/format_wavefront/import_obj.hpp"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

bool g_file_made = false;

const std::filesystem::path& bench_file() {
  static const std::filesystem::path path = [] {
    const auto p = std::filesystem::temp_directory_path() / ("quoda-obj-bench-" + std::to_string(::getpid()) + ".obj");
    std::ofstream out(p, std::ios::binary);
    constexpr int n = 708;  // vertices per side: 707^2 * 2 = 999,698 triangles
    char line[128];
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float fx = static_cast<float>(x) / (n - 1), fy = static_cast<float>(y) / (n - 1);
        out.write(line, std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", fx * 10, fy * 10, 0.1f * (x % 7)));
        out.write(line, std::snprintf(line, sizeof line, "vt %.6f %.6f\n", fx, fy));
      }
    out << "vn 0 0 1\n";
    for (int y = 0; y + 1 < n; ++y)
      for (int x = 0; x + 1 < n; ++x) {
        const int a = y * n + x + 1, b = a + 1, c = a + n, d = c + 1;
        out.write(line, std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a,
                                      a, b, b, d, d, a, a, d, d, c, c));
      }
    g_file_made = true;
    return p;
  }();
  return path;
}

void BM_Ours(benchmark::State& state) {
  const auto file = filesys::PersistentFile::file_system(bench_file());
  std::size_t corners = 0;
  for (auto _ : state) {
    auto scene = duviraza::scene::wavefront::import_obj(file, true);
    if (!scene) state.SkipWithError("import failed");
    corners = scene->meshes.at(0).indices.size();
    benchmark::DoNotOptimize(scene);
  }
  state.counters["corners"] = static_cast<double>(corners);
}

void BM_TinyObjLoader(benchmark::State& state) {
  const std::string path = bench_file().string();
  std::size_t corners = 0;
  for (auto _ : state) {
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    if (!reader.ParseFromFile(path, config)) state.SkipWithError("tinyobjloader failed");
    corners = reader.GetShapes().at(0).mesh.indices.size();
    benchmark::DoNotOptimize(reader);
  }
  state.counters["corners"] = static_cast<double>(corners);
}

// Single runs, repeated and interleaved (ours and the peer's in random
// order): on a shared machine the load changes while the benchmark runs, and
// the medians of interleaved runs compare best.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TinyObjLoader)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  quoda_bench::run_with_ratios(argc, argv,
                               {{"BM_Ours", "BM_TinyObjLoader",
                                 "1M-triangle OBJ, ours / tinyobjloader (medians)"}},
                               11);
  std::error_code ec;
  if (g_file_made) std::filesystem::remove(bench_file(), ec);
  return 0;
}
