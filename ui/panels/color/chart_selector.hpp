#pragma once

// The colour chart selector: the content of the colour inspector's chart menu
// (the popover "color_contextual"): which chart, which slider rows and whether
// the hexadecimal field shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/core/widget.hpp"

namespace ui::panels::color {

/// The slider rows under the chart (the colour inspector's slider setting;
/// stored as one byte). The menu lists None, Rgb, Hsv in that order.
enum class ColorSliderSet : std::uint8_t { Rgb = 0, Hsv = 1, None = 2 };

/// The key of a toggle whose change goes to no stored setting ("bool"); its
/// change stamp is fresh and matches nothing.
std::string_view unbound_property_key();

/// The selector element, the root of the layer "color_contextual". Each frame it
/// builds, from the core state in the context: the five chart kinds (choosing
/// one posts `SetColorChart`), a separator, the three slider sets in menu order
/// (`SetColorSliders`), a separator, and the "Hex Color" row with its switch
/// (`SetShowHexColor`), in a panel (2, 0) with the id "color_chart_contextual".
/// A choice leaves the popover open; the next frame marks it. With another kind
/// of application state it has no children. Keeps no state. Main thread.
class ColorChartSelector : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<ColorChartSelector>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
};

}  // namespace ui::panels::color
