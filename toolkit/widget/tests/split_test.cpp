// The split container: the two children's shares, the divider's hit zone and
// drawing, and the drag with its start, change and commit messages.

#include <gtest/gtest.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/container/split.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::kLuPixel;

struct Phase : core::Message {
  Phase(std::string name, float ratio) : name(std::move(name)), ratio(ratio) {}
  std::unique_ptr<core::Message> clone_box() const override { return std::make_unique<Phase>(*this); }
  std::string name;
  float ratio;
};

SplitCallback report(std::string name) {
  return std::make_shared<const std::function<std::unique_ptr<core::Message>(const SplitValue&)>>(
      [name](const SplitValue& v) { return std::make_unique<Phase>(name, v.shown_ratio); });
}

struct Options {
  std::uint8_t axis = 0;
  float ratio = 0.25f;
  int children = 2;
  int width = 200, height = 100;
  int child_size = 10;  ///< the children's minimum and preferred size
  float min_fraction = 0;
  SplitBound max_bound{};
  bool disabled = false;
};

// A split "split" at (10, 10) of two growing children "a" and "b" (pointer targets
// that log their events), a 4-pixel divider with 6 pixels of grab margin, and the
// three callbacks reporting `Phase` messages.
core::Layer split_layer(Harness& h, Options o) {
  return single([&h, o] {
    auto s = std::make_unique<SplitContainer>(o.axis, o.ratio);
    s->thickness_spec = core::LengthSpec{4 * kLuPixel, 0};
    s->grab_margin = 6 * kLuPixel;
    s->min_fraction = o.min_fraction;
    s->value.max_bound = o.max_bound;
    s->value.disabled = o.disabled;
    s->on_start = report("start");
    s->on_change = report("change");
    s->on_commit = report("commit");
    core::Node node = sized(core::Node(std::move(s)).with_id("split"), o.width, o.height);
    const char* names[] = {"a", "b"};
    for (int i = 0; i < o.children; ++i)
      node = std::move(node).with_child(testing::probe(h.log(), names[i], o.child_size, o.child_size).with_id(names[i]).with_grow(true, true));
    return node;
  });
}

struct Box {
  int x, y, w, h;
  friend bool operator==(const Box&, const Box&) = default;
};
Box box_of(Harness& h, std::string_view id) {
  const core::NodeLayout& l = h.find(id)->layout;
  return {l.relative.x / kLuPixel, l.relative.y / kLuPixel, l.size.x / kLuPixel, l.size.y / kLuPixel};
}

std::vector<std::pair<std::string, float>> phases(core::MessageList list) {
  std::vector<std::pair<std::string, float>> out;
  for (const auto& m : list)
    if (const auto* p = core::message_cast<Phase>(*m)) out.emplace_back(p->name, p->ratio);
  return out;
}

TEST(SplitContainer, GivesTheFirstChildItsShareOfTheLengthLessTheDivider) {
  struct Row {
    const char* name;
    Options o;
    Box a, b;
  };
  const Row rows[] = {
      // 196 px left: 196 × 64 / 256 = 49 for the first child.
      {"side by side", {}, {0, 0, 49, 100}, {53, 0, 147, 100}},
      {"stacked", {.axis = 1, .ratio = 0.5f, .height = 204}, {0, 0, 200, 100}, {0, 104, 200, 100}},
      // 0.1 in 1/256 is 26: 196 × 26 / 256 = 19.9 px.
      {"ratio held to the least fraction", {.ratio = 0.05f, .min_fraction = 0.1f}, {0, 0, 19, 100}, {23, 0, 176, 100}},
      // The divider alone: 4 px.
      {"no longer than the divider", {.width = 3, .child_size = 0}, {0, 0, 0, 100}, {4, 0, 0, 100}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Harness h;
    h.push_layer(split_layer(h, r.o));
    h.settle();
    EXPECT_EQ(box_of(h, "a"), r.a);
    EXPECT_EQ(box_of(h, "b"), r.b);
  }
}

TEST(SplitContainer, DrawsTheDividerAtTheRatio) {
  Harness h;
  h.push_layer(split_layer(h, {}));
  h.settle();
  const auto rects = of_type(h.shapes_of("split"), draw::ShapeType::Rect);
  ASSERT_EQ(rects.size(), 1u);
  // (200 − 4) × 0.25 = 49 from the split's left edge at 10.
  EXPECT_EQ(rects[0].x, 59);
  EXPECT_EQ(rects[0].y, 10);
  EXPECT_EQ(rects[0].w, 4);
  EXPECT_EQ(rects[0].h, 100);
}

TEST(SplitContainer, WithOneChildItFillsTheBoxDrawsNoDividerAndIgnoresPresses) {
  Harness h;
  h.push_layer(split_layer(h, {.children = 1}));
  h.settle();
  EXPECT_EQ(box_of(h, "a"), (Box{0, 0, 200, 100}));
  EXPECT_TRUE(h.shapes_of("split").empty());
  h.press(61, 50);
  h.now += 20ms;
  h.move(100, 50);
  h.release(100, 50);
  EXPECT_TRUE(phases(h.take_queued()).empty());
}

TEST(SplitContainer, DraggingTheDividerReportsStartChangesAndCommit) {
  Harness h;
  h.push_layer(split_layer(h, {}));
  h.settle();
  h.log()->take();
  // The divider's centre is at 2 + 49 = 51 px into the split: window x 61. A press
  // 4 px beside it, over child "a", still belongs to the split.
  h.press(57, 50);
  h.now += 10ms;
  h.move(60, 50);  // within the mouse's 3 px
  EXPECT_TRUE(phases(h.take_queued()).empty());
  h.now += 10ms;
  h.move(61, 50);
  EXPECT_EQ(phases(h.take_queued()), (std::vector<std::pair<std::string, float>>{{"start", 0.25f}}));
  h.now += 10ms;
  h.move(107, 50);  // 50 px of 200: a quarter more
  EXPECT_EQ(phases(h.take_queued()), (std::vector<std::pair<std::string, float>>{{"change", 0.5f}}));
  h.frame();
  EXPECT_EQ(box_of(h, "a").w, 98);
  h.now += 10ms;
  h.release(107, 50);
  EXPECT_EQ(phases(h.take_queued()), (std::vector<std::pair<std::string, float>>{{"commit", 0.5f}}));
  // The children never saw the drag: the press went to the split itself.
  for (const std::string& line : h.log()->take()) EXPECT_FALSE(line.starts_with("a:") || line.starts_with("b:")) << line;
}

TEST(SplitContainer, ABoundStopsTheShownRatioWhileThePointerMovesOn) {
  Harness h;
  h.push_layer(split_layer(h, {.ratio = 0.1f, .max_bound = SplitBound::constant(0.25f)}));
  h.settle();
  const float centre = 10 + 2 + 196 * 0.1f;
  h.press(centre, 50);
  h.now += 10ms;
  h.move(centre + 10, 50);
  h.take_queued();
  std::vector<float> shown;
  for (int dx : {20, 40, 60, 80}) {
    h.now += 10ms;
    h.move(centre + static_cast<float>(dx), 50);
    for (const auto& [name, ratio] : phases(h.take_queued())) shown.push_back(ratio);
  }
  // 0.1 + dx / 200, held at 0.25.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_FLOAT_EQ(shown[0], 0.2f);
  EXPECT_FLOAT_EQ(shown[1], 0.25f);
  EXPECT_FLOAT_EQ(shown[2], 0.25f);
  EXPECT_FLOAT_EQ(shown[3], 0.25f);
}

TEST(SplitContainer, ADisabledSplitTakesTheDragButMovesAndReportsNothing) {
  Harness h;
  h.push_layer(split_layer(h, {.disabled = true}));
  h.settle();
  h.press(61, 50);
  for (int x = 66; x <= 126; x += 20) {
    h.now += 10ms;
    h.move(static_cast<float>(x), 50);
  }
  h.release(126, 50);
  h.frame();
  EXPECT_TRUE(phases(h.take_queued()).empty());
  EXPECT_EQ(box_of(h, "a").w, 49);
}

TEST(SplitContainerDeathTest, ALeastFractionAboveOneHalfEndsTheProgram) {
  SplitContainer s(0, 0.5f);
  s.min_fraction = 0.75f;
  EXPECT_DEATH(s.used_ratio(), "min > max, or either was NaN\\. min = 0\\.75, max = 0\\.25");
}

}  // namespace
}  // namespace toolkit::widget
