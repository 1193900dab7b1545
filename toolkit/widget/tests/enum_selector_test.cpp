// The enum selector: what its closed face shows, the popover a tap opens (its
// size, highlight and the copy it keeps), and a choice from it.

#include "toolkit/widget/property/enum_selector.hpp"

#include <gtest/gtest.h>

#include "toolkit/core/message_queue.hpp"
#include "toolkit/widget/element/label.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;

// The fixed underlying type makes every 8-bit value a valid Shape, so the cast of 7 further down
// is well defined and can stand for a value that no option has.
enum class Shape : std::uint8_t { Lines = 0, Waves = 1, Quads = 2 };

// The key 91 has to come back in the PropertyChange that a choice sends.
PropertyBinding<Shape> bound(Shape v) {
  PropertyBinding<Shape> b;
  b.value = v;
  b.key = 91;
  return b;
}

// Takes the options by value, so a test can pass the same list for several current values, or move
// it in when it is needed once.
EnumSelector<Shape> selector_of(std::vector<SelectorOption<Shape>> options, Shape current) {
  EnumSelector<Shape> e;
  e.options = std::move(options);
  e.binding = SelectorBinding<Shape>::app(bound(current));
  return e;
}

TEST(EnumSelector, TheFaceShowsTheFirstOptionOfTheCurrentValue) {
  struct Row {
    const char* name;
    Shape current;
    std::string shown;
  };
  std::vector<SelectorOption<Shape>> options;
  options.push_back(SelectorOption<Shape>::fixed("Lines", Shape::Lines));
  options.push_back(SelectorOption<Shape>::text("Waves", Shape::Waves));
  options.push_back(SelectorOption<Shape>::text("Also waves", Shape::Waves));
  options.push_back(SelectorOption<Shape>::custom(core::Node(), Shape::Quads));
  // Two options share Waves, and the earlier one supplies the text. A custom node has no text to
  // show and gives "...", while a value without an option gives "?".
  for (const Row& r : {Row{"text", Shape::Lines, "Lines"}, Row{"first of two", Shape::Waves, "Waves"},
                       Row{"a node", Shape::Quads, "..."}, Row{"no match", static_cast<Shape>(7), "?"}}) {
    EXPECT_EQ(selector_of(options, r.current).face_text(), r.shown) << r.name;
  }
  std::vector<SelectorOption<Shape>> with_separator;
  with_separator.push_back(SelectorOption<Shape>::separator());
  auto e = selector_of(std::move(with_separator), Shape::Waves);
  // The separator is the only entry here. With the fallback equal to the current value, the face
  // shows the separator's "---" instead of the "?" of an empty list.
  e.fallback = Shape::Waves;
  EXPECT_EQ(e.face_text(), "---");
  EXPECT_EQ(selector_of({}, Shape::Lines).face_text(), "?");
}

struct EnumFixture {
  Harness h;
  EnumSelector<Shape> selector;

  explicit EnumFixture(EnumSelector<Shape> s) : selector(std::move(s)) {
    // The builder captures this and reads the selector member on each build, so a test can change
    // f.selector and force a rebuild to act as an outside change. The fixture must stay at its
    // address while the harness lives.
    h.push_layer(single([this] { return sized(core::Node::of<EnumSelector<Shape>>(selector), 120, 0).with_id("enum"); },
                        20, 20));
    h.settle();
  }
  void open() {
    const auto [x, y] = *h.centre_of("enum");
    h.tap(x, y);
    h.settle();
    // Moves the clock on so that the next tap, on a row of the list, is not joined with the
    // opening tap into a double tap.
    h.now += 1s;
  }
  // Gives null while the popover is closed, which the tests use to tell the two states apart. The
  // pointer refers into the current tree, so call this again after a settle rather than keeping an
  // earlier result.
  const core::Node* list() {
    core::Layer* l = h.layer("enum_selector");
    return l && l->root ? &l->root->children.at(0) : nullptr;
  }
};

TEST(EnumSelector, ATapOpensTheOptionsAndAChoiceSendsAndCloses) {
  std::vector<SelectorOption<Shape>> options;
  options.push_back(SelectorOption<Shape>::fixed("Lines", Shape::Lines));
  options.push_back(SelectorOption<Shape>::fixed("Waves", Shape::Waves));
  options.push_back(SelectorOption<Shape>::fixed("Quads", Shape::Quads));
  EnumFixture f(selector_of(std::move(options), Shape::Waves));
  const auto face = f.h.shapes_of("enum");
  EXPECT_EQ(glyphs(face).size(), 5u) << "Waves";
  // The background comes before the text in the shape list, so the first shape carries the fill of
  // the button style.
  EXPECT_EQ(face.at(0).color_primary, f.h.app().theme().style(core::StyleSpec{3, 0, {}}, 0).fill);
  f.open();
  const core::Node* list = f.list();
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->layout.size.x, 160 * 256);
  const core::Node& rows = list->children.at(0);
  ASSERT_EQ(rows.children.size(), 3u);
  EXPECT_EQ(dynamic_cast<const Label&>(*rows.children[0].children.at(0).widget).h_align, 0) << "labels at the start";
  ASSERT_EQ(rows.paint_callbacks.size(), 1u);
  // Index 1 is the row of Waves, the value the selector was opened with, counted from 0.
  EXPECT_EQ(dynamic_cast<const SelectionHighlight&>(*rows.paint_callbacks[0]).index, 1u);
  // The option changes elsewhere while the list is open: the list keeps the
  // value it was opened with.
  f.selector.binding.property.value = Shape::Lines;
  f.h.app().post(std::make_unique<testing::Named>("elsewhere", true));
  f.h.settle();
  EXPECT_EQ(dynamic_cast<const SelectionHighlight&>(*f.list()->children.at(0).paint_callbacks[0]).index, 1u);
  // Choosing the row that is current when it opened still sends it, and closes.
  const core::NodeLayout& waves = f.list()->children.at(0).children[1].layout;
  // Layout values are in 1/256 px and taps in pixels. A row starting at 5120 with a width of 40960
  // would be tapped at (5120 + 20480) / 256 = 100.
  f.h.tap((waves.absolute.x + waves.size.x / 2) / 256.0f, (waves.absolute.y + waves.size.y / 2) / 256.0f);
  f.h.settle();
  const auto changes = f.h.state().handled_of<PropertyChange>();
  // Exactly one change is expected: neither opening the list nor the outside change above may send
  // one.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->key, 91u);
  EXPECT_EQ(*core::message_value<Shape>(*changes[0]->value), Shape::Waves);
  EXPECT_EQ(f.h.layer("enum_selector"), nullptr);
}

TEST(EnumSelector, AnEmptyListOpensAFramedPanelAtLeast160Wide) {
  EnumFixture f(selector_of({}, Shape::Lines));
  EXPECT_EQ(glyphs(f.h.shapes_of("enum")).size(), 1u) << "?";
  f.open();
  const core::Node* list = f.list();
  ASSERT_NE(list, nullptr);
  // With no rows to widen it the panel is exactly at its minimum, whereas the list with options is
  // only checked to be at least that wide. Without a matching row there is no highlight callback
  // either.
  EXPECT_EQ(list->layout.size.x, 160 * 256);
  EXPECT_TRUE(list->children.at(0).children.empty());
  EXPECT_TRUE(list->children.at(0).paint_callbacks.empty());
}

TEST(EnumSelector, OnlyATapOpensIt) {
  EnumSelector<Shape> e = selector_of({}, Shape::Lines);
  core::NodeLayout layout;
  std::vector<core::LayerRequest> pending;
  // The widget is called directly, without a harness, so the context has to be given the layout,
  // the request list and the queue by hand. The popover is not opened in place: the handler
  // appends a layer request, and that list is what the test inspects.
  core::EventContext ctx;
  ctx.layout = &layout;
  ctx.pending_layer_requests = &pending;
  ctx.queue = std::make_shared<core::MessageQueue>();
  // A double tap, a plain click and a long press must leave the request list empty, so the single
  // request after the loop can only come from the tap.
  for (auto kind : {core::GestureKind::DoubleTapClick, core::GestureKind::Click, core::GestureKind::LongPress}) {
    e.on_gesture(ctx, core::GestureEvent{kind});
  }
  EXPECT_TRUE(pending.empty());
  e.on_gesture(ctx, core::GestureEvent{core::GestureKind::TapClick});
  ASSERT_EQ(pending.size(), 1u);
  ASSERT_NE(pending[0].layer, nullptr);
  EXPECT_EQ(pending[0].layer->name, "enum_selector");
  EXPECT_EQ(pending[0].layer->mode, 2);
}

}  // namespace
}  // namespace toolkit::widget
