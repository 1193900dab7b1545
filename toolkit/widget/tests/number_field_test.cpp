// The number field under synthetic drags and taps: thresholds per pointer kind,
// steps, bounds, the messages and phases of a drag, unsigned values above 2^31,
// the drag's start across rebuilds, the keypad it opens, and what it draws.

#include "toolkit/widget/property/number_field.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::PointerKind;
using core::PointerPhase;
using testing::HarnessOptions;
using testing::Named;

// Every record gets key 31, which `reports()` expects of each change it reads. A bound left out
// keeps that side open, so the type's own range is then the only limit.
template <class T>
PropertyBinding<T> binding(T value, std::optional<T> lo = std::nullopt, std::optional<T> hi = std::nullopt) {
  return bound_record<T>(value, 31, lo, hi);
}

template <class T>
struct Report {
  std::uint8_t phase;
  T value;
  friend bool operator==(const Report&, const Report&) = default;
};
template <class T>
std::ostream& operator<<(std::ostream& os, const Report<T>& r) {
  // The phase goes through `int` because a stream prints a `std::uint8_t` as a character, which
  // would leave phases 0 to 2 unreadable in a failure message.
  return os << "{" << int{r.phase} << ", " << r.value << "}";
}

// A field 200 pixels wide at (20, 20), rebuilt from `record` (the application's
// side), reporting through the standard callbacks (phases 0, 1, 2).
template <class T>
struct Field {
  Harness h;
  PropertyBinding<T> record;
  std::function<void(NumberField<T>&)> configure;

  explicit Field(PropertyBinding<T> r, std::function<void(NumberField<T>&)> c = {}, HarnessOptions options = {})
      : h(options), record(std::move(r)), configure(std::move(c)) {
    // The layer keeps this lambda and runs it again at every rebuild. It reads `record` and
    // `configure` through `this`, so a test changes what the next rebuild shows by assigning to
    // `record`, and a Field must stay where it was constructed while its harness is in use.
    h.push_layer(single(
        [this] {
          NumberField<T> f;
          f.record = record;
          f.callbacks = standard_property_callbacks<T>();
          if (configure) configure(f);
          return sized(core::Node::of<NumberField<T>>(std::move(f)), 200, 0).with_id("field");
        },
        20, 20));
    h.settle();
  }
  std::pair<float, float> centre() { return *h.centre_of("field"); }
  const NumberField<T>& field() { return dynamic_cast<const NumberField<T>&>(*h.find("field")->widget); }
  /// What the field posted since the last call, as (phase, value).
  std::vector<Report<T>> reports() {
    std::vector<Report<T>> out;
    // Taking the queue empties it, so each call covers only the messages posted since the one
    // before. Messages that are not property changes are passed over, and a change whose value is
    // of another type than `T` is left out of the list.
    for (auto& m : h.take_queued()) {
      const auto* c = core::message_cast<PropertyChange>(*m);
      if (c == nullptr) continue;
      EXPECT_EQ(c->key, 31u);
      if (const T* v = core::message_value<T>(*c->value)) out.push_back({c->phase, *v});
    }
    return out;
  }
  /// Press at the centre, move by each of `steps` (pixels from the press point),
  /// release at the last one.
  void drag(const std::vector<float>& steps, PointerKind device = PointerKind::Mouse, bool release = true) {
    // Each step is an offset from the press point and not from the step before: {5, 9, 10, -10}
    // ends 10 pixels left of the press. With `release` false the pointer stays down.
    const auto [x, y] = centre();
    h.pointer(x, y, PointerPhase::Down, 0, device);
    float last = 0;
    for (float dx : steps) {
      h.pointer(x + dx, y, PointerPhase::Move, 0, device);
      last = dx;
    }
    if (release) h.pointer(x + last, y, PointerPhase::Up, 0, device);
    // A second passes after each drag, which keeps successive presses well apart; the double-tap
    // tests leave only 100 ms between their taps.
    h.now += 1s;
  }
};

TEST(NumberField, ADragStartsPastThePointersThreshold) {
  struct Row {
    PointerKind device;
    float travel;
    bool starts;
  };
  // The threshold itself does not count as past it: exactly 3 pixels for the mouse, 6 for the pen
  // and 10 for touch start nothing, and slightly more does. The sign of the travel makes no
  // difference to the -3 row.
  const std::vector<Row> rows = {
      {PointerKind::Mouse, 3.0f, false}, {PointerKind::Mouse, -3.0f, false}, {PointerKind::Mouse, 3.01f, true},
      {PointerKind::Pen, 6.0f, false},   {PointerKind::Pen, 6.5f, true},     {PointerKind::Touch, 10.0f, false},
      {PointerKind::Touch, 9.0f, false}, {PointerKind::Touch, 10.5f, true},
  };
  // One field serves all the rows. Its value may move on from drag to drag, so only the presence
  // of reports and the first phase are checked.
  Field<std::uint32_t> f(binding<std::uint32_t>(7));
  for (const Row& r : rows) {
    f.drag({r.travel}, r.device);
    const auto reports = f.reports();
    EXPECT_EQ(!reports.empty(), r.starts) << int(r.device) << " " << r.travel;
    if (r.starts) {
      EXPECT_EQ(reports.front().phase, 0) << "the drag start comes first";
    }
  }
  // A vertical travel never starts an integer field's drag.
  const auto [x, y] = f.centre();
  f.h.press(x, y);
  // 40 pixels is beyond every threshold in the table, so it is the direction that keeps the drag
  // from starting.
  f.h.move(x, y + 40);
  f.h.release(x, y + 40);
  EXPECT_TRUE(f.reports().empty());
}

TEST(NumberField, ADragStepsOnePerTenPixelsFromThePressPointWithinTheBounds) {
  struct Row {
    const char* name;
    std::uint32_t value;
    std::optional<std::uint32_t> lo, hi;
    std::vector<float> steps;
    std::vector<Report<std::uint32_t>> reports;
  };
  // The value is the start value plus the whole tens of pixels travelled, then held to the bounds.
  // From 7, 25 pixels give 7 + 2 = 9 and 9 pixels still give 7. The move that starts the drag
  // reports the stored value untouched with phase 0, even the out-of-bounds 50; the next move
  // brings that one to 10. Overshoot is not remembered: each move counts afresh from the press
  // point.
  const std::vector<Row> rows = {
      // The first step starts the drag; the steps after it change the value.
      {"25 px right from 7", 7, std::nullopt, std::nullopt, {5, 25}, {{0, 7}, {1, 9}, {2, 9}}},
      {"9 px, then 10 px either way", 7, std::nullopt, std::nullopt, {5, 9, 10, -10},
       {{0, 7}, {1, 7}, {1, 8}, {1, 6}, {2, 6}}},
      {"left past 0", 2, std::nullopt, std::nullopt, {-5, -35, -100}, {{0, 2}, {1, 0}, {1, 0}, {2, 0}}},
      {"left past the minimum", 6, 3, std::nullopt, {-5, -100}, {{0, 6}, {1, 3}, {2, 3}}},
      {"right to the maximum", 95, 0, 100, {5, 200, 300, 400}, {{0, 95}, {1, 100}, {1, 100}, {1, 100}, {2, 100}}},
      {"back where it began", 7, std::nullopt, std::nullopt, {5, 40, 0}, {{0, 7}, {1, 11}, {1, 7}, {2, 7}}},
      {"a stored value outside the bounds", 50, 0, 10, {5, 5}, {{0, 50}, {1, 10}, {2, 10}}},
      {"a drag that changed nothing still commits", 7, std::nullopt, std::nullopt, {5}, {{0, 7}, {2, 7}}},
  };
  for (const Row& r : rows) {
    Field<std::uint32_t> f(binding<std::uint32_t>(r.value, r.lo, r.hi));
    f.drag(r.steps);
    EXPECT_EQ(f.reports(), r.reports) << r.name;
  }
}

TEST(NumberField, UnsignedValuesAbove2To31DragWithoutWrapping) {
  struct Row {
    std::uint32_t value;
    float travel;
    std::uint32_t reached;
  };
  // The results must be exact where a signed 32-bit or wrapping sum would go wrong. 2147483648
  // less 500 steps is 2147483148, 4294967290 plus 10 steps stops at 4294967295, and 1 less a
  // hundred million steps stops at 0.
  for (const Row& r : {Row{3000000000u, 10, 3000000001u}, Row{3000000000u, -10, 2999999999u},
                       Row{2147483648u, -5000, 2147483148u}, Row{4294967290u, 100, 4294967295u},
                       Row{1u, -1e9f, 0u}}) {
    Field<std::uint32_t> f(binding<std::uint32_t>(r.value));
    f.drag({r.travel});
    const auto reports = f.reports();
    ASSERT_FALSE(reports.empty()) << r.value;
    // A single move both starts the drag and covers the whole travel, so the value reached is read
    // from the commit at the release.
    EXPECT_EQ(reports.back(), (Report<std::uint32_t>{2, r.reached})) << r.value << " by " << r.travel;
  }
  Field<std::int32_t> s(binding<std::int32_t>(0));
  s.drag({-25});
  // -25 pixels are two whole steps, -2 and not -3: the fraction is dropped towards zero.
  EXPECT_EQ(s.reports().back(), (Report<std::int32_t>{2, -2})) << "signed fields go below 0";
  Field<std::int32_t> top(binding<std::int32_t>(2147483600));
  top.drag({1e6f});
  EXPECT_EQ(top.reports().back(), (Report<std::int32_t>{2, 2147483647}));
}

TEST(NumberField, OnlyTheDragThatStartedReportsItsRelease) {
  Field<std::uint32_t> f(binding<std::uint32_t>(7), [](NumberField<std::uint32_t>& n) {
    n.callbacks.on_drag_start = nullptr;
    n.callbacks.on_change = nullptr;
  });
  // 2 pixels stay under the mouse's threshold of 3, so the release has no drag to commit.
  f.drag({2});
  EXPECT_TRUE(f.reports().empty()) << "a release without a drag sends nothing";
  f.drag({30, 60});
  // 60 pixels are six steps, 7 + 6 = 13. The start and change callbacks are empty, so only phase 2
  // is left to see.
  EXPECT_EQ(f.reports(), (std::vector<Report<std::uint32_t>>{{2, 13}})) << "one commit, at the release";
}

TEST(NumberField, TheStartValueSurvivesTheRebuild) {
  Field<std::uint32_t> f(binding<std::uint32_t>(10));
  const auto [x, y] = f.centre();
  f.h.press(x, y);
  f.h.move(x + 5, y);
  f.h.move(x + 30, y);
  // The live field changes its own copy of the record during the drag; the application's record
  // still holds 10 at this point.
  EXPECT_EQ(f.field().record.value, 13u);
  // The application stores the value and something commits: every tree is rebuilt.
  f.record.value = 13;
  f.h.app().post(std::make_unique<Named>("elsewhere", true));
  f.h.frame();
  // The rebuilt widget has taken over the start of the drag from the one it replaced. At 50 pixels
  // that gives 10 + 5 = 15, where counting from the newly stored 13 would give 18.
  EXPECT_EQ(f.field().start_value, 10u);
  f.h.move(x + 50, y);
  EXPECT_EQ(f.field().record.value, 15u) << "still counted from 10, not from 13";
  f.h.release(x + 50, y);
  EXPECT_EQ(f.reports().back(), (Report<std::uint32_t>{2, 15}));
}

TEST(NumberField, ARebuildDuringTheDragNeverCommitsAStaleValue) {
  // Only the commit reports, so the application keeps 10 until the release.
  Field<std::uint32_t> f(binding<std::uint32_t>(10), [](NumberField<std::uint32_t>& n) {
    n.callbacks.on_drag_start = nullptr;
    n.callbacks.on_change = nullptr;
  });
  const auto [x, y] = f.centre();
  f.h.press(x, y);
  f.h.move(x + 5, y);
  f.h.move(x + 30, y);
  f.h.app().post(std::make_unique<Named>("elsewhere", true));
  f.h.frame();
  EXPECT_EQ(f.field().record.value, 10u) << "the rebuilt field shows the application's value";
  // The release must give 10 + 3 = 13 although the rebuilt field shows 10 and no move has come
  // since. Committing the value shown would lose the drag.
  f.h.release(x + 30, y);
  EXPECT_EQ(f.reports(), (std::vector<Report<std::uint32_t>>{{2, 13}}));
}

TEST(NumberField, ADoubleTapOpensTheKeypadThatCommitsThroughTheField) {
  Field<std::uint32_t> f(binding<std::uint32_t>(42, 0, 100));
  const auto [x, y] = f.centre();
  f.h.tap(x, y);
  f.h.settle();
  EXPECT_EQ(f.h.layer("keypad"), nullptr) << "a single tap opens nothing";
  // The second tap follows within 100 ms at the same point, which makes the pair a double tap.
  f.h.now += 100ms;
  f.h.tap(x, y);
  f.h.settle();
  ASSERT_NE(f.h.layer("keypad"), nullptr);
  const core::Node* display = f.h.find("numeric_keypad_display");
  EXPECT_EQ(*dynamic_cast<const Label&>(*display->children.at(0).widget).text, "42");
  // Called only to empty the queue before the keys are pressed; the result is not needed.
  f.reports();
  f.h.key(core::key::k1 + 6);  // 7
  f.h.key(core::key::kEnter);
  f.h.frame();
  // The frame has already handled the keypad's message, so it is looked for among the handled
  // messages and no longer in the queue. The typed 7 replaces the 42 on display: appending it
  // would not give 7.
  const auto changes = f.h.state().handled_of<PropertyChange>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->key, 31u);
  EXPECT_EQ(*core::message_value<std::uint32_t>(*changes[0]->value), 7u);
  f.h.settle();
  EXPECT_EQ(f.h.layer("keypad"), nullptr);
}

TEST(NumberField, FieldsWithoutExtentOrKeypadTakeNoDoubleTap) {
  // Font 9 does not exist: the field measures 0 high.
  Field<std::uint32_t> flat(binding<std::uint32_t>(1), [](NumberField<std::uint32_t>& n) { n.style.font = 9; });
  EXPECT_EQ(flat.h.find("field")->layout.size.y, 0);
  Field<float> no_keypad(binding<float>(1.0f), [](NumberField<float>& n) { n.keypad_enabled = false; });
  for (Harness* h : {&flat.h, &no_keypad.h}) {
    const core::NodeLayout& l = h->find("field")->layout;
    // Layout units are 1/256 of a pixel, while the pointer takes pixels. The tap is aimed at the
    // top edge because the flat field has no height to take a centre from.
    const float x = (l.absolute.x + l.size.x / 2) / 256.0f, y = l.absolute.y / 256.0f;
    h->tap(x, y);
    h->now += 100ms;
    h->tap(x, y);
    h->settle();
    EXPECT_EQ(h->layer("keypad"), nullptr);
  }
  flat.drag({50});
  EXPECT_TRUE(flat.reports().empty()) << "nor a drag";
}

TEST(NumberField, FloatFieldsDragByAHundredthPerPixel) {
  Field<float> f(binding<float>(0.5f, 0.01f, 1.0f));
  f.drag({30});
  // 30 pixels at 0.01 each add 0.3 to 0.5.
  EXPECT_FLOAT_EQ(f.reports().back().value, 0.8f);
  Field<float> g(binding<float>(0.5f, 0.01f, 1.0f));
  g.drag({5, 60, 70, 80});
  const auto reports = g.reports();
  ASSERT_EQ(reports.size(), 5u);
  // 60 pixels would reach 1.1, so the maximum of 1.0 holds from the first change on. Report 0 is
  // skipped because it carries the start value, 0.5.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_FLOAT_EQ(reports[i].value, 1.0f) << i;
  Field<float> up(binding<float>(0.5f), [](NumberField<float>& n) { n.vertical = true; });
  const auto [x, y] = up.centre();
  up.h.press(x, y);
  // Upwards is positive on a vertical field. This move only starts the drag; 10 pixels up then
  // give 0.6, and 10 below the press point give 0.4.
  up.h.move(x, y - 5);
  up.h.move(x, y - 10);
  up.h.move(x, y + 10);
  up.h.release(x, y + 10);
  const auto vertical = up.reports();
  ASSERT_EQ(vertical.size(), 4u);
  EXPECT_FLOAT_EQ(vertical[1].value, 0.6f);
  EXPECT_FLOAT_EQ(vertical[2].value, 0.4f);
  EXPECT_EQ(up.field().cursor(), 5u);
  Field<float> unbounded(binding<float>(0.0f, std::nullopt, 1.0f));
  unbounded.drag({-1000});
  EXPECT_FLOAT_EQ(unbounded.reports().back().value, -10.0f) << "limited only by the bounds present";
}

TEST(NumberField, ShowsTheValueCentredInItsBox) {
  struct Row {
    std::string shown;
    std::string expected;
  };
  // A bare NumberField is enough here, as the text depends on the value alone. `decltype` picks
  // the field type from the literal: integers print whole, floats with three decimals.
  auto text = [](auto value) {
    NumberField<decltype(value)> n;
    n.record.value = value;
    return n.value_text();
  };
  for (const Row& r : {Row{text(4294967295u), "4294967295"}, Row{text(-3), "-3"}, Row{text(0.5f), "0.500"},
                       Row{text(-0.25f), "-0.250"}}) {
    EXPECT_EQ(r.shown, r.expected);
  }
  Field<std::uint32_t> f(binding<std::uint32_t>(42));
  const core::Node* n = f.h.find("field");
  const core::Lu line = f.h.app().resources().fonts()[0].line_height;
  // One line of text with the toolkit's spacing above and below it. Adding 128 before dividing by
  // 256 rounds to the nearest whole pixel.
  const core::Lu height = 2 * f.h.app().toolkit().spacing + line;
  EXPECT_EQ(n->layout.size.y, (height + 128) / 256 * 256) << "rounded to a whole pixel";
  EXPECT_EQ(f.field().cursor(), 4u);
  const auto shapes = f.h.shapes_of("field");
  ASSERT_FALSE(shapes.empty());
  EXPECT_EQ(shapes[0].type, static_cast<std::uint8_t>(draw::ShapeType::Rect));
  EXPECT_EQ(shapes[0].w, 200);
  EXPECT_EQ(shapes[0].color_primary, f.h.app().theme().style(core::StyleSpec{3, 0, {}}, 0).fill);
  const auto g = glyphs(shapes);
  ASSERT_EQ(g.size(), 2u);
  const auto [lo, hi] = x_extent(g);
  // The box runs from 20 to 220. Equal gaps mean lo - 20 = 220 - hi, so the two terms add up to
  // the width of 200; 3 pixels are allowed for the glyphs' own shapes.
  EXPECT_NEAR((lo - 20) + (hi - 20), 200, 3) << "centred";
}

TEST(NumberField, TheRulerOfFloatFieldsScrollsWithTheValue) {
  struct Row {
    float value;
    float first_tick;  // logical pixels from the field's left
    std::size_t ticks;
  };
  // The tick count follows from the first position: from 6.5 the 19th tick is at 186.5 and a 20th
  // at 196.5 would pass the limit of 196, while from 4.0 the 20th still fits at 194.
  for (const Row& r : {Row{0.25f, 6.5f, 19}, Row{-0.25f, 11.5f, 19}, Row{3.0f, 4.0f, 20}}) {
    Field<float> f(binding<float>(r.value), {}, HarnessOptions{.scale = 2.0f});
    const auto lines = of_type(f.h.shapes_of("field"), draw::ShapeType::Line);
    ASSERT_FALSE(lines.empty());
    // Shapes are in physical pixels, twice the logical ones at this scale: (20 + 6.5) * 2 = 53.
    // The spacing of 10 likewise becomes 20.
    EXPECT_EQ(lines.front().x, static_cast<int>((20 + r.first_tick) * 2)) << r.value;
    EXPECT_EQ(lines.size(), r.ticks) << "every 10 pixels while inside 4 pixels of the ends";
    EXPECT_EQ(lines[1].x - lines[0].x, 20);
    // The ticks fade towards the middle, where the text stands.
    const std::uint32_t alpha_end = lines.front().color_primary >> 24;
    // The tenth tick lies 90 pixels after the first, at 94 to 101.5 in these rows and so next to
    // the middle at 100. The top byte of the colour is its alpha.
    const std::uint32_t alpha_mid = lines[9].color_primary >> 24;
    EXPECT_GT(alpha_end, alpha_mid);
  }
}

}  // namespace
}  // namespace toolkit::widget
