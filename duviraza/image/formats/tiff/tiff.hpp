#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// TIFF, classic and BigTIFF, read through the codec library's TIFF reader
// (over libtiff) in bands of rows, with what that reader gets wrong or
// leaves unsaid mended here: the colour model and the alpha taken as
// libtiff's RGBA interface takes them (`tiff_samples.hpp`), samples it
// hands back wrong read through libtiff's decoder
// (`tiff_stored_reader.hpp`), CMYK and CIE L*a*b* read as stored and
// converted (`cielab.hpp`), grey taken with its alpha and turned round
// where its white is 0 (`tiff_grey.hpp`), colour stored multiplied by an
// associated alpha divided, libtiff's messages judged
// (`tiff_damage_watch.hpp`), the strips' data judged before
// (`tiff_data_size.hpp`), and the few tags the reader does not report read
// from the file's first directory (`tiff_directory.hpp`).
namespace duviraza::image {

/// Whether `bytes` start with a TIFF's signature: classic TIFF ("II*\0",
/// "MM\0*") or BigTIFF (64-bit offsets: "II+\0", "MM\0+"), which libtiff
/// reads alike. Pure.
bool has_tiff_signature(std::span<const std::uint8_t> bytes);

/// Decodes a TIFF whose data was judged (`has_tiff_data_for_its_picture`)
/// through the codec library, a band of rows at a time: its first
/// directory's picture, colour apart from alpha (kept multiplied, as the
/// file holds it, with `premultiply`, for RGB or grey colour stored
/// multiplied by an associated alpha). CMYK becomes RGB, CIE L*a*b* sRGB
/// from the file's white point; grey whose white is 0 is turned round.
/// Nothing for damage the reader or libtiff report, for the variants
/// refused (a colour model the reader does not read, or without the
/// colour samples it takes, `tiff_colour_model`;
/// CIE L*a*b* of other than 8- or 16-bit samples or of fewer than three
/// channels, inks other than CMYK and an alpha) and for a decode `gate`
/// does not admit. Any thread;
/// throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_tiff(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
