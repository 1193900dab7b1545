/*
 * Paints a hard-edged block of texels around the one under the pointer, directly into each
 * target's canvas. A step finds the centre texel, stops if it is the one handled last, and clips
 * the block to the layer. It then records the touched tiles for undo, marks display tiles where
 * the texture set needs it, and only after that blends the colours in and marks the viewport
 * dirty.
 */
#include "core/state/tool/pixel_pencil.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/model/domain.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/paint_color_list.hpp"
#include "core/state/tool/sampler.hpp"
#include "core/state/tool/tool_context.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::tool {
namespace {

using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::PixelKind;

// The display texel along a side of `display` texels that layer texel
// `texel` of a side of `layer` texels falls in: the nearest one to the
// texel centre (halves away from zero), within the side.
std::int64_t display_texel(std::int64_t texel, std::int32_t layer, std::int32_t display) {
  // Texel centres are mapped, not corners: texel 5 of 1024 on a 256 display gives 256 x 5.5 / 1024
  // - 0.5 = 0.875, which rounds to 1.
  const double u = (static_cast<double>(texel) + 0.5) / layer;
  const double v = std::round(display * u - 0.5);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, display - 1);
}

// Marks every display tile that the layer texels columns c0..c1, rows
// r0..r1 fall in, and prints the centre texel's tile.
void tag_display_tiles(model::TextureSet& set, mathlib::IVec2 layer, std::int64_t c0, std::int64_t c1,
                       std::int64_t r0, std::int64_t r1, std::int64_t tx, std::int64_t ty) {
  const mathlib::IVec2 display = set.display_tiles.size();
  if (display.x < 1 || display.y < 1) return;
  constexpr std::int64_t kTile = model::DisplayTileMarks::kTileSize;
  // Rounded up so that a partly filled tile at the right edge counts; tile indices run row by row
  // with this stride.
  const std::int64_t per_row = (display.x + kTile - 1) / kTile;
  const std::int64_t total = per_row * ((display.y + kTile - 1) / kTile);
  // Mapping the end texels is enough, because display_texel never decreases as the texel grows, so
  // whatever lies between them falls in the tiles between.
  const std::int64_t x0 = display_texel(c0, layer.x, display.x) / kTile;
  const std::int64_t x1 = display_texel(c1, layer.x, display.x) / kTile;
  const std::int64_t y0 = display_texel(r0, layer.y, display.y) / kTile;
  const std::int64_t y1 = display_texel(r1, layer.y, display.y) / kTile;
  for (std::int64_t row = y0; row <= y1; ++row)
    for (std::int64_t column = x0; column <= x1; ++column)
      set.display_tiles.mark(static_cast<std::uint64_t>(row * per_row + column));
  const std::int64_t tile =
      display_texel(tx, layer.x, display.x) / kTile + display_texel(ty, layer.y, display.y) / kTile * per_row;
  toolkit::core::print_line(toolkit::core::Stream::Out,
                            "Tagged pixel IVec2(" + std::to_string(tx) + ", " + std::to_string(ty) + ") dirty, tile_idx " +
                                std::to_string(tile) + ", total_tiles " + std::to_string(total));
}

// Source-over of the premultiplied colour `c` on one texel: the old colour
// times 1 - alpha plus c; a float canvas keeps its colour unclamped and its
// alpha within 0..1, byte canvases clamp every channel when they store it.
void cover(CanvasStorage& canvas, std::uint64_t x, std::uint64_t y, Color c) {
  const Color old = canvas.get_pixel(x, y);
  const float k = 1.0f - c.a;
  // Since c is premultiplied it is added without another multiplication by its alpha: (0.5, 0, 0,
  // 0.5) over opaque white gives (1, 0.5, 0.5, 1).
  Color n{old.r * k + c.r, old.g * k + c.g, old.b * k + c.b, old.a * k + c.a};
  if (canvas.kind() == PixelKind::Rgba32F) n.a = std::clamp(n.a, 0.0f, 1.0f);
  canvas.set_pixel(x, y, n);
}

}  // namespace

void pixel_pencil_step(PixelPencilTool& tool, const ToolContext& context, float x, float y, std::uint32_t copy) {
  const std::int32_t w = context.layer_resolution.x, h = context.layer_resolution.y;
  const auto centre = texel_under_pointer(context.query, x, y, w, h, copy);
  if (!centre) return;
  const auto tx = static_cast<std::int64_t>(centre->column), ty = static_cast<std::int64_t>(centre->row);

  const std::uint64_t linear = centre->column + centre->row * static_cast<std::uint64_t>(w);
  // Pointer moves within one texel stop here; otherwise a translucent colour would build up with
  // each event while the pointer rests.
  if (!tool.last_texel.empty() && tool.last_texel[0] == linear) return;
  if (tool.last_texel.empty()) tool.last_texel.emplace_back();
  tool.last_texel[0] = linear;

  // Held as a signed 64-bit value so that tx - r and the loop start -r can go negative, which the
  // unsigned option value could not.
  const std::int64_t r = *tool.grow_pixels;
  const std::int64_t c0 = std::max<std::int64_t>(tx - r, 0), c1 = std::min<std::int64_t>(w - 1, tx + r);
  const std::int64_t r0 = std::max<std::int64_t>(ty - r, 0), r1 = std::min<std::int64_t>(h - 1, ty + r);

  // Recording has to come before the first write below, since undo needs the tiles as they were
  // before this step. The whole bounding rectangle is recorded, even for a diamond that misses its
  // corners.
  if (tool.recorder) {
    const std::int64_t s = tool.recorder->tile_size();
    // Rounded up like the display tiles: w = 100 with s = 64 gives 2 tiles per row, so row 1,
    // column 1 is tile 3.
    const std::int64_t per_row = std::max<std::int64_t>(1, (w + s - 1) / s);
    for (std::int64_t row = r0 / s; row <= r1 / s; ++row)
      for (std::int64_t column = c0 / s; column <= c1 / s; ++column)
        for (const ToolTarget& target : context.targets)
          (void)tool.recorder->record_tile(context.texture_set_index, context.layer_index, target.domain, w, h,
                                           *target.canvas, static_cast<std::uint64_t>(row * per_row + column));
  }

  if (context.texture_set && context.texture_set->display_mode == model::TextureSetDisplayMode::GpuForward)
    tag_display_tiles(*context.texture_set, context.layer_resolution, c0, c1, r0, r1, tx, ty);

  const bool diamond = *tool.grow_shape != static_cast<std::uint8_t>(GrowShape::Square);
  const std::vector<Color> colours =
      context.domains ? paint_color_list(target_domains(context.targets), *context.domains) : std::vector<Color>{};
  for (std::size_t j = 0; j < context.targets.size(); ++j) {
    const ToolTarget& target = context.targets[j];
    // Without a domain container the list is empty and the colour is transparent black, which adds
    // nothing to the texel when blended.
    const Color colour = j < colours.size() ? colours[j] : Color{};
    for (std::int64_t dy = -r; dy <= r; ++dy)
      for (std::int64_t dx = -r; dx <= r; ++dx) {
        // Keeps texels within r steps along the axes: r = 1 paints 5 texels where the square
        // paints 9, and r = 2 paints 13 instead of 25.
        if (diamond && std::llabs(dx) + std::llabs(dy) > r) continue;
        const std::int64_t px = tx + dx, py = ty + dy;
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        cover(*target.canvas, static_cast<std::uint64_t>(px), static_cast<std::uint64_t>(py), colour);
      }
  }
  context.query.mark_viewport_dirty();
}

}  // namespace core::state::tool
