// The boolean switch: only a release flips it, one message per release, its size
// from the theme and where its knob stands.

#include "toolkit/widget/property/switch.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/property/property_change.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;

// Builds one switch at (20, 20) from the fixture's fields. The layer's builder captures `this`, so
// the fixture has to stay where it was constructed for as long as its harness can rebuild.
struct SwitchFixture {
  Harness h;
  bool stored;
  int width;
  bool with_callback = true;

  explicit SwitchFixture(bool on, int width = 0, bool with_callback = true)
      : stored(on), width(width), with_callback(with_callback) {
    h.push_layer(single(
        [this] {
          Switch s;
          s.record.value = stored;
          s.record.key = 9;
          // Without `this->` the name would mean the constructor's parameter, which the lambda
          // does not capture.
          if (this->with_callback) s.callbacks.on_commit = value_callback<PropertyBinding<bool>>(toggle_change_message);
          core::Node n = core::Node::of<Switch>(std::move(s)).with_id("switch");
          // Width 0 leaves the switch to measure itself. Otherwise only the width is fixed, and
          // the height of 0 still leaves the theme's height in force.
          return this->width > 0 ? sized(std::move(n), this->width, 0) : std::move(n);
        },
        20, 20));
    h.settle();
  }
  // Empties the queue, so each call returns only what was sent since the last one. Messages with
  // another key, phase or value type are dropped.
  std::vector<bool> sent() {
    std::vector<bool> out;
    for (auto& m : h.take_queued()) {
      const auto* c = core::message_cast<PropertyChange>(*m);
      if (c && c->key == 9 && c->phase == 2 && core::message_value<bool>(*c->value))
        out.push_back(*core::message_value<bool>(*c->value));
    }
    return out;
  }
  const Switch& widget() { return dynamic_cast<const Switch&>(*h.find("switch")->widget); }
};

TEST(Switch, OnlyTheReleaseFlipsItAndSendsOneMessage) {
  SwitchFixture s(false);
  const auto [x, y] = *s.h.centre_of("switch");
  s.h.press(x, y);
  s.h.move(x + 5, y);
  EXPECT_FALSE(s.widget().record.value);
  EXPECT_TRUE(s.sent().empty());
  s.h.release(x + 5, y);
  EXPECT_TRUE(s.widget().record.value) << "the flip shows at once";
  EXPECT_EQ(s.sent(), std::vector<bool>{true});
  s.h.now += 1s;
  s.h.tap(x, y);
  EXPECT_EQ(s.sent(), std::vector<bool>{false});
  // This half checks the raw queue instead of sent(), so a message of any kind would fail it.
  SwitchFixture silent(false, 0, false);
  const auto [sx, sy] = *silent.h.centre_of("switch");
  silent.h.tap(sx, sy);
  EXPECT_TRUE(silent.widget().record.value) << "without a callback it still flips";
  EXPECT_TRUE(silent.h.take_queued().empty());
}

TEST(Switch, MeasuresFromTheThemeAndPutsTheKnobAtItsEnd) {
  struct Row {
    bool on;
    int width;  // 0: its own size
  };
  for (const Row& r : {Row{false, 0}, Row{true, 0}, Row{false, 120}, Row{true, 120}}) {
    SwitchFixture s(r.on, r.width);
    // The theme gives 1/256 pixel; drawn shapes are compared in whole pixels.
    const int size = s.h.app().theme().size(3) / 256;  // pixels
    const core::NodeLayout& l = s.h.find("switch")->layout;
    // Left to itself, the switch is twice as wide as it is high.
    const int w = r.width > 0 ? r.width : 2 * size;
    EXPECT_EQ(l.size.x, w * 256);
    EXPECT_EQ(l.size.y, size * 256);
    const auto shapes = s.h.shapes_of("switch");
    const auto knobs = of_type(shapes, draw::ShapeType::Circle);
    ASSERT_EQ(knobs.size(), 1u);
    // The knob's radius is 2 pixels less than half the height: a height of 24 would give 10, so a
    // circle 20 wide.
    const int r_knob = size / 2 - 2;
    EXPECT_EQ(knobs[0].w, 2 * r_knob);
    // A circle's x is its left edge, so adding the radius gives the centre, and taking off 20
    // makes it relative to the switch. With height 24 and width 120, an "on" knob would be centred
    // at 120 - 12 = 108.
    const int centre = knobs[0].x + r_knob - 20;
    EXPECT_EQ(centre, r.on ? w - size / 2 : size / 2);
    EXPECT_GT(knobs[0].x, 20) << "the knob touches neither end";
    EXPECT_LT(knobs[0].x + knobs[0].w, 20 + w);
    const auto track = of_type(shapes, draw::ShapeType::Rect);
    ASSERT_EQ(track.size(), 1u);
    const core::Theme& theme = s.h.app().theme();
    // The two states take their track colour from different places: a plain theme colour when on,
    // the fill of a box style when off.
    EXPECT_EQ(track[0].color_primary, r.on ? theme.color(core::StyleSpec{1, 0, {}}, 0)
                                           : theme.style(core::StyleSpec{3, 2, {}}, 0).fill);
  }
}

}  // namespace
}  // namespace toolkit::widget
