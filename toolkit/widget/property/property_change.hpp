#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

using core::Message;

/// A new value for one property: a boxed value, the property's 64-bit key and a
/// phase (2 in every message the toolkit sends). Main thread.
class PropertyChange final : public Message {
 public:
  PropertyChange(std::unique_ptr<Message> value, std::uint64_t key, std::uint8_t phase = 2)
      : value(std::move(value)), key(key), phase(phase) {}
  /// A copy with the value cloned through its own `clone_box`, the same key and phase 2.
  std::unique_ptr<Message> clone_box() const override;

  std::unique_ptr<Message> value;
  std::uint64_t key = 0;
  std::uint8_t phase = 2;
};

/// A (width, height) pair sent to a node by `send_size_to_node`; a type of its own,
/// distinct from a `PropertyChange` carrying a pair.
struct SizePair {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SizePair&, const SizePair&) = default;
};
/// A (width, height) pair carried as a property value.
struct U32Pair {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const U32Pair&, const U32Pair&) = default;
};
/// A key of the numeric keypad, sent to the keypad's node: a character (below
/// 0x110000) or one of the commands below.
struct KeypadKey {
  static constexpr std::uint32_t kPoint = 0x110000;
  static constexpr std::uint32_t kClear = 0x110001;
  static constexpr std::uint32_t kBackspace = 0x110002;
  static constexpr std::uint32_t kNegate = 0x110003;
  std::uint32_t key = 0;
};
/// Confirm of a modal editor (the numeric keypad, the string input modal): its
/// Confirm button sends it to the editor's own node, which answers with what it
/// holds when the request arrives, so every edit queued before (a keystroke of the
/// same frame) is in.
struct ConfirmRequest {};
/// What a sortable list hears from its items, as a node message: `Begin` (value:
/// the `id_hash` of the node whose drag starts, sent by a sort handle's press) or
/// `Target` (value: the display position under the pointer).
struct SortMessage {
  enum class Tag : std::uint64_t { Begin = 0, Target = 1 };
  Tag tag = Tag::Begin;
  std::uint64_t value = 0;
};

/// A `PropertyChange` {u32 value = the record's value, key = the record's key, phase 2}.
std::unique_ptr<Message> u32_value_change(const ValueRecord& record);
/// A `PropertyChange` {the binding's state as a bool, its key, phase 2}: the commit
/// callback of boolean switches.
std::unique_ptr<Message> toggle_change_message(const PropertyBinding<bool>& record);
/// A `PropertyChange` {a copy of the record's text, the record's key, phase 2}.
std::unique_ptr<Message> string_value_change(const TextRecord& record);
/// A callable holding `target`: called with (width, height) it returns a response
/// with one node message to `target` carrying a `SizePair`.
std::function<core::EventResponse(std::uint32_t, std::uint32_t)> send_size_to_node(core::NodeAddress target);

/// A callback returning `PropertyChange` {the binding's value boxed as a `T`, its
/// key, `phase`}: the standard callbacks of property controls give phase 0 when a
/// drag starts, 1 on its steps and 2 when it ends.
template <class T>
ValueCallback<PropertyBinding<T>> property_change_callback(std::uint8_t phase) {
  return value_callback<PropertyBinding<T>>([phase](const PropertyBinding<T>& b) -> std::unique_ptr<Message> {
    return std::make_unique<PropertyChange>(core::box_message<T>(b.value), b.key, phase);
  });
}
/// The three standard callbacks: phases 0, 1 and 2.
template <class T>
ValueCallbacks<PropertyBinding<T>> standard_property_callbacks() {
  return {property_change_callback<T>(0), property_change_callback<T>(1), property_change_callback<T>(2)};
}

/// Receiving a property value: when `m` is a `PropertyChange` for `key` whose value
/// is a `T` different from `stored`, replaces `stored` and returns true. Messages of
/// another type, another key or another value type leave it unchanged.
template <class T>
bool receive_property(const Message& m, std::uint64_t key, T& stored) {
  auto* change = core::message_cast<PropertyChange>(m);
  if (!change || change->key != key || !change->value) return false;
  auto* v = core::message_value<T>(*change->value);
  if (!v || *v == stored) return false;
  stored = *v;
  return true;
}

}  // namespace toolkit::widget
