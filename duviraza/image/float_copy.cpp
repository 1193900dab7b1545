#include "duviraza/image/float_copy.hpp"

#include "mathlib/color/color.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <vector>

namespace duviraza::image {

ChannelsTaken channels_by_position(int channels) {
  switch (channels) {
    case 1:
      return {0, 0, 0, -1};
    case 2:
      return {0, 0, 0, alpha_taken(channels)};
    case 3:
      return {0, 1, 2, -1};
    default:
      return {0, 1, 2, alpha_taken(channels)};
  }
}

void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                  const ChannelsTaken& taken, mathlib::Vec4* out) {
  // The channels up to the last one taken become floats (all four of RGBA
  // in one call, as they lie), then take their places.
  const int used = std::max({taken.red, taken.green, taken.blue, taken.alpha}) + 1;
  const auto pixel_bytes = static_cast<OIIO::stride_t>(stored.size()) * channels;
  constexpr std::uint64_t kChunk = 1 << 14;  // pixels converted at a time
  // Sized for the pixels given: the JPEG reader hands on a few rows at a
  // time, and room for a whole chunk made (and cleared) for each few rows
  // of a narrow picture would cost more than their decode.
  std::vector<float> floats(static_cast<std::size_t>(std::min(kChunk, count)) * static_cast<std::size_t>(used));
  const auto sample = [](const float* s, int channel, float none) { return channel < 0 ? none : s[channel]; };
  for (std::uint64_t first = 0; first < count; first += kChunk) {
    const std::uint64_t n = std::min(kChunk, count - first);
    if (used > 0)
      OIIO::convert_image(
          used, static_cast<int>(n), 1, 1, samples + first * static_cast<std::uint64_t>(pixel_bytes),
          stored, pixel_bytes, OIIO::AutoStride, OIIO::AutoStride, floats.data(),
          OIIO::TypeDesc::FLOAT, OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride);
    const float* s = floats.data();
    mathlib::Vec4* px = out + first;
    for (std::uint64_t k = 0; k < n; ++k, ++px, s += used)
      *px = {sample(s, taken.red, 0.0f), sample(s, taken.green, 0.0f), sample(s, taken.blue, 0.0f),
             sample(s, taken.alpha, 1.0f)};
  }
}

void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                  mathlib::Vec4* out) {
  store_pixels(samples, stored, channels, count, channels_by_position(channels), out);
}

int alpha_taken(int channels) { return channels == 2 ? 1 : channels >= 4 ? 3 : -1; }

void divide_by_alpha(std::span<mathlib::Vec4> pixels) {
  for (mathlib::Vec4& px : pixels) {
    const mathlib::Vec3 rgb = mathlib::color::divided_by_alpha({px.x, px.y, px.z}, px.w);
    px = {rgb.x, rgb.y, rgb.z, px.w};
  }
}

}  // namespace duviraza::image
