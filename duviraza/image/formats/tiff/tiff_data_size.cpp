#include "duviraza/image/formats/tiff/tiff_data_size.hpp"

#include "duviraza/image/formats/tiff/tiff_memory.hpp"

#include <tiffio.h>

#include <algorithm>
#include <optional>

#include "support/deflate.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using support::saturating_mul;

// ---------------------------------------------------------------- ratios

// The most bytes of samples one byte of the compression's data gives, as
// a bound no valid file passes; nothing where there is no useful bound.
std::optional<std::uint64_t> largest_ratio(TIFF* tif, std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return support::kDeflateMostBytesPerByte;
    // A code takes at least 9 bits, and stands for a string of at most
    // the 4096 entries its table holds.
    case COMPRESSION_LZW:
      return 4096;
    // Two bytes repeat one byte 128 times.
    case COMPRESSION_PACKBITS:
      return 64;
    // A block gives at most 128 KiB, and takes at least 4 bytes (its
    // header and the byte it repeats).
    case COMPRESSION_ZSTD:
      return 32768;
    // A match gives at most 273 bytes, and takes at least 14 decisions of
    // the range coder, each at least 0.022 bits (its probabilities stop
    // 31 of 2048 short of certain): about 7100 bytes a byte.
    case COMPRESSION_LZMA:
      return 8192;
    // A row takes at least a bit (a row as its reference row is one code).
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return saturating_mul(8, TIFFIsTiled(tif) ? TIFFTileRowSize64(tif) : TIFFScanlineSize64(tif));
    default:
      return std::nullopt;
  }
}

}  // namespace

bool has_tiff_data_for_its_picture(std::span<const std::uint8_t> bytes) {
  TiffMemorySource source{bytes};
  const TiffPtr tif = open_quiet_tiff_in_memory(source);
  if (!tif) return true;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
  const std::optional<std::uint64_t> ratio = largest_ratio(tif.get(), compression);
  if (!ratio) return true;

  const bool tiled = TIFFIsTiled(tif.get());
  std::uint32_t height = 0, rows_per_strip = 0;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, std::max<std::uint32_t>(height, 1));
  // Strips of each plane, each of `rows_per_strip` rows but the last.
  const auto strips_a_plane = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, (std::uint64_t{height} + rows_per_strip - 1) / rows_per_strip));
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
  const std::uint64_t tile_bytes = tiled ? TIFFTileSize64(tif.get()) : 0;
  for (std::uint32_t i = 0; i < pieces; ++i) {
    std::uint64_t needed = tile_bytes;
    if (!tiled) {
      const std::uint32_t first_row = i % strips_a_plane * rows_per_strip;
      needed = first_row < height
                   ? TIFFVStripSize64(tif.get(), std::min(rows_per_strip, height - first_row))
                   : 0;
    }
    const std::uint64_t offset = TIFFGetStrileOffset(tif.get(), i),
                        count = TIFFGetStrileByteCount(tif.get(), i);
    const std::uint64_t present =
        offset < bytes.size() ? std::min<std::uint64_t>(count, bytes.size() - offset) : 0;
    if (saturating_mul(present, *ratio) < needed) return false;
  }
  return true;
}

}  // namespace duviraza::image
