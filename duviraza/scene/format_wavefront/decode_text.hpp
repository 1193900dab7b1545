#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "duviraza/scene/scene_io_error.hpp"

namespace duviraza::scene::wavefront {

/// The text of an OBJ or MTL file as UTF-8: UTF-16 after a byte-order mark
/// (FE FF big-endian, FF FE little-endian), else UTF-8 when the bytes are
/// valid UTF-8 (a leading UTF-8 byte-order mark is dropped, so the first
/// statement is still recognised), else ISO-8859-1 (each byte its own
/// character). Errors: `UnsupportedFormat` for UTF-16 with an odd byte count
/// or an unpaired surrogate. Pure; any thread.
std::expected<std::string, SceneIoError> decode_text(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::scene::wavefront
