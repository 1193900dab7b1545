#pragma once

#include <cstdint>
#include <string_view>

namespace duviraza::image {

/// Why an image could not be loaded. Callers show the variant's name.
enum class ImageLoadError : std::uint8_t {
  UnsupportedFormat = 0,  // the image kind is not supported
  FormatCorrupt = 1,      // the image could not be read or decoded
};

/// "UnsupportedFormat" or "FormatCorrupt".
std::string_view image_load_error_name(ImageLoadError error);

}  // namespace duviraza::image
