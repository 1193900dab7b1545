#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/core/resources/text_layout_cache.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// The toolkit's one-line text element: a shared string in a theme font, aligned in
/// its node, optionally cut to the node's width (without an ellipsis). Measuring
/// and drawing share the layouts kept in `cache`, which a successor at the same
/// place with the same text takes over, so a static interface lays each string out
/// once. Main thread.
class Label : public core::Widget {
 public:
  /// A label of `text` up to (not including) its first carriage return or line
  /// feed: horizontal alignment start, vertical alignment centre, colour (3, 2),
  /// text style 2, no width clipping, an empty cache.
  static Label create(std::string_view text);

  /// A copy sharing the text and the cached layouts.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Label>(*this); }
  /// Paints; never ticks, takes no focus and is transparent to the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Takes shares of the predecessor's layouts when it is a label of the same text.
  void reuse_state(core::Widget& previous) override;
  /// The text's extent along the axis (its one-line layout); 0 across a clipped
  /// label's width and 0 without the font.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// Measuring pass: own size and measured minimum = the measure; sizing: nothing.
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  /// The glyphs of the text (cut to the node's width when clipping and too wide),
  /// placed by the alignments, in the colour of `colour`.
  void draw(draw::Painter& painter, int active) const override;

  /// The layout of this label's text in `font` for `mode` (width in logical units
  /// for the cut and wrapped modes), made at most once per mode, width and font.
  std::shared_ptr<const core::resources::TextLayout> cached_layout(const core::resources::FontSet& font,
                                                                   core::resources::LayoutMode mode,
                                                                   core::Lu width) const;

  std::shared_ptr<const std::string> text;
  mutable core::resources::TextLayoutCache cache;
  std::uint8_t h_align = 0;  ///< 0 start, 1 centre, other end
  std::uint8_t v_align = 1;  ///< 0 top, 2 bottom, other centre
  core::StyleSpec colour{3, 2, {}};
  std::uint8_t font = 2;  ///< theme text style (`Theme::font_index`)
  bool clip_to_width = false;
};

/// Horizontal offset of content `content` wide in `space` (logical units): 0 for
/// alignment 0, half the free room (arithmetic shift) for 1, all of it otherwise.
core::Lu align_offset(core::Lu space, core::Lu content, std::uint8_t alignment);

}  // namespace toolkit::widget
