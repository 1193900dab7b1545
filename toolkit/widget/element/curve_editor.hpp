#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// A cubic curve y(t) on the unit square: the start and end values and two
/// control points, each coordinate in 0..1.
struct CubicCurve {
  float y0 = 0;
  float x1 = 1.0f / 3, y1 = 1.0f / 3;
  float x2 = 2.0f / 3, y2 = 2.0f / 3;
  float y3 = 1;

  /// (1 − t)³ y0 + 3 (1 − t)² t y1 + 3 (1 − t) t² y2 + t³ y3. The control points'
  /// x values do not bend the curve.
  float value_at(float t) const;
  friend bool operator==(const CubicCurve&, const CubicCurve&) = default;
};

/// The handles of a curve, in the order they are tested for a press.
enum class CurveHandle : std::uint8_t { Start = 0, First = 1, Second = 2, End = 3 };

/// What the editor's callbacks receive: the owner's record with the curve as it
/// now stands, the handle that moved (none after a straightening double tap) and
/// its point in the unit square.
struct CurveEdit {
  PropertyBinding<CubicCurve> record;
  std::optional<CurveHandle> handle;
  float x = 0;
  float y = 0;
};

/// Edits a `CubicCurve` by its four handles: dragging a handle moves it (the start
/// and end handles only up and down), a double tap straightens the curve. The plot
/// is the node inset by 8 pixels; a press takes the first handle (start, first
/// control, second control, end) within 12 pixels. Every change goes out through
/// the callbacks to `target`; the owner feeds the new curve back when it rebuilds.
/// Main thread.
class CurveEditor : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<CurveEditor>(*this); }
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Keeps the drag of a predecessor editor.
  void reuse_state(core::Widget& previous) override;
  /// Either axis: at least 80 pixels, or 2 × the padding + the font's line height
  /// when larger.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  /// A press near a handle starts its drag (`on_start`, `Capture`); while dragging,
  /// moves report `on_change` and the release `on_commit`.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// A double tap straightens the curve between its ends, then reports
  /// `on_change` and `on_commit`.
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override;
  /// The plot, the curve in 15 segments, the two tangent lines and the handles
  /// (the dragged one larger and in the highlight colour).
  void draw(draw::Painter& painter, int active) const override;

  /// The point of handle `h` in the unit square.
  std::pair<float, float> handle_point(CurveHandle h) const;
  /// The curve straightened between its ends: controls at 1/3 and 2/3.
  static CubicCurve straightened(const CubicCurve& c);

  MessageTarget target;
  ValueCallbacks<CurveEdit> callbacks;
  PropertyBinding<CubicCurve> value;  ///< the curve is `value.value`
  bool dragging = false;
  CurveHandle handle = CurveHandle::Start;
  core::StyleSpec background{3, 1, {}};
  core::StyleSpec line_style{2, 0, {}};
  core::StyleSpec curve_colour{2, 0, {}};
  core::LengthSpec padding{0, 256};
  std::uint8_t font = 0;  ///< an index into the font list (for the minimum size only)

 private:
  void report(core::EventContext& ctx, const ValueCallback<CurveEdit>& callback, std::optional<CurveHandle> moved,
              float x, float y) const;
};

}  // namespace toolkit::widget
