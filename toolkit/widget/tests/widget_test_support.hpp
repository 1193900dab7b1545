#pragma once

// Helpers of the element tests: a layer of one node at a position, the glyph and
// other shapes a node draws, and the font a text style resolves to.

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget::test {

using testing::Harness;
using testing::px;
using namespace std::chrono_literals;

/// A layer "ui" whose root places `make()`'s nodes at `at` (logical pixels).
inline core::Layer one_layer(std::function<std::vector<core::Node>()> make, std::vector<std::pair<int, int>> at = {}) {
  return testing::layer_of("ui", std::move(make), std::move(at));
}

/// A layer of the single node `make()` at (x, y).
inline core::Layer single(std::function<core::Node()> make, int x = 10, int y = 10) {
  return one_layer(
      [make] {
        std::vector<core::Node> v;
        v.push_back(make());
        return v;
      },
      {{x, y}});
}

/// `n` with its preferred and minimum sizes raised to w × h logical pixels.
inline core::Node sized(core::Node n, int w, int h) {
  n.layout.preferred_override = core::LuPair{px(w), px(h)};
  n.layout.min_override = core::LuPair{px(w), px(h)};
  return n;
}

/// A property binding of `value` with key `key` and the constant bounds given.
template <class T>
PropertyBinding<T> bound_record(T value, std::uint64_t key, std::optional<T> lo = std::nullopt,
                                std::optional<T> hi = std::nullopt) {
  PropertyBinding<T> b;
  b.value = value;
  b.key = key;
  if (lo) b.minimum = ValueBound<T>::constant(*lo);
  if (hi) b.maximum = ValueBound<T>::constant(*hi);
  return b;
}

inline std::vector<draw::Shape> of_type(const std::vector<draw::Shape>& shapes, draw::ShapeType type) {
  std::vector<draw::Shape> out;
  for (const auto& s : shapes) {
    if (s.type == static_cast<std::uint8_t>(type)) out.push_back(s);
  }
  return out;
}

inline std::vector<draw::Shape> glyphs(const std::vector<draw::Shape>& shapes) {
  std::vector<draw::Shape> out;
  for (const auto& s : shapes) {
    if (s.type == static_cast<std::uint8_t>(draw::ShapeType::Glyph) && s.atlas_index == 0) out.push_back(s);
  }
  return out;
}

/// Leftmost x and rightmost x + w of some shapes (device pixels).
inline std::pair<int, int> x_extent(const std::vector<draw::Shape>& shapes) {
  int lo = 1 << 30, hi = -(1 << 30);
  for (const auto& s : shapes) {
    lo = std::min<int>(lo, s.x);
    hi = std::max<int>(hi, s.x + s.w);
  }
  return {lo, hi};
}

}  // namespace toolkit::widget::test
