// Saving a document of 4 texture sets of 2048 x 2048 with 6 layers each
// (colour, roughness and metalness canvases in every layer) and a surface of
// about a million triangles, compressed at zstd level 3:
//   BM_SaveDocument_Encode  the writer through the codec's Zstandard sink,
//                           compressed output handed on and dropped;
//   BM_SaveDocument_File    the same into a file through the file layer's
//                           atomic replace (what a save does);
//   BM_ZstdSink_Alone       the codec's Zstandard sink compressing the
//                           uncompressed bytes in one write (no writer):
//                           what the stream costs beside the one-shot call;
//   BM_Zstd3_Floor          zstd level 3 compressing the document's
//                           uncompressed bytes in one call, nothing else;
//   BM_LoadDocument_File    loading the saved document from its file (what
//                           an open does: read, decompress, decode, build
//                           the model);
//   BM_LoadDocument_Memory  the same load from the file's bytes in memory;
//   BM_ZstdOneShot_Floor    zstd decompressing the same compressed bytes
//                           in memory in one call into a new buffer of the
//                           whole uncompressed size: the decompressed bytes
//                           kept in fresh memory, as a load keeps its model;
//   BM_ZstdStream_Floor     zstd decompressing them through a streaming
//                           context into one small reused buffer: nothing
//                           kept, no memory touched (below any load);
//   BM_LoadFloatDocument_Memory  loading, from its bytes in memory, a
//                           document of float canvases (one texture set of
//                           4 layers of 2048 x 2048, an Rgba32F colour and
//                           an R32F height canvas in each): every sample is
//                           checked (and made finite, its alpha within
//                           [0, 1]) as its page is read;
//   BM_ZstdOneShotFloat_Floor  zstd decompressing that document's bytes in
//                           one call into fresh memory;
//   BM_HoldFloatPages       the check of every sample of that document's
//                           pages alone (`hold_stored_pixels`, all sound),
//                           the part of its load that makes samples sound.
// Figures are MB/s of uncompressed document; main prints the ratios of the
// median times to the floors' (targets: the save within 1.25 x of
// compression, the load within 1.25 x of decompression).

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/document/tests/written_document.hpp"
#include "core/model/layer/picture_pixel.hpp"
#include "core/state/document/document_file.hpp"
#include "filesys/persistent_file.hpp"

namespace {

using namespace core::model;
using core::model::codec::ValueEncoder;
using layer::CanvasLayer;
using layer::DomainStorage;

constexpr std::int64_t kSize = 2048;
constexpr int kTextureSets = 4;
constexpr int kLayers = 6;
constexpr int kGrid = 708;  // 708 x 708 quads: 1,002,528 triangles

// A cheap noise source for the low bits of painted pixels.
struct Noise {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// Paint-like pixels: smooth ramps that differ per layer, with a little noise
// in the low bits, so that the compressor has real work and real gains.
layer::CanvasStorage painted_canvas(layer::PixelKind kind, int seed) {
  auto canvas = layer::Canvas::create(kind, kSize, kSize);
  if (!canvas) std::abort();
  auto bytes = canvas->page_bytes_mut(0);
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  Noise noise{0x9e3779b9u * static_cast<std::uint32_t>(seed + 1)};
  const std::size_t channels = layer::bytes_per_pixel(kind);
  for (std::int64_t y = 0; y < kSize; ++y)
    for (std::int64_t x = 0; x < kSize; ++x) {
      std::uint32_t n = noise.next();
      for (std::size_t c = 0; c < channels; ++c) {
        std::uint32_t ramp = static_cast<std::uint32_t>((x * (c + 1) + y * (seed + 2)) >> 4);
        *p++ = c == 3 ? 255 : static_cast<std::uint8_t>(ramp + ((n >> (c * 2)) & 3));
      }
    }
  return std::move(*canvas);
}

// Paint-like float pixels: smooth ramps in [0, 1] with a little noise in
// the low bits of the mantissa, alpha 1 or a ramp below it, as painting
// leaves them.
layer::CanvasStorage painted_float_canvas(layer::PixelKind kind, int seed) {
  auto canvas = layer::Canvas::create(kind, kSize, kSize);
  if (!canvas) std::abort();
  auto bytes = canvas->page_bytes_mut(0);
  auto* p = reinterpret_cast<float*>(bytes.data());
  Noise noise{0x85ebca6bu * static_cast<std::uint32_t>(seed + 1)};
  const std::size_t channels = layer::bytes_per_pixel(kind) / sizeof(float);
  for (std::int64_t y = 0; y < kSize; ++y)
    for (std::int64_t x = 0; x < kSize; ++x) {
      const std::uint32_t n = noise.next();
      for (std::size_t c = 0; c < channels; ++c) {
        const float ramp = static_cast<float>((x * static_cast<std::int64_t>(c + 1) + y * (seed + 2)) % 4096) / 4096.0f;
        const float value = ramp + static_cast<float>((n >> (c * 4)) & 15) * 0x1p-20f;
        *p++ = c == 3 ? (x < kSize / 2 ? 1.0f : ramp) : value;
      }
    }
  return std::move(*canvas);
}

TriangleMesh grid_mesh() {
  const int n = kGrid + 1;
  std::vector<mathlib::Vec3> positions;
  positions.reserve(static_cast<std::size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      positions.push_back({static_cast<float>(x) / kGrid, static_cast<float>(y) / kGrid,
                           0.1f * static_cast<float>((x * 7 + y * 3) % 11) / 11.0f});
  std::vector<std::uint32_t> indices;
  std::vector<mathlib::Vec2> uvs;
  std::vector<mathlib::Vec3> normals;
  std::vector<mathlib::Vec4> tangents;
  const std::size_t corners = static_cast<std::size_t>(kGrid) * kGrid * 6;
  indices.reserve(corners);
  uvs.reserve(corners);
  normals.reserve(corners);
  tangents.reserve(corners);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const std::uint32_t a = static_cast<std::uint32_t>(y * n + x);
      for (std::uint32_t v : {a, a + 1, a + n, a + 1, a + n + 1, a + n}) {
        indices.push_back(v);
        const auto& p = positions[v];
        uvs.push_back({p.x, p.y});
        normals.push_back(mathlib::normalize_or_zero({p.z - 0.05f, 0.05f - p.z, 1.0f}));
        tangents.push_back({1.0f, 0.0f, 0.0f, 1.0f});
      }
    }
  TriangleMesh mesh;
  mesh.positions = SharedArray<mathlib::Vec3>(std::move(positions));
  mesh.indices = SharedArray<std::uint32_t>(std::move(indices));
  mesh.uvs = SharedArray<mathlib::Vec2>(std::move(uvs));
  mesh.normals = SharedArray<mathlib::Vec3>(std::move(normals));
  mesh.tangents = SharedArray<mathlib::Vec4>(std::move(tangents));
  return mesh;
}

const Document& bench_document() {
  static const Document document = [] {
    Document d = Document::make_empty();
    d.model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Albedo));
    d.model.domains.custom.push_back(Domain::make("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness));
    d.model.domains.custom.push_back(Domain::make("Metallic", CanvasFormat::ByteChannel, DomainUsage::Metalness));
    for (int s = 0; s < kTextureSets; ++s) {
      TextureSet set;
      set.name = "Texture Set " + std::to_string(s);
      set.reference_resolution = {static_cast<std::uint32_t>(kSize), static_cast<std::uint32_t>(kSize)};
      set.padding = 2;
      set.active_layer_idx = 0;
      for (int l = 0; l < kLayers; ++l) {
        CanvasLayer layer;
        layer.name = "Layer " + std::to_string(l);
        layer.resolution = {static_cast<std::int32_t>(kSize), static_cast<std::int32_t>(kSize)};
        const int seed = s * kLayers + l;
        layer.domain_storages = {DomainStorage::disabled(),
                                 DomainStorage::canvas(painted_canvas(layer::PixelKind::Rgba8, seed)),
                                 DomainStorage::canvas(painted_canvas(layer::PixelKind::R8, seed + 100)),
                                 DomainStorage::canvas(painted_canvas(layer::PixelKind::R8, seed + 200))};
        set.layers.push_back(std::move(layer));
      }
      d.model.texture_sets.push_back(std::move(set));
    }
    MeshSurface surface = MeshSurface::make(grid_mesh());
    surface.name = "Grid";
    surface.texture_set_idx = 0;
    d.model.surfaces.surfaces.push_back(std::move(surface));
    d.model.surfaces.active_surface_idx = 0;
    return d;
  }();
  return document;
}

// One texture set of float layers, no surface: what a load of float
// canvases costs.
const Document& float_document() {
  static const Document document = [] {
    Document d = Document::make_empty();
    d.model.domains.custom.push_back(Domain::make("Color", CanvasFormat::FloatColor, DomainUsage::Albedo));
    d.model.domains.custom.push_back(Domain::make("Height", CanvasFormat::FloatChannel, DomainUsage::Bump));
    TextureSet set;
    set.name = "Float";
    set.reference_resolution = {static_cast<std::uint32_t>(kSize), static_cast<std::uint32_t>(kSize)};
    set.active_layer_idx = 0;
    for (int l = 0; l < 4; ++l) {
      CanvasLayer layer;
      layer.name = "Layer " + std::to_string(l);
      layer.resolution = {static_cast<std::int32_t>(kSize), static_cast<std::int32_t>(kSize)};
      layer.domain_storages = {DomainStorage::disabled(),
                               DomainStorage::canvas(painted_float_canvas(layer::PixelKind::Rgba32F, l)),
                               DomainStorage::canvas(painted_float_canvas(layer::PixelKind::R32F, l + 100))};
      set.layers.push_back(std::move(layer));
    }
    d.model.texture_sets.push_back(std::move(set));
    return d;
  }();
  return document;
}

const std::vector<std::uint8_t>& uncompressed() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto bytes = document_test::written_document(bench_document().model);
    if (!bytes) std::abort();
    return std::move(*bytes);
  }();
  return bytes;
}

// Takes the compressed output and drops it, counting its bytes.
class CountingSink final : public codec::ByteSink {
 public:
  std::expected<void, codec::IoError> write(std::span<const std::uint8_t> bytes) override {
    count += bytes.size();
    return {};
  }
  std::size_t count = 0;
};

void report(benchmark::State& state, std::size_t compressed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * uncompressed().size()));
  state.counters["ratio"] = static_cast<double>(uncompressed().size()) / static_cast<double>(compressed);
}

void BM_SaveDocument_Encode(benchmark::State& state) {
  const Document& document = bench_document();
  std::size_t compressed = 0;
  for (auto _ : state) {
    CountingSink out;
    codec::ZstdSink zstd(out);
    ValueEncoder encoder(zstd);
    if (!document::write_document(encoder, document) || !zstd.finish()) state.SkipWithError("save failed");
    compressed = out.count;
  }
  report(state, compressed);
}

void BM_SaveDocument_File(benchmark::State& state) {
  const Document& document = bench_document();
  const auto path = std::filesystem::temp_directory_path() /
                    ("quoda-document-bench-" + std::to_string(static_cast<long>(::getpid())) + ".qdx");
  std::size_t compressed = 0;
  for (auto _ : state) {
    auto sink = codec::CompressedFileSink::create(filesys::PersistentFile::file_system(path));
    if (!sink) {
      state.SkipWithError("cannot create the file");
      break;
    }
    ValueEncoder encoder(*sink);
    if (!document::write_document(encoder, document) || !sink->finish()) state.SkipWithError("save failed");
  }
  std::error_code ec;
  compressed = static_cast<std::size_t>(std::filesystem::file_size(path, ec));
  std::filesystem::remove(path, ec);
  report(state, std::max<std::size_t>(compressed, 1));
}

void BM_ZstdSink_Alone(benchmark::State& state) {
  const auto& bytes = uncompressed();
  std::size_t compressed = 0;
  for (auto _ : state) {
    CountingSink out;
    codec::ZstdSink zstd(out);
    if (!zstd.write(bytes) || !zstd.finish()) state.SkipWithError("compression failed");
    compressed = out.count;
  }
  report(state, compressed);
}

void BM_Zstd3_Floor(benchmark::State& state) {
  const auto& bytes = uncompressed();
  std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::size_t compressed = 0;
  for (auto _ : state) {
    compressed = ZSTD_compressCCtx(context, out.data(), out.size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(compressed)) state.SkipWithError("zstd failed");
    benchmark::DoNotOptimize(out.data());
  }
  ZSTD_freeCCtx(context);
  report(state, compressed);
}

// The document as saved: written once into a temporary file, whose bytes
// are also kept in memory.
struct SavedDocument {
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
  ~SavedDocument() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const SavedDocument& saved_document() {
  static const SavedDocument saved = [] {
    SavedDocument s;
    s.path = std::filesystem::temp_directory_path() /
             ("quoda-document-load-bench-" + std::to_string(static_cast<long>(::getpid())) + ".qdx");
    if (!core::state::document::save_document(filesys::PersistentFile::file_system(s.path), bench_document().model))
      std::abort();
    auto bytes = filesys::PersistentFile::file_system(s.path).read_bytes();
    if (!bytes) std::abort();
    s.bytes = std::move(*bytes);
    return s;
  }();
  return saved;
}

void BM_LoadDocument_File(benchmark::State& state) {
  const auto file = filesys::PersistentFile::file_system(saved_document().path);
  for (auto _ : state) {
    auto model = core::state::document::load_document(file, "qdx");
    if (!model) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model);
    // Releasing the model is not part of loading it.
    state.PauseTiming();
    { auto released = std::move(model); }
    state.ResumeTiming();
  }
  report(state, saved_document().bytes.size());
}

// Loads the document of `bytes` from memory once an iteration; releasing
// the model is not part of loading it.
void load_from_memory(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  for (auto _ : state) {
    auto model = core::state::document::read_document_from(std::span<const std::uint8_t>(bytes));
    if (!model) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model);
    state.PauseTiming();
    { auto released = std::move(model); }
    state.ResumeTiming();
  }
}

void BM_LoadDocument_Memory(benchmark::State& state) {
  const auto& bytes = saved_document().bytes;
  load_from_memory(state, bytes);
  report(state, bytes.size());
}

void BM_ZstdStream_Floor(benchmark::State& state) {
  const auto& bytes = saved_document().bytes;
  ZSTD_DStream* stream = ZSTD_createDStream();
  std::vector<std::uint8_t> out(ZSTD_DStreamOutSize());
  for (auto _ : state) {
    ZSTD_initDStream(stream);
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::size_t total = 0;
    while (in.pos < in.size) {
      ZSTD_outBuffer o{out.data(), out.size(), 0};
      const std::size_t r = ZSTD_decompressStream(stream, &o, &in);
      if (ZSTD_isError(r)) {
        state.SkipWithError("zstd failed");
        break;
      }
      total += o.pos;
      benchmark::DoNotOptimize(out.data());
    }
    if (total != uncompressed().size()) state.SkipWithError("zstd gave other bytes");
  }
  ZSTD_freeDStream(stream);
  report(state, bytes.size());
}

void BM_ZstdOneShot_Floor(benchmark::State& state) {
  const auto& bytes = saved_document().bytes;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  for (auto _ : state) {
    // Like a load, the decompressed bytes land in memory the process has
    // not touched yet.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[uncompressed().size()]);
    const std::size_t n = ZSTD_decompressDCtx(context, out.get(), uncompressed().size(), bytes.data(), bytes.size());
    if (ZSTD_isError(n) || n != uncompressed().size()) state.SkipWithError("zstd failed");
    benchmark::DoNotOptimize(out.get());
    state.PauseTiming();
    out.reset();
    state.ResumeTiming();
  }
  ZSTD_freeDCtx(context);
  report(state, bytes.size());
}

// The float document saved in memory, compressed as a save does, with its
// uncompressed size.
struct SavedFloatDocument {
  std::vector<std::uint8_t> bytes;
  std::size_t uncompressed = 0;
};

const SavedFloatDocument& saved_float_document() {
  static const SavedFloatDocument saved = [] {
    SavedFloatDocument s;
    auto plain = document_test::written_document(float_document().model);
    if (!plain) std::abort();
    s.uncompressed = plain->size();
    s.bytes.resize(ZSTD_compressBound(plain->size()));
    const std::size_t n = ZSTD_compress(s.bytes.data(), s.bytes.size(), plain->data(), plain->size(), 3);
    if (ZSTD_isError(n)) std::abort();
    s.bytes.resize(n);
    return s;
  }();
  return saved;
}

void report_float(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * saved_float_document().uncompressed));
}

void BM_LoadFloatDocument_Memory(benchmark::State& state) {
  load_from_memory(state, saved_float_document().bytes);
  report_float(state);
}

void BM_ZstdOneShotFloat_Floor(benchmark::State& state) {
  const auto& saved = saved_float_document();
  ZSTD_DCtx* context = ZSTD_createDCtx();
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[saved.uncompressed]);
    const std::size_t n = ZSTD_decompressDCtx(context, out.get(), saved.uncompressed, saved.bytes.data(),
                                              saved.bytes.size());
    if (ZSTD_isError(n) || n != saved.uncompressed) state.SkipWithError("zstd failed");
    benchmark::DoNotOptimize(out.get());
    state.PauseTiming();
    out.reset();
    state.ResumeTiming();
  }
  ZSTD_freeDCtx(context);
  report_float(state);
}

void BM_HoldFloatPages(benchmark::State& state) {
  Document copy = float_document();
  for (auto _ : state) {
    for (auto& l : copy.model.texture_sets[0].layers)
      for (auto& storage : l.domain_storages)
        if (auto* canvas = storage.canvas())
          for (std::size_t p = 0; p < canvas->page_count(); ++p)
            layer::hold_stored_pixels(canvas->kind(), canvas->page_bytes_mut(p));
    benchmark::ClobberMemory();
  }
  report_float(state);
}

// Single runs; `main` repeats them (see `run_with_ratios`).
BENCHMARK(BM_Zstd3_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ZstdSink_Alone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SaveDocument_Encode)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SaveDocument_File)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ZstdStream_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ZstdOneShot_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadDocument_Memory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadDocument_File)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ZstdOneShotFloat_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadFloatDocument_Memory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HoldFloatPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// Nine interleaved repetitions by default, so that a machine whose load
// drifts during the minutes of the run weighs on all of them alike; the
// ratios are of the medians (targets: 1.25 x for the save beside zstd level 3
// alone and for the load beside zstd decompression alone).
int main(int argc, char** argv) {
  std::printf("document: %.1f MB uncompressed\n", static_cast<double>(uncompressed().size()) / 1e6);
  const std::vector<quoda_bench::RatioPair> pairs = {
      {"BM_ZstdSink_Alone", "BM_Zstd3_Floor", "Zstandard sink / zstd level 3 alone (medians)"},
      {"BM_SaveDocument_Encode", "BM_Zstd3_Floor", "save, encoded / zstd level 3 alone (medians; target 1.25)"},
      {"BM_SaveDocument_File", "BM_Zstd3_Floor", "save to a file / zstd level 3 alone (medians; target 1.25)"},
      {"BM_LoadDocument_Memory", "BM_ZstdOneShot_Floor",
       "load from memory / zstd decompression alone (medians; target 1.25)"},
      {"BM_LoadDocument_File", "BM_ZstdOneShot_Floor",
       "load from a file / zstd decompression alone (medians; target 1.25)"},
      {"BM_LoadDocument_Memory", "BM_ZstdStream_Floor",
       "load from memory / zstd decompression into a reused buffer, nothing kept (medians)"},
      {"BM_LoadDocument_File", "BM_ZstdStream_Floor",
       "load from a file / zstd decompression into a reused buffer, nothing kept (medians)"},
      {"BM_LoadFloatDocument_Memory", "BM_ZstdOneShotFloat_Floor",
       "float document, load from memory / zstd decompression alone (medians)"},
      {"BM_HoldFloatPages", "BM_LoadFloatDocument_Memory",
       "float document, making its samples sound / its whole load from memory (medians)"},
  };
  return quoda_bench::run_with_ratios(argc, argv, pairs, 9);
}
