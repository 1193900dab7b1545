#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/state/asset/asset_entry.hpp"
#include "mathlib/vec.hpp"

// The decoded images the image cache hands out. An image is immutable once
// made and lives as long as its last holder; every operation may be called
// from any number of threads at once (the brush worker and the job pool read
// brush alphas, stencils and colour sources through it).
namespace core::state::asset {

/// The read interface of a cached image. Coordinates must lie inside the
/// image (x < width, y < height); they are not checked.
class CacheImage {
 public:
  virtual ~CacheImage() = default;
  /// Width and height in pixels.
  virtual mathlib::UVec2 size() const = 0;
  /// Width divided by height, worked out when the image was made.
  virtual float aspect_ratio() const = 0;
  /// One byte of the pixel at column x, row y (mask use).
  virtual std::uint8_t sample_byte(std::uint32_t x, std::uint32_t y) const = 0;
  /// The pixel at column x, row y as red, green, blue, alpha.
  virtual mathlib::Vec4 sample_rgba(std::uint32_t x, std::uint32_t y) const = 0;
};

/// The record the three image kinds share: pixels row by row from the top
/// (index x + y * width), the entry the image was made from, its size and
/// aspect ratio.
template <class Pixel>
class CacheImageRecord : public CacheImage {
 public:
  CacheImageRecord(std::vector<Pixel> pixels, std::shared_ptr<const AssetEntry> entry, std::uint32_t width,
                   std::uint32_t height)
      : pixels_(std::move(pixels)),
        entry_(std::move(entry)),
        width_(width),
        height_(height),
        aspect_ratio_(static_cast<float>(width) / static_cast<float>(height)) {}

  mathlib::UVec2 size() const final { return {width_, height_}; }
  float aspect_ratio() const final { return aspect_ratio_; }
  /// The entry the image was made from.
  const AssetEntry& entry() const { return *entry_; }

 protected:
  const Pixel& at(std::uint32_t x, std::uint32_t y) const {
    return pixels_[x + static_cast<std::size_t>(y) * width_];
  }

 private:
  std::vector<Pixel> pixels_;
  std::shared_ptr<const AssetEntry> entry_;
  std::uint32_t width_;
  std::uint32_t height_;
  float aspect_ratio_;
};

/// A grey-scale asset: one luma byte per pixel. `sample_byte` gives the
/// byte, `sample_rgba` (v / 255, v / 255, v / 255, 1).
class GrayscaleImage final : public CacheImageRecord<std::uint8_t> {
 public:
  using CacheImageRecord::CacheImageRecord;
  std::uint8_t sample_byte(std::uint32_t x, std::uint32_t y) const override;
  mathlib::Vec4 sample_rgba(std::uint32_t x, std::uint32_t y) const override;
};

/// A colour asset: R, G, B, A bytes with the colour premultiplied by alpha.
/// `sample_byte` gives R, `sample_rgba` the four bytes / 255 as stored.
class ColorImage final : public CacheImageRecord<std::array<std::uint8_t, 4>> {
 public:
  using CacheImageRecord::CacheImageRecord;
  std::uint8_t sample_byte(std::uint32_t x, std::uint32_t y) const override;
  mathlib::Vec4 sample_rgba(std::uint32_t x, std::uint32_t y) const override;
};

/// A high-dynamic-range asset: R, G, B as decoded and alpha 1. `sample_rgba`
/// gives the floats, `sample_byte` R clamped to 0..1 times 255, truncated.
class HdrImage final : public CacheImageRecord<mathlib::Vec4> {
 public:
  using CacheImageRecord::CacheImageRecord;
  std::uint8_t sample_byte(std::uint32_t x, std::uint32_t y) const override;
  mathlib::Vec4 sample_rgba(std::uint32_t x, std::uint32_t y) const override;
};

/// The RGBA8 bytes a texture of the image holds: every pixel through
/// `sample_rgba`, rows from the top, each channel clamped to 0..1, times
/// 255, truncated. Throws `std::bad_alloc` only.
std::vector<std::uint8_t> cache_image_rgba8(const CacheImage& image);

}  // namespace core::state::asset
