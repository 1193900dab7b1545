#pragma once

#include <memory>

#include "toolkit/core/widget.hpp"

namespace launcher {

/// The root of the interface layer "ui" until the interface itself exists: one
/// panel in the middle of the window with the product's display name, drawn in the
/// theme's look through the toolkit's painter, so that the window shows real shapes
/// and text. The interface's own root builder replaces it. Main thread.
class StandInRoot final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<StandInRoot>(*this); }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
  /// Centres the panel in the window.
  void place_children(toolkit::core::LayoutCtx& ctx) override;
};

/// The panel of `StandInRoot`: a theme panel box of 320 x 120 logical pixels with
/// the display name centred in the heading font.
class StandInPanel final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<StandInPanel>(*this); }
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  toolkit::core::Lu measure_min(const toolkit::core::ToolkitContext& ctx, int axis) const override;
  toolkit::core::Lu measure_preferred(const toolkit::core::ToolkitContext& ctx, int axis) const override;
  void draw(toolkit::draw::Painter& painter, int active) const override;
};

}  // namespace launcher
