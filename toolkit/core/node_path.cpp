/*
 * Bounds-checks growth of the fixed-size index path and compares two paths by their used prefix
 * alone, so slots left behind by `pop` never affect equality.
 */
#include "toolkit/core/node_path.hpp"

#include "toolkit/core/fatal.hpp"

#include <algorithm>

namespace toolkit::core {

void NodePath::push(std::uint16_t index) {
  if (is_full()) fatal("index out of bounds: node path holds 32 indices");
  indices[count++] = index;
}

bool operator==(const NodePath& a, const NodePath& b) {
  return a.count == b.count && std::equal(a.indices.begin(), a.indices.begin() + a.count, b.indices.begin());
}

}  // namespace toolkit::core
