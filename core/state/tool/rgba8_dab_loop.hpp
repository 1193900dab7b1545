#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/texel_paint.hpp"
#include "mathlib/vec.hpp"

// The 8-bit dab loop: a triangle's texels under a round tip with the
// gradient effect and a plain influence, painted or erased with each
// target's dab colour in the Mix or Interpolate mode into 8-bit canvases of
// one page, without alpha lock or dithering (the common dab). Blocks of
// texels go through vector lanes; every texel gets exactly the bits that
// painting it alone gives (`paint_texel`).
namespace core::state::tool {

/// One target of the loop: its pixels (the canvas's one page, `width` x
/// `height`) and the dab colour painted into it.
struct Rgba8DabTarget {
  std::uint32_t* pixels = nullptr;
  std::uint64_t width = 0, height = 0;
  model::layer::Color color;
};

/// The dab as the loop reads it: centre and radius in world units, flow,
/// the falloff's hardness and curve, and whether it erases.
struct Rgba8Dab {
  mathlib::Vec3 centre;
  float radius = 0.0f, flow = 0.0f, hardness = 0.0f;
  FalloffShape shape = FalloffShape::Smooth;
  bool erase = false;
  std::span<const Rgba8DabTarget> targets;
  /// The centres of the dab's other symmetry copies over the texels (the
  /// same settings, colours and flow): a texel takes the largest weight of
  /// all the copies.
  std::span<const mathlib::Vec3> other_centres = {};
  /// With bits: a texel whose bit is set is left alone, and one the dab
  /// weighs more than 0 gets its bit (the texels of one band are painted by
  /// one job at a time, `TexelBits`).
  TexelBits* taken = nullptr;
};

/// Paints `texels` (a texel list of a triangle whose corners A, B, C lie at
/// `corners` in the world) as painting them one after the other does: a
/// texel's position is the corners weighted by its barycentric weights;
/// within the radius, its weight is the falloff curve of its normalised
/// distance (the largest of the copies', `Rgba8Dab::other_centres`); where
/// that is positive (and the texel is not taken, `Rgba8Dab::taken`) each
/// target's pixel becomes the old
/// colour scaled by 1 - flow x weight (erase) or the target's colour scaled
/// by flow x weight laid over it, written only when it changed. Texels
/// outside a target are left alone. The caller owns the texels in every
/// target. Any thread.
void paint_rgba8_texels(const Rgba8Dab& dab, const std::array<mathlib::Vec3, 3>& corners,
                        std::span<const CachedTexel> texels, DabLanes lanes = DabLanes::Widest);

}  // namespace core::state::tool
