#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/core/input_event.hpp"

namespace toolkit::core {
class Platform;
}

namespace toolkit::widget {

/// The editing state of a single-line text field and the one entry point that
/// applies a key or text event to it. Positions (caret, selection, composition)
/// count Unicode code points and are recomputed from the text by every operation,
/// which clamps indices past the end of the text (the owner may have shortened
/// it). Movement is by one code point; there are no word-wise or vertical moves
/// and no undo. While an input method composes, its uncommitted text stands inline
/// in `text` and the key table is suspended except "Escape". The controller posts
/// nothing and knows nothing of focus: its owning element forwards the events it
/// receives and reads `text` back. Main thread; owned by one element.
struct LineEditController {
  struct Selection {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  struct Composition {
    std::uint64_t start = 0;  ///< code point of `text` where the composition stands
    std::string text;
    friend bool operator==(const Composition&, const Composition&) = default;
  };

  /// The largest number of code points both owning elements allow.
  static constexpr std::uint64_t kDefaultMaxLength = 120;

  std::optional<Selection> selection;  ///< the caret stands at one of its ends
  std::string text;                    ///< with the composition inline while composing
  std::string placeholder;             ///< shown instead of an empty text; never edited here
  std::optional<Composition> composition;
  std::uint64_t caret = 0;
  std::uint64_t max_length = kDefaultMaxLength;  ///< the most code points insertion reaches
  std::uint32_t highlight_color = 0;    ///< selection background and caret, RGBA8
  std::uint32_t text_color = 0;
  std::uint32_t placeholder_color = 0;
  std::uint32_t composition_color = 0;  ///< composition underline
  std::uint8_t alignment = 0;           ///< 0 left, 1 centred, other right
  std::uint8_t font_index = 0;          ///< into the resource database's font list

  /// Applies one event; true when it was used (the owner then re-reads `text`),
  /// false when the controller has no use for it (key releases, key states,
  /// "Up", "Down", "Tab", unmapped keys, and every key but "Escape" while
  /// composing). `clipboard` serves copy, cut and paste; null: they do nothing.
  bool handle_input(const core::KeyboardInput& event, core::Platform* clipboard);

  /// Inserts the first code points of `t` that fit below `max_length` at the caret
  /// (clamped to the end) and moves the caret past them; the rest is dropped.
  /// Selection and composition are untouched.
  void insert_text(std::string_view t);
  /// Removes the selected code points (the selection is gone afterwards) and puts
  /// the caret at its start; false when there was no selection.
  bool delete_selection();
  /// Removes the code point before the caret (one code point, even inside a
  /// longer grapheme).
  void delete_backward();
  /// Removes the code point after the caret.
  void delete_forward();
  /// One code point left; with `extend` the selection grows or shrinks at the
  /// caret's end, without it the selection is dropped (the caret moves from where
  /// it stands).
  void move_left(bool extend);
  void move_right(bool extend);
  /// To the start; with `extend` the selection becomes everything before the caret.
  void move_to_start(bool extend);
  /// To the end; with `extend` the selection becomes everything after the caret.
  void move_to_end(bool extend);
  void select_all();
  /// The selected code points, or none without a selection or for length 0.
  std::optional<std::string> selected_text() const;
  /// Replaces the composition (or, when none is active, the selection) with as
  /// much of `c` (not empty) as fits below `max_length`, inline at its place; the
  /// caret goes to its end.
  void set_composition(std::string_view c);
  /// Removes the composition's text and puts the caret where it stood.
  void cancel_composition();

  friend bool operator==(const LineEditController&, const LineEditController&) = default;
};

/// Number of code points of UTF-8 `s`: the bytes that are not continuation bytes.
std::uint64_t code_point_count(std::string_view s);
/// Byte offset of code point `k` of `s`, or `s.size()` when `s` has fewer.
std::size_t byte_offset_of(std::string_view s, std::uint64_t k);

}  // namespace toolkit::widget
