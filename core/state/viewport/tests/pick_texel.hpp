#pragma once

// A pick map's texel as the display blit's offscreen pass writes it, made by
// code for tests that compose g-buffer texels without the GPU.

#include <bit>
#include <cstdint>

#include "core/state/viewport/viewport.hpp"

namespace core::state::viewport::testing {

/// The pick texel of texture set `set` (below 64) at UV (u, v), rounded as
/// the pick map keeps it.
inline PickTexel pick_texel(std::uint32_t set, float u, float v) {
  const std::uint32_t p = std::bit_cast<std::uint32_t>(u) >> 3, q = std::bit_cast<std::uint32_t>(v) >> 3;
  return PickTexel{set | ((p >> 3) << 6), ((p & 7u) << 29) | q, set};
}

}  // namespace core::state::viewport::testing
