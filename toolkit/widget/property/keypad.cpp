// The numeric keypad. Sections: reading and writing numbers per value type; key
// buttons and the keyboard; the keypad element; opening it.

#include "toolkit/widget/property/keypad.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/saturating.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/modal_confirm.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace toolkit::widget {

// ---------------------------------------------------------------- numbers

std::string shortest_decimal(float v) {
  // 64 bytes hold the shortest form of any float, so the error code needs no test. `to_chars`
  // writes no terminator, which is why the end comes from `r.ptr`.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

constexpr std::size_t kMaxTyped = 12;  // bytes; only appended characters respect it

/// An optional sign then decimal digits, the whole fitting a signed 32-bit number.
std::optional<std::int64_t> parse_signed32(std::string_view s) {
  // The sign is set aside and the digits are gathered as a positive number, because the negative
  // range reaches one further than the positive one.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Catches empty text and a lone sign, neither of which is a number.
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Testing after each digit keeps `v` far from overflowing 64 bits, however long the text is.
    // 2147483648 passes here because it is valid behind a minus.
    if (v > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) return -v;
  // Without a minus the limit is one lower: "2147483648" is refused while "-2147483648" is read.
  if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return v;
}

/// A float in the standard syntax (an optional leading "+" besides "-"), the whole
/// text read.
std::optional<float> parse_float(std::string_view s) {
  // `from_chars` takes a leading "-" but no "+", so the plus is removed by hand. The second test
  // then refuses "+-5", which would otherwise read as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  float v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The pointer test refuses text with a remainder, such as "1.5.2", of which only "1.5" would be
  // read. "1." is read whole and gives 1.
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Per value type: the value as integer text, its negation as text, a signed entry
// and a decimal entry (already divided by the scale) as a value.
std::string integer_text(std::uint32_t v) { return std::to_string(v); }
std::string integer_text(std::int32_t v) { return std::to_string(v); }
std::string integer_text(float v) { return std::to_string(support::saturating_cast<std::int64_t>(double{v})); }

// Widened before negating, since 32-bit unsigned arithmetic would wrap: 5 gives "-5", which
// `from_signed` turns into 0 on confirming.
std::string negated_text(std::uint32_t v) { return std::to_string(-std::int64_t{v}); }
std::string negated_text(std::int32_t v) {
  // 0 - v, wrapping: the negation of the smallest value is itself.
  return std::to_string(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)));
}
// The negated value saturates, rather than the value before its negation:
// the smallest integer has no positive counterpart.
std::string negated_text(float v) { return std::to_string(support::saturating_cast<std::int64_t>(-double{v})); }

// Expects a number that `parse_signed32` has already limited to the signed 32-bit range, so the
// plain cast to `std::int32_t` cannot lose anything.
template <class T>
T from_signed(std::int64_t v) {
  if constexpr (std::is_same_v<T, std::uint32_t>) {
    // Below zero is below every unsigned value: 0, which the clamp then raises to
    // the minimum (taking the bits as unsigned would wrap "-5" to 4294967291).
    return v < 0 ? 0 : static_cast<std::uint32_t>(v);
  } else {
    return static_cast<T>(v);
  }
}

// For integer types, a quotient beyond the range of `T` ends at the nearest bound instead of being
// an undefined conversion.
template <class T>
T from_decimal(float v) {
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    return support::saturating_cast<T>(double{v});
  }
}

}  // namespace

// ---------------------------------------------------------------- keys

namespace keypad {

// The label is only shown; the code in `key` decides what the press does. A click posts it to the
// node at `keypad`, so buttons and keyboard both end in `apply_key`.
core::Node key_button(std::string_view label, const core::NodeAddress& keypad, std::uint32_t key) {
  auto button = std::make_unique<Button>();
  button->on_click = core::EventResponse::node_message(keypad, core::box_message(KeypadKey{key}));
  core::Node face = core::Node::of<Label>(Label::create(label));
  face.layout.align = {1, 1};
  core::Node node(std::move(button));
  // Preferred and minimum size are the same 50 pixels, so a key may grow with the panel but has
  // that size as its floor.
  node.layout.preferred_override = core::LuPair{50 * core::kLuPixel, 50 * core::kLuPixel};
  node.layout.min_override = node.layout.preferred_override;
  return std::move(node).with_grow(true, true).with_child(std::move(face));
}

// Turns a physical key into the same `KeypadKey` message a button sends. Every press returns true,
// including one with no meaning here; only releases return false.
bool on_key(core::EventContext& ctx, const core::KeyInput& e) {
  if (e.released) return false;
  std::optional<std::uint32_t> key;
  // The codes of 1 to 9 are consecutive and 0 follows 9, so `k1` + 4 gives '5' while 0 needs its
  // own case.
  if (e.code >= core::key::k1 && e.code < core::key::k0) key = '1' + (e.code - core::key::k1);
  else if (e.code == core::key::k0) key = '0';
  else if (e.code == core::key::kBackspace) key = KeypadKey::kBackspace;
  else if (e.code == core::key::kMinus) key = KeypadKey::kNegate;
  else if (e.code == 54 || e.code == 55) key = KeypadKey::kPoint;  // Comma, Period
  else if (e.code == core::key::kDelete) key = KeypadKey::kClear;
  if (key) ctx.submit(core::EventResponse::node_message(ctx.address, core::box_message(KeypadKey{*key})));
  return true;
}

}  // namespace keypad

// ---------------------------------------------------------------- the keypad

template <class T>
std::unique_ptr<core::Widget> NumericKeypad<T>::clone_box() const {
  return std::make_unique<NumericKeypad>(*this);
}

template <class T>
core::NodeProperties NumericKeypad<T>::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.request_focus = true;
  p.paints = true;
  return p;
}

// Edits only `text`; the record keeps its value until the entry is confirmed. Empty `text` means
// that nothing is typed, not zero, and both the display and the confirmed value then fall back to
// the record.
template <class T>
void NumericKeypad<T>::apply_key(std::uint32_t key) {
  switch (key) {
    case KeypadKey::kPoint:
      // Ignored on an integer keypad and when the text already has a point. On empty text the
      // entry starts as "0.".
      if (!decimal || text.find('.') != std::string::npos) return;
      if (text.empty()) text = "0";
      text += '.';
      return;
    case KeypadKey::kClear: text.clear(); return;
    case KeypadKey::kBackspace:
      // One character: its continuation bytes, then its lead byte.
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
      if (!text.empty()) text.pop_back();
      return;
    case KeypadKey::kNegate:
      if (text.empty()) {
        // With nothing typed, the entry starts as the negation of the value on display: a record
        // of 5 at scale 100 becomes "-500" on a decimal keypad. Once there is text, only its
        // leading minus is added or removed.
        text = decimal ? shortest_decimal(-(static_cast<float>(record.value) * scale)) : negated_text(record.value);
      } else if (text[0] == '-') {
        text.erase(0, 1);
      } else {
        text.insert(0, 1, '-');
      }
      return;
    default: break;
  }
  // The limit is tested before the character is encoded, so a character goes in whole or not at
  // all: at 11 bytes a four-byte one is still accepted and makes 15. Codes from 0x110000 up lie
  // beyond the last Unicode code point.
  if (key >= 0x110000 || text.size() >= kMaxTyped) return;
  // UTF-8 of one scalar value.
  char buf[4];
  std::size_t n = 0;
  if (key < 0x80) {
    buf[n++] = static_cast<char>(key);
  } else if (key < 0x800) {
    // For example 0xE9 becomes 0xC3 0xA9: the upper bits (3) go into the lead byte, the lower six
    // (0x29) into the continuation byte.
    buf[n++] = static_cast<char>(0xC0 | (key >> 6));
    buf[n++] = static_cast<char>(0x80 | (key & 0x3F));
  } else if (key < 0x10000) {
    buf[n++] = static_cast<char>(0xE0 | (key >> 12));
    buf[n++] = static_cast<char>(0x80 | ((key >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (key & 0x3F));
  } else {
    buf[n++] = static_cast<char>(0xF0 | (key >> 18));
    buf[n++] = static_cast<char>(0x80 | ((key >> 12) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | ((key >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (key & 0x3F));
  }
  text.append(buf, n);
}

// Key messages change the typed text; any other message is offered to the record under its key.
// Typed text is left alone then, so a new record value shows only while nothing is typed.
template <class T>
void NumericKeypad<T>::on_message(const core::Message& m) {
  if (const KeypadKey* k = core::message_value<KeypadKey>(m)) {
    apply_key(k->key);
    return;
  }
  receive_property(m, record.key, record.value);
}

// Answers a confirm request by handing the entered value to `on_commit`. Other messages get an
// empty response, and so does a confirm without a callback, which leaves the layer open.
template <class T>
core::EventResponse NumericKeypad<T>::handle_message(const core::Message& m) {
  if (core::message_value<ConfirmRequest>(m) == nullptr || !callbacks.on_commit || !*callbacks.on_commit) return {};
  // A copy carries the new value, so the keypad's own record stays as it was.
  PropertyBinding<T> committed = record;
  committed.value = confirmed_value();
  auto message = (*callbacks.on_commit)(committed);
  core::EventResponse r = message ? respond_to(target, std::move(message)) : core::EventResponse{};
  // Appended whether or not the callback returned a message, so a confirm that reaches the
  // callback also asks for the layer to close.
  r.layer_requests.push_back(core::LayerRequest::close(0));
  return r;
}

// The record's value is shown multiplied by `scale` on a decimal keypad: 0.25 at scale 100 reads
// "25". `confirmed_value` divides by the same factor, so the two have to change together.
template <class T>
std::string NumericKeypad<T>::display_text() const {
  if (!text.empty()) return text;
  return decimal ? shortest_decimal(static_cast<float>(record.value) * scale) : integer_text(record.value);
}

// Starts from the record's value, so empty or unreadable text such as a lone "-" confirms what was
// there before. At scale 100 a typed "25" becomes 0.25. The clamp applies in every case, to the
// unchanged value too.
template <class T>
T NumericKeypad<T>::confirmed_value() const {
  T v = record.value;
  if (decimal) {
    if (auto f = parse_float(text)) v = from_decimal<T>(*f / scale);
  } else if (auto i = parse_signed32(text)) {
    v = from_signed<T>(*i);
  }
  return record.clamp(v);
}

// Builds the display, the key grid and the confirm button under one panel. The label gets the text
// as it stands at this build, and the keys and the confirm button are given this node's address to
// report to.
template <class T>
std::optional<std::vector<core::Node>> NumericKeypad<T>::build_children(const core::BuildContext& ctx) {
  const core::NodeAddress& self = ctx.address;

  Label shown = Label::create(display_text());
  shown.h_align = 2;
  shown.v_align = 1;
  shown.colour = core::StyleSpec{3, 3, {}};
  shown.font = 3;
  core::Node display = core::Node::of<StyledBox>(core::StyleSpec{1, 1, {}})
                           .with_id("numeric_keypad_display")
                           .with_grow(true, false)
                           .with_child(core::Node::of<Label>(std::move(shown)).with_grow(true, true));
  display.layout.preferred_override = core::LuPair{0, 50 * core::kLuPixel};
  display.layout.min_override = display.layout.preferred_override;

  core::Node grid = core::Node::of<core::Grid>(4u, std::uint8_t{0}).with_id("numeric_keypad_grid").with_grow(true, false);
  auto empty_cell = [] { return core::Node().with_grow(true, true); };
  // The order is the order on screen, four keys to a row; the four cells pushed after these make
  // up the last row.
  static constexpr std::pair<const char*, std::uint32_t> kRows[] = {
      {"7", '7'}, {"8", '8'}, {"9", '9'}, {"C", KeypadKey::kClear},
      {"4", '4'}, {"5", '5'}, {"6", '6'}, {"\u2190", KeypadKey::kBackspace},
      {"1", '1'}, {"2", '2'}, {"3", '3'}, {"+/-", KeypadKey::kNegate},
  };
  for (const auto& [label, key] : kRows) grid.children.push_back(keypad::key_button(label, self, key));
  grid.children.push_back(keypad::key_button("0", self, '0'));
  // An integer keypad gets an empty cell here, so the last row keeps its four cells either way.
  grid.children.push_back(decimal ? keypad::key_button(".", self, KeypadKey::kPoint) : empty_cell());
  grid.children.push_back(empty_cell());
  grid.children.push_back(empty_cell());

  // The same condition that `handle_message` tests before committing; keep the two alike, or the
  // button's state will not match what a confirm does.
  const bool can_confirm = callbacks.on_commit && *callbacks.on_commit;
  core::Node column = core::Node::of<core::Flexbox>(std::uint8_t{1})
                          .with_grow(true, false)
                          .with_child(std::move(display))
                          .with_child(node::separator())
                          .with_child(std::move(grid))
                          .with_child(confirm_button(self, can_confirm));
  // The panel takes presses that miss the keys: a press on the keypad itself is
  // not one outside it, which would close its layer.
  std::vector<core::Node> out;
  out.push_back(core::Node::of<StyledBox>(core::StyleSpec{2, 0, {}}, core::LengthSpec{}, true)
                    .with_grow(true, false)
                    .with_child(std::move(column)));
  return out;
}

template <class T>
bool NumericKeypad<T>::on_key(core::EventContext& ctx, const core::KeyInput& e) {
  return keypad::on_key(ctx, e);
}

// The member definitions are in this source file, so other sources can link only against the types
// instantiated here. A further type also needs `integer_text` and `negated_text` overloads and an
// `open_keypad` instantiation below.
template class NumericKeypad<std::uint32_t>;
template class NumericKeypad<std::int32_t>;
template class NumericKeypad<float>;

// ---------------------------------------------------------------- opening

template <class T>
core::EventResponse open_keypad(const PropertyBinding<T>& record, const MessageTarget& target,
                                const ValueCallbacks<PropertyBinding<T>>& callbacks, bool decimal) {
  // The keypad receives copies of the record, target and callbacks, so it does not depend on the
  // caller's objects staying alive while the layer is open.
  auto k = std::make_unique<NumericKeypad<T>>();
  k->target = target;
  k->callbacks = callbacks;
  k->record = record;
  k->decimal = decimal;
  return core::EventResponse::open_layer(std::make_unique<core::Layer>(popover_layer("keypad", std::move(k))));
}

template core::EventResponse open_keypad<std::uint32_t>(const PropertyBinding<std::uint32_t>&, const MessageTarget&,
                                                        const ValueCallbacks<PropertyBinding<std::uint32_t>>&, bool);
template core::EventResponse open_keypad<std::int32_t>(const PropertyBinding<std::int32_t>&, const MessageTarget&,
                                                       const ValueCallbacks<PropertyBinding<std::int32_t>>&, bool);
template core::EventResponse open_keypad<float>(const PropertyBinding<float>&, const MessageTarget&,
                                                const ValueCallbacks<PropertyBinding<float>>&, bool);

}  // namespace toolkit::widget
