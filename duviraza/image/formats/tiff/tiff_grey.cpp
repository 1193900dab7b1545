/*
 * Chooses which samples of a white-at-0 grey picture still have to be inverted, and inverts them
 * in place. samples_to_turn_round makes the choice from who read the picture and the stored type;
 * turn_samples_round takes it and picks the instance of turn_round_as for that type, which walks
 * the pixels. Inverting an integer twice gives it back, which is how samples the codec has already
 * inverted are restored.
 */
#include "duviraza/image/formats/tiff/tiff_grey.hpp"

#include <Imath/half.h>

#include <cstring>
#include <type_traits>

namespace duviraza::image {
namespace {

// A sample turned round: an integer's bits (255 - v of a byte), a float's
// 1 - v. A half's is made in float and rounded to a half.
template <typename T>
T turned_round(T v) {
  // In the integer branch ~ works on a promoted int, and the cast keeps the low bits: a byte of
  // 200 becomes -201, then 55, which is 255 - 200.
  if constexpr (std::is_same_v<T, Imath::half>)
    return Imath::half(1.0f - static_cast<float>(v));
  else if constexpr (std::is_floating_point_v<T>)
    return T{1} - v;
  else
    return static_cast<T>(~v);
}

// The samples are read and written through copies: a band's buffer is
// bytes, its samples aligned only as the codec left them.
template <typename T>
void turn_round_as(unsigned char* samples, int channels, std::uint64_t count, SamplesTurned turned) {
  // Samples from first up to but not including end are turned: of 4 channels, the grey alone is 0
  // to 1 and the others alone 1 to 4. With one channel the others are an empty range.
  const int first = turned.grey ? 0 : 1, end = turned.others ? channels : 1;
  const std::size_t pixel_bytes = sizeof(T) * static_cast<std::size_t>(channels);
  for (std::uint64_t i = 0; i < count; ++i, samples += pixel_bytes)
    for (int c = first; c < end; ++c) {
      unsigned char* at = samples + sizeof(T) * static_cast<std::size_t>(c);
      T v;
      std::memcpy(&v, at, sizeof v);
      v = turned_round(v);
      std::memcpy(at, &v, sizeof v);
    }
}

}  // namespace

ChannelsTaken grey_channels_taken(bool has_alpha) { return {0, 0, 0, has_alpha ? 1 : -1}; }

SamplesTurned samples_to_turn_round(GreyReader reader, OIIO::TypeDesc stored) {
  switch (reader) {
    case GreyReader::kRgbaInterface:
      return {};
    case GreyReader::kCodec:
      // The codec has turned the whole pixel here: an opaque alpha of 255 arrives as 0 and goes
      // back to 255, while the grey is already right.
      if (stored.basetype == OIIO::TypeDesc::UINT8) return {false, true};
      return {true, false};
    case GreyReader::kAsStored:
      return {true, false};
  }
  return {};
}

void turn_samples_round(unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                        SamplesTurned turned) {
  if (!turned.grey && !turned.others) return;
  switch (stored.basetype) {
    case OIIO::TypeDesc::UINT8: turn_round_as<std::uint8_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::INT8: turn_round_as<std::int8_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::UINT16: turn_round_as<std::uint16_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::INT16: turn_round_as<std::int16_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::UINT32: turn_round_as<std::uint32_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::INT32: turn_round_as<std::int32_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::UINT64: turn_round_as<std::uint64_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::INT64: turn_round_as<std::int64_t>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::HALF: turn_round_as<Imath::half>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::FLOAT: turn_round_as<float>(samples, channels, count, turned); break;
    case OIIO::TypeDesc::DOUBLE: turn_round_as<double>(samples, channels, count, turned); break;
    // Samples of a type not listed stay as they are.
    default: break;
  }
}

}  // namespace duviraza::image
