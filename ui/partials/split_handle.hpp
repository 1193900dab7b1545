#pragma once

#include <memory>
#include <vector>

#include "core/model/layout.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/container/split.hpp"

// The split between the viewport panels: one panel fills it, two share its
// length by the layout's ratio with an empty gap between them, and dragging
// the border posts the new ratio as property changes bound to the ratio's
// stamp (the core's message handler stores it; the next frame lays out with
// it). Main thread.
namespace ui::partials {

/// The toolkit's split container with the panels' own border: the gap
/// between the panels stays empty and a line `line_thickness` thick is drawn
/// over it only when that is above 0 (never in the docked view).
class SplitHandle final : public toolkit::widget::SplitContainer {
 public:
  using SplitContainer::SplitContainer;

  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<SplitHandle>(*this); }
  /// The line at the ratio, in the theme box of `divider_style`.
  void draw_after_children(toolkit::draw::Painter& painter, int active) const override;

  toolkit::core::Lu line_thickness = 0;
};

/// The split of `layout` over `panels` (the shown panels' nodes, in panel
/// order): 4 logical pixels between the panels, an 18-pixel grab band
/// centred on that gap, each panel's share at least 0.2; the three drag
/// phases post `PropertyChange`s of the ratio (0 begin, 1 change, 2 end),
/// each carrying the ratio within 0..1.
toolkit::core::Node build_split_handle(const core::model::PanelLayout& layout, std::vector<toolkit::core::Node> panels);

}  // namespace ui::partials
