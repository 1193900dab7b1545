#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/theme.hpp"

// Containers the interface's views share, with gaps given as factors of the
// theme's spacing unit (1.0 is one unit). Main thread.
namespace ui::partials {

/// A row (horizontal flexbox) whose gap is `gap_factor` spacing units.
toolkit::core::Node row(float gap_factor);
/// A column (vertical flexbox) whose gap is `gap_factor` spacing units.
toolkit::core::Node column(float gap_factor);
/// An empty element that grows along both axes: pushes its neighbours apart.
toolkit::core::Node spacer();
/// A box of theme style `style` with an inner margin of `margin_units`
/// spacing units around its children, which it places by their alignments.
toolkit::core::Node panel(toolkit::core::StyleSpec style, float margin_units = 1.0f);
/// A panel filled with a given colour (RGBA8, red in the lowest byte).
toolkit::core::Node fill_panel(std::uint32_t colour, float margin_units = 1.0f);
/// Fixes `node`'s size to `width` x `height` logical pixels (0 leaves that
/// axis to the node's content).
toolkit::core::Node fixed_size(toolkit::core::Node node, int width, int height);
/// An icon of `name` ("sheet::name"); `size_class` 0 for the 16 px "app"
/// sheet, 1 for the 24 px sheets.
toolkit::core::Node icon(std::string_view name, std::uint8_t size_class);

}  // namespace ui::partials
