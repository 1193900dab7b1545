#pragma once

#include <memory>
#include <utility>

namespace core::model {

/// The slot in which a higher layer hangs its run-time state off a model
/// object: GPU resources that core/render creates for a texture set, a
/// reference image or a normal map, a surface's derived geometry. The model
/// declares `T` only; the layer that fills the slot defines it, and the
/// deleter travels with the pointer, so the model never needs `T` complete.
///
/// Run-time state belongs to one object: a copied record starts with an empty
/// slot, and assigning over a record releases the target's state. Records
/// compare equal whatever their slots hold. Not synchronised: follows the
/// ownership and thread of its record.
template <typename T>
class RuntimeCell {
 public:
  RuntimeCell() = default;
  RuntimeCell(const RuntimeCell&) noexcept {}
  RuntimeCell& operator=(const RuntimeCell& other) noexcept {
    if (this != &other) reset();
    return *this;
  }
  RuntimeCell(RuntimeCell&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), deleter_(std::exchange(other.deleter_, nullptr)) {}
  RuntimeCell& operator=(RuntimeCell&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
      deleter_ = std::exchange(other.deleter_, nullptr);
    }
    return *this;
  }
  ~RuntimeCell() { reset(); }

  bool has_value() const { return value_ != nullptr; }
  T* get() { return value_; }
  const T* get() const { return value_; }

  /// Replaces the held state by `value` (releasing the old one). Only code
  /// that sees `T` complete can call it.
  void set(std::unique_ptr<T> value) {
    reset();
    value_ = value.release();
    deleter_ = [](T* p) { delete p; };
  }

  /// Releases the held state; the slot is then empty. An empty slot releases
  /// nothing.
  void reset() noexcept {
    if (value_) deleter_(std::exchange(value_, nullptr));
  }

  friend bool operator==(const RuntimeCell&, const RuntimeCell&) { return true; }

 private:
  T* value_ = nullptr;
  void (*deleter_)(T*) = nullptr;
};

}  // namespace core::model
