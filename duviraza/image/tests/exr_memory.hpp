#pragma once

// OpenEXR files written and read by OpenEXR itself in memory, for the image
// tests' fixtures and for checking a decode against OpenEXR's own reading.

#include <Iex.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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

}  // namespace duviraza::image::test_files
