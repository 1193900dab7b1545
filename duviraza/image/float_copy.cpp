#include "duviraza/image/float_copy.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace duviraza::image {

void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels,
                  std::uint64_t count, mathlib::Vec4* out) {
  const int used = std::min(channels, 4);
  const auto pixel_bytes = static_cast<OIIO::stride_t>(stored.size()) * channels;
  constexpr std::uint64_t kChunk = 1 << 14;  // pixels converted at a time
  // Sized for the pixels given: the JPEG reader hands on a few rows at a
  // time, and room for a whole chunk made (and cleared) for each few rows
  // of a narrow picture would cost more than their decode.
  std::vector<float> floats(static_cast<std::size_t>(std::min(kChunk, count)) * static_cast<std::size_t>(used));
  for (std::uint64_t first = 0; first < count; first += kChunk) {
    const std::uint64_t n = std::min(kChunk, count - first);
    OIIO::convert_image(
        used, static_cast<int>(n), 1, 1, samples + first * static_cast<std::uint64_t>(pixel_bytes),
        stored, pixel_bytes, OIIO::AutoStride, OIIO::AutoStride, floats.data(),
        OIIO::TypeDesc::FLOAT, OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride);
    const float* s = floats.data();
    mathlib::Vec4* px = out + first;
    for (std::uint64_t k = 0; k < n; ++k, ++px, s += used) {
      switch (used) {
        case 1:
          *px = {s[0], s[0], s[0], 1.0f};
          break;
        case 2:
          *px = {s[0], s[0], s[0], s[1]};
          break;
        case 3:
          *px = {s[0], s[1], s[2], 1.0f};
          break;
        default:
          *px = {s[0], s[1], s[2], s[3]};
          break;
      }
    }
  }
}

int alpha_taken(int channels) { return channels == 2 ? 1 : channels >= 4 ? 3 : -1; }

void divide_by_alpha(std::span<mathlib::Vec4> pixels) {
  for (mathlib::Vec4& px : pixels) {
    const mathlib::Vec4 divided{px.x / px.w, px.y / px.w, px.z / px.w, px.w};
    // An alpha of 0, or one so small that a quotient overflows, leaves no
    // colour to recover: the pixel keeps the colour the file stores.
    if (std::isfinite(divided.x) && std::isfinite(divided.y) && std::isfinite(divided.z)) px = divided;
  }
}

}  // namespace duviraza::image
