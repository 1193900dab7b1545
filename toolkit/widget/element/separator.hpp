#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A thin theme-coloured line through the middle of its node, horizontal
/// (direction 0) or vertical (1). Lengths resolve against the theme spacing.
/// Main thread.
class Separator : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Separator>(*this); }
  /// Paints; transparent to the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// `length` along the line, `thickness` across it.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// A line of the thickness through the node's middle, from half the thickness
  /// inside each end; with `extend` it runs past both ends by the theme spacing.
  void draw(draw::Painter& painter, int active) const override;

  core::LengthSpec length{};     ///< along the line
  core::LengthSpec thickness{};  ///< across the line
  core::StyleSpec colour{};
  std::uint8_t direction = 0;  ///< 0 horizontal line, 1 vertical line
  bool extend = false;
};

}  // namespace toolkit::widget
