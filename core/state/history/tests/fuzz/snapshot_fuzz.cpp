// libFuzzer entry for the readers of the history's snapshot files: the same
// hostile bytes go to the scene, surface and export profile snapshot
// readers, the tile file reader and the layer span record with its layers.
// Whatever reads must write back to bytes that read the same, and every
// canvas sample a reader hands on is finite, every colour alpha within
// [0, 1]; any crash, hang, sanitizer report or broken invariant is a finding.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/codec/zstd_source.hpp"
#include "core/model/document/tests/sound_samples.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/history/document_snapshot_readers.hpp"
#include "core/state/history/export_profile_snapshot.hpp"
#include "core/state/history/layers_recorder.hpp"
#include "core/state/history/lz4_block.hpp"
#include "core/state/history/scene_snapshot.hpp"
#include "core/state/history/surface_snapshot.hpp"

namespace {

using namespace core::state::history;
namespace codec = core::model::codec;

void check(bool condition) {
  if (!condition) std::abort();
}

// What `write` puts into memory; it must not fail.
template <typename Write>
std::vector<std::uint8_t> encoded(Write write) {
  codec::MemorySink sink;
  codec::ValueEncoder e(sink);
  check(write(e).has_value());
  return sink.take_bytes();
}

std::vector<std::uint8_t> encode_scene(const SceneRecorderData& data) {
  return encoded([&](codec::ValueEncoder& e) { return write_scene_recorder_data(e, data); });
}

void fuzz_scene(std::span<const std::uint8_t> bytes) {
  auto data = decode_scene_snapshot(bytes);
  if (!data) return;
  const auto once = encode_scene(*data);
  auto again = decode_scene_snapshot(once);
  check(again.has_value());
  check(encode_scene(*again) == once);
}

void fuzz_surface(std::span<const std::uint8_t> bytes) {
  auto data = decode_surface_snapshot(bytes);
  if (!data) return;
  core::model::MeshSurface surface;
  apply_surface_snapshot(std::move(*data), surface);
  const auto once =
      encoded([&](codec::ValueEncoder& e) { return write_surface_recorder_data(e, surface, 0); });
  auto again = decode_surface_snapshot(once);
  check(again.has_value() && again->triangle_states.has_value());
  check(again->triangle_states->size() == surface.source_triangle_states.size());
}

void fuzz_export_profile(std::span<const std::uint8_t> bytes) {
  auto profile = decode_export_profile_snapshot(bytes);
  if (!profile) return;
  check(!profile->selected_texture);
  const auto once = compress_with_length(encode_export_profile(*profile));
  auto again = decode_export_profile_snapshot(once);
  check(again.has_value() && again->textures == profile->textures);
}

void fuzz_tile(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> joined;
  auto check_record = [](const TileRecordView& r) {
    if (!r.pixels) return;
    const auto size = core::model::layer::bytes_per_pixel(r.pixels->kind);
    check(r.pixels->bytes.size() == r.pixels->width * r.pixels->height * size);
    check(document_test::has_sound_samples(r.pixels->kind, std::as_bytes(r.pixels->bytes)));
  };
  std::vector<std::uint8_t> content(bytes.begin(), bytes.end());
  if (auto record = decode_tile_view(content, joined)) check_record(*record);
  if (auto content = decompress_with_length(bytes, kMaxTileContent)) {
    check(content->size() <= kMaxTileContent);
    if (auto record = decode_tile_view(*content, joined)) check_record(*record);
  }
}

void fuzz_layer_span(std::span<const std::uint8_t> bytes) {
  DocumentSnapshotReaders layers;
  codec::MemorySource plain(bytes);
  codec::ValueDecoder d(plain);
  if (auto span = read_layer_span(d, layers)) check(document_test::has_sound_samples(span->layers));
  codec::MemorySource raw(bytes);
  if (auto zstd = codec::ZstdSource::create(raw)) {
    codec::ValueDecoder z(*zstd);
    if (auto span = read_layer_span(z, layers)) check(document_test::has_sound_samples(span->layers));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz_scene(bytes);
  fuzz_surface(bytes);
  fuzz_export_profile(bytes);
  fuzz_tile(bytes);
  fuzz_layer_span(bytes);
  return 0;
}
