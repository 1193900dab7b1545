#pragma once

// Shows a `LineEditController` and maps pointer input onto it: the text laid out as
// one line in the controller's font, placed in the owner's inner box, with the
// selection highlight, the composition underline and the caret; caret positions
// from and to horizontal positions; taps, double taps and drags turned into caret
// and selection changes. The line is never wrapped or scrolled: text wider than
// the box runs past its right edge and is clipped there. Nothing is kept between
// calls: every call lays its text out afresh (the texts are short). Main thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/core/input_event.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/units.hpp"

namespace toolkit::core::resources {
class ResourceDatabase;
}
namespace toolkit::draw {
class Painter;
}

namespace toolkit::widget {

struct LineEditController;

/// The owner's box inside its padding, logical units relative to the node.
struct InnerBox {
  core::Lu x0 = 0;
  core::Lu y0 = 0;
  core::Lu x1 = 0;
  core::Lu y1 = 0;
};

/// The layout, drawing and pointer operations of the line edit.
struct LineEdit {
  /// `text` shaped as exactly one line (never broken, line feeds included, which
  /// take no room): width max(line width, 0), height the font's line height.
  static core::resources::TextLayout layout_single_line(const core::resources::FontSet& font,
                                                        std::string_view text);

  /// The x (logical pixels from the text origin) of byte offset `byte` inside
  /// `cluster` of `text`: each printable grapheme of the cluster gets an equal share
  /// of its width (mirrored in a right-to-left cluster); an offset inside a grapheme
  /// maps to the grapheme's start edge; graphemes of control characters take no
  /// room. Ends the program when the cluster does not lie within `text` on
  /// character boundaries (layouts never make such clusters).
  static double caret_x_in_cluster(const core::resources::TextCluster& cluster, std::string_view text,
                                   std::size_t byte);

  /// The byte offset of the caret position nearest to `x` (logical pixels from the
  /// text origin) among the printable grapheme starts and the ends of `clusters`
  /// (of `text`); ties keep the earlier one in text order. 0 without clusters.
  static std::size_t nearest_boundary(std::span<const core::resources::TextCluster> clusters, std::string_view text,
                                      double x);

  /// The text origin: `x0` plus the alignment offset of a layout `width` logical
  /// pixels wide in [x0, x1] (0 for alignment 0, half the free room for 1, all of
  /// it otherwise; never negative, so the start of an overlong text stays visible).
  static core::Lu text_origin(std::uint8_t alignment, core::Lu x0, core::Lu x1, double width);

  /// The code point index of the caret position nearest to `px` (logical units
  /// relative to the node) in the controller's text placed in [x0, x1]; 0 when the
  /// font index names no font.
  static std::uint64_t hit_test(const LineEditController& controller, core::Lu x0, core::Lu x1,
                                const core::resources::ResourceDatabase& resources, core::Lu px);

  /// Draws the controller into `box` through the painter's resources, clipped to
  /// the box: the text (or the placeholder when it is empty) in its colour,
  /// vertically centred and placed by the alignment; when `focused` also the
  /// selection highlight under the text, the composition underline and a caret bar
  /// 2 logical pixels wide centred on the caret (never left of the box). Draws
  /// nothing when the font index names no font or nothing of the box is visible.
  static void draw(const LineEditController& controller, const InnerBox& box, draw::Painter& painter, bool focused);

  /// Drag selection. `press_x` and `current_x` are the pointer track's press and
  /// current positions, `local_x` the pointer relative to the node (logical pixels).
  /// While the pointer is at least 5 logical pixels (horizontally) from the press,
  /// selects from the press position to the pointer, moves the caret to the pointer
  /// and returns true; closer, changes nothing and returns false (a press alone is
  /// left to the tap).
  static bool on_pointer(LineEditController& controller, core::Lu x0, core::Lu x1,
                         const core::resources::ResourceDatabase& resources, float press_x, float current_x,
                         float local_x);

  /// A tap puts the caret at the tapped position and drops the selection; a double
  /// tap selects the whole text. Each writes "TapClick at position: " or
  /// "DoubleTapClick at position: " and the node-relative position to standard
  /// output. Other gestures: false.
  static bool on_gesture(LineEditController& controller, core::Lu x0, core::Lu x1,
                         const core::resources::ResourceDatabase& resources, const core::GestureEvent& gesture);
};

}  // namespace toolkit::widget
