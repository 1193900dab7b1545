#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// GIF, read through the codec library's GIF reader (over giflib), which
// builds the whole logical screen as it opens the file: so the screen's
// size is read from the header first.
namespace duviraza::image {

/// Whether `bytes` start with "GIF89a" or "GIF87a". Pure.
bool has_gif_signature(std::span<const std::uint8_t> bytes);

/// Whether the logical screen the header declares is one the file's bytes
/// could fill: every pixel of a frame comes from an LZW code of at least 3
/// bits, and one code stands for at most 4096 pixels (the longest string
/// its table holds). A header that declares more pixels than that (a few
/// bytes claiming millions of pixels) is a damaged file; refusing it keeps
/// the decoding work in proportion to the bytes read, whatever a dropped
/// file declares. A header cut short passes (its size cannot be read:
/// `declared_gif_picture` refuses it). Any thread.
bool has_gif_data_for_its_screen(std::span<const std::uint8_t> bytes);

/// The logical screen the header declares, at 4 bytes a pixel (the reader
/// builds it as RGBA); nothing for a header cut short. Any thread.
std::optional<DeclaredPicture> declared_gif_picture(std::span<const std::uint8_t> bytes);

/// Decodes the first frame of a GIF on its screen, once the screen's size
/// has been judged. Nothing for damage the reader reports or a decode
/// `gate` does not admit. Any thread; throws std::bad_alloc when memory
/// cannot be had.
std::optional<DecodedRgba> read_gif(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
