#pragma once

// OpenEXR files written and read by OpenEXR itself in memory, for the image
// tests' fixtures and for checking a decode against OpenEXR's own reading.

#include <Iex.h>
#include <ImfIO.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

}  // namespace duviraza::image::test_files
