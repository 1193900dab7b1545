#pragma once

#include <memory>
#include <utility>

namespace toolkit::core {

/// A boxed, cloneable value travelling in the application's message queue or to a
/// node. Receivers test the concrete type (`message_cast`) before using it.
/// Main thread, except that services may append to the queue from other threads.
class Message {
 public:
  virtual ~Message() = default;
  /// A new boxed copy of the message.
  virtual std::unique_ptr<Message> clone_box() const = 0;
};

/// The message as `T` when it is one, else nullptr (type-identified view).
template <class T>
const T* message_cast(const Message& m) {
  return dynamic_cast<const T*>(&m);
}
template <class T>
T* message_cast(Message& m) {
  return dynamic_cast<T*>(&m);
}

/// A message holding one plain value; distinct `T`s are distinct message types
/// (a `ValueMessage<std::uint32_t>` is not a `ValueMessage<std::int32_t>`).
template <class T>
class ValueMessage final : public Message {
 public:
  explicit ValueMessage(T v) : value(std::move(v)) {}
  std::unique_ptr<Message> clone_box() const override { return std::make_unique<ValueMessage>(value); }
  T value;
};

/// Boxes a plain value as a message.
template <class T>
std::unique_ptr<Message> box_message(T value) {
  return std::make_unique<ValueMessage<T>>(std::move(value));
}

/// The value of a `ValueMessage<T>`, or nullptr when the message holds another type.
template <class T>
const T* message_value(const Message& m) {
  auto* v = dynamic_cast<const ValueMessage<T>*>(&m);
  return v ? &v->value : nullptr;
}

}  // namespace toolkit::core
