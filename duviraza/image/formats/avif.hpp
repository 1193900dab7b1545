#pragma once

#include <cstdint>
#include <span>

// AVIF, recognised so that it is refused as what it is: no reader here
// decodes it.
namespace duviraza::image {

/// Whether `bytes` hold an ISO media file's "ftyp" box of brand "avif"
/// after a box size below 64 KiB. Pure.
bool has_avif_signature(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
