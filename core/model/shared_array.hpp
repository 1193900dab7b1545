#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace core::model {

/// An immutable array of plain values shared by reference count (the mesh
/// arrays of a surface, a normal map's pixels): copies of a record share the
/// elements, which never change once made. Compares by content.
/// Any thread (the elements never change).
template <typename T>
class SharedArray {
 public:
  SharedArray() = default;
  explicit SharedArray(std::vector<T> values)
      : values_(values.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(values))) {}
  /// Shares storage held elsewhere (a null pointer reads as empty).
  static SharedArray from_shared(std::shared_ptr<const std::vector<T>> values) {
    SharedArray array;
    array.values_ = std::move(values);
    return array;
  }

  std::span<const T> span() const { return values_ ? std::span<const T>(*values_) : std::span<const T>(); }
  std::size_t size() const { return values_ ? values_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*values_)[i]; }
  /// The shared storage (null when empty), for holders that keep arrays the
  /// same way (the bounding-volume hierarchy).
  const std::shared_ptr<const std::vector<T>>& shared() const { return values_; }

  friend bool operator==(const SharedArray& a, const SharedArray& b) {
    return std::ranges::equal(a.span(), b.span());
  }

 private:
  std::shared_ptr<const std::vector<T>> values_;
};

}  // namespace core::model
