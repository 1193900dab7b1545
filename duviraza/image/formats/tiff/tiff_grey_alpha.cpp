/*
 * Decodes a TIFF of 8-bit grey and extra samples through libtiff into one interleaved buffer and
 * serves rows from it. open ties libtiff's messages to the damage watch and refuses a picture that
 * differs from what the caller expects. The first read_rows for rows inside the picture runs
 * decode and then closes the TIFF, so later calls only copy. State holds both the TIFF and the
 * source libtiff reads through, so it must stay at one address while the TIFF is open.
 */
#include "duviraza/image/formats/tiff/tiff_grey_alpha.hpp"

#include "duviraza/image/formats/tiff/tiff_memory.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace duviraza::image {

// ---------------------------------------------------------------- the reader

struct TiffGreyAlphaReader::State {
  TiffMemorySource source;
  TiffDamageWatch* watch = nullptr;
  // Set once the directory is read: what libtiff says of the directory as
  // it opens it again was said when the codec library's reader opened it,
  // and judged then.
  bool opened = false;
  // Null again once read_rows has closed it; null with an empty picture means that decoding
  // failed.
  TIFF* tif = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t samples = 0;
  // The picture's grey and extra samples, top row first, once decoded.
  std::vector<unsigned char> picture;

  // The body runs before the members are destroyed, so libtiff still has its source while it
  // closes.
  ~State() {
    if (tif) TIFFClose(tif);
  }

  // Decodes every strip or tile of the picture into `picture`.
  bool decode() {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool apart = planar == PLANARCONFIG_SEPARATE;
    // Two samples stored apart take two passes over pieces of 1 byte a pixel; stored together, one
    // pass over pieces of 2 bytes a pixel.
    const std::uint32_t planes = apart ? samples : 1, per_pixel = apart ? 1 : samples;
    const bool tiled = TIFFIsTiled(tif) != 0;
    std::uint32_t piece_width = width, piece_height = 0;
    if (tiled) {
      if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &piece_width) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &piece_height))
        return false;
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &piece_height);
      // A file without RowsPerStrip gets libtiff's default, the largest 32-bit number, which
      // becomes one strip of the whole height. A 0 becomes 1, so that the loop over y advances.
      // The clamp needs a height of at least 1, which open has checked.
      piece_height = std::clamp<std::uint32_t>(piece_height, 1, height);
    }
    if (piece_width == 0 || piece_height == 0) return false;
    // A strip or tile as libtiff decodes it, its size as libtiff counts it
    // (the codec library's plan held one of it).
    const std::uint64_t piece_bytes = std::uint64_t{piece_width} * piece_height * per_pixel;
    // The copying below counts on rows packed at one byte a sample with no padding. Where libtiff
    // counts another size, the layout is a different one and the picture is refused.
    if ((tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif)) != piece_bytes) return false;
    std::vector<unsigned char> piece(static_cast<std::size_t>(piece_bytes));
    picture.assign(std::size_t{width} * height * samples, 0);
    for (std::uint32_t plane = 0; plane < planes; ++plane)
      for (std::uint32_t y = 0; y < height; y += piece_height)
        for (std::uint32_t x = 0; x < width; x += piece_width) {
          // Pieces at the right and bottom edges are cut to the picture: a width of 100 in tiles
          // of 64 copies 64 columns, then 36.
          const std::uint32_t rows = std::min(piece_height, height - y), columns = std::min(piece_width, width - x);
          const auto sample = static_cast<std::uint16_t>(plane);
          // A last strip holds the picture's last rows alone.
          const auto wanted = static_cast<tmsize_t>(tiled ? piece_bytes : std::uint64_t{rows} * width * per_pixel);
          const tmsize_t got =
              tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, sample), piece.data(), wanted)
                    : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, sample), piece.data(), wanted);
          // libtiff returns -1 for an error and otherwise the bytes it decoded, so a short piece
          // fails the picture just as an error does.
          if (got != wanted) return false;
          for (std::uint32_t r = 0; r < rows; ++r) {
            // Rows in a piece are a full piece_width apart, even where fewer columns are copied.
            const unsigned char* from = piece.data() + std::size_t{r} * piece_width * per_pixel;
            // Each plane fills its own byte of every pixel: with 2 samples stored apart, column 3
            // of the top row in plane 1 goes to byte 3 * 2 + 1 = 7.
            unsigned char* to = picture.data() + ((std::size_t{y} + r) * width + x) * samples + (apart ? plane : 0);
            for (std::uint32_t c = 0; c < columns; ++c, to += samples, from += per_pixel)
              std::memcpy(to, from, per_pixel);
          }
        }
    return true;
  }
};

TiffGreyAlphaReader::TiffGreyAlphaReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

TiffGreyAlphaReader::~TiffGreyAlphaReader() = default;

std::unique_ptr<TiffGreyAlphaReader> TiffGreyAlphaReader::open(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::uint16_t samples, TiffDamageWatch& watch) {
  auto state = std::make_unique<State>();
  state->source.bytes = bytes;
  state->watch = &watch;
  const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
  if (!options) return nullptr;
  // libtiff's messages about the reader's TIFF go to the watch rather than
  // to libtiff's process-wide handlers.
  static constexpr auto take = [](bool error, void* user_data, const char* format, va_list args) {
    const State& s = *static_cast<const State*>(user_data);
    if (s.opened) {
      char text[512];
      // A longer message is cut to 511 characters and its ending zero.
      std::vsnprintf(text, sizeof text, format, args);
      s.watch->take(error, text);
    }
    // Nonzero tells libtiff the message is dealt with, so its process-wide handlers are not
    // called, for messages dropped before opened is set too.
    return 1;
  };
  // The handlers are given the address of the State, which does not change when its unique_ptr
  // moves into the reader.
  TIFFOpenOptionsSetErrorHandlerExtR(
      options.get(),
      [](TIFF*, void* user_data, const char*, const char* format, va_list args) {
        return take(true, user_data, format, args);
      },
      state.get());
  TIFFOpenOptionsSetWarningHandlerExtR(
      options.get(),
      [](TIFF*, void* user_data, const char*, const char* format, va_list args) {
        return take(false, user_data, format, args);
      },
      state.get());
  // libtiff copies the handlers out of the options as it opens, so the options can go when this
  // function returns while the handlers stay in use.
  state->tif = open_tiff_in_memory(state->source, options.get());
  if (!state->tif) return nullptr;
  TIFF* tif = state->tif;
  std::uint32_t file_width = 0, file_height = 0;
  std::uint16_t file_samples = 0, bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &file_samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  // decode sizes its buffers and offsets from these values, so the file must agree with the caller
  // on each. PhotometricInterpretation has no default here: a file without it is refused.
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &file_width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &file_height) ||
      !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || file_width != width || file_height != height ||
      width == 0 || height == 0 || file_samples != samples || samples < 2 || bits != 8 ||
      format != SAMPLEFORMAT_UINT ||
      (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE))
    return nullptr;
  state->width = width;
  state->height = height;
  state->samples = samples;
  state->opened = true;
  // The constructor is private, out of reach of std::make_unique.
  return std::unique_ptr<TiffGreyAlphaReader>(new TiffGreyAlphaReader(std::move(state)));
}

bool TiffGreyAlphaReader::read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out) {
  State& s = *state_;
  // Compared by subtraction, since first + count could wrap round: of 100 rows, first 90 allows a
  // count of up to 10.
  if (first > s.height || count > s.height - first) return false;
  // A decoded picture is never empty, as open requires a width and height above 0 and two samples
  // or more. So empty means not decoded yet or, with the TIFF closed, a failure that is not tried
  // again.
  if (s.picture.empty()) {
    if (!s.tif) return false;
    const bool decoded = s.decode();
    // libtiff's buffers go once the picture is decoded.
    TIFFClose(s.tif);
    s.tif = nullptr;
    if (!decoded) {
      // Emptied because a partly filled picture would pass for a decoded one at the next call.
      s.picture = {};
      return false;
    }
  }
  const std::size_t row = std::size_t{s.width} * s.samples;
  std::memcpy(out, s.picture.data() + first * row, count * row);
  return true;
}

}  // namespace duviraza::image
