#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A theme style key: style class and level (looked up in the normal state).
struct StyleKey {
  std::uint8_t style_class = 0;
  std::uint8_t level = 0;
  friend bool operator==(const StyleKey&, const StyleKey&) = default;
};

/// The toolkit's single-line text element. Holds its text shared by reference
/// count; measuring and drawing lay the text out and keep the layouts in
/// `layout_cache`, which a successor at the same place takes over. Main thread.
class Label : public core::Widget {
 public:
  /// A label of `text` up to (not including) its first carriage return or line
  /// feed; horizontal alignment start, vertical alignment centre, colour style
  /// class 3 at level 2, font size class 2, no wrapping, no cached layouts.
  static Label create(std::string_view text);

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Label>(*this); }
  std::shared_ptr<core::WidgetState> state() const override { return layout_cache; }
  /// Takes over the predecessor's cached layouts when it is a label of the same text.
  void reuse_state(core::Widget& previous) override;

  std::shared_ptr<const std::string> text;
  std::shared_ptr<core::WidgetState> layout_cache;  ///< the two cached text layouts; null when new
  std::uint8_t h_align = 0;  ///< 0 start, 1 centre, other end
  std::uint8_t v_align = 1;  ///< 0 top, 2 bottom, other centre
  StyleKey color{3, 2};
  std::uint8_t font_class = 2;
  bool wrap = false;
};

}  // namespace toolkit::widget
