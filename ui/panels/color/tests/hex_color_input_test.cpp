// The hexadecimal colour field: the text form of a colour both ways, and an
// edit from focus through typing to the loss of focus, with the messages each
// step sends in the builds and callback sets its builders use.

#include "ui/panels/color/hex_color_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "color_test_support.hpp"
#include "toolkit/core/input_event.hpp"

namespace ui::panels::color {
namespace {

using namespace testing;
using toolkit::testing::Harness;

TEST(HexColor, TextsParseToPremultipliedColoursOrToNothing) {
  struct Row {
    const char* text;
    std::optional<Color> colour;
  };
  const Color orange{1.0f, 128 / 255.0f, 0.0f, 1.0f};
  const float half = 128 / 255.0f;
  const Row rows[] = {
      {"#ff8000", orange},
      {"FF8000", orange},
      {"##FF8000", orange},
      {"#FF8000FF", orange},
      {"#FF000080", Color{half, 0.0f, 0.0f, half}},
      {"#F80", std::nullopt},
      {"#FF8000F", std::nullopt},
      {"#GG8000", std::nullopt},
      {" #FF8000", std::nullopt},
      {"#FF8000 ", std::nullopt},
      {"#FF80\xC3\xA9", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_hex_color(r.text), r.colour) << r.text;
}

TEST(HexColor, ColoursFormatAsEightUpperCaseDigitsTruncated) {
  struct Row {
    Color colour;
    const char* text;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}, "#FF8000FF"},
      {Color{0.999f, 0.0f, 0.0f, 1.0f}, "#FE0000FF"},
      {Color{128 / 255.0f, 0.0f, 0.0f, 128 / 255.0f}, "#FF000080"},
      {Color{0.0f, 0.0f, 0.0f, 0.0f}, "#00000000"},
      {Color{2.0f, -1.0f, nan, 1.0f}, "#FF0000FF"},
  };
  for (const Row& r : rows) EXPECT_EQ(format_hex_color(r.colour), r.text) << r.text;
  // An opaque colour typed in reads back with the same digits.
  for (const char* text : {"#3366CCFF", "#010203FF", "#FFFFFFFF", "#7F7F7FFF"})
    EXPECT_EQ(format_hex_color(*parse_hex_color(text)), text);
  EXPECT_EQ(format_hex_color(*parse_hex_color("#FF000080")), "#FF000080");
}

TEST(HexColor, OnlyAColourThatATextGivesExactlyEscapesTruncation) {
  struct Row {
    const char* name;
    Color colour;
    const char* text;
  };
  // What "#2D6BD0C8" parses to, with every channel one step of the float
  // below: no text gives it, and the straight bytes fall just short of 2D, 6B
  // and D0.
  const Color typed = *parse_hex_color("#2D6BD0C8");
  const auto below = [](float v) { return std::nextafter(v, 0.0f); };
  const float byte = 1.0f / 255.0f;  // a byte canvas's unit
  const Row rows[] = {
      {"an opaque grey of 0.5", Color{0.5f, 0.5f, 0.5f, 1.0f}, "#7F7F7FFF"},
      {"the same grey at alpha 0.5", Color{0.25f, 0.25f, 0.25f, 0.5f}, "#7F7F7F7F"},
      {"just below a typed colour", Color{below(typed.r), below(typed.g), below(typed.b), typed.a}, "#2C6ACFC8"},
      {"an opaque 0.999", Color{0.999f, 0.999f, 0.999f, 1.0f}, "#FEFEFEFF"},
      // A colour equal to the one a text gives is shown as that text, wherever
      // it came from: a white at alpha 159 read from a byte canvas is exactly
      // what "#FFFFFF9F" parses to (truncated, it read FEFEFE9F).
      {"a byte canvas's white at 9F", Color{159 * byte, 159 * byte, 159 * byte, 159 * byte}, "#FFFFFF9F"},
  };
  for (const Row& r : rows) EXPECT_EQ(format_hex_color(r.colour), r.text) << r.name;
}

TEST(HexColor, EveryTextThatParsesReadsBackWithItsOwnDigits) {
  // Every alpha but 00, whose colours are all zeros: each channel takes every
  // byte under each of them.
  std::vector<int> alphas;
  for (int a = 1; a < 256; ++a) alphas.push_back(a);
  const std::vector<std::string> texts = hex_texts(alphas);
  ASSERT_EQ(texts.size(), 255u * 256u);
  std::vector<std::string> wrong;
  for (const std::string& text : texts)
    if (format_hex_color(*parse_hex_color(text)) != text) wrong.push_back(text);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " texts read back otherwise, the first "
                             << (wrong.empty() ? "" : wrong.front());
}

// A 200 × 30 field at (10, 10) with `callbacks`, rebuilt every time from
// `colour`: from the start colour as long as the test leaves it (as a builder
// that hears nothing would), from what the test stores in it afterwards.
template <class C>
struct HexFixture {
  Harness h;
  std::shared_ptr<C> colour;
  HexFixture(C start, ColorCallbacks<C> callbacks) : colour(std::make_shared<C>(start)) {
    h.push_layer(control_layer(
        [colour = colour, callbacks] {
          HexColorInput<C> field;
          field.edit = edit_of(*colour);
          field.callbacks = callbacks;
          return tk::Node::of<HexColorInput<C>>(std::move(field)).with_id("hex");
        },
        200, 30));
    h.settle();
  }
  HexColorInput<C>& field() { return dynamic_cast<HexColorInput<C>&>(*h.find("hex")->widget); }
  // A click gives the field the focus, which selects the whole text; the
  // click's tap then puts the caret where it landed; Ctrl+A selects it all
  // again for typing over.
  void focus(bool select_all = true) {
    h.press(100, 25);
    h.frame();
    focused_text = field().controller.text;
    focused_selection = field().controller.selection.has_value();
    h.release(100, 25);
    if (select_all) h.key(toolkit::core::key::kA, {.command = true});
  }
  std::string focused_text;
  bool focused_selection = false;
  void type_each(std::string text) {
    for (char c : text) h.type(std::string(1, c));
  }
  // A click elsewhere takes the focus away (no frame runs: the posted
  // messages stay queued for `changes`).
  void blur() {
    h.now += 1s;
    h.tap(400, 400);
  }
  std::vector<Change<C>> changes() { return changes_of<C>(h.take_queued()); }
};

TEST(HexColorInput, TypingReportsBeginOnceThenAnUpdatePerNewColourAndTheFinalOnBlur) {
  const PickedColor start = PickedColor::from_hsv(0.3f, 0.6f, 0.7f, 1.0f);
  HexFixture<PickedColor> f(start, picked_color_callbacks());
  f.focus();
  EXPECT_EQ(f.focused_text, format_hex_color(start.rgba)) << "focus formats the colour";
  EXPECT_TRUE(f.focused_selection) << "and selects it all";
  f.type_each("#3366C");
  EXPECT_TRUE(f.changes().empty()) << "text that does not parse is never sent";
  f.type_each("C");
  f.type_each("8");
  f.type_each("0");
  f.h.key(toolkit::core::key::kEnter);
  auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 1, 1})) << "Return sends nothing";
  EXPECT_EQ(*c[0].colour, start) << "the begin carries the colour from before the edit";
  EXPECT_EQ(c[1].colour->rgba, *parse_hex_color("#3366CC"));
  EXPECT_EQ(c[2].colour->rgba, *parse_hex_color("#3366CC80"));
  f.blur();
  c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{2}));
  EXPECT_EQ(c[0].colour->rgba, *parse_hex_color("#3366CC80"));
  EXPECT_EQ(c[0].key, 77u);
  f.blur();
  EXPECT_TRUE(f.changes().empty()) << "a field that lost focus with nothing pending sends nothing";
}

TEST(HexColorInput, WithOnlyAFinalTheTypedColourSurvivesRebuildsUntilTheBlurSendsIt) {
  // The colour inspector's configuration.
  ColorCallbacks<PickedColor> only_final;
  only_final.on_commit = picked_color_message(2);
  HexFixture<PickedColor> f(PickedColor::from_hsv(0.3f, 0.6f, 0.7f, 1.0f), only_final);
  f.focus();
  f.type_each("#3366CC");
  EXPECT_TRUE(f.changes().empty());
  rebuild_all(f.h);
  EXPECT_EQ(f.field().controller.text, "#3366CC") << "the typed text survives the rebuild";
  EXPECT_EQ(f.field().edit.value.rgba, *parse_hex_color("#3366CC")) << "the pending colour wins over the builder's";
  f.blur();
  const auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{2}));
  EXPECT_EQ(c[0].colour->rgba, *parse_hex_color("#3366CC"));
}

TEST(HexColorInput, BadTextIsReplacedOnBlurAndATransparentEntryKeepsTheHue) {
  const PickedColor start = PickedColor::from_hsv(0.3f, 0.6f, 0.7f, 1.0f);
  HexFixture<PickedColor> bad(start, picked_color_callbacks());
  bad.focus();
  bad.type_each("zz");
  bad.blur();
  EXPECT_TRUE(bad.changes().empty());
  EXPECT_EQ(bad.field().controller.text, format_hex_color(start.rgba)) << "the text shows the colour again";

  HexFixture<PickedColor> clear(start, picked_color_callbacks());
  clear.focus();
  clear.h.type("#FF800000");
  clear.blur();
  const auto c = clear.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c[2].colour->rgba, (Color{0, 0, 0, 0}));
  EXPECT_EQ(c[2].colour->hsv, start.hsv) << "alpha 00 keeps the hue, saturation and value";
  EXPECT_EQ(c[2].colour->hsl, start.hsl);

  // The plain colour build stores what was typed, nothing more.
  HexFixture<Color> plain(Color{0.5f, 0.5f, 0.5f, 1.0f}, plain_color_callbacks());
  plain.focus();
  plain.h.type("FF000080");
  plain.blur();
  const auto p = plain.changes();
  ASSERT_EQ(phases(p), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(*p[2].colour, *parse_hex_color("#FF000080"));
  EXPECT_TRUE(changes_of<PickedColor>(plain.h.take_queued()).empty());
}

TEST(HexColorInput, ATypedColourShowsTheDigitsTypedAfterTheEditAndWhenTheFocusReturns) {
  // The plain colour build over a colour that stores each final, as the
  // builders over the application's colours read it back.
  HexFixture<Color> f(Color{0.5f, 0.5f, 0.5f, 1.0f}, plain_color_callbacks());
  const QuietStdout quiet;
  f.focus();
  std::vector<std::string> after_edit, refocused;
  for (const std::string& text : typed_hex_texts()) {
    f.type_each(text);
    f.blur();
    if (f.field().controller.text != text) after_edit.push_back(text + " read " + f.field().controller.text);
    const auto c = f.changes();
    ASSERT_FALSE(c.empty()) << text;
    ASSERT_EQ(c.back().phase, 2) << text;
    ASSERT_EQ(*c.back().colour, *parse_hex_color(text)) << "the colour stored is the one typed";
    *f.colour = *c.back().colour;
    rebuild_all(f.h);
    f.focus();
    if (f.focused_text != text) refocused.push_back(text + " read " + f.focused_text);
  }
  EXPECT_TRUE(after_edit.empty()) << after_edit.size() << " of 1792 shown otherwise once typed, the first "
                                  << (after_edit.empty() ? "" : after_edit.front());
  EXPECT_TRUE(refocused.empty()) << refocused.size() << " of 1792 shown otherwise when the focus returns, the first "
                                 << (refocused.empty() ? "" : refocused.front());
}

TEST(HexColorInput, TheTextNeverGrowsBeyond120Characters) {
  HexFixture<PickedColor> f(PickedColor{}, picked_color_callbacks());
  f.focus();
  f.h.type(std::string(200, 'a'));
  EXPECT_EQ(f.field().controller.text.size(), 120u);
  EXPECT_TRUE(f.changes().empty());
}

}  // namespace
}  // namespace ui::panels::color
