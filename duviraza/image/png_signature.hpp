#pragma once

#include <string_view>

namespace duviraza::image {

/// The eight bytes every PNG starts with: PNG files, and the images of
/// icons that are PNGs.
inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

}  // namespace duviraza::image
