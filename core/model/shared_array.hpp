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

  std::span<const T> span() const { return values_ ? std::span<const T>(*values_) : std::span<const T>(); }
  std::size_t size() const { return values_ ? values_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*values_)[i]; }

  friend bool operator==(const SharedArray& a, const SharedArray& b) {
    return std::ranges::equal(a.span(), b.span());
  }

 private:
  std::shared_ptr<const std::vector<T>> values_;
};

}  // namespace core::model
