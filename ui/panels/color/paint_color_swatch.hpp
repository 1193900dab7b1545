#pragma once

// The paint colour swatch: the primary paint colour drawn over the secondary
// one, offset 8 pixels down and right, as one button that submits a stored
// response. The compact tool strip's swatch (opening the colour popover) and
// the colour inspector's preview (swapping the colours) are both this element.

#include <cstddef>
#include <optional>
#include <vector>

#include "mathlib/color/color.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

namespace core::model {
struct DomainContainer;
}

namespace ui::panels::color {

/// The primary and secondary paint colours a swatch shows, premultiplied as
/// the domain stores them.
struct SwatchColors {
  mathlib::color::Color primary{0.5f, 0.5f, 0.5f, 1.0f};
  mathlib::color::Color secondary{0.5f, 0.5f, 0.5f, 1.0f};

  friend bool operator==(const SwatchColors&, const SwatchColors&) = default;
};

/// The colours of the domain `domain` (the container's index: 0 the mask, 1 on
/// the custom domains) when given and present, else those of the document's
/// colour domain, the one paint goes to (the first of Color or Albedo usage,
/// the mask first); mid-grey (0.5, 0.5, 0.5, 1) for both when there is none,
/// or when the colours are held for writing elsewhere. Main thread (it takes
/// a shared read of the paint colours).
SwatchColors swatch_colors(const core::model::DomainContainer& domains, std::optional<std::size_t> domain);

/// The swatch element; its node holds one `Button` child that submits the
/// response (see `paint_color_swatch`). It draws the secondary square at
/// (8, 8) and the primary one at (0, 0), each (width − 8) × (height − 8)
/// pixels, straight (red, green and blue divided by alpha, × 255, clamped and
/// truncated; no transfer curve), in a border of the theme's line width (the
/// border of style (3, 1)) in opaque grey 128 with corner radius 2 pixels; a
/// colour of alpha 0 or below has a transparent fill. Every frame it reads
/// its colours from the core state again: a colour dragged in a picker shows
/// as soon as the state holds it, although no commit has rebuilt the tree.
/// Main thread.
class PaintColorSwatch : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<PaintColorSwatch>(*this);
  }
  /// Paints and ticks every frame; the pointer goes to the button child.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  /// Takes the colours `swatch_colors` gives for `domain` from the context's
  /// core state and asks for a repaint when they differ from those shown; an
  /// application state of another kind keeps the colours shown.
  void tick(toolkit::core::EventContext& ctx, toolkit::core::Duration dt) override;
  void draw(toolkit::draw::Painter& painter, int active) const override;

  SwatchColors colors;
  /// The domain whose colours it shows; none: the document's colour domain.
  std::optional<std::size_t> domain;
};

/// The swatch of `domains` (as `swatch_colors` picks them for `domain`) over
/// a button of `size` × `size` logical pixels, growing horizontally, whose
/// click submits a copy of `response`. The colours are read when the tree is
/// built and again every frame (see `PaintColorSwatch::tick`).
toolkit::core::Node paint_color_swatch(const core::model::DomainContainer& domains, toolkit::core::EventResponse response,
                                       int size, std::optional<std::size_t> domain = std::nullopt);

}  // namespace ui::panels::color
