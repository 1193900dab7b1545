#pragma once

#include <memory>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A box that only pads its children: the default layout inside the padding, each
/// child placed by its `align` bytes (0 at the padding, 1 centred in the inner
/// box, 2 at the far side; other values the far side across and centred down).
/// Draws nothing and is transparent to the pointer. Main thread.
class PaddingBox : public core::Widget {
 public:
  PaddingBox() = default;
  explicit PaddingBox(core::LengthSpec padding) : padding(padding) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<PaddingBox>(*this); }
  /// 2 × the padding on either axis.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  void place_children(core::LayoutCtx& ctx) override;

  core::LengthSpec padding{};  ///< against the theme spacing
};

}  // namespace toolkit::widget
