#pragma once

#include <array>
#include <cstdint>

namespace gpu {

/// The 48-byte screen-size uniform of the interface shaders, for a surface of
/// `width` x `height` physical pixels: width, height, 1/width, 1/height,
/// the same four again, then four zeros (reciprocals in single precision).
/// Both sizes must be non-zero (a minimised window is never resized). Pure.
std::array<float, 12> make_screen_uniform(std::uint32_t width, std::uint32_t height);

}  // namespace gpu
