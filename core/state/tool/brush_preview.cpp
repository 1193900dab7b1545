/*
 * Draws a sample stroke into a byte picture with the same falloff code that weighs real dabs, and
 * stores it in a preset that has none. The stroke is 64 synthetic pointer samples; one stroke
 * query turns them into spaced dabs, and each dab is blended over the pixels already laid. Pixel
 * coordinates serve as world coordinates on the plane z = 0. The refresh step holds the preset's
 * read lock throughout, so the options stay fixed while the picture is rendered.
 */
#include "core/state/tool/brush_preview.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <shared_mutex>

#include "core/model/mesh_surface.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/tool_state.hpp"
#include "support/fatal.hpp"
#include "support/saturating.hpp"

namespace core::state::tool {

namespace {

constexpr int kSamples = 64;

// Lays one dab onto the picture: every pixel of its box whose falloff
// weight is positive is covered a little more.
void lay_dab(std::vector<std::uint8_t>& pixels, const BrushFalloff& falloff, const BrushDab& dab) {
  const float r = dab.radius;
  // The box is clipped to the picture; for a dab wholly outside, the lower bound exceeds the upper
  // and the loops do not run.
  const std::int64_t x0 = std::max<std::int64_t>(support::floor_to_i32(dab.center.x - r), 0);
  const std::int64_t x1 = std::min<std::int64_t>(support::saturating_cast<std::int32_t>(std::ceil(dab.center.x + r)),
                                                 kBrushPreviewWidth - 1);
  const std::int64_t y0 = std::max<std::int64_t>(support::floor_to_i32(dab.center.y - r), 0);
  const std::int64_t y1 = std::min<std::int64_t>(support::saturating_cast<std::int32_t>(std::ceil(dab.center.y + r)),
                                                 kBrushPreviewHeight - 1);
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      TexelSample texel;
      texel.position = Vec3{static_cast<float>(x), static_cast<float>(y), 0.0f};
      const float w = BrushKernel::weight_at(falloff, nullptr, dab, texel);
      if (!(w > 0.0f)) continue;
      const std::size_t index = static_cast<std::size_t>(x + y * kBrushPreviewWidth);
      if (index >= pixels.size()) support::fatal("Index out of bounds");
      const float v = static_cast<float>(pixels[index]) / 255.0f;
      // Covers a share of what is still uncovered, so overlapping dabs approach 255 without
      // passing it. With byte 100, weight 1 and flow 0.25 the result is 100 + 0.25 x 155 = 138.75,
      // stored as 138.
      const float covered = std::clamp(v + w * dab.flow * (1.0f - v), 0.0f, 1.0f);
      pixels[index] = static_cast<std::uint8_t>(std::clamp(std::trunc(255.0f * covered), 0.0f, 255.0f));
    }
  }
}

}  // namespace

std::vector<std::uint8_t> render_brush_preview(const PaintBrushOptions& options) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kBrushPreviewWidth) * kBrushPreviewHeight, 0);
  SurfaceQuery query;
  query.spacing = options.brush_stroke_sampler.spacing_factor.get();
  query.max_dabs = options.brush_stroke_sampler.max_samples_per_event.get();
  // The dabs' frames and paint need a surface; the picture has none.
  const model::MeshSurface surface;
  const PressureCurve& radius_curve = options.brush_input_dynamics.radius.get();
  const PressureCurve& flow_curve = options.brush_input_dynamics.flow.get();
  constexpr float pi = std::numbers::pi_v<float>;
  // Horizontal step between samples, about 3.49 pixels: 64 samples span 63 intervals, so the last
  // one lands on t = 1.
  constexpr float dx = 220.0f / 63.0f;
  for (int k = 0; k < kSamples; ++k) {
    const float t = static_cast<float>(k) / 63.0f;
    const float s = std::sin(2.0f * pi * t), c = std::cos(2.0f * pi * t);
    // In float arithmetic sin(pi) comes out slightly below zero at the last sample; the clamp
    // keeps the pressure in range.
    const float pressure = std::clamp(std::sin(pi * t), 0.0f, 1.0f);
    DabSample sample;
    sample.position = Vec3{18.0f + 220.0f * t, 32.0f + 8.0f * s, 0.0f};
    sample.screen_position = Vec2{sample.position.x, sample.position.y};
    sample.normal = Vec3{0.0f, 0.0f, 1.0f};
    // The slope of 8 sin(2 pi t) times the step 1/63. At k = 0 it is about 0.80, giving the
    // direction (0.975, 0.223). As dx is constant, the length is never zero.
    const float dy = 16.0f * pi * c / 63.0f;
    const float length = std::sqrt(dy * dy + dx * dx);
    sample.direction = Vec3{dx / length, dy / length, 0.0f};
    sample.radius = 16.0f * radius_curve.evaluate(pressure);
    sample.flow = flow_curve.evaluate(pressure);
    sample.seed = static_cast<std::uint32_t>(k);
    for (const DabSample& placed : query.update(sample)) {
      // Where the radius curve gives practically nothing, no dab is built and the sample leaves no
      // mark.
      if (const auto dab = BrushDab::from_sample(placed, surface)) lay_dab(pixels, options.brush_falloff, *dab);
    }
  }
  return pixels;
}

bool refresh_brush_preview(const ToolPreset& preset) {
  std::shared_lock lock(preset.lock, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  const PaintBrushOptions* options = preset.options.get_if<PaintBrushOptions>();
  if (!options || !options->preview) return false;
  BrushPreview& preview = *options->preview;
  {
    std::shared_lock reading(preview.lock);
    // Only a missing picture is rendered; options are not compared, so a changed option shows up
    // only once the old picture has been emptied.
    if (!preview.pixels.empty() && preview.width != 0 && preview.height != 0) return false;
  }
  // Rendered before the write lock is taken, so readers of the old state are not held up by the
  // drawing.
  std::vector<std::uint8_t> pixels = render_brush_preview(*options);
  std::unique_lock writing(preview.lock);
  preview.pixels = std::move(pixels);
  preview.width = kBrushPreviewWidth;
  preview.height = kBrushPreviewHeight;
  preview.changed = true;
  return true;
}

}  // namespace core::state::tool
