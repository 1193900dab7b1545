#pragma once

// OpenEXR files written and read by OpenEXR itself in memory, for the image
// tests' fixtures and for checking a decode against OpenEXR's own reading.

#include <Iex.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mathlib/vec.hpp"

#include "image_files.hpp"

namespace duviraza::image::test_files {

// An OpenEXR file written by OpenEXR itself into memory.
class ExrOutput final : public Imf::OStream {
 public:
  ExrOutput() : Imf::OStream("memory.exr") {}
  void write(const char c[], int n) override {
    const auto count = static_cast<std::size_t>(n);
    if (at_ + count > bytes.size()) bytes.resize(at_ + count);
    std::memcpy(bytes.data() + at_, c, count);
    at_ += count;
  }
  std::uint64_t tellp() override { return at_; }
  void seekp(std::uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }
  Bytes bytes;

 private:
  std::size_t at_ = 0;
};

// An OpenEXR file read by OpenEXR itself from memory; `bytes` outlives it.
class ExrInput final : public Imf::IStream {
 public:
  explicit ExrInput(const Bytes& bytes) : Imf::IStream("memory.exr"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    const auto count = static_cast<std::size_t>(n);
    if (at_ + count > bytes_.size()) throw Iex::InputExc("Unexpected end of file.");
    std::memcpy(c, bytes_.data() + at_, count);
    at_ += count;
    return at_ < bytes_.size();
  }
  std::uint64_t tellg() override { return at_; }
  void seekg(std::uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }
  void clear() override {}

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

// The pixels OpenEXR's own reader of RGBA gives of the layer `layer` (empty:
// the channels of no layer) of `file`, top row first: colour multiplied by
// alpha, a missing colour 0 and a missing alpha 1, grey from Y alone, chroma
// sampled 2 x 2 filtered and converted.
inline std::vector<mathlib::Vec4> read_openexr_rgba(const Bytes& file, const std::string& layer = "") {
  ExrInput in(file);
  Imf::RgbaInputFile rgba(in, layer, 1);
  const Imath::Box2i window = rgba.dataWindow();
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  rgba.setFrameBuffer(pixels.data() - window.min.x - std::ptrdiff_t{window.min.y} * width, 1,
                      static_cast<std::size_t>(width));
  rgba.readPixels(window.min.y, window.max.y);
  std::vector<mathlib::Vec4> out;
  out.reserve(pixels.size());
  for (const Imf::Rgba& px : pixels) out.push_back({float(px.r), float(px.g), float(px.b), float(px.a)});
  return out;
}

// The OpenEXR file `file`, as OpenEXR writes one (its tables of chunks,
// of `chunks` entries together, right before its first chunk), with the
// data of every chunk made `change(index, data)` (its index in the tables),
// each chunk's size and every table's entries made to agree: chunks cut
// short, or of other data, that OpenEXR finds where the file says they are.
// `leader` is the bytes of a chunk before its data (its part, its row or
// tile, its size). Empty when the tables are not found.
inline Bytes with_chunk_data(const Bytes& file, std::size_t chunks, std::size_t leader,
                             const std::function<Bytes(std::size_t, Bytes)>& change) {
  const auto le64_at = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | file[at + static_cast<std::size_t>(i)];
    return v;
  };
  const auto le32_at = [&](std::size_t at) {
    return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
           std::uint32_t{file[at + 3]} << 24;
  };
  std::size_t table = 8;
  while (table + 8 * chunks + 8 <= file.size() && le64_at(table) != table + 8 * chunks) ++table;
  if (table + 8 * chunks + 8 > file.size()) return {};
  const std::size_t first = table + 8 * chunks;
  // The chunks in the order they lie in the file.
  std::vector<std::pair<std::uint64_t, std::size_t>> by_place;
  for (std::size_t i = 0; i < chunks; ++i) by_place.emplace_back(le64_at(table + 8 * i), i);
  std::sort(by_place.begin(), by_place.end());
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(first));
  for (const auto& [offset, index] : by_place) {
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t size = le32_at(at + leader - 4);
    const Bytes data = change(index, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + leader),
                                           file.begin() + static_cast<std::ptrdiff_t>(at + leader + size)));
    const std::uint64_t now = out.size();
    for (std::size_t b = 0; b < 8; ++b) out[table + 8 * index + b] = static_cast<std::uint8_t>(now >> (8 * b));
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(at + leader - 4));
    for (std::size_t b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * b)));
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

}  // namespace duviraza::image::test_files
