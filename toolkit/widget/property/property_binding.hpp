#pragma once

// What a property element is bound to and how it reports: the bounds and current
// value of the edited property (`PropertyBinding`, `ValueBound`), the record of a
// text element (`TextRecord`), the callbacks that turn a record into the message to
// post (`ValueCallback`), where that message goes (`MessageTarget`) and the face
// style the property controls share (`ControlStyle`).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/core/context.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/theme.hpp"

namespace toolkit::draw {
class Painter;
}

namespace toolkit::widget {

/// A limit or default of a property: computed by a function each time it is read
/// (never cached), a constant, or none. Plain value; the function is copied with it.
template <class T>
struct ValueBound {
  enum class Kind : std::uint8_t { Dynamic = 0, Fixed = 1, None = 2 };

  Kind kind = Kind::None;
  T fixed{};
  std::function<T()> function;  ///< `Dynamic` only

  static ValueBound none() { return {}; }
  static ValueBound constant(T v) {
    ValueBound b;
    b.kind = Kind::Fixed;
    b.fixed = v;
    return b;
  }
  static ValueBound dynamic(std::function<T()> f) {
    ValueBound b;
    b.kind = Kind::Dynamic;
    b.function = std::move(f);
    return b;
  }
  /// The bound now (a dynamic bound's function is called), or none.
  std::optional<T> get() const {
    switch (kind) {
      case Kind::Dynamic: return function ? std::optional<T>(function()) : std::nullopt;
      case Kind::Fixed: return fixed;
      case Kind::None: break;
    }
    return std::nullopt;
  }
};

/// The dotted name of a property ("brush_jitter.size"); a plain function so that
/// controls store it, not the text.
using PropertyName = std::string_view (*)();

/// The property an element edits, as its builder read it this frame: default and
/// bounds, its name, its 64-bit key (the change stamp of the tracked value it
/// shows, or a fresh stamp for values that no tracked setting holds) and the
/// current value, which the element updates while the user edits. Elements carry
/// `default_value` and `name` through to their callbacks unchanged.
template <class T>
struct PropertyBinding {
  ValueBound<T> default_value;
  ValueBound<T> minimum;
  ValueBound<T> maximum;
  PropertyName name = nullptr;
  std::uint64_t key = 0;
  T value{};

  /// `v` raised to the minimum when there is one, then lowered to the maximum when
  /// there is one, so crossed bounds give the maximum. A NaN stays NaN.
  T clamp(T v) const {
    if (auto lo = minimum.get(); lo && *lo > v) v = *lo;
    if (auto hi = maximum.get(); hi && *hi < v) v = *hi;
    return v;
  }
};

/// The record of the unsigned 32-bit property elements (number field, keypad).
using ValueRecord = PropertyBinding<std::uint32_t>;

/// The record of a text element: the reported text, three optional companion
/// texts that elements carry through unchanged (the string input modal puts its
/// initial text in the first), the property's name and key.
struct TextRecord {
  std::string text;
  std::array<std::optional<std::string>, 3> companions;
  PropertyName name = nullptr;
  std::uint64_t key = 0;
};

/// Turns an element's record into the one message it posts: a shared,
/// reference-counted closure (copies of the element share it); a plain function
/// is held the same way. Null means "no callback".
template <class R>
using ValueCallback = std::shared_ptr<const std::function<std::unique_ptr<core::Message>(const R&)>>;

/// A `ValueCallback` holding `f`.
template <class R, class F>
ValueCallback<R> value_callback(F f) {
  return std::make_shared<const std::function<std::unique_ptr<core::Message>(const R&)>>(std::move(f));
}

/// The three callbacks of a property element: when a drag starts, on every step of
/// it, and when the edit ends (the keypad's and the modal's Confirm call only this
/// last one).
template <class R>
struct ValueCallbacks {
  ValueCallback<R> on_drag_start;
  ValueCallback<R> on_change;
  ValueCallback<R> on_commit;
};

/// Where an element's messages go: none, the application's queue; an address, a
/// node message to that node.
using MessageTarget = std::optional<core::NodeAddress>;

/// A response holding `m` as an application message, or as a node message to
/// `target` when it has an address.
core::EventResponse respond_to(const MessageTarget& target, std::unique_ptr<core::Message> m);

/// Calls `callback` (when set) with `record` and submits its message through
/// `ctx` as `target` says. Main thread.
template <class R>
void post_callback(core::EventContext& ctx, const MessageTarget& target, const ValueCallback<R>& callback,
                   const R& record) {
  if (!callback || !*callback) return;
  if (auto m = (*callback)(record)) ctx.submit(respond_to(target, std::move(m)));
}

/// The face of the property controls: the box of the control, a second style
/// (the slider's fill), the padding against the theme spacing, the text colour and
/// the font (an index into the font list).
struct ControlStyle {
  core::StyleSpec face{3, 0, {}};
  core::StyleSpec second{3, 2, {}};
  core::LengthSpec padding{0, 256};
  core::StyleSpec text_colour{2, 0, {}};
  std::uint8_t font = 0;
};

/// Properties of a property control: it paints and takes the pointer (pointer mode
/// 1); everything else is the default.
core::NodeProperties control_properties();

/// Height of a one-line control: 2 × the style's padding + the line height of its
/// font; 0 when the font list has no such font.
core::Lu control_height(const core::ToolkitContext& ctx, const ControlStyle& style);

/// Fills the painter's node with the theme box of `style` in the normal state;
/// nothing without a toolkit context.
void draw_control_box(draw::Painter& painter, const core::StyleSpec& style);

/// Draws `text` as one line in the style's font and text colour, centred in the
/// painter's node: x = round((width − text width) / 2), y = round((height − line
/// height) / 2). Draws nothing without the font or text resources.
void draw_control_text(draw::Painter& painter, const ControlStyle& style, std::string_view text);

}  // namespace toolkit::widget
