#pragma once

#include <memory>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A theme-styled background with a padding around its children. Class 0 styles
/// (tints, which show only when hovered or pressed) count as unstyled: such a box
/// draws nothing and, unless it blocks the pointer, is transparent to it.
/// Main thread.
class StyledBox : public core::Widget {
 public:
  StyledBox() = default;
  StyledBox(core::StyleSpec style, core::LengthSpec padding = {}, bool blocks_pointer = false)
      : style(style), padding(padding), blocks_pointer(blocks_pointer) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<StyledBox>(*this); }
  /// Paints when styled; never raised; pointer mode 1 when blocking the pointer,
  /// else 2 (wheel only) when styled, else 0.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// 2 × the padding (against the theme spacing).
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// The default layout and placement inside the padding.
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  void place_children(core::LayoutCtx& ctx) override;
  /// `Stop` when blocking the pointer, `Handled` when styled, else `Ignored`.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// Main pass only: the theme box of `style` over the whole node.
  void draw(draw::Painter& painter, int active) const override;

  bool is_styled() const { return style.style_class != 0; }

  core::StyleSpec style{};
  core::LengthSpec padding{};  ///< against the theme spacing
  bool blocks_pointer = false;
};

}  // namespace toolkit::widget
