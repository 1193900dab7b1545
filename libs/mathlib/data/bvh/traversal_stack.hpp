#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mathlib::data::bvh {

/// Stack of node indices for one query: room for 64 entries inside the
/// query's own frame, moved to the heap (and grown) only by deeper trees.
/// Owned by one query on one thread.
class TraversalStack {
 public:
  TraversalStack() = default;
  TraversalStack(const TraversalStack&) = delete;
  TraversalStack& operator=(const TraversalStack&) = delete;

  bool is_empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  /// True once the stack has outgrown its inline room.
  bool is_on_heap() const { return !heap_.empty(); }

  void push(uint32_t node) {
    if (size_ == capacity_) grow();
    data_[size_++] = node;
  }
  /// Pops the most recently pushed index; the stack must not be empty.
  uint32_t pop() { return data_[--size_]; }

 private:
  void grow() {
    if (heap_.empty()) {
      heap_.assign(inline_, inline_ + kInline);
      heap_.resize(2 * kInline);
    } else {
      heap_.resize(2 * heap_.size());
    }
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  static constexpr std::size_t kInline = 64;
  uint32_t inline_[kInline];
  std::vector<uint32_t> heap_;
  uint32_t* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

}  // namespace mathlib::data::bvh
