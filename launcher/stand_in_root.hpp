#pragma once

#include <memory>

#include "toolkit/core/widget.hpp"

namespace launcher {

/// The root of the interface layer "ui" until the interface itself exists: one
/// panel in the middle of the window with the product's display name above the
/// button that opens the about view, built from the toolkit's elements (a theme
/// panel box holding a label in the heading font), so that the window shows real
/// shapes and text. The interface's own root builder replaces it. Main thread.
class StandInRoot final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<StandInRoot>(*this); }
  /// The panel "stand_in_panel": 320 x 120 logical pixels.
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
  /// Centres the panel in the window.
  void place_children(toolkit::core::LayoutCtx& ctx) override;
};

}  // namespace launcher
