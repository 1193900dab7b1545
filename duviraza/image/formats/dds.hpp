#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// DirectDraw Surface, read through the codec library's DDS reader: the
// first level of the first face (of a cube map, its faces laid one below
// the other). That reader trusts its header: a damaged one makes it loop
// for minutes, overflow a stack buffer or set up gigabytes for a 200-byte
// file, so the header and the data it declares are judged first.
namespace duviraza::image {

/// Whether `bytes` start with "DDS ". Pure.
bool has_dds_signature(std::span<const std::uint8_t> bytes);

/// Whether a DDS file has a header whose pixel format, mip count and cube
/// faces its reader can take, followed by the first level of every face.
/// Any thread.
bool is_sound_dds(std::span<const std::uint8_t> bytes);

/// Whether a DDS file that passed `is_sound_dds` stores its colours
/// premultiplied by its alpha (DXT2 and DXT4, otherwise laid out as DXT3
/// and DXT5). The DDS reader divides such colours by their alpha itself,
/// without looking for a zero alpha first: a single transparent pixel is a
/// division by zero that ends the process. So such files are decoded as
/// their plain twins and divided here. Any thread.
bool is_premultiplied_dds(std::span<const std::uint8_t> bytes);

/// The bytes of a premultiplied DDS (`is_premultiplied_dds`) with the
/// compression named as its plain twin: DXT2 as DXT3, DXT4 as DXT5.
std::vector<std::uint8_t> as_plain_dds(std::span<const std::uint8_t> bytes);

/// Decodes a DDS that passed `is_sound_dds`; colours premultiplied by alpha
/// (DXT2, DXT4) are divided by it as the DDS reader would, in its 8-bit
/// steps, but leaving the colours of a pixel without alpha as they are.
/// Nothing for damage the reader reports or a decode `gate` does not
/// admit. Any thread; throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_dds(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
