#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"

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
/// A key of the numeric keypad, sent to the keypad's node.
struct KeypadKey {
  std::uint32_t key = 0;
};
/// A reorder request of the sort handle.
struct SortMessage {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

/// The record a property element is bound to (the parts the messages read).
struct ValueRecord {
  std::uint32_t value = 0;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  std::uint64_t key = 0;
};
/// The record a text element is bound to.
struct TextRecord {
  std::string text;
  std::uint64_t key = 0;
};

/// A `PropertyChange` {u32 value = the record's value, key = the record's key, phase 2}.
std::unique_ptr<Message> u32_value_change(const ValueRecord& record);
/// A `PropertyChange` {a copy of the record's text, the record's key, phase 2}.
std::unique_ptr<Message> string_value_change(const TextRecord& record);
/// A callable holding `target`: called with (width, height) it returns a response
/// with one node message to `target` carrying a `SizePair`.
std::function<core::EventResponse(std::uint32_t, std::uint32_t)> send_size_to_node(core::NodeAddress target);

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
