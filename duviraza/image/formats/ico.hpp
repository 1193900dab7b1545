#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// Icons (ICO), read through the codec library's icon reader, which reads
// the first image of the directory alone. That reader trusts what it is
// given: a damaged icon makes it divide by zero, read outside its palette
// or write past its picture, so the first image is judged first; a first
// image that is a PNG is read as the PNG it is.
namespace duviraza::image {

/// Whether `bytes` start with an icon's header: reserved 0, type 1. Pure.
bool has_ico_signature(std::span<const std::uint8_t> bytes);

/// Whether an icon's directory lies inside the file and the image of its
/// first entry, the only one the reader reads, inside the file after the
/// directory: an embedded PNG whole up to its IEND chunk with the size the
/// entry gives (its data is judged as a PNG's when it is read as one), an
/// embedded bitmap whose header agrees with its entry and whose pixels and
/// mask are all there and index only its palette. The other entries are
/// not judged, and the work is that of the first image. Any thread.
bool is_sound_icon(std::span<const std::uint8_t> bytes);

/// The PNG embedded as the first image of an icon file that passed
/// `is_sound_icon`; nothing when that image is a bitmap. The icon reader
/// hands the first image back, and its own handling of a PNG it cannot
/// read is a division by zero: a PNG there is decoded as the PNG it is. Any
/// thread; the span borrows from `bytes`.
std::optional<std::span<const std::uint8_t>> first_icon_png(std::span<const std::uint8_t> bytes);

/// Decodes the first image of an icon that passed `is_sound_icon` and is a
/// bitmap. Nothing for damage the reader reports or a decode `gate` does
/// not admit. Any thread; throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_ico(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
