// Imports one GLB of about a million triangles with our importer and with
// Assimp's, side by side in one run.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "duviraza/scene/format_gltf/import_gltf.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

// Writes a flat-shaded grid as a GLB file and times two importers reading it. make_grid_glb fills
// one binary buffer through put, which appends raw bytes, then describes that buffer in JSON and
// wraps both as GLB chunks. Each benchmark asks for the file before its loop, so both read the
// same path and only the import is timed. The order in which the arrays are appended must agree
// with the offsets written into the JSON.
void put(std::vector<std::uint8_t>& b, const void* p, std::size_t n) {
  const auto* c = static_cast<const std::uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}

// A grid of (n-1)^2 * 2 triangles with positions, normals and UVs.
std::filesystem::path make_grid_glb(int n) {
  const auto path = std::filesystem::temp_directory_path() / ("quoda-bench-grid-" + std::to_string(n) + ".glb");
  // A file already under this name is returned without being opened, so a change to the generated
  // data takes effect only after the old file is removed. The name carries n, which keeps grids of
  // different sizes apart.
  if (std::filesystem::exists(path)) return path;
  std::vector<std::uint8_t> bin;
  const std::size_t verts = static_cast<std::size_t>(n) * n;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float p[3] = {static_cast<float>(x), 0.1f * static_cast<float>((x * 7 + y * 13) % 5), static_cast<float>(y)};
      put(bin, p, 12);
    }
  // The normals form a block of their own after all the positions, because each buffer view below
  // covers one tightly packed array with no stride.
  for (std::size_t i = 0; i < verts; ++i) {
    const float nrm[3] = {0, 1, 0};
    put(bin, nrm, 12);
  }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float uv[2] = {static_cast<float>(x) / static_cast<float>(n), static_cast<float>(y) / static_cast<float>(n)};
      put(bin, uv, 8);
    }
  std::size_t index_count = 0;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const std::uint32_t a = static_cast<std::uint32_t>(y * n + x), b = a + 1, c = a + static_cast<std::uint32_t>(n), d = c + 1;
      // Both triangles wind so that their faces point up, like the normals. With n = 4, x = 1 and
      // y = 2, a is 9, b 10, c 13 and d 14, giving 9, 13, 10 and 10, 13, 14.
      const std::uint32_t tri[6] = {a, c, b, b, c, d};
      put(bin, tri, 24);
      index_count += 6;
    }
  // Byte lengths of the blocks, from which the view offsets are summed. For n = 708 there are
  // 501,264 vertices: positions and normals take 6,015,168 bytes each, UVs 4,010,112, so the
  // indices start at 16,040,448.
  const std::size_t pos_len = verts * 12, uv_len = verts * 8, idx_len = index_count * 4;
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
                     "}],\"bufferViews\":["
                     "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(pos_len) + "},"
                     "{\"buffer\":0,\"byteOffset\":" + std::to_string(pos_len) + ",\"byteLength\":" + std::to_string(pos_len) + "},"
                     "{\"buffer\":0,\"byteOffset\":" + std::to_string(2 * pos_len) + ",\"byteLength\":" + std::to_string(uv_len) + "},"
                     "{\"buffer\":0,\"byteOffset\":" + std::to_string(2 * pos_len + uv_len) + ",\"byteLength\":" + std::to_string(idx_len) + "}],"
                     "\"accessors\":["
                     "{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(verts) + ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[" + std::to_string(n) + ",1," + std::to_string(n) + "]},"
                     "{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(verts) + ",\"type\":\"VEC3\"},"
                     "{\"bufferView\":2,\"componentType\":5126,\"count\":" + std::to_string(verts) + ",\"type\":\"VEC2\"},"
                     "{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(index_count) + ",\"type\":\"SCALAR\"}],"
                     "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3}]}],"
                     "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
  while (json.size() % 4) json += ' ';
  std::vector<std::uint8_t> out{'g', 'l', 'T', 'F'};
  auto u32 = [&](std::uint32_t v) { put(out, &v, 4); };
  u32(2);
  // The total covers the 12-byte header and both chunks with their 8-byte heads. It is taken after
  // the JSON is padded with spaces, since GLB chunks must end on a 4-byte boundary; the binary
  // part holds only 4-byte values and needs no padding.
  u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  u32(static_cast<std::uint32_t>(json.size()));
  put(out, "JSON", 4);
  put(out, json.data(), json.size());
  u32(static_cast<std::uint32_t>(bin.size()));
  put(out, "BIN\0", 4);
  put(out, bin.data(), bin.size());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is handed to a reader.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return path;
}

constexpr int kSide = 708;  // 707^2 * 2 = 999,698 triangles

void BM_Quoda_ImportGlb(benchmark::State& state) {
  const auto file = filesys::PersistentFile::file_system(make_grid_glb(kSide));
  for (auto _ : state) {
    auto scene = duviraza::scene::gltf::import_gltf(file, false);
    if (!scene) state.SkipWithError(scene.error().debug_string().c_str());
    benchmark::DoNotOptimize(scene);
  }
  state.counters["triangles"] = (kSide - 1.0) * (kSide - 1.0) * 2.0;
}

void BM_Assimp_ImportGlb(benchmark::State& state) {
  const auto path = make_grid_glb(kSide);
  for (auto _ : state) {
    // The importer owns the scene it returns. Making a new one in each pass keeps earlier results
    // out of the next import, and puts the freeing of the scene inside the timing.
    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing steps, so Assimp is timed on the import alone.
    const aiScene* scene = importer.ReadFile(path.string(), 0);
    if (!scene) state.SkipWithError(importer.GetErrorString());
    benchmark::DoNotOptimize(scene);
  }
  state.counters["triangles"] = (kSide - 1.0) * (kSide - 1.0) * 2.0;
}

BENCHMARK(BM_Quoda_ImportGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assimp_ImportGlb)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The file is written before anything is timed, so neither side pays for
  // making it. Repetitions of the two in random order, the medians
  // compared: on a shared machine, runs of one side seconds apart from the
  // other's meet different loads, and their ratio wanders.
  make_grid_glb(kSide);
  return quoda_bench::run_with_ratios(
      argc, argv, {{"BM_Quoda_ImportGlb", "BM_Assimp_ImportGlb", "1M-triangle GLB, ours / Assimp (medians)"}}, 9);
}
