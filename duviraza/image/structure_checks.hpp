#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/image/signature.hpp"

// Checks of a file's structure made before the codec library's reader of
// its kind sees it. Some of those readers trust what a header says: a
// damaged icon makes the icon reader divide by zero, read outside its
// palette or write past its picture; a damaged DDS header makes the DDS
// reader loop for minutes, overflow a stack buffer or set up gigabytes for
// a 200-byte file; the BMP reader takes a header of a size it does not
// read for a picture of whatever size its memory held. And the readers
// (and the decode) make room for the whole picture before they read its
// data, so a file whose header declares far more than its bytes hold would
// cost that memory and the time to fill it. The library cannot be mended from here,
// so a file whose structure would lead its reader there is refused before
// it is opened.
namespace duviraza::image {

/// Whether `bytes`, recognised as `kind`, has a structure its reader
/// handles and the data its header declares, where its size follows from
/// the header: for PNG, IDAT chunks that could inflate to the rows of the
/// picture (deflate gives at most 1032 bytes a byte); for WebP, the frame
/// the reader decodes (the first, of an animation) with data for it: a
/// lossy one's first partition a bit at least for each macroblock, a
/// lossless one's header as libwebp's decoder takes it and bits enough for
/// its pixels (`webp_lossless.hpp`); for ICO, the directory
/// inside the file and the image of its first entry, the only one the
/// reader reads, inside the file after the directory: an embedded PNG whole
/// up to its IEND chunk with the size the entry gives and judged as a PNG,
/// an embedded bitmap whose header agrees with its entry and whose pixels
/// and mask are all there and index only its palette (the other entries are
/// not judged, and the work is that of the first image); for DDS, a header
/// whose pixel format, mip count and cube faces its reader can take,
/// followed by the first level of every face; for PNM (P1 to P6), a header
/// of positive width and height and a maximum value of 1 to 65535, followed
/// by bytes enough for its samples; for BMP, a bitmap header of a size the
/// reader reads (12, 40, 52, 56, 108 or 124 bytes), no compression, and
/// every row in the file (bit fields and run-length pixels never reach the
/// reader: `decode_masked_bmp` reads those of 16 and 32 bits,
/// `decode_run_length_bmp` run-length ones). Other kinds pass. Any thread.
/// TIFF is judged by `has_tiff_data_for_its_picture` (`tiff_data_size.hpp`).
bool has_sound_structure(ImageKind kind, std::span<const std::uint8_t> bytes);

/// Whether a DDS file that passed `has_sound_structure` stores its colours
/// premultiplied by its alpha (DXT2 and DXT4, otherwise laid out as DXT3
/// and DXT5). The DDS reader divides such colours by their alpha itself,
/// without looking for a zero alpha first: a single transparent pixel is a
/// division by zero that ends the process. So such files are decoded as
/// their plain twins and divided here. Any thread.
bool is_premultiplied_dds(std::span<const std::uint8_t> bytes);

/// The bytes of a premultiplied DDS (`is_premultiplied_dds`) with the
/// compression named as its plain twin: DXT2 as DXT3, DXT4 as DXT5.
std::vector<std::uint8_t> as_plain_dds(std::span<const std::uint8_t> bytes);

/// Whether `bytes`, a PNG, declares its rows interlaced (Adam7) in its
/// header, the IHDR chunk first. Any thread.
bool is_interlaced_png(std::span<const std::uint8_t> bytes);

/// The PNG embedded as the first image of an icon file that passed
/// `has_sound_structure`; nothing when that image is a bitmap. The icon
/// reader hands the first image back; a PNG there is decoded as the PNG it
/// is. Any thread; the span borrows from `bytes`.
std::optional<std::span<const std::uint8_t>> first_icon_png(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
