#pragma once

// TIFF files written through libtiff for the image tests: the layouts,
// colour models and compressions the codec library's reader handles apart
// (planes stored apart, tiles, CMYK, YCbCr, CIELab, palettes, 1-bit
// samples, extra samples), independent of the codec library's writer;
// files whose stored strips are given as bytes (damaged, or far shorter
// than their rows); and libtiff's own reading of a TIFF, to judge a decode
// by.

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image_files.hpp"

namespace duviraza::image::test_files {

// The shape and encoding of a TIFF made by `write_tiff`.
struct TiffPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t channels = 3;
  std::uint16_t bits = 8;
  // False: no BitsPerSample, which TIFF takes for 1 bit (`bits` must be 1).
  bool bits_tag = true;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;  // IEEEFP: samples of 32 bits are floats, of 64 doubles
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t predictor = PREDICTOR_NONE;  // of LZW and Deflate
  std::uint32_t rows_per_strip = 0;  // 0: the whole picture in one strip
  std::uint32_t tile = 0;            // not 0: square tiles of this side instead of strips
  // For each channel past those of the colour model (EXTRASAMPLE_...).
  std::vector<std::uint16_t> extra_samples = {};
  // Red, green and blue of each entry, for PHOTOMETRIC_PALETTE.
  std::vector<std::array<std::uint16_t, 3>> palette = {};
  // JPEG compression: the samples given are RGB, which libtiff stores as
  // YCbCr (PHOTOMETRIC_YCBCR).
  bool jpeg_from_rgb = false;
  // The WhitePoint tag's chromaticity; none: no tag.
  std::optional<std::array<float, 2>> white_point = {};
  // BigTIFF (offsets and counts of 64 bits) rather than classic TIFF.
  bool big_tiff = false;
  // Motorola's byte order ("MM") rather than Intel's ("II").
  bool big_endian = false;
};

// The value of sample `c` of pixel (x, y), of `bits` bits (a float's bits,
// for 32-bit floats, a double's for 64-bit ones).
using TiffSample = std::function<std::uint64_t(std::uint32_t x, std::uint32_t y, std::uint32_t c)>;

namespace tiff_detail {

struct Memory {
  Bytes bytes;
  toff_t at = 0;
};

inline tmsize_t read(thandle_t h, void* buf, tmsize_t n) {
  auto& m = *static_cast<Memory*>(h);
  const auto left = m.at < m.bytes.size() ? m.bytes.size() - m.at : 0;
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(n), left);
  std::memcpy(buf, m.bytes.data() + m.at, count);
  m.at += count;
  return static_cast<tmsize_t>(count);
}
inline tmsize_t write(thandle_t h, void* buf, tmsize_t n) {
  auto& m = *static_cast<Memory*>(h);
  if (m.at + static_cast<std::size_t>(n) > m.bytes.size()) m.bytes.resize(m.at + static_cast<std::size_t>(n));
  std::memcpy(m.bytes.data() + m.at, buf, static_cast<std::size_t>(n));
  m.at += static_cast<toff_t>(n);
  return n;
}
inline toff_t seek(thandle_t h, toff_t offset, int whence) {
  auto& m = *static_cast<Memory*>(h);
  m.at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m.at + offset : m.bytes.size() + offset;
  return m.at;
}
inline int close(thandle_t) { return 0; }
inline toff_t size(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }
inline int map(thandle_t, void**, toff_t*) { return 0; }
inline void unmap(thandle_t, void*, toff_t) {}

// Writes the samples of the pixels [x0, x0 + w) x [y0, y0 + h) into `out`,
// `w` a row (pixels past the picture repeat its edge, as JPEG's own padding
// does), all channels or only `plane`,
// packed at `bits` a sample, each row starting on a byte.
inline void pack(const TiffPicture& p, const TiffSample& sample, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                 std::uint32_t h, int plane, Bytes& out) {
  const std::uint32_t per_pixel = plane < 0 ? p.channels : 1;
  const std::size_t row_bytes = (std::size_t{w} * per_pixel * p.bits + 7) / 8;
  out.assign(row_bytes * h, 0);
  for (std::uint32_t r = 0; r < h; ++r) {
    std::size_t bit = 0;
    for (std::uint32_t i = 0; i < w; ++i) {
      for (std::uint32_t k = 0; k < per_pixel; ++k, bit += p.bits) {
        const std::uint32_t x = x0 + i, y = y0 + r, c = plane < 0 ? k : static_cast<std::uint32_t>(plane);
        const std::uint64_t v = sample(std::min(x, p.width - 1), std::min(y, p.height - 1), c);
        std::uint8_t* row = out.data() + row_bytes * r;
        if (p.bits == 64) {
          std::memcpy(row + bit / 8, &v, 8);  // in this machine's byte order, as 16 bits below
        } else if (p.bits == 32) {
          std::memcpy(row + bit / 8, &v, 4);  // in this machine's byte order, as 16 bits below
        } else if (p.bits == 16) {
          std::memcpy(row + bit / 8, &v, 2);  // the file is written in this machine's byte order
        } else if (p.bits == 8) {
          row[bit / 8] = static_cast<std::uint8_t>(v);
        } else {
          for (std::uint32_t b = 0; b < p.bits; ++b)
            if (v >> (p.bits - 1 - b) & 1) row[(bit + b) / 8] |= static_cast<std::uint8_t>(0x80 >> ((bit + b) % 8));
        }
      }
    }
  }
}

}  // namespace tiff_detail

// A TIFF being written into memory, its tags those of `p`.
struct TiffBeingWritten {
  tiff_detail::Memory memory;
  TIFF* tif = nullptr;

  explicit TiffBeingWritten(const TiffPicture& p) {
    using namespace tiff_detail;
    // libtiff turns 16-bit samples given in this machine's order into the
    // file's as it writes them.
    const std::string mode = std::string("w") + (p.big_tiff ? "8" : "") + (p.big_endian ? "b" : "l");
    tif = TIFFClientOpen("memory.tif", mode.c_str(), &memory, read, write, seek, close, size, map, unmap);
    if (!tif) return;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.channels);
    if (p.bits_tag) TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    if (p.sample_format != SAMPLEFORMAT_UINT) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sample_format);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planar);
    if (p.photometric == PHOTOMETRIC_YCBCR && !p.jpeg_from_rgb) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    if (p.jpeg_from_rgb) {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (p.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    if (p.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
    if (p.white_point) TIFFSetField(tif, TIFFTAG_WHITEPOINT, p.white_point->data());
    if (!p.extra_samples.empty())
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(p.extra_samples.size()),
                   p.extra_samples.data());
    if (!p.palette.empty()) {
      std::vector<std::uint16_t> map[3];
      for (auto& m : map) m.assign(std::size_t{1} << p.bits, 0);
      for (std::size_t i = 0; i < p.palette.size(); ++i)
        for (int c = 0; c < 3; ++c) map[c][i] = p.palette[i][static_cast<std::size_t>(c)];
      TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (p.tile > 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rows_per_strip ? std::min(p.rows_per_strip, p.height) : p.height);
    }
  }
  TiffBeingWritten(const TiffBeingWritten&) = delete;
  TiffBeingWritten& operator=(const TiffBeingWritten&) = delete;

  // Closes the file; its bytes, or none when `ok` is false.
  Bytes finish(bool ok) {
    if (!tif) return {};
    TIFFClose(tif);
    tif = nullptr;
    return ok ? memory.bytes : Bytes{};
  }
  ~TiffBeingWritten() {
    if (tif) TIFFClose(tif);
  }
};

// A TIFF of `p`, its samples from `sample`.
inline Bytes write_tiff(const TiffPicture& p, const TiffSample& sample) {
  TiffBeingWritten out(p);
  if (!out.tif) return {};
  const int planes = p.planar == PLANARCONFIG_SEPARATE ? p.channels : 1;
  Bytes block;
  bool ok = true;
  if (p.tile > 0) {
    for (int plane = 0; plane < planes; ++plane)
      for (std::uint32_t y = 0; y < p.height; y += p.tile)
        for (std::uint32_t x = 0; x < p.width; x += p.tile) {
          tiff_detail::pack(p, sample, x, y, p.tile, p.tile, planes > 1 ? plane : -1, block);
          ok = ok && TIFFWriteTile(out.tif, block.data(), x, y, 0, static_cast<std::uint16_t>(plane)) >= 0;
        }
  } else {
    const std::uint32_t rows = p.rows_per_strip ? std::min(p.rows_per_strip, p.height) : p.height;
    const std::uint32_t strips = (p.height + rows - 1) / rows;
    for (int plane = 0; plane < planes; ++plane)
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t y = s * rows, h = std::min(rows, p.height - y);
        tiff_detail::pack(p, sample, 0, y, p.width, h, planes > 1 ? plane : -1, block);
        ok = ok && TIFFWriteEncodedStrip(out.tif, s + static_cast<std::uint32_t>(plane) * strips, block.data(),
                                         static_cast<tmsize_t>(block.size())) >= 0;
      }
  }
  return out.finish(ok);
}

// The strips (or tiles) of a TIFF as they are stored, compressed, and the
// JPEG tables they share (none for other compressions).
struct StoredPieces {
  std::vector<Bytes> pieces = {};
  Bytes jpeg_tables = {};
};

// The stored strips (or tiles) of the TIFF `file`; none when libtiff cannot
// read it.
inline StoredPieces stored_pieces(const Bytes& file) {
  using namespace tiff_detail;
  Memory memory{file};
  TIFF* tif = TIFFClientOpen("memory.tif", "r", &memory, read, write, seek, close, size, map, unmap);
  StoredPieces out;
  if (!tif) return out;
  std::uint32_t table_bytes = 0;
  void* tables = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &table_bytes, &tables) && table_bytes > 0)
    out.jpeg_tables.assign(static_cast<std::uint8_t*>(tables), static_cast<std::uint8_t*>(tables) + table_bytes);
  const bool tiled = TIFFIsTiled(tif);
  const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < count; ++i) {
    Bytes piece(TIFFGetStrileByteCount(tif, i));
    const auto n = static_cast<tmsize_t>(piece.size());
    if ((tiled ? TIFFReadRawTile(tif, i, piece.data(), n) : TIFFReadRawStrip(tif, i, piece.data(), n)) != n) {
      TIFFClose(tif);
      return {};
    }
    out.pieces.push_back(std::move(piece));
  }
  TIFFClose(tif);
  return out;
}

// A TIFF of `p`'s tags whose strips (or tiles) hold `stored` as given,
// whether or not they are what their tags say: damaged data, pieces far
// shorter than their rows.
inline Bytes write_tiff_of_pieces(const TiffPicture& p, const StoredPieces& stored) {
  TiffBeingWritten out(p);
  if (!out.tif) return {};
  if (!stored.jpeg_tables.empty())
    TIFFSetField(out.tif, TIFFTAG_JPEGTABLES, static_cast<std::uint32_t>(stored.jpeg_tables.size()),
                 stored.jpeg_tables.data());
  bool ok = true;
  for (std::uint32_t i = 0; i < stored.pieces.size(); ++i) {
    auto* data = const_cast<std::uint8_t*>(stored.pieces[i].data());
    const auto n = static_cast<tmsize_t>(stored.pieces[i].size());
    ok = ok && (p.tile > 0 ? TIFFWriteRawTile(out.tif, i, data, n) : TIFFWriteRawStrip(out.tif, i, data, n)) == n;
  }
  return out.finish(ok);
}

// `file`, a TIFF (classic or BigTIFF, either byte order), whose first
// directory's entry of `tag` (the tag, its type, its count, its value or
// where its values lie: 12 bytes, or 20 in a BigTIFF) is changed by
// `change`, given the entry and whether the file is of Motorola's order.
inline Bytes with_entry_changed(Bytes file, std::uint16_t tag,
                                const std::function<void(std::uint8_t*, bool big_endian)>& change) {
  const bool big_endian = file.at(0) == 'M';
  const auto u = [&](std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{file.at(at + static_cast<std::size_t>(i))}
                                         << 8 * (big_endian ? bytes - 1 - i : i);
    return v;
  };
  const bool big_tiff = u(2, 2) == 43;
  const auto directory = static_cast<std::size_t>(big_tiff ? u(8, 8) : u(4, 4));
  const std::size_t entry_bytes = big_tiff ? 20 : 12, count_bytes = big_tiff ? 8 : 2;
  for (std::size_t i = 0, n = u(directory, static_cast<int>(count_bytes)); i < n; ++i) {
    const std::size_t at = directory + count_bytes + entry_bytes * i;
    if (u(at, 2) == tag) change(file.data() + at, big_endian);
  }
  return file;
}

// `file`, a TIFF (classic or BigTIFF, either byte order), without its
// PhotometricInterpretation: the tag becomes Threshholding (263), which the
// directory then holds in its place, in order.
inline Bytes without_photometric(Bytes file) {
  return with_entry_changed(std::move(file), TIFFTAG_PHOTOMETRIC, [](std::uint8_t* entry, bool big_endian) {
    entry[big_endian ? 1 : 0] = static_cast<std::uint8_t>(TIFFTAG_THRESHHOLDING);
  });
}

// The bytes of a value of the integer TIFF type `type`; 0 for others.
inline int tiff_integer_bytes(std::uint16_t type) {
  switch (type) {
    case TIFF_BYTE: case TIFF_SBYTE: return 1;
    case TIFF_SHORT: case TIFF_SSHORT: return 2;
    case TIFF_LONG: case TIFF_SLONG: return 4;
    case TIFF_LONG8: case TIFF_SLONG8: return 8;
    default: return 0;
  }
}

// `file`, a TIFF (classic or BigTIFF, either byte order), whose first
// directory's entry of `tag`, one value of an integer type in the entry's
// field, is of the integer type `type` instead, its value kept (it must
// fit the type and the field).
inline Bytes with_tag_type(Bytes file, std::uint16_t tag, std::uint16_t type) {
  const bool big_tiff = file.at(2) == 43 || file.at(3) == 43;
  return with_entry_changed(std::move(file), tag, [=](std::uint8_t* entry, bool big_endian) {
    const auto old_type = static_cast<std::uint16_t>(big_endian ? entry[2] << 8 | entry[3] : entry[3] << 8 | entry[2]);
    const int old_bytes = tiff_integer_bytes(old_type), new_bytes = tiff_integer_bytes(type);
    std::uint8_t* field = entry + (big_tiff ? 12 : 8);
    std::uint64_t value = 0;
    for (int i = 0; i < old_bytes; ++i) value |= std::uint64_t{field[i]} << 8 * (big_endian ? old_bytes - 1 - i : i);
    std::fill(field, field + (big_tiff ? 8 : 4), std::uint8_t{0});
    for (int i = 0; i < new_bytes; ++i)
      field[i] = static_cast<std::uint8_t>(value >> 8 * (big_endian ? new_bytes - 1 - i : i));
    entry[big_endian ? 3 : 2] = static_cast<std::uint8_t>(type);
    entry[big_endian ? 2 : 3] = static_cast<std::uint8_t>(type >> 8);
  });
}

// libtiff's reading of a TIFF in memory; closed as it goes.
struct LibtiffReading {
  tiff_detail::Memory memory;
  TIFF* tif = nullptr;
  std::uint32_t width = 0, height = 0;
  explicit LibtiffReading(const Bytes& file) : memory{file} {
    using namespace tiff_detail;
    tif = TIFFClientOpen("memory.tif", "r", &memory, read, write, seek, close, size, map, unmap);
    if (!tif) return;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  }
  ~LibtiffReading() {
    if (tif) TIFFClose(tif);
  }
  LibtiffReading(const LibtiffReading&) = delete;
  LibtiffReading& operator=(const LibtiffReading&) = delete;
};

// The picture of the TIFF `file` as libtiff's RGBA interface gives it, top
// row first: red, green, blue and alpha of a byte each. None when libtiff
// cannot read it.
inline std::vector<std::uint32_t> read_rgba_through_libtiff(const Bytes& file) {
  LibtiffReading in(file);
  if (!in.tif) return {};
  std::vector<std::uint32_t> rgba(std::size_t{in.width} * in.height);
  if (!TIFFReadRGBAImageOriented(in.tif, in.width, in.height, rgba.data(), ORIENTATION_TOPLEFT, 1)) return {};
  return rgba;
}

}  // namespace duviraza::image::test_files
