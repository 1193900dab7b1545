#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace toolkit::core {

/// Route from a layer's root to a node: up to 32 child indices. The root has the
/// empty path. Fixed-size value; never allocates.
struct NodePath {
  static constexpr std::size_t kMaxDepth = 32;

  std::array<std::uint16_t, kMaxDepth> indices{};
  std::uint8_t count = 0;

  bool is_full() const { return count >= kMaxDepth; }
  /// Appends an index. Pushing onto a full path is a programming error that ends
  /// the program (callers check `is_full` first).
  void push(std::uint16_t index);
  /// Removes the last index; does nothing on the empty path.
  void pop() {
    if (count > 0) --count;
  }
  std::span<const std::uint16_t> view() const { return {indices.data(), count}; }
  /// Equal when the counts and the first `count` indices are equal.
  friend bool operator==(const NodePath& a, const NodePath& b);
};

/// A node path together with the identity of the live layer that owns the tree.
/// Hover, focus, captures and node messages hold addresses, never node references.
struct NodeAddress {
  std::uint64_t layer = 0;
  NodePath path;

  /// Equal when the layer identities and the paths are equal.
  bool eq(const NodeAddress& other) const { return layer == other.layer && path == other.path; }
  friend bool operator==(const NodeAddress& a, const NodeAddress& b) { return a.eq(b); }
};

}  // namespace toolkit::core
