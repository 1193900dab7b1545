#include "duviraza/image/float_copy.hpp"

#include "mathlib/color/color.hpp"
#include "mathlib/utils/finite.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <limits>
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

float largest_finite_sample(OIIO::TypeDesc stored) {
  return stored.basetype == OIIO::TypeDesc::HALF ? 65504.0f : std::numeric_limits<float>::max();
}

namespace {

using Floats4 = float __attribute__((vector_size(16)));

// `finite_sample` of each of `count` samples at `f`, of one largest value.
void make_finite(float* f, std::size_t count, float largest) {
  const Floats4 most = {largest, largest, largest, largest};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Floats4 v;
    std::memcpy(&v, f + i, sizeof v);
    v = mathlib::held_finite(v, most);
    std::memcpy(f + i, &v, sizeof v);
  }
  for (; i < count; ++i) f[i] = mathlib::held_finite(f[i], largest);
}

}  // namespace

float finite_sample(float value, float largest) { return mathlib::held_finite(value, largest); }

void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                  const ChannelsTaken& taken, mathlib::Vec4* out, std::span<const OIIO::TypeDesc> channel_types) {
  // The channels up to the last one taken become floats (all four of RGBA
  // in one call, as they lie), made finite by the type each is stored in,
  // then take their places.
  const int used = std::max({taken.red, taken.green, taken.blue, taken.alpha}) + 1;
  // The largest finite value of each channel converted. Integer samples are
  // finite as they come; channels of one type (nearly every file) are made
  // finite in one run over the floats.
  std::vector<float> largest(static_cast<std::size_t>(used));
  bool floating = false, one_type = true;
  for (int c = 0; c < used; ++c) {
    const auto k = static_cast<std::size_t>(c);
    const OIIO::TypeDesc type = k < channel_types.size() ? channel_types[k] : stored;
    floating = floating || type.is_floating_point();
    largest[k] = largest_finite_sample(type);
    one_type = one_type && largest[k] == largest[0];
  }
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
    float* f = floats.data();
    const std::size_t converted = static_cast<std::size_t>(n) * largest.size();
    if (floating && one_type) {
      make_finite(f, converted, largest[0]);
    } else if (floating) {
      for (std::size_t i = 0; i < converted; ++i) f[i] = finite_sample(f[i], largest[i % largest.size()]);
    }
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
