#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mathlib::data::bvh {

/// Stack of pending nodes for one query: room for 64 entries inside the
/// query's own frame, moved to the heap (and grown) only by deeper trees.
/// Owned by one query on one thread. `Entry` is a node index, or a node index
/// with what the query already knows of that node.
template <class Entry>
class BasicTraversalStack {
 public:
  BasicTraversalStack() = default;
  BasicTraversalStack(const BasicTraversalStack&) = delete;
  BasicTraversalStack& operator=(const BasicTraversalStack&) = delete;

  bool is_empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  /// True once the stack has outgrown its inline room.
  bool is_on_heap() const { return !heap_.empty(); }

  void push(Entry e) {
    if (size_ == capacity_) grow();
    data_[size_++] = e;
  }
  /// Pops the most recently pushed index; the stack must not be empty.
  Entry pop() { return data_[--size_]; }

  /// Makes room for `k` more entries, so that `push_if` may follow.
  void reserve_more(std::size_t k) {
    while (size_ + k > capacity_) grow();
  }
  /// Writes `e` on top and keeps it only when `keep` is true: a push without
  /// a branch on `keep`. Needs room reserved by `reserve_more`.
  void push_if(Entry e, bool keep) {
    data_[size_] = e;
    size_ += keep ? 1 : 0;
  }

  /// Room for `k` entries on top, to be written in place and then kept with
  /// `push_written(k)`: for walks that write several entries at once.
  Entry* top_room(std::size_t k) {
    reserve_more(k);
    return data_ + size_;
  }
  void push_written(std::size_t k) { size_ += k; }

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
  Entry inline_[kInline];
  std::vector<Entry> heap_;
  Entry* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

/// The stack of node indices both queries walk with.
using TraversalStack = BasicTraversalStack<uint32_t>;

}  // namespace mathlib::data::bvh
