#pragma once

// The colour channel slider: a horizontal gradient of one channel of a colour
// with the other channels held, and a marker at the channel's value.

#include <cstdint>
#include <memory>

#include "toolkit/core/units.hpp"
#include "toolkit/core/widget.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace ui::panels::color {

/// The channel a slider edits (one byte); its track is the toolkit's horizontal
/// chart bar 8 + 2 × channel.
enum class ColorChannel : std::uint8_t {
  Hue = 0,
  Saturation = 1,
  Value = 2,
  Lightness = 3,  ///< Okhsl lightness
  Red = 4,
  Green = 5,
  Blue = 6,
  Alpha = 7,
};

/// The value of `channel` the slider shows for a colour: hue, saturation and
/// value from its HSV coordinates, lightness from Okhsl, red, green and blue
/// straight (`shown_rgb`), alpha as stored.
float channel_value(const PickedColor& c, ColorChannel channel);
float channel_value(const Color& c, ColorChannel channel);

/// Edits one channel of a colour of type `C` (`PickedColor` or `Color`, both
/// instantiated). Hue, saturation, value and alpha go through HSV, red, green
/// and blue through their HSV coordinates (a grey forgets its hue), lightness
/// through Okhsl; a `PickedColor` keeps its hue and saturation through greys,
/// black and transparency, a `Color` does not.
///
/// A drag starts once the pointer has travelled past its threshold and the
/// position gives a new value (begin), reports every move that changes the
/// value (update) and the release (final, the value not moved again); a tap at
/// a new value reports begin and final, a tap at the current value is left
/// unhandled, a tap that ends a drag is ignored. Messages go as `target` says. Keeps nothing across the rebuild.
/// Main thread.
template <class C>
class ColorChannelSlider : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<ColorChannelSlider>(*this);
  }
  /// Paints and takes the pointer.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  toolkit::core::PointerResult on_pointer(toolkit::core::EventContext& ctx, const toolkit::core::PointerEvent& e) override;
  void on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) override;
  /// The track (chart bar of the channel, corner radius 2 pixels) and a
  /// 15-pixel marker at the value, 2 pixels beyond the track's edges.
  void draw(toolkit::draw::Painter& painter, int active) const override;

  /// Sets the channel to the position `x` pixels from the left edge of an
  /// element `width` logical units wide (0 to 1, clamped) and rewrites the
  /// colour; false (nothing changed) for a width of 0 or less or when the
  /// position gives the current value exactly.
  bool value_at(toolkit::core::Lu width, float x);

  toolkit::widget::MessageTarget target;
  ColorCallbacks<C> callbacks;
  ColorEdit<C> edit;
  ColorChannel channel = ColorChannel::Hue;
  /// Set by the release of a drag, cleared by the next press or tap: a
  /// short, quick drag also arrives as a tap, which must not report again.
  bool drag_ended = false;
};

}  // namespace ui::panels::color
