#pragma once

// The list the scrolling benchmarks show: an 800 x 600 scroll container over
// `rows` rows, each a panel box 24 px high with a label "Row <n>", and the step
// that scrolls it by one wheel notch and runs a frame.

#include <string>
#include <vector>

#include "toolkit/core/layout.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace bench_scroll {

inline toolkit::core::Layer list_layer(int rows) {
  namespace core = toolkit::core;
  namespace widget = toolkit::widget;
  return toolkit::testing::layer_of("ui", [rows] {
    auto list = std::make_unique<core::Flexbox>(std::uint8_t{1});
    core::Node column = core::Node(std::move(list)).with_grow(true, false);
    column.children.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      core::Node label = core::Node::of<widget::Label>(widget::Label::create("Row " + std::to_string(i)));
      core::Node row = core::Node::of<widget::StyledBox>(core::StyleSpec{3, 0, {}}, core::LengthSpec{0, 64})
                           .with_child(std::move(label))
                           .with_grow(true, false);
      row.layout.min_override = core::LuPair{0, 24 * core::kLuPixel};
      column.children.push_back(std::move(row));
    }
    core::Node scroll = core::Node::of<widget::ScrollContainer>(std::uint8_t{1}).with_child(std::move(column));
    scroll.layout.preferred_override = scroll.layout.min_override =
        core::LuPair{800 * core::kLuPixel, 600 * core::kLuPixel};
    std::vector<core::Node> v;
    v.push_back(std::move(scroll));
    return v;
  });
}

/// Scrolls back and forth over the first 400 notches (16,000 px), one notch a
/// call, then runs a frame.
class Scroller {
 public:
  void step(toolkit::testing::Harness& h) {
    if (at_ == 400) dir_ = 1;
    if (at_ == 0) dir_ = -1;
    at_ -= static_cast<int>(dir_);
    h.wheel(400, 300, 0, dir_);
    h.frame();
  }

 private:
  float dir_ = -1;
  int at_ = 0;
};

}  // namespace bench_scroll
