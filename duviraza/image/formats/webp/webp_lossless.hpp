#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The header of a lossless WebP picture, read as libwebp's decoder reads
// it. The decoder reads the whole header (its transforms with their
// images, its colour cache and its prefix codes, with the image that picks
// a group of codes for each tile) before it makes room for the picture,
// 4 bytes a pixel, and the codec library has made room for its own copy
// while opening the file: a file whose header the decoder would refuse, or
// whose data could not cover its pixels, is refused before either.
namespace duviraza::image {

/// Whether `stream`, the payload of a lossless WebP frame's "VP8L" chunk
/// (from its signature byte on), has a header libwebp's decoder takes and
/// bits enough left for the pixels it declares. The header is refused where
/// the decoder refuses it: a transform given twice, a colour cache of other
/// than 1 to 11 bits, a prefix code whose lengths overrun their alphabet or
/// make no complete code (but for a code of one symbol, read with no bit),
/// an image of a transform or of the groups of codes whose copies reach
/// before its first pixel or past its last, and any of these read past the
/// stream's end (libwebp reads zeros up to its 64th bit). The bits after
/// the header must cover the pixels at the fewest bits a pixel any group of
/// codes reads them with, by the lengths of its codes: a literal (a symbol
/// of each channel), a colour cache entry, or a copy (its length symbol and
/// extra bits, a distance symbol and its extra bits) over the most pixels
/// its length symbol reaches; a stream of fewer ends before its last pixel.
/// (Every symbol so takes a bit at least and covers 4096 pixels at most.)
/// That holds unless a group of codes has a symbol read with no bit (a
/// group of one colour, a lone colour cache entry or a lone short copy):
/// with one, a stream of fewer bits than a 4096th of its pixels has its
/// pixels followed as the decoder reads them, their places only, and it is
/// refused where the decoder refuses it: a copy from before the first pixel
/// (a picture whose first symbol is a copy read with no bit) or past the
/// last, or the stream's end. The pixels'
/// values are never decoded. The work and memory are those of the header:
/// its images are decoded (that of the groups held at 4 bytes a pixel, a
/// sixteenth of the picture's pixels at most); following the pixels takes a
/// step for each symbol that takes bits and for each tile's row of those
/// that take none, and the codes kept for it. Any thread.
bool has_lossless_webp_data_for_its_picture(std::span<const std::uint8_t> stream);

/// What libwebp's decoder makes of a lossless header that passes the
/// judgement above, and holds while the pixels decode.
struct LosslessHeader {
  /// The width of the picture as coded: colour indexing of up to 16
  /// colours packs 2, 4 or 8 pixels into one.
  std::uint64_t coded_width = 0;
  /// The groups of codes the decoder makes room for.
  std::uint64_t groups_made = 1;
  /// The header's memory, held to the end of the decode: the images of the
  /// predictor and cross-colour transforms (4 bytes a block), a colour map,
  /// the image of the groups (4 bytes a tile), the colour cache, and every
  /// group made with its codes' tables, at the size libwebp makes them for
  /// the cache's bits.
  std::uint64_t held_bytes = 0;
  /// Colour indexing of up to 16 colours, which packs pixels, is the first
  /// transform, which the decoder undoes last: every pixel is then one of
  /// the 16 at most that an index reaches.
  bool few_colours = false;
  /// Colour indexing is the one transform, there is no colour cache and red,
  /// blue and alpha are of one symbol in every group: an alpha stream so
  /// coded is decoded at a byte a pixel, else at 4 like a picture.
  bool indices_alone = false;
};

/// `has_lossless_webp_data_for_its_picture`, and what the decoder makes of
/// the header that passes. Any thread.
std::optional<LosslessHeader> read_lossless_webp_header(std::span<const std::uint8_t> stream);

/// The same for the stream of a lossy frame's alpha, compressed losslessly:
/// a lossless stream without its frame header, of the frame's `width` x
/// `height`. Any thread.
std::optional<LosslessHeader> read_lossless_alpha_header(std::span<const std::uint8_t> stream, std::uint32_t width,
                                                         std::uint32_t height);

}  // namespace duviraza::image
