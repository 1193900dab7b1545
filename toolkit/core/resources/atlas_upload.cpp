/*
 * Validates an atlas rectangle, then copies its rows into a buffer with padded row pitch, ready
 * for a GPU copy.
 */
#include "toolkit/core/resources/atlas_upload.hpp"

#include <algorithm>

#include "toolkit/core/fatal.hpp"

namespace toolkit::core::resources {

AtlasUpload stage_atlas_rect(const AtlasImageView& image, const AtlasRect& rect) {
  AtlasUpload up;
  up.x = rect.x;
  up.y = rect.y;
  up.width = rect.width;
  up.height = rect.height;
  // Integer division rounds up: a width of 256 gives 511 / 256 * 256 = 256, and 257 gives 512.
  up.bytes_per_row = (rect.width + 255) / 256 * 256;
  if (static_cast<std::uint64_t>(up.bytes_per_row) * rect.height == 0) fatal("atlas upload rectangle is nonempty");
  // Widening to 64 bits before adding keeps x + width from wrapping and passing the bounds test.
  if (std::uint64_t{rect.x} + rect.width > image.width || std::uint64_t{rect.y} + rect.height > image.height ||
      image.texels.size() < std::uint64_t{image.width} * image.height) {
    fatal("atlas upload rectangle lies inside the atlas");
  }
  up.bytes.assign(static_cast<std::size_t>(up.bytes_per_row) * rect.height, 0);
  for (std::uint32_t r = 0; r < rect.height; ++r) {
    std::copy_n(image.texels.begin() + static_cast<std::ptrdiff_t>((rect.y + r) * std::size_t{image.width} + rect.x),
                rect.width, up.bytes.begin() + static_cast<std::ptrdiff_t>(r * std::size_t{up.bytes_per_row}));
  }
  return up;
}

}  // namespace toolkit::core::resources
