#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/core/resources/text_layout_cache.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// The multi-line text element: a shared string in a theme font, its lines broken
/// at line feeds and, with `wrap`, wrapped at the node's width, so that its height
/// follows from the width it was given. Shares the label's layout cache and modes.
/// Main thread.
class TextElement : public core::Widget {
 public:
  /// A text element of `text` (all of it, line feeds included): start alignment on
  /// both axes, no wrapping, colour (3, 2), text style 2.
  static TextElement create(std::string_view text);

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<TextElement>(*this); }
  /// Paints; never ticks, takes no focus and is transparent to the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Takes shares of the predecessor's layouts when it is a text element of the
  /// same text; otherwise starts with an empty cache.
  void reuse_state(core::Widget& previous) override;
  /// Horizontally with `wrap`: 0 (a wrapping text can be squeezed). Otherwise the
  /// extent of the text wrapped at the recorded width (`wrap` on and a width
  /// recorded) or laid out at its line feeds only.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  /// Horizontally with `wrap`: the unwrapped width; otherwise `measure_min`.
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override;
  /// Measuring pass only: vertically with `wrap`, records the node's width (set
  /// by the horizontal passes) first; then own size = preferred, measured minimum
  /// = minimum.
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  /// The text laid out at the node's width (wrapped with `wrap`), placed by the
  /// alignments, each line aligned inside the block by `h_align`.
  void draw(draw::Painter& painter, int active) const override;

  std::optional<core::Lu> wrap_width;  ///< recorded by the last vertical measuring pass
  std::shared_ptr<const std::string> text;
  mutable core::resources::TextLayoutCache cache;
  std::uint8_t h_align = 0;  ///< 0 start, 1 centre, 2 end
  std::uint8_t v_align = 0;  ///< 0 start, 1 centre, 2 end
  bool wrap = false;
  std::uint8_t font = 2;  ///< theme text style
  core::StyleSpec colour{3, 2, {}};

 private:
  core::Lu extent(const core::ToolkitContext& ctx, int axis, bool unwrapped) const;
};

}  // namespace toolkit::widget
