// Glyph drawing: turns a laid-out text into glyph shapes that sample the text atlas.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "support/siphash.hpp"
#include "toolkit/core/resources/text_atlas.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::draw {

namespace {

using core::resources::GlyphEntry;
using core::resources::TextAtlas;
using core::resources::TextLayout;
using core::resources::TextLine;

// Share of a line's free width that goes before it: a line of 60 in a layout of 100 starts at 20
// with factor 0.5. Unknown values align to the start.
double alignment_factor(std::uint8_t alignment) {
  switch (alignment) {
    case 1:
      return 0.5;
    case 2:
      return 1.0;
    default:
      return 0.0;
  }
}

// round() of the C library: halves away from zero.
double round_half_away(double v) { return std::round(v); }

// A device-pixel rectangle with inclusive edges for the "touching counts as
// inside" test.
struct DeviceBox {
  double left, top, right, bottom;
};

}  // namespace

// Converts the layout to device pixels and records a shape for a glyph that has an atlas entry and
// can touch the clip. It fills the shape and identity lists itself instead of going through
// append, so both must grow together here too.
void Painter::glyphs(std::int32_t x, std::int32_t y, const TextLayout& layout, std::uint32_t color,
                     std::uint8_t alignment, TextAtlas& atlas) {
  const TextAtlas::Use in_use(atlas);
  const double ox = (static_cast<double>(x) + node_.x) / 256.0;
  const double oy = (static_cast<double>(y) + node_.y) / 256.0;

  // Every glyph of the layout takes an index, drawn or not, so identities do not
  // shift when a glyph scrolls out of view.
  if (counters_.empty()) core::fatal("Missing painter scope");
  if (layout.glyph_count > std::numeric_limits<std::uint32_t>::max()) {
    core::fatal("Too many text glyphs");
  }
  const std::uint32_t base = counters_.top();
  const auto count = static_cast<std::uint32_t>(layout.glyph_count);
  if (std::uint64_t{base} + count > std::numeric_limits<std::uint32_t>::max()) {
    core::fatal("Too many shapes in one identity scope");
  }
  // The whole index range is taken before the face check and the culling below, so shapes that
  // follow get the same indices even when nothing is drawn here.
  counters_.top() = base + count;

  const double scale = display_scale_;
  const float physical = display_scale_ * layout.font.logical_scale;
  const auto& face = layout.font.face;
  if (!face) return;

  std::optional<DeviceBox> clip;
  double reach_above = 0;
  double reach_below = 0;
  if (!clip_stack_.empty()) {
    const LogicalRect& top = clip_stack_.back();
    // Clip edges are stored in 1/256 logical units: a left of 2560 at scale 2 becomes 10 * 2 - 3 =
    // 17, with 3 pixels of slack outwards.
    clip = DeviceBox{top.left / 256.0 * scale - 3.0, top.top / 256.0 * scale - 3.0,
                     top.right / 256.0 * scale + 3.0, top.bottom / 256.0 * scale + 3.0};
    // The farthest any glyph of the face can reach above and below its baseline at
    // this size, including the missing-glyph box and shaper offsets.
    const double missing = atlas.missing_glyph().height;
    // A face top of 12 pixels, a missing-glyph box of 10, a min_glyph_y of -2 and scale 2 give 12
    // + 4 + 1 = 17.
    reach_above = std::max(face->bbox_y_max() * static_cast<double>(physical), missing) -
                  layout.min_glyph_y * scale + 1.0;
    reach_below = std::max(-face->bbox_y_min() * static_cast<double>(physical), 0.0) +
                  layout.max_glyph_y * scale + 1.0;
  }

  // Hash prefix shared by the glyphs of this call. Position, phase and colour stay out, so a glyph
  // that moves or is recoloured keeps its hash.
  support::SipHasher13 scope;
  scope.write_u64(scope_hash_);
  scope.write_u64(reinterpret_cast<std::uintptr_t>(face.get()));
  scope.write_u64(std::bit_cast<std::uint32_t>(physical));

  const double factor = alignment_factor(alignment);
  for (const TextLine& line : layout.lines) {
    if (clip) {
      // Rejects a whole line by its baseline alone, which saves the atlas lookups for its glyphs.
      const double baseline = (oy + line.baseline) * scale;
      if (baseline + reach_below < clip->top || baseline - reach_above > clip->bottom) continue;
    }
    const double line_x = ox + (layout.width - line.width) * factor;
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
      const auto& g = line.glyphs[i];
      const double px = line_x + g.x;
      const double py = oy + line.baseline + g.y;
      // Snaps to quarter pixels: a device x of 10.3 gives q 41, pixel 10 and phase 1. Using floor
      // keeps the phase within 0 to 3 left of zero as well: -0.3 gives q -1, pixel -1 and phase 3.
      const double q = round_half_away(px * scale * 4.0);
      const double pixel_x = std::floor(q / 4.0);
      const auto phase = static_cast<std::uint8_t>(q - 4.0 * pixel_x);
      const double pixel_y = round_half_away(py * scale);
      const GlyphEntry e = atlas.glyph(face, g.glyph, phase, physical);
      if (e.present == 0) continue;
      const double left = pixel_x + e.offset_x;
      const double top = pixel_y + e.offset_y;
      if (clip && (left + e.width < clip->left || left > clip->right ||
                   top + e.height < clip->top || top > clip->bottom)) {
        continue;
      }
      // Written as a negation so that NaN is dropped too; the casts to 16 bits below are defined
      // only for values in this range.
      if (!(left >= -32768.0 && left <= 32767.0 && top >= -32768.0 && top <= 32767.0)) continue;

      Shape s;
      s.x = static_cast<std::int16_t>(left);
      s.y = static_cast<std::int16_t>(top);
      s.w = static_cast<std::int16_t>(e.width);
      s.h = static_cast<std::int16_t>(e.height);
      s.color_primary = color;
      s.atlas_index = 0;
      s.type = static_cast<std::uint8_t>(ShapeType::Glyph);
      s.glyph_u = static_cast<std::int16_t>(e.x);
      s.glyph_v = static_cast<std::int16_t>(e.y);
      s.clip_bitmask = buffer_.clip_bitmask;
      s.opacity = 255;
      s.clip_bank = 0;
      support::SipHasher13 h = scope;
      h.write_u64(g.glyph);
      buffer_.shapes.push_back(s);
      // A base of 5, first_glyph 10 and i 2 give index 17, however many glyphs were skipped
      // before.
      buffer_.identities.push_back(ShapeIdentity{
          h.finish(), base + static_cast<std::uint32_t>(line.first_glyph + i)});
    }
  }
}

}  // namespace toolkit::draw
