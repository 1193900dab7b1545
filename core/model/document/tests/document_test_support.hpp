#pragma once

// Helpers of the document writer tests: hex fixtures, a model that holds
// every kind of stored value, and sinks that watch what a writer hands over.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <zstd.h>
#include <gtest/gtest.h>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/tests/codec_test_support.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/document/tests/written_document.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/model.hpp"

namespace document_test {

using namespace core::model;
using core::model::codec::EncodeStatus;
using core::model::codec::ValueEncoder;
using codec_test::Bytes;

using codec_test::concat;
using codec_test::to_hex;

/// Hex with 'quoted' ASCII runs: "81 'model' 86" -> 81 6d 6f 64 65 6c 86.
inline Bytes hex(std::string_view text) {
  Bytes out;
  bool quoted = false;
  while (!text.empty()) {
    auto quote = text.find('\'');
    auto part = text.substr(0, quote);
    if (quoted) {
      out.insert(out.end(), part.begin(), part.end());
    } else {
      auto digits = codec_test::hex(part);
      out.insert(out.end(), digits.begin(), digits.end());
    }
    if (quote == std::string_view::npos) break;
    text.remove_prefix(quote + 1);
    quoted = !quoted;
  }
  return out;
}

/// The content of exactly one Zstandard frame (checked: the frame magic
/// first, nothing after the frame).
inline Bytes frame_content(const Bytes& frame) {
  EXPECT_GE(frame.size(), 4u);
  if (frame.size() < 4) return {};
  // One frame, beginning with the frame magic 0xFD2FB528 (little-endian).
  EXPECT_EQ(to_hex(Bytes(frame.begin(), frame.begin() + 4)), "28 b5 2f fd");
  EXPECT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), frame.size());
  ZSTD_DStream* stream = ZSTD_createDStream();
  Bytes out;
  std::vector<std::uint8_t> chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  std::size_t more = 1;
  while (more != 0) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    more = ZSTD_decompressStream(stream, &o, &in);
    if (ZSTD_isError(more) || (o.pos == 0 && in.pos == in.size && more != 0)) {
      ADD_FAILURE() << "not one complete frame";
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<long>(o.pos));
  }
  ZSTD_freeDStream(stream);
  return out;
}

/// Whether `needle` occurs in `haystack`.
inline bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

/// What `write` puts into a memory sink; a failed write fails the test.
inline Bytes encode(const std::function<EncodeStatus(ValueEncoder&)>& write) {
  core::model::codec::MemorySink sink;
  ValueEncoder encoder(sink);
  auto written = write(encoder);
  EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().to_string());
  return sink.take_bytes();
}

/// The bytes of the `Document` holding `model`, in memory, as every sink
/// receives them (`written_document`); a refused write fails the test.
inline Bytes document_bytes(const Model& model) {
  auto written = written_document(model);
  EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().to_string());
  return written ? std::move(*written) : Bytes{};
}

/// The bytes of the `Model` record alone (the "model" snapshot's content).
inline Bytes model_bytes(const Model& model) {
  return encode([&](ValueEncoder& e) { return core::model::document::write_model(e, model); });
}

/// Keeps writes of up to 16 bytes and only the length of larger ones, so
/// that the headers around gigabytes of pixels can be checked without
/// holding (or even reading) the pixels.
class HeaderSink final : public core::model::codec::ByteSink {
 public:
  std::expected<void, core::model::codec::IoError> write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() <= 16) {
      kept_.insert(kept_.end(), bytes.begin(), bytes.end());
    } else {
      kept_.insert(kept_.end(), {'<', '>'});
      large_.push_back(bytes.size());
    }
    return {};
  }
  /// The small writes, each large write replaced by the two bytes "<>".
  const Bytes& kept() const { return kept_; }
  /// The lengths of the large writes, in order.
  const std::vector<std::size_t>& large_writes() const { return large_; }

 private:
  Bytes kept_;
  std::vector<std::size_t> large_;
};

/// A canvas of `kind` whose pixel bytes count up from `seed`, but for the
/// highest byte of each float of a float canvas, 0x3e: every sample then
/// lies between 0.125 and 0.5, finite and a valid alpha, as a canvas the
/// program made holds them (a reader makes other samples sound).
inline layer::CanvasStorage counting_canvas(layer::PixelKind kind, std::int64_t w, std::int64_t h,
                                            std::uint8_t seed) {
  auto canvas = layer::Canvas::create(kind, w, h);
  EXPECT_TRUE(canvas.has_value());
  const bool floats = kind == layer::PixelKind::Rgba32F || kind == layer::PixelKind::R32F;
  for (std::size_t p = 0; p < canvas->page_count(); ++p) {
    auto bytes = canvas->page_bytes_mut(p);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::byte>(floats && i % 4 == 3 ? 0x3e : seed + i);
  }
  return std::move(*canvas);
}

/// A model that holds every kind of stored value: custom domains, a colour
/// override, texture sets with Disabled, Constant and Canvas storages of all
/// four pixel kinds, a surface with and one without a normal map, two
/// reference images, export textures with filled and empty channel slots and
/// a split layout with an orthographic camera.
Model make_rich_model();

}  // namespace document_test
