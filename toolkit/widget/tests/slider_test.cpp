// The slider: absolute drags and taps, what each reports in which phase, missing
// bounds, and its fill bar and text.

#include "toolkit/widget/property/slider.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/property/property_change.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::HarnessOptions;

// Drives a slider with pointer events and checks the values it reports, the phase of each report
// and what it draws. SliderFixture builds one slider from a stored record; reports() drains the
// harness queue into phase and value pairs, so each call covers what happened since the last. In
// these tests phase 0 opens a change, 1 follows a drag and 2 ends it. The rebuild test sets up its
// own harness because it needs a slider with nothing but a commit callback.
struct Report {
  std::uint8_t phase;
  float value;
};

// A slider of `w` × `h` pixels at (20, 20) over [lo, hi], reporting through the
// standard callbacks.
struct SliderFixture {
  Harness h;
  PropertyBinding<float> record;
  bool vertical;

  SliderFixture(float value, std::optional<float> lo, std::optional<float> hi, int w = 200, int height = 0,
                bool vertical = false, HarnessOptions options = {})
      : h(options), record(bound_record<float>(value, 5, lo, hi)), vertical(vertical) {
    h.push_layer(single(
        [this, w, height] {
          Slider s;
          s.record = record;
          // The constructor's parameter hides the member and is not captured by the builder, so
          // the member has to be reached through this.
          s.vertical = this->vertical;
          s.callbacks = standard_property_callbacks<float>();
          return sized(core::Node::of<Slider>(std::move(s)), w, height).with_id("slider");
        },
        20, 20));
    h.settle();
  }
  std::vector<Report> reports() {
    std::vector<Report> out;
    for (auto& m : h.take_queued()) {
      const auto* c = core::message_cast<PropertyChange>(*m);
      // Messages that are not property changes, or whose value is not a float, are left out, so
      // the counts in the tests cover float reports alone.
      if (c && core::message_value<float>(*c->value)) out.push_back({c->phase, *core::message_value<float>(*c->value)});
    }
    return out;
  }
  const core::NodeLayout& layout() { return h.find("slider")->layout; }
  // Positions are converted from 1/256 pixel to pixels, the unit the pointer calls take.
  float left() { return layout().absolute.x / 256.0f; }
  float top() { return layout().absolute.y / 256.0f; }
};

TEST(Slider, ADragSetsTheValueWhereThePointerIs) {
  SliderFixture s(0.5f, 0.0f, 1.0f);
  const float y = s.top() + 5;
  s.h.press(s.left() + 46, y);
  s.h.move(s.left() + 49, y);
  EXPECT_TRUE(s.reports().empty()) << "3 pixels are within the mouse's threshold";
  // The value comes from the pointer's place, not the distance moved: 50 of 200 pixels gives 0.25.
  s.h.move(s.left() + 50, y);  // 4 pixels: claimed where the pointer is
  // 250 pixels would be 1.25 of the range. The release at 100 would give 0.5 if it set the value,
  // which is why it is placed away from the last move.
  s.h.move(s.left() + 250, y);
  s.h.release(s.left() + 100, y);
  const auto r = s.reports();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].phase, 0);
  EXPECT_FLOAT_EQ(r[0].value, 0.25f);
  EXPECT_EQ(r[1].phase, 1);
  EXPECT_FLOAT_EQ(r[1].value, 1.0f) << "clamped to the end";
  EXPECT_EQ(r[2].phase, 2);
  EXPECT_FLOAT_EQ(r[2].value, 1.0f) << "the release does not move the value";
}

// Builds every layer's tree again from its builder, as the frame does after a
// committed change anywhere in the interface.
void rebuild_all(Harness& h) {
  h.rebuild_all();
  h.frame();
}

TEST(Slider, ADragHeardOnlyAtItsReleaseCommitsTheValueReachedAcrossRebuilds) {
  // The builder hands every rebuilt slider the stored value 0.5: with only a
  // commit callback nothing changes it during the drag.
  for (const bool rebuild_between : {false, true}) {
    Harness h;
    h.push_layer(single(
        [] {
          Slider s;
          s.record = bound_record<float>(0.5f, 5, 0.0f, 1.0f);
          s.callbacks.on_commit = property_change_callback<float>(2);
          return sized(core::Node::of<Slider>(std::move(s)), 200, 0).with_id("slider");
        },
        20, 20));
    h.settle();
    const float x0 = h.find("slider")->layout.absolute.x / 256.0f, y = h.find("slider")->layout.absolute.y / 256.0f + 5;
    h.press(x0 + 100, y);
    h.move(x0 + 120, y);
    // 150 of 200 pixels is 0.75, a value the builder's record never holds. A commit of 0.5 would
    // mean the drag was lost in the rebuild.
    h.move(x0 + 150, y);
    if (rebuild_between) rebuild_all(h);
    h.frame();
    h.release(x0 + 150, y);
    std::vector<float> commits;
    for (auto& m : h.take_queued())
      if (const auto* c = core::message_cast<PropertyChange>(*m)) commits.push_back(*core::message_value<float>(*c->value));
    ASSERT_EQ(commits.size(), 1u) << rebuild_between;
    EXPECT_FLOAT_EQ(commits[0], 0.75f) << "rebuilt between the last move and the release: " << rebuild_between;
    rebuild_all(h);
    h.settle();
    EXPECT_EQ(dynamic_cast<Slider&>(*h.find("slider")->widget).record.value, 0.5f)
        << "after the release the builder's value shows again";
  }
}

TEST(Slider, ATapSetsTheValueAndReportsBeginAndEndOnly) {
  struct Row {
    const char* name;
    bool vertical;
    float x, y;  // from the slider's top left
    float value;
  };
  // 150 of 200 pixels is three quarters of a range of 4 starting at -2, which gives 1. A vertical
  // slider grows upwards, so its bottom is the minimum and its top the maximum.
  for (const Row& r : {Row{"horizontal, three quarters", false, 150, 5, 1.0f}, Row{"vertical bottom", true, 10, 100, -2.0f},
                       Row{"vertical top", true, 10, 0, 2.0f}}) {
    SliderFixture s(0.0f, -2.0f, 2.0f, r.vertical ? 20 : 200, r.vertical ? 100 : 0, r.vertical);
    s.h.tap(s.left() + r.x, s.top() + r.y);
    const auto reports = s.reports();
    ASSERT_EQ(reports.size(), 2u) << r.name;
    EXPECT_EQ(reports[0].phase, 0) << r.name;
    EXPECT_EQ(reports[1].phase, 2) << r.name;
    EXPECT_FLOAT_EQ(reports[1].value, r.value) << r.name;
    // A second tap this soon counts as a double tap, unlike one made after a longer pause.
    s.h.now += 100ms;
    s.h.tap(s.left() + r.x, s.top() + r.y);
    EXPECT_TRUE(s.reports().empty()) << r.name << ": a double tap does nothing";
  }
}

TEST(Slider, WithoutBothBoundsTheValueStaysAndTheFillIsEmpty) {
  SliderFixture s(0.3f, 0.0f, std::nullopt);
  s.h.tap(s.left() + 150, s.top() + 5);
  const auto reports = s.reports();
  ASSERT_EQ(reports.size(), 2u) << "the callbacks still report";
  EXPECT_FLOAT_EQ(reports[1].value, 0.3f);
  const auto rects = of_type(s.h.shapes_of("slider"), draw::ShapeType::Rect);
  // The first rectangle is the slider's full width and the second is the fill on top of it.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].w, 0) << "the fill bar is drawn, empty";
}

TEST(Slider, DrawsTheFillInProportionAndTheValueWithTwoDecimals) {
  // 101 pixels at half the range: 50.5 pixels of fill (101 device pixels at scale 2).
  SliderFixture s(0.5f, 0.0f, 1.0f, 101, 0, false, HarnessOptions{.scale = 2.0f});
  const auto shapes = s.h.shapes_of("slider");
  const auto rects = of_type(shapes, draw::ShapeType::Rect);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].w, 202);
  EXPECT_EQ(rects[1].w, 101);
  EXPECT_EQ(rects[1].color_primary, s.h.app().theme().style(core::StyleSpec{3, 2, {}}, 0).fill);
  EXPECT_EQ(glyphs(shapes).size(), 4u) << "0.50";
  EXPECT_EQ(s.h.find("slider")->widget->cursor(), 4u);
  struct Row {
    float value;
    std::int32_t fraction;
  };
  // The fraction is in 1/256 of the range: 0.25 gives 64. Values outside the range are clamped, so
  // -1 gives 0 and 7 gives 256.
  for (const Row& r : {Row{0.5f, 128}, Row{-1.0f, 0}, Row{7.0f, 256}, Row{0.25f, 64}}) {
    Slider sl;
    sl.record.minimum = ValueBound<float>::constant(0.0f);
    sl.record.maximum = ValueBound<float>::constant(1.0f);
    sl.record.value = r.value;
    EXPECT_EQ(sl.fill_fraction(), r.fraction) << r.value;
  }
  Slider narrow;
  narrow.record.minimum = ValueBound<float>::constant(1.0f);
  // As a float this is the next value above 1, about 0.00000012 away and so well under the limit.
  narrow.record.maximum = ValueBound<float>::constant(1.0000001f);
  narrow.record.value = 1.0f;
  EXPECT_EQ(narrow.fill_fraction(), 0) << "a range narrower than 0.000001";
}

}  // namespace
}  // namespace toolkit::widget
