/*
 * Sorts BMP files between two decoding paths by parsing their headers. Masked and run-length
 * pixels go to a reader returned by `bmp_decoder_of_our_own`; a null result leaves the file to
 * `is_sound_bmp`, `declared_bmp_picture` and `read_bmp`, the codec's path. `read_bmp` does not
 * judge the header itself, so `is_sound_bmp` must have passed first. No state is kept between
 * calls: each function that needs the header reads it from the bytes again.
 */
#include "duviraza/image/formats/bmp/bmp.hpp"

#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/formats/bmp/bmp_decoders.hpp"
#include "duviraza/image/formats/bmp/bmp_header.hpp"
#include "duviraza/image/signature.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

// An `ImageReader` is handed the bytes and not the header, so the header is parsed again here. The
// unnamed bool only keeps the signature.
std::optional<DecodedRgba> read_masked_bmp(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool) {
  const std::optional<BmpHeader> header = read_bmp_header(bytes);
  return header ? decode_masked_bmp(bytes, *header, gate) : std::nullopt;
}

std::optional<DecodedRgba> read_run_length_bmp(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool) {
  const std::optional<BmpHeader> header = read_bmp_header(bytes);
  return header ? decode_run_length_bmp(bytes, *header, gate) : std::nullopt;
}

}  // namespace

bool has_bmp_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "BM"sv);
}

ImageReader bmp_decoder_of_our_own(std::span<const std::uint8_t> bytes) {
  const std::optional<BmpHeader> header = read_bmp_header(bytes);
  if (header && has_masked_pixels(*header)) return read_masked_bmp;
  if (header && has_run_length_pixels(*header)) return read_run_length_bmp;
  return nullptr;
}

bool is_sound_bmp(std::span<const std::uint8_t> b) {
  const std::optional<BmpHeader> header = read_bmp_header(b);
  // A 12-byte header has no compression field and keeps the default of none, so it passes this
  // test.
  if (!header || header->compression != kBmpNoCompression) return false;
  // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, 12 bytes.
  const std::uint64_t row = (header->width * header->bits + 31) / 32 * 4;
  // A product too large for 64 bits saturates instead of wrapping round to a small size that the
  // file would seem to hold.
  return holds_bytes(b, header->pixels_at, support::saturating_mul(row, header->height));
}

// The reader gives one grey channel for an 8-bit palette whose entries in
// use are all grey, else RGB (or RGBA).
std::optional<DeclaredPicture> declared_bmp_picture(std::span<const std::uint8_t> b) {
  const std::optional<BmpHeader> header = read_bmp_header(b);
  if (!header) return std::nullopt;
  std::uint64_t pixel = 3;
  if (header->bits == 8) {
    // Entries past the end of the bytes tell nothing: the fewest bytes are
    // then those of a grey picture.
    const std::uint64_t entries = bmp_palette_entries(*header);
    bool grey = true;
    for (std::uint64_t i = 0; i < entries && grey; ++i) {
      const std::size_t at = header->palette_at + i * header->palette_entry;
      if (at + 3 > b.size()) break;
      grey = b[at] == b[at + 1] && b[at + 1] == b[at + 2];
    }
    if (grey) pixel = 1;
  }
  return DeclaredPicture{header->width, header->height, pixel};
}

std::optional<DecodedRgba> read_bmp(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  CodecFormat reading({"bmp", "bmp"});
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
