#include "duviraza/image/decode_limits.hpp"

#include "mathlib/vec.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {

std::uint64_t DecodeFootprint::bytes() const {
  return support::saturating_add(
      support::saturating_add(input_bytes, sample_bytes),
      support::saturating_mul(pixels, sizeof(mathlib::Vec4)));
}

bool fits_decode_limits(const DecodeFootprint& footprint) {
  return footprint.pixels > 0 && footprint.sample_bytes <= kMaxDecodedImageBytes &&
         footprint.pixels <= kMaxFloatCopyBytes / sizeof(mathlib::Vec4);
}

// The codec library's own buffers of the picture's size (a GIF canvas, the
// indices of a run-length BMP) live only while the file is
// open and the samples are read; they are gone before the float copy is
// made, and none takes more than the float copy's 16 bytes a pixel. So the
// samples and the float copy together are the most such a decode ever
// holds of the picture.
DecodeFootprint whole_picture_footprint(std::uint64_t width, std::uint64_t height,
                                        std::uint64_t stored_pixel_bytes) {
  const std::uint64_t pixels = support::saturating_mul(width, height);
  return {pixels, support::saturating_mul(pixels, stored_pixel_bytes), 0};
}

bool fits_decode_limit(std::uint64_t width, std::uint64_t height, std::uint64_t stored_pixel_bytes) {
  return width > 0 && height > 0 &&
         fits_decode_limits(whole_picture_footprint(width, height, stored_pixel_bytes));
}

bool admitted(const DecodeFootprint& footprint, DecodeGate& gate) {
  return fits_decode_limits(footprint) && gate.admit(footprint);
}

}  // namespace duviraza::image
