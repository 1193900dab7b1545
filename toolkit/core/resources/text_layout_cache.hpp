#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/units.hpp"

namespace toolkit::core::resources {

/// How `TextLayoutCache::layout` lays a text out.
enum class LayoutMode : std::uint8_t {
  Line = 0,        ///< the whole text as one line (a line feed still starts a new one)
  CutLine = 1,     ///< the first line cut to the width, as one line
  Paragraphs = 2,  ///< lines at line feeds, never wrapped (the width is ignored)
  Wrapped = 3,     ///< wrapped at the width
};

/// A text's extent in logical units: round(extent × 256), saturating, NaN → 0.
Lu layout_extent(double extent);

/// The byte length of the longest prefix of `text`'s first line that, laid out as
/// one line in `font`, is at most `width` logical units wide. The cut falls on the
/// start of a shaper cluster, so never inside a character; the whole first line
/// when it fits, 0 when nothing fits. Main thread.
std::size_t cut_to_width(const FontSet& font, std::string_view text, Lu width);

/// The layouts an element made of its text, in two slots (slot A for the modes
/// `Line` and `Paragraphs`, slot B for `CutLine` and `Wrapped`), each remembering its
/// mode, its width and the font it was made with. Copies share the layouts (a text
/// element's successor takes them over when the text is unchanged, so a static
/// interface lays each text out once). Main thread.
class TextLayoutCache {
 public:
  struct Slot {
    LayoutMode mode = LayoutMode::Line;
    Lu width = 0;
    std::shared_ptr<const TextLayout> layout;
  };

  /// The layout of `text` in `font` for `mode` and, for `CutLine` and `Wrapped`,
  /// `width` (logical units): the cached one when its slot holds the same mode
  /// (and width), else a new one that replaces the slot. Slots made with another
  /// font (face or size) are emptied first. Ends the program when called again
  /// while a layout is being made ("already borrowed: text layout cache").
  std::shared_ptr<const TextLayout> layout(const FontSet& font, std::string_view text, LayoutMode mode, Lu width);

  /// Takes shares of both of `other`'s slots.
  void share_from(const TextLayoutCache& other) { slots_ = other.slots_; }
  /// Slot 0 (A) or 1 (B).
  const std::optional<Slot>& slot(std::size_t index) const { return slots_[index]; }
  bool is_empty() const { return !slots_[0] && !slots_[1]; }

 private:
  std::array<std::optional<Slot>, 2> slots_;
  bool in_use_ = false;
};

}  // namespace toolkit::core::resources
