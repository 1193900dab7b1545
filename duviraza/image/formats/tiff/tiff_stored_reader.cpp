#include "duviraza/image/formats/tiff/tiff_stored_reader.hpp"

#include "duviraza/image/formats/tiff/tiff_memory.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "support/saturating.hpp"

namespace duviraza::image {

// ---------------------------------------------------------------- the reader

struct TiffStoredReader::State {
  TiffMemorySource source;
  TiffDamageWatch* watch = nullptr;
  // Set once the directory is read: what libtiff says of the directory as
  // it opens it again was said when the codec library's reader opened it,
  // and judged then.
  bool opened = false;
  TiffPtr tif;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t sample_bytes = 0;
  std::uint32_t samples = 0;
  // Planes stored apart: each sample of a pixel in planes of its own.
  bool apart = false;
  std::uint32_t tile_width = 0;   // 0: strips
  std::uint32_t tile_height = 0;
  // A plane's row of a strip, or a tile, as libtiff decodes it: room made
  // at the first read, once the decode is admitted.
  std::uint64_t piece_bytes = 0;
  std::vector<unsigned char> piece;

  std::uint32_t planes() const { return apart ? samples : 1; }
  std::size_t pixel_bytes() const { return sample_bytes * samples; }
  // The bytes of a pixel in a piece: of one plane, or of them all.
  std::size_t piece_pixel_bytes() const { return apart ? sample_bytes : pixel_bytes(); }

  // Copies `columns` pixels of a piece from `from` into the picture's row
  // at `to`, where its planes go.
  void place(const unsigned char* from, std::uint32_t columns, std::uint32_t plane, unsigned char* to) const {
    if (!apart) {
      std::memcpy(to, from, columns * pixel_bytes());
      return;
    }
    to += plane * sample_bytes;
    for (std::uint32_t c = 0; c < columns; ++c, to += pixel_bytes(), from += sample_bytes)
      std::memcpy(to, from, sample_bytes);
  }

  // Rows [first, end) of strips into `out`, a plane at a time, each plane's
  // rows in order: libtiff decodes a strip's rows one after another, and
  // goes back to its start for a row before the last one it decoded.
  bool read_strip_rows(std::uint32_t first, std::uint32_t end, unsigned char* out) {
    const std::size_t row = std::size_t{width} * pixel_bytes();
    for (std::uint32_t plane = 0; plane < planes(); ++plane)
      for (std::uint32_t y = first; y < end; ++y) {
        unsigned char* to = out + (y - first) * row;
        const auto sample = static_cast<std::uint16_t>(plane);
        if (!apart) {
          if (TIFFReadScanline(tif.get(), to, y, sample) < 0) return false;
          continue;
        }
        if (TIFFReadScanline(tif.get(), piece.data(), y, sample) < 0) return false;
        place(piece.data(), width, plane, to);
      }
    return true;
  }

  // Rows [first, end) of tiles into `out`, each tile that holds some
  // decoded whole and the rows it holds of them copied.
  bool read_tile_rows(std::uint32_t first, std::uint32_t end, unsigned char* out) {
    const std::size_t row = std::size_t{width} * pixel_bytes();
    const std::size_t tile_row = std::size_t{tile_width} * piece_pixel_bytes();
    for (std::uint32_t plane = 0; plane < planes(); ++plane)
      for (std::uint32_t y0 = first / tile_height * tile_height; y0 < end; y0 += tile_height)
        for (std::uint32_t x0 = 0; x0 < width; x0 += tile_width) {
          const auto tile = TIFFComputeTile(tif.get(), x0, y0, 0, static_cast<std::uint16_t>(plane));
          const auto size = static_cast<tmsize_t>(piece.size());
          if (TIFFReadEncodedTile(tif.get(), tile, piece.data(), size) != size) return false;
          const std::uint32_t columns = std::min(tile_width, width - x0);
          for (std::uint32_t y = std::max(first, y0); y < std::min(end, y0 + tile_height); ++y)
            place(piece.data() + (y - y0) * tile_row, columns, plane,
                  out + (y - first) * row + x0 * pixel_bytes());
        }
    return true;
  }
};

TiffStoredReader::TiffStoredReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

TiffStoredReader::~TiffStoredReader() = default;

std::unique_ptr<TiffStoredReader> TiffStoredReader::open(std::span<const std::uint8_t> bytes,
                                                         const Picture& picture, TiffDamageWatch& watch) {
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
      std::vsnprintf(text, sizeof text, format, args);
      s.watch->take(error, text);
    }
    return 1;
  };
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
  state->tif.reset(open_tiff_in_memory(state->source, options.get()));
  if (!state->tif) return nullptr;
  TIFF* tif = state->tif.get();
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 0, bits = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
      width != picture.width || height != picture.height || width == 0 || height == 0 ||
      samples != picture.samples || samples == 0 || bits != picture.bits || bits % 8 != 0 ||
      format != picture.sample_format)
    return nullptr;
  State& s = *state;
  s.width = width;
  s.height = height;
  s.samples = samples;
  s.sample_bytes = bits / 8;
  s.apart = planar == PLANARCONFIG_SEPARATE && samples > 1;
  // A piece as libtiff decodes it, its size as libtiff counts it (the
  // codec library's plan held one of it, and the band it is read into).
  std::uint64_t& piece_bytes = s.piece_bytes;
  if (TIFFIsTiled(tif)) {
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &s.tile_width) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &s.tile_height) || s.tile_width == 0 || s.tile_height == 0)
      return nullptr;
    piece_bytes = support::saturating_mul(std::uint64_t{s.tile_width} * s.tile_height, s.piece_pixel_bytes());
    if (TIFFTileSize64(tif) != piece_bytes) return nullptr;
  } else {
    piece_bytes = std::uint64_t{width} * s.piece_pixel_bytes();
    if (TIFFScanlineSize64(tif) != piece_bytes) return nullptr;
    // Rows of planes together are decoded straight into the band.
    if (!s.apart) piece_bytes = 0;
  }
  s.opened = true;
  return std::unique_ptr<TiffStoredReader>(new TiffStoredReader(std::move(state)));
}

bool TiffStoredReader::read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out) {
  State& s = *state_;
  if (first > s.height || count > s.height - first) return false;
  const auto from = static_cast<std::uint32_t>(first), end = static_cast<std::uint32_t>(first + count);
  s.piece.resize(static_cast<std::size_t>(s.piece_bytes));
  return s.tile_width > 0 ? s.read_tile_rows(from, end, out) : s.read_strip_rows(from, end, out);
}

}  // namespace duviraza::image
