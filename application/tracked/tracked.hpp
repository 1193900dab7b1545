#pragma once

#include <cstdint>
#include <utility>

#include "application/tracked/change_stamp.hpp"

namespace application::tracked {

/// A value with the change stamp drawn when it was made.
///
/// - Making a value (from a `T`) or copying one draws a fresh stamp, so live
///   stamps stay distinct and a copy never claims the identity of its source.
/// - Moving keeps the stamp: the value is the same one, only relocated.
/// - `set` replaces the value and draws a new stamp: holders see a change.
/// - `overwrite` replaces the value and keeps the stamp; property edits use it
///   because the stamp is the identity their controls address.
/// Stamps are never written to files; readers make fresh tracked values.
/// Not synchronised: follows the ownership and thread of its holder.
template <typename T>
class Tracked {
 public:
  Tracked() : stamp_(ChangeStamp::next()), value_() {}
  explicit Tracked(T value) : stamp_(ChangeStamp::next()), value_(std::move(value)) {}

  Tracked(const Tracked& other) : stamp_(ChangeStamp::next()), value_(other.value_) {}
  Tracked(Tracked&& other) noexcept = default;
  Tracked& operator=(const Tracked& other) {
    if (this != &other) {
      value_ = other.value_;
      stamp_ = ChangeStamp::next();
    }
    return *this;
  }
  Tracked& operator=(Tracked&& other) noexcept = default;

  /// The stamp drawn when this value was made, copied or last `set`.
  std::uint64_t stamp() const { return stamp_; }
  /// The value (borrowed; valid while this tracked value lives unchanged).
  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  /// Replaces the value and draws a new stamp.
  void set(T value) {
    value_ = std::move(value);
    stamp_ = ChangeStamp::next();
  }
  /// Replaces the value and keeps the stamp (an edit addressed by stamp).
  void overwrite(T value) { value_ = std::move(value); }
  /// The value for change in place; the stamp is kept.
  T& value_mut() { return value_; }

  /// Tracked values compare by value only: two reads of one file are equal
  /// although their stamps differ.
  friend bool operator==(const Tracked& a, const Tracked& b) { return a.value_ == b.value_; }

 private:
  std::uint64_t stamp_;  // first, as the record stores it
  T value_;
};

}  // namespace application::tracked
