#pragma once

// The colour chart: a square or a disc in which two colour coordinates are
// picked at once, beside a hue ring or a bar for the third, with the current
// colour marked on both.

#include <cstdint>
#include <memory>
#include <string_view>

#include "toolkit/core/units.hpp"
#include "toolkit/core/widget.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace ui::panels::color {

/// Which chart is shown (the colour inspector's chart setting; stored as one
/// byte). Kinds 0 to 3 pick in HSV, kind 4 in Okhsl; kind 0 lays a hue ring
/// around its square, the others a bar beside their square or disc.
enum class ColorChartKind : std::uint8_t {
  HRingSVSquare = 0,  ///< saturation across, value down; hue ring
  HBarSVSquare = 1,   ///< saturation across, value down; hue bar
  VBarHSSquare = 2,   ///< hue across, saturation down; value bar
  VBarHSDisc = 3,     ///< hue by angle (0 at the left), saturation by radius; value bar
  LBarHSDisc = 4,     ///< Okhsl hue by angle (0 at the right), saturation by radius; lightness bar
};

/// The kind's variant name ("HRingSVSquare" …), the text form that goes into
/// element ids; "Unknown" for a byte outside the five. Pure.
std::string_view color_chart_kind_name(std::uint8_t kind);

/// The chart shape kinds of the toolkit's chart pipelines that the colour
/// controls draw (`Painter::push_shape_in_scope`); 8 + 2c is the horizontal bar
/// of channel c.
namespace chart_shape {
inline constexpr std::uint8_t kHsvSquare = 0, kSvSquare = 3, kHsvDisc = 4, kHslDisc = 5, kHRing = 6,
                              kHVerticalBar = 7, kVVerticalBar = 11, kLVerticalBar = 13;
}

/// Where a chart's parts lie in an element of W × H logical units.
/// Ring layout (kind 0): the square (`x`, `y`, `side`, `side`) inscribed in the
/// ring's inner circle (0.85 of the half size) and made 10 pixels smaller, with
/// its float geometry in pixels; the ring covers the whole element.
/// Bar layout (kinds 1 to 4): the area (0, `y`, `side`, `side`) at the left
/// edge, vertically centred, and the bar (`bar_x`, `y`, `bar_width`, `side`)
/// a gap of W / 32 to its right, W × 31 / 256 wide.
struct ChartGeometry {
  bool ring = false;
  toolkit::core::Lu x = 0, y = 0, side = 0;
  toolkit::core::Lu bar_x = 0, bar_width = 0;
  float left_px = 0, top_px = 0, side_px = 0, radius_px = 0;

  static ChartGeometry of(std::uint8_t kind, toolkit::core::Lu width, toolkit::core::Lu height);
  /// Whether the point (`x`, `y`) pixels from the element's corner belongs to
  /// the ring or the bar rather than to the square or disc. In the ring layout
  /// everything outside the square is the ring (corners and the gap too); in
  /// the bar layout only the bar's own box is the bar.
  bool on_third(float x, float y) const;
};

/// The two-dimensional colour chooser, generic over the colour type `C`
/// (`PickedColor` or `Color`), explicitly instantiated for both.
///
/// A drag that travels past the pointer's threshold, and a tap, set the colour
/// from the pointer's position; a drag belongs to the region (main area, or ring
/// or bar) of its press for its whole length. Kinds 0 to 3 write HSV, kind 4
/// Okhsl; alpha never changes. Reports: a drag its begin (at the first pick),
/// an update for every move and the final at the release (without moving the
/// colour again); a tap its begin and its final. Messages go as `target` says.
/// Keeps nothing across the rebuild: the colour it shows is its edit state's,
/// which the builder reads from the stored value every frame. Main thread.
template <class C>
class ColorChart : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<ColorChart>(*this); }
  /// Paints and takes the pointer.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  toolkit::core::PointerResult on_pointer(toolkit::core::EventContext& ctx, const toolkit::core::PointerEvent& e) override;
  void on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) override;
  /// The chart shapes and the markers; nothing in the hovered redraw (1); the
  /// main marker grows to 30 pixels and rises by 20 in the pressed redraw (2).
  void draw(toolkit::draw::Painter& painter, int active) const override;

  /// Sets the colour for the point (`x`, `y`) pixels from the element's corner
  /// in the region `on_third` (ring or bar when true), for an element of
  /// `width` × `height` logical units. Nothing changes for an empty square.
  void set_from_position(bool on_third, toolkit::core::Lu width, toolkit::core::Lu height, float x, float y);

  toolkit::widget::MessageTarget target;
  ColorCallbacks<C> callbacks;
  ColorEdit<C> edit;
  std::uint8_t kind = 0;  ///< a `ColorChartKind`; other bytes draw and pick like kind 1
  /// Set by the release of a drag, cleared by the next press or tap: the
  /// toolkit also recognises a short quick drag as a tap, which must not pick
  /// again (from another region) after the drag's final.
  bool drag_ended = false;
};

}  // namespace ui::panels::color
