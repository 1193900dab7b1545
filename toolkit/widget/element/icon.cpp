/*
 * Draws one glyph from an icon atlas, centred in its node. `properties` must run first: it picks
 * the atlas and stores the icon size, which both measuring and drawing depend on. Drawing then
 * looks the name up in that atlas and falls back to a substitute cell when the lookup fails.
 */
#include "toolkit/widget/element/icon.hpp"

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/resources/glyph_atlas.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/element/label.hpp"

namespace toolkit::widget {

namespace {

// The icon's position in `atlas`, or none when the atlas's sheets lack it.
std::optional<std::pair<std::uint16_t, std::uint16_t>> find_icon(core::resources::GlyphAtlas& atlas,
                                                                 std::string_view name) {
  const std::size_t sep = name.find("::");
  // Both parts must be non-empty: "app::new" has the separator at 3 and 5 < 8, so it passes, while
  // "new", "::new" and "app::" are rejected.
  if (sep == std::string_view::npos || sep == 0 || sep + 2 >= name.size()) return std::nullopt;
  const auto* sheet = atlas.fonts()->font(atlas.size_class()).sheet(name.substr(0, sep));
  // The sheet is asked before `lookup`, so an unknown name comes back as none and the caller can
  // report it and choose the fallback.
  if (sheet == nullptr || !sheet->has(name.substr(sep + 2))) return std::nullopt;
  return atlas.lookup(name);
}

}  // namespace

Icon Icon::create(std::string_view name, std::uint8_t size_class) {
  Icon i;
  i.name = std::string(name);
  i.size_class = size_class;
  return i;
}

core::NodeProperties Icon::properties(const core::ToolkitContext& ctx) {
  atlas = core::Theme::icon_atlas_index(size_class);
  resolved = true;
  // Without an atlas `icon_size` is left as it was; if it was never set, the icon measures 0 and
  // draws nothing.
  if (const core::resources::GlyphAtlas* a = icon_atlas_of(ctx, atlas)) icon_size = a->logical_glyph_size();
  core::NodeProperties p;
  p.paints = true;
  p.paints_children = true;
  p.raise_when_active = true;
  return p;
}

core::Lu Icon::measure_min(const core::ToolkitContext& ctx, int axis) const {
  (void)ctx, (void)axis;
  return icon_size.value_or(0);
}

void Icon::draw(draw::Painter& painter, int active) const {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr || active != 0 || !resolved || !icon_size) return;
  core::resources::GlyphAtlas* a = icon_atlas_of(*ctx, atlas);
  if (a == nullptr) return;
  const std::uint32_t color = theme_of(*ctx).color(colour, core::kNormal);
  auto cell = find_icon(*a, name);
  if (!cell) {
    // These two names go to the fallback cell silently; other unknown names are reported, to the
    // font set's hook if there is one and otherwise to the error stream.
    if (name != "TODO" && name != "__fallback__") {
      const std::string line = "Icon not found: " + name + " in " +
                               std::string(core::resources::debug_name(a->size_class()));
      if (a->fonts()->diagnostics) {
        a->fonts()->diagnostics(line);
      } else {
        core::print_line(core::Stream::Err, line);
      }
    }
    const std::uint32_t fallback = a->fallback_position();
    // The position packs u in the low 16 bits and v in the high 16: 0x00020005 means u = 5, v = 2.
    cell = std::pair{static_cast<std::uint16_t>(fallback & 0xFFFF), static_cast<std::uint16_t>(fallback >> 16)};
  }
  const draw::NodeBox& node = painter.node();
  draw::GlyphQuad quad;
  quad.x = align_offset(node.width, *icon_size, 1);
  quad.y = align_offset(node.height, *icon_size, 1);
  quad.width = *icon_size;
  quad.height = *icon_size;
  quad.color = color;
  quad.atlas_index = static_cast<std::uint8_t>(atlas + 1);
  quad.u = static_cast<std::int16_t>(cell->first);
  quad.v = static_cast<std::int16_t>(cell->second);
  painter.glyph(quad);
}

}  // namespace toolkit::widget
