/*
 * Recognises AVIF by its opening bytes, using `sv` literals so that the zero bytes are compared
 * too.
 */
#include "duviraza/image/formats/avif.hpp"

#include <string_view>

#include "duviraza/image/signature.hpp"

namespace duviraza::image {

bool has_avif_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "\x00\x00"sv) && starts_with(bytes, "ftypavif"sv, 4);
}

}  // namespace duviraza::image
