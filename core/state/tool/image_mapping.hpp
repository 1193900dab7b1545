#pragma once

#include <cstdint>
#include <optional>

#include "core/state/tool/image_source.hpp"
#include "mathlib/vec.hpp"

// Where brush images are read: a tip or colour image laid over the dab in
// brush space, and images that repeat across the viewport or the model
// (stencil, triplanar). Pure; any thread.
namespace core::state::tool {

/// floor(v) as a u32, saturating: negative or NaN gives 0, values past the
/// range the largest u32.
std::uint32_t floor_to_u32(float v);

/// v wrapped into [0, 1): minus its value truncated towards zero, plus 1
/// when negative. (The sum can round to exactly 1 for tiny negative values;
/// readers clamp the texel.)
float wrap_unit(float v);

/// The texel of `image` under the brush-space point `q` (the dab's disc
/// spans -1 to 1 on both axes): the image keeps its aspect s, covering the
/// disc's width and 1 / s of its height when s >= 1, else its height and s
/// of its width. None outside the image or for an image without texels.
std::optional<mathlib::UVec2> brush_image_texel(const ImageSource& image, mathlib::Vec2 q);

/// The texel (min(W - 1, floor(u W)), min(H - 1, floor(v H))) of a W x H
/// `image` for (u, v) in [0, 1]; none for an image without texels.
std::optional<mathlib::UVec2> clamped_image_texel(const ImageSource& image, float u, float v);

}  // namespace core::state::tool
