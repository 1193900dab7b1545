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
  // A sample's bytes as handed back; its bits as stored, of fewer than a
  // byte where `bits` is 1, 2 or 4 (each handed back as a byte).
  std::size_t sample_bytes = 0;
  std::uint32_t bits = 8;
  std::uint32_t samples = 0;
  // Planes stored apart: each sample of a pixel in planes of its own.
  bool apart = false;
  std::uint32_t tile_width = 0;   // 0: strips
  std::uint32_t tile_height = 0;
  // A plane's row of a strip, or a tile, as libtiff decodes it: room made
  // at the first read, once the decode is admitted. Samples of fewer bits
  // than a byte are unpacked from it a row at a time, into a row of bytes.
  std::uint64_t piece_bytes = 0;
  std::vector<unsigned char> piece;
  std::uint64_t unpacked_bytes = 0;
  std::vector<unsigned char> unpacked;

  std::uint32_t planes() const { return apart ? samples : 1; }
  std::size_t pixel_bytes() const { return sample_bytes * samples; }
  // The bytes of a pixel in a piece: of one plane, or of them all.
  std::size_t piece_pixel_bytes() const { return apart ? sample_bytes : pixel_bytes(); }
  bool packed() const { return bits < 8; }
  // The bytes libtiff decodes a row of `columns` pixels of a piece into:
  // packed samples of fewer bits than a byte fill whole bytes at its end.
  std::size_t stored_row_bytes(std::uint32_t columns) const {
    if (!packed()) return columns * piece_pixel_bytes();
    return (std::size_t{columns} * (apart ? 1 : samples) * bits + 7) / 8;
  }

  // The samples of a row of `columns` pixels of a piece, as libtiff decodes
  // it at `from`: as they are, or unpacked from fewer bits than a byte,
  // the first the highest, each a byte of the same share of its range
  // (255 for the highest value, as the codec library's reader widens them).
  const unsigned char* row_of(const unsigned char* from, std::uint32_t columns) {
    if (!packed()) return from;
    const std::size_t count = std::size_t{columns} * (apart ? 1 : samples);
    const unsigned highest = (1u << bits) - 1, per_byte = 8 / bits;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(i % per_byte));
      unpacked[i] = static_cast<unsigned char>((from[i / per_byte] >> shift & highest) * 255 / highest);
    }
    return unpacked.data();
  }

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
        if (!apart && !packed()) {
          if (TIFFReadScanline(tif.get(), to, y, sample) < 0) return false;
          continue;
        }
        if (TIFFReadScanline(tif.get(), piece.data(), y, sample) < 0) return false;
        place(row_of(piece.data(), width), width, plane, to);
      }
    return true;
  }

  // Rows [first, end) of tiles into `out`, each tile that holds some
  // decoded whole and the rows it holds of them copied.
  bool read_tile_rows(std::uint32_t first, std::uint32_t end, unsigned char* out) {
    const std::size_t row = std::size_t{width} * pixel_bytes();
    const std::size_t tile_row = stored_row_bytes(tile_width);
    for (std::uint32_t plane = 0; plane < planes(); ++plane)
      for (std::uint32_t y0 = first / tile_height * tile_height; y0 < end; y0 += tile_height)
        for (std::uint32_t x0 = 0; x0 < width; x0 += tile_width) {
          const auto tile = TIFFComputeTile(tif.get(), x0, y0, 0, static_cast<std::uint16_t>(plane));
          const auto size = static_cast<tmsize_t>(piece.size());
          if (TIFFReadEncodedTile(tif.get(), tile, piece.data(), size) != size) return false;
          const std::uint32_t columns = std::min(tile_width, width - x0);
          for (std::uint32_t y = std::max(first, y0); y < std::min(end, y0 + tile_height); ++y)
            place(row_of(piece.data() + (y - y0) * tile_row, columns), columns, plane,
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
      samples != picture.samples || samples == 0 || bits != picture.bits ||
      !(bits % 8 == 0 || ((bits == 1 || bits == 2 || bits == 4) && format == SAMPLEFORMAT_UINT)) ||
      format != picture.sample_format)
    return nullptr;
  State& s = *state;
  s.width = width;
  s.height = height;
  s.samples = samples;
  s.bits = bits;
  s.sample_bytes = std::max<std::size_t>(1, bits / 8);
  s.apart = planar == PLANARCONFIG_SEPARATE && samples > 1;
  // A piece as libtiff decodes it, its size as libtiff counts it (the
  // codec library's plan held one of it, and the band it is read into).
  std::uint64_t& piece_bytes = s.piece_bytes;
  if (TIFFIsTiled(tif)) {
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &s.tile_width) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &s.tile_height) || s.tile_width == 0 || s.tile_height == 0)
      return nullptr;
    piece_bytes = support::saturating_mul(s.tile_height, s.stored_row_bytes(s.tile_width));
    if (TIFFTileSize64(tif) != piece_bytes) return nullptr;
    s.unpacked_bytes = std::uint64_t{s.tile_width} * (s.apart ? 1 : samples);
  } else {
    piece_bytes = s.stored_row_bytes(width);
    if (TIFFScanlineSize64(tif) != piece_bytes) return nullptr;
    s.unpacked_bytes = std::uint64_t{width} * (s.apart ? 1 : samples);
    // Rows of planes together are decoded straight into the band.
    if (!s.apart && !s.packed()) piece_bytes = 0;
  }
  if (!s.packed()) s.unpacked_bytes = 0;
  s.opened = true;
  return std::unique_ptr<TiffStoredReader>(new TiffStoredReader(std::move(state)));
}

bool TiffStoredReader::read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out) {
  State& s = *state_;
  if (first > s.height || count > s.height - first) return false;
  const auto from = static_cast<std::uint32_t>(first), end = static_cast<std::uint32_t>(first + count);
  s.piece.resize(static_cast<std::size_t>(s.piece_bytes));
  s.unpacked.resize(static_cast<std::size_t>(s.unpacked_bytes));
  return s.tile_width > 0 ? s.read_tile_rows(from, end, out) : s.read_strip_rows(from, end, out);
}

}  // namespace duviraza::image
