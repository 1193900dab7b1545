/*
 * Turns a load error into text; any value but UnsupportedFormat gives "FormatCorrupt".
 */
#include "duviraza/image/load_error.hpp"

namespace duviraza::image {

std::string_view image_load_error_name(ImageLoadError error) {
  return error == ImageLoadError::UnsupportedFormat ? "UnsupportedFormat" : "FormatCorrupt";
}

}  // namespace duviraza::image
