#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace toolkit::draw {

/// A stack of plain values that keeps its first N entries in place and spills to
/// the heap only beyond, so ordinary nesting depths allocate nothing. Main thread.
template <typename T, std::size_t N>
class InlineStack {
 public:
  void push(const T& v) {
    if (size_ < N) {
      inline_[size_] = v;
    } else {
      spill_.push_back(v);
    }
    ++size_;
  }
  /// Removes the top entry; the stack must not be empty.
  T pop() {
    --size_;
    if (size_ < N) return inline_[size_];
    T v = spill_.back();
    spill_.pop_back();
    return v;
  }
  T& top() { return size_ <= N ? inline_[size_ - 1] : spill_.back(); }
  const T& top() const { return size_ <= N ? inline_[size_ - 1] : spill_.back(); }
  const T& operator[](std::size_t i) const { return i < N ? inline_[i] : spill_[i - N]; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  bool has_spilled() const { return spill_.capacity() != 0; }
  void clear() {
    size_ = 0;
    spill_.clear();
  }
  /// Empties the stack and gives a spilled heap part back.
  void release() {
    size_ = 0;
    std::vector<T>().swap(spill_);
  }
  friend bool operator==(const InlineStack& a, const InlineStack& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  std::array<T, N> inline_{};
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

}  // namespace toolkit::draw
