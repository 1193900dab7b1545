// The text field in a tree: focus, keyboard and text input, composition,
// clipboard, pointer and gestures, its report to the application, and its state
// across rebuilds.

#include "toolkit/widget/property/text_field.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/element/line_edit/layout.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::Modifiers;
using testing::Named;

constexpr std::uint32_t kV = 25, kX = 27;  // key codes of V and X

// The application's side: it stores every reported text and hands it back to the
// next build; each report is a committing message, so the tree is rebuilt.
struct Field {
  Harness h;
  std::string stored = "hello";
  std::vector<std::string> reports;

  Field() {
    h.push_layer(single(
        [this] {
          auto w = TextField::create(stored, value_callback<TextRecord>([this](const TextRecord& r) {
                                       stored = r.text;
                                       reports.push_back(r.text);
                                       return std::make_unique<Named>("text", true);
                                     }));
          return sized(core::Node::of<TextField>(std::move(w)), 200, 0).with_id("field");
        },
        20, 20));
    h.settle();
  }
  const LineEditController& controller() { return dynamic_cast<const TextField&>(*h.find("field")->widget).controller; }
  std::pair<float, float> centre() { return *h.centre_of("field"); }
  /// The x (window logical pixels) of caret position `i` in the field's text.
  float caret_x(std::uint64_t i) {
    const auto& font = h.app().resources().fonts()[0];
    const auto layout = LineEdit::layout_single_line(font, stored);
    const std::size_t b = byte_offset_of(stored, i);
    double x = layout.lines[0].width;
    for (const auto& k : layout.lines[0].clusters) {
      if (k.start <= b && b <= k.end) {
        x = LineEdit::caret_x_in_cluster(k, stored, b);
        break;
      }
    }
    const core::Node* n = h.find("field");
    return static_cast<float>((n->layout.absolute.x + h.app().toolkit().spacing) / 256.0 + x);
  }
};

TEST(TextField, MeasuresOneLineInsideItsPadding) {
  Field f;
  const core::Node* n = f.h.find("field");
  EXPECT_EQ(n->layout.size.y, 2 * f.h.app().toolkit().spacing + f.h.app().resources().fonts()[0].line_height);
  EXPECT_TRUE(n->properties.focusable);
  EXPECT_EQ(n->properties.pointer_mode, 1);
  EXPECT_EQ(n->widget->cursor(), 2u);
}

TEST(TextField, WithoutACallbackTypingChangesTheTextAndSendsNothing) {
  Harness h;
  auto log = h.log();
  h.push_layer(single(
      [log] {
        // "héllo": five characters, one of them two bytes long, in a parent that
        // logs every pointer event it sees.
        core::Node field = sized(core::Node::of<TextField>(TextField::create("h\xC3\xA9llo")), 200, 0).with_id("field");
        core::Node parent = testing::probe(log, "parent", 240, 60);
        parent.children.push_back(std::move(field));
        return parent;
      },
      20, 20));
  h.settle();
  const auto [x, y] = *h.centre_of("field");
  log->take();
  h.press(x, y);
  const auto& field = dynamic_cast<const TextField&>(*h.find("field")->widget);
  EXPECT_EQ(field.controller.selection, (LineEditController::Selection{0, 5})) << "focus selects 5 characters";
  EXPECT_TRUE(log->take().empty()) << "the press never reaches the element below";
  h.release(x, y);  // the tap puts the caret after the text
  h.type("x");
  EXPECT_EQ(dynamic_cast<const TextField&>(*h.find("field")->widget).controller.text, "h\xC3\xA9llox");
  EXPECT_TRUE(h.take_queued().empty());
  // A font index that names no font: the field measures 0 high.
  TextField no_font = TextField::create("a");
  no_font.font_index = 9;
  EXPECT_EQ(no_font.measure_min(h.app().toolkit(), 1), 0);
}

TEST(TextField, FocusStartsTextInputAndSelectsAllUntilTheTapPlacesTheCaret) {
  Field f;
  const auto [x, y] = f.centre();
  f.h.press(f.caret_x(2) + 1, y);
  ASSERT_TRUE(f.h.platform().text_input.has_value());
  const core::Node* n = f.h.find("field");
  EXPECT_EQ(*f.h.platform().text_input,
            (std::array<core::Lu, 4>{n->layout.absolute.x, n->layout.absolute.y, n->layout.absolute.x + n->layout.size.x,
                                     n->layout.absolute.y + n->layout.size.y}));
  EXPECT_EQ(f.controller().selection, (LineEditController::Selection{0, 5})) << "focus selects everything";
  f.h.now += 50ms;
  ::testing::internal::CaptureStdout();
  f.h.release(f.caret_x(2) + 1, y);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("TapClick at position: ", 0), 0u) << out;
  EXPECT_FALSE(f.controller().selection);
  EXPECT_EQ(f.controller().caret, 2u);
  // A press elsewhere takes the focus away and stops text input.
  f.h.now += 1s;
  f.h.tap(x, 300);
  EXPECT_FALSE(f.h.platform().text_input.has_value());
}

TEST(TextField, TypingReportsTheTextWhichTheNextBuildHandsBack) {
  Field f;
  ::testing::internal::CaptureStdout();
  f.h.tap(f.caret_x(5) + 20, f.centre().second);  // caret at the end
  f.h.type("!");
  f.h.key(core::key::kLeft, {.shift = true});
  f.h.frame();
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.stored, "hello!");
  EXPECT_EQ(f.reports, (std::vector<std::string>{"hello!"})) << "a caret move changes no text and reports nothing";
  EXPECT_EQ(f.h.state().handled_of<Named>().size(), 1u);
  // The rebuilt element keeps the caret and selection with the stored text.
  EXPECT_EQ(f.controller().text, "hello!");
  EXPECT_EQ(f.controller().caret, 5u);
  EXPECT_EQ(f.controller().selection, (LineEditController::Selection{5, 1}));
  f.h.key(kX, {.command = true});
  f.h.frame();
  EXPECT_EQ(f.h.platform().clipboard, "!");
  EXPECT_EQ(f.stored, "hello");
  f.h.key(core::key::kHome);
  f.h.key(kV, {.command = true});
  f.h.frame();
  EXPECT_EQ(f.stored, "!hello");
  f.h.key(core::key::kEnd);
  f.h.frame();
  // The application changed the text on its own: the element follows it, and its
  // caret clamps to the shorter text.
  f.stored = "hi";
  f.h.app().post(std::make_unique<Named>("external", true));
  f.h.settle();
  EXPECT_EQ(f.controller().text, "hi");
  f.h.type("?");
  f.h.frame();
  EXPECT_EQ(f.stored, "hi?");
}

TEST(TextField, KeyStrokesWhileFocusedNeverReachTheApplicationsShortcuts) {
  Field f;
  f.h.tap(f.centre().first, f.centre().second);
  f.h.state().shortcuts.clear();
  f.h.key(core::key::kA + 3);                 // a letter: its key state and stroke
  f.h.key(core::key::kUp);                    // a key the controller has no use for
  f.h.key(core::key::kA, {.command = true});  // select all
  EXPECT_TRUE(f.h.state().shortcuts.empty());
  EXPECT_EQ(f.controller().selection, (LineEditController::Selection{0, 5}));
}

TEST(TextField, InputMethodCompositionStandsInlineUntilCommitted) {
  Field f;
  f.h.tap(f.caret_x(5) + 20, f.centre().second);
  const std::string ka = "\xE3\x81\x8B", kana = "\xE3\x81\x8B\xE3\x81\xAA", kanji = "\xE4\xBB\xAE\xE5\x90\x8D";
  f.h.compose(ka, 1, 0);
  f.h.compose(kana, 0, 2);  // the input method works on both characters
  EXPECT_EQ(f.stored, "hello" + kana) << "the application sees the composition";
  f.h.frame();
  ASSERT_TRUE(f.controller().composition);
  EXPECT_EQ(f.controller().composition->start, 5u);
  f.h.key(core::key::kBackspace);
  EXPECT_EQ(f.stored, "hello" + kana) << "keys wait while the input method composes";
  // The focused field underlines the composition in the accent colour.
  f.h.settle();
  const auto shapes = f.h.shapes_of("field");
  const auto underline = std::count_if(shapes.begin(), shapes.end(), [&](const draw::Shape& s) {
    return s.type == 0 && s.h == 2 && s.color_primary == f.h.app().theme().accent;
  });
  EXPECT_EQ(underline, 1);
  f.h.type(kanji);
  f.h.frame();
  EXPECT_EQ(f.stored, "hello" + kanji);
  EXPECT_FALSE(f.controller().composition);
  EXPECT_EQ(f.controller().caret, 7u);
}

TEST(TextField, DragSelectsAndDoubleTapSelectsAll) {
  Field f;
  const float y = f.centre().second;
  f.h.tap(f.caret_x(0) + 1, y);
  f.h.now += 1s;
  f.h.press(f.caret_x(1), y);
  f.h.move(f.caret_x(1) + 3, y);
  EXPECT_FALSE(f.controller().selection) << "under 5 pixels a drag selects nothing";
  f.h.move(f.caret_x(4), y);
  f.h.now += 400ms;  // held too long for a tap
  f.h.release(f.caret_x(4), y);
  EXPECT_EQ(f.controller().selection, (LineEditController::Selection{1, 3}));
  EXPECT_EQ(f.controller().caret, 4u);
  f.h.now += 1s;
  ::testing::internal::CaptureStdout();
  f.h.tap(f.caret_x(2), y);
  f.h.now += 100ms;
  f.h.tap(f.caret_x(2), y);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("DoubleTapClick at position: "), std::string::npos) << out;
  EXPECT_EQ(f.controller().selection, (LineEditController::Selection{0, 5}));
}

TEST(TextField, FocusedFieldDrawsItsFrameAndCaret) {
  Field f;
  const auto before = f.h.shapes_of("field");
  f.h.tap(f.caret_x(5) + 20, f.centre().second);
  f.h.settle();
  const auto after = f.h.shapes_of("field");
  const core::BoxStyle frame = f.h.app().theme().style(core::StyleSpec{4, 1, {}}, 0);
  auto has_frame = [&](const std::vector<draw::Shape>& shapes) {
    return std::any_of(shapes.begin(), shapes.end(), [&](const draw::Shape& s) {
      return s.type == 0 && s.color_secondary == frame.border && s.w == 200;
    });
  };
  EXPECT_FALSE(has_frame(before));
  EXPECT_TRUE(has_frame(after));
  EXPECT_EQ(after.size(), before.size() + 2) << "the frame and the caret";
  EXPECT_EQ(after.back().w, 2);
  EXPECT_NEAR(after.back().x, f.caret_x(5) - 1, 1.0);
}

}  // namespace
}  // namespace toolkit::widget
