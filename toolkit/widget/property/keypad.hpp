#pragma once

// The numeric keypad: the on-screen number entry a number field opens in a layer
// of its own ("keypad"), for unsigned and signed 32-bit and for float properties.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

namespace keypad {

/// The node of one key: a button whose click sends `KeypadKey{key}` as a node
/// message to the keypad at `keypad` (no other response, no shortcut), holding a
/// label of `label` centred on both axes; the node is at least 50 × 50 pixels and
/// grows on both axes.
core::Node key_button(std::string_view label, const core::NodeAddress& keypad, std::uint32_t key);

/// The key handler of keypads: a key press is always consumed, and the digits of
/// the main row, Backspace, Minus (sign), Comma and Period (decimal point) and
/// Delete (clear) also send their `KeypadKey` to the keypad's own node, where it
/// arrives like a click on the key. Releases are left to others.
bool on_key(core::EventContext& ctx, const core::KeyInput& e);

}  // namespace keypad

/// The keypad of a property of type `T` (`std::uint32_t`, `std::int32_t` or
/// `float`): it shows what has been typed (or, while nothing is, the current
/// value), a 4 × 4 grid of keys and a Confirm button, and reacts to the physical
/// keyboard. Typing changes nothing outside the keypad. Confirm parses the text
/// (an empty or unreadable text gives the current value), clamps it to the
/// record's bounds, hands a copy of the record holding it to `on_commit`, sends the
/// result as `target` says and closes the keypad's layer; without `on_commit`
/// Confirm does nothing. A `PropertyChange` for the record's key with a `T` value
/// replaces the current value. Main thread; the root of its layer.
///
/// Integer entry reads an optional sign and decimal digits that fit a signed
/// 32-bit number. For an unsigned property a negative entry commits the minimum
/// (0 without one) instead of wrapping around. Decimal entry (`decimal`) adds the
/// "." key and reads a float, divided by `scale`; for integer properties it is
/// truncated with saturation (NaN gives 0).
template <class T>
class NumericKeypad : public core::Widget {
 public:
  /// A copy; the callbacks are shared.
  std::unique_ptr<core::Widget> clone_box() const override;
  /// Takes keyboard focus when its layer is built; paints.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Applies a `KeypadKey` or a `PropertyChange` of the record.
  void on_message(const core::Message& m) override;
  /// Answers a `ConfirmRequest` with the commit and a request that closes the
  /// keypad's layer (empty without `on_commit`); every other message gets an empty
  /// response (the frame delivers each node message to `on_message` as well).
  core::EventResponse handle_message(const core::Message& m) override;
  /// The display, a separator, the key grid and Confirm, in a panel.
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override;
  /// `keypad::on_key`.
  bool on_key(core::EventContext& ctx, const core::KeyInput& e) override;

  /// Applies one key: a character is appended while the text is shorter than 12
  /// bytes; Point appends "." once (after a "0" on an empty text), with decimal
  /// entry only; Clear empties the text; Backspace removes the last character;
  /// Negate toggles a leading "-", or on an empty text writes the negated current
  /// value.
  void apply_key(std::uint32_t key);
  /// The typed text, or the current value when nothing is typed.
  std::string display_text() const;
  /// The value Confirm commits now.
  T confirmed_value() const;

  MessageTarget target;
  ValueCallbacks<PropertyBinding<T>> callbacks;
  std::string text;
  PropertyBinding<T> record;
  std::uint64_t component = 0;  ///< the edited component of the value; always 0
  float scale = 1.0f;           ///< shown value = stored value × scale (decimal entry)
  bool decimal = false;
};

extern template class NumericKeypad<std::uint32_t>;
extern template class NumericKeypad<std::int32_t>;
extern template class NumericKeypad<float>;

/// A response with one request opening a layer "keypad" (the popover settings)
/// whose root is a keypad over a copy of `record`, with `target` and `callbacks`
/// (shared), an empty text, component 0, scale 1 and decimal entry as given.
template <class T>
core::EventResponse open_keypad(const PropertyBinding<T>& record, const MessageTarget& target,
                                const ValueCallbacks<PropertyBinding<T>>& callbacks, bool decimal);

extern template core::EventResponse open_keypad<std::uint32_t>(const PropertyBinding<std::uint32_t>&,
                                                               const MessageTarget&,
                                                               const ValueCallbacks<PropertyBinding<std::uint32_t>>&,
                                                               bool);
extern template core::EventResponse open_keypad<std::int32_t>(const PropertyBinding<std::int32_t>&,
                                                              const MessageTarget&,
                                                              const ValueCallbacks<PropertyBinding<std::int32_t>>&,
                                                              bool);
extern template core::EventResponse open_keypad<float>(const PropertyBinding<float>&, const MessageTarget&,
                                                       const ValueCallbacks<PropertyBinding<float>>&, bool);

/// The shortest decimal text that reads back as `v` ("0.1", "-5", "1e+20").
std::string shortest_decimal(float v);

}  // namespace toolkit::widget
