// The numeric keypad in its layer: keys from the grid and the keyboard, what the
// display shows, what Confirm commits for unsigned, signed and float properties,
// and the property updates it follows.

#include "toolkit/widget/property/keypad.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::Named;

// Both keys enter the decimal point when decimal entry is on, and both are ignored when it is off.
constexpr std::uint32_t kComma = 54, kPeriod = 55;

// Binds the value under key 77, the key that committed() expects in each change. A bound left out
// stays unset, so that side is not limited.
template <class T>
PropertyBinding<T> binding(T value, std::optional<T> lo = std::nullopt, std::optional<T> hi = std::nullopt) {
  return bound_record<T>(value, 77, lo, hi);
}

// A keypad in its own layer over a window, committing a `PropertyChange` of phase 2.
template <class T>
struct Pad {
  Harness h;

  // With commit set to false the callback stays unset, which is the state the last test needs. The
  // keypad is moved into the layer, so it has to be configured before the push.
  explicit Pad(PropertyBinding<T> record, bool decimal = false, bool commit = true) {
    auto k = std::make_unique<NumericKeypad<T>>();
    k->record = std::move(record);
    k->decimal = decimal;
    if (commit) k->callbacks.on_commit = property_change_callback<T>(2);
    h.push_layer(popover_layer("keypad", std::move(k)));
    h.settle();
  }
  NumericKeypad<T>& keypad() { return dynamic_cast<NumericKeypad<T>&>(*h.layer("keypad")->root->widget); }
  // Reads the label in the current tree, so the keypad must be open and a frame must have run
  // since the last key.
  std::string display() {
    const core::Node* d = h.find("numeric_keypad_display");
    return *dynamic_cast<const Label&>(*d->children.at(0).widget).text;
  }
  const core::Node& grid() { return *h.find("numeric_keypad_grid"); }
  // Cells are counted row by row in four columns: index 11 is the last cell of the third row, +/-,
  // and 13 is the one to the right of 0.
  void tap_cell(std::size_t i) {
    const core::NodeLayout& l = grid().children.at(i).layout;
    h.tap((l.absolute.x + l.size.x / 2) / 256.0f, (l.absolute.y + l.size.y / 2) / 256.0f);
    h.frame();
    h.now += 1s;  // no double taps between keys
  }
  // Sends all the keys first and then runs a single frame, so the keypad has to cope with several
  // keys between two frames.
  void keys(std::initializer_list<std::uint32_t> codes) {
    for (std::uint32_t c : codes) h.key(c);
    h.frame();
  }
  // Checks the key of each change and collects the values that have exactly type T. A value of
  // another type is left out, so the comparison with the expected list fails on its length.
  std::vector<T> committed() {
    std::vector<T> out;
    for (const PropertyChange* c : h.state().handled_of<PropertyChange>()) {
      EXPECT_EQ(c->key, 77u);
      if (const T* v = core::message_value<T>(*c->value)) out.push_back(*v);
    }
    return out;
  }
};

TEST(NumericKeypad, BuildsTheDisplayTheGridOfSixteenAndConfirm) {
  Pad<std::uint32_t> integer(binding<std::uint32_t>(42));
  EXPECT_EQ(integer.display(), "42") << "the current value until a key is pressed";
  const core::Node* display = integer.h.find("numeric_keypad_display");
  EXPECT_EQ(display->layout.size.y, 50 * 256);
  ASSERT_EQ(integer.grid().children.size(), 16u);
  // Row by row: 7 8 9 C / 4 5 6 <- / 1 2 3 +/- / 0, then "." or an empty cell.
  auto label_of = [](const core::Node& cell) -> std::string {
    if (cell.children.empty()) return "";
    const auto* l = dynamic_cast<const Label*>(cell.children[0].widget.get());
    return l ? *l->text : "";
  };
  std::vector<std::string> labels;
  for (const core::Node& c : integer.grid().children) labels.push_back(label_of(c));
  EXPECT_EQ(labels, (std::vector<std::string>{"7", "8", "9", "C", "4", "5", "6", "\u2190", "1", "2", "3", "+/-", "0",
                                              "", "", ""}));
  // The first and the last cell of the top row are compared to show that the columns share the
  // width equally.
  EXPECT_EQ(integer.grid().children[0].layout.size.x, integer.grid().children[3].layout.size.x);
  EXPECT_GE(integer.grid().children[0].layout.size.x, 50 * 256);
  Pad<float> fractional(binding<float>(0.5f), true);
  EXPECT_EQ(label_of(fractional.grid().children[13]), ".");
  EXPECT_EQ(fractional.display(), "0.5");
}

TEST(NumericKeypad, KeysEditTheTypedText) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> keys;
    bool decimal;
    std::string text;
  };
  const std::uint32_t P = KeypadKey::kPoint, C = KeypadKey::kClear, B = KeypadKey::kBackspace, N = KeypadKey::kNegate;
  // Negating an empty text first writes the negated current value, so with the value 5 the text
  // becomes "-5" and a following 3 gives "-53". The limit of 12 applies to typed characters: a
  // thirteenth digit is dropped, but a sign may still be put in front of twelve digits.
  const std::vector<Row> rows = {
      {"13 digits keep the first 12", {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3'}, false,
       "123456789012"},
      {"point on an empty text", {P}, true, "0."},
      {"a second point", {'1', P, '2', P}, true, "1.2"},
      {"point without decimal entry", {'1', P, '2'}, false, "12"},
      {"negate an empty text: the negated value", {N}, false, "-5"},
      {"negate then a digit", {N, '3'}, false, "-53"},
      {"negate a negative text", {'-', '1', '2', N}, false, "12"},
      {"the sign may pass 12 bytes", {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', N}, false,
       "-123456789012"},
      {"backspace", {'1', '2', B}, false, "1"},
      {"backspace on an empty text", {B}, false, ""},
      {"clear", {'1', '2', C}, false, ""},
  };
  for (const Row& r : rows) {
    NumericKeypad<std::uint32_t> k;
    // The value 5 shows up only in the rows that negate an empty text, because editing otherwise
    // leaves the record out of the text.
    k.record.value = 5;
    k.decimal = r.decimal;
    for (std::uint32_t key : r.keys) k.apply_key(key);
    EXPECT_EQ(k.text, r.text) << r.name;
  }
}

TEST(NumericKeypad, GridKeysAndTheKeyboardReachTheKeypad) {
  Pad<std::uint32_t> pad(binding<std::uint32_t>(5));
  pad.tap_cell(0);   // 7
  pad.tap_cell(13);  // the empty cell after 0: nothing
  pad.tap_cell(11);  // +/-
  EXPECT_EQ(pad.display(), "-7");
  // The minus key negates rather than typing a sign: "-7" becomes "7", 2 and 0 make it "720", and
  // backspace leaves "72".
  pad.keys({core::key::kMinus, core::key::k1 + 1, core::key::k0, core::key::kBackspace});
  EXPECT_EQ(pad.display(), "72");
  pad.keys({kPeriod, kComma});
  EXPECT_EQ(pad.display(), "72") << "no decimal point in integer entry";
  // Delete clears the typed text, so the display falls back to the current value 5.
  pad.keys({core::key::kDelete});
  EXPECT_EQ(pad.display(), "5");
  // Every key press is taken, mapped or not; releases are left to others.
  pad.h.state().shortcuts.clear();
  pad.keys({core::key::kA, core::key::kUp, core::key::kEscape});
  std::vector<std::pair<std::uint32_t, bool>> strokes;
  // Input that the keypad does not take arrives in shortcuts. The list holds just the three
  // releases, which shows that the presses were consumed, Escape included, and that is why the
  // layer is still open at the end.
  for (const core::InputEvent& e : pad.h.state().shortcuts)
    if (const auto* k = std::get_if<core::KeyInput>(&e)) strokes.push_back({k->code, k->released});
  EXPECT_EQ(strokes, (std::vector<std::pair<std::uint32_t, bool>>{
                         {core::key::kA, true}, {core::key::kUp, true}, {core::key::kEscape, true}}));
  EXPECT_EQ(pad.display(), "5");
  EXPECT_NE(pad.h.layer("keypad"), nullptr);
}

TEST(NumericKeypad, ConfirmCommitsTheTypedValueClampedAndCloses) {
  struct Row {
    const char* name;
    std::uint32_t value;
    std::optional<std::uint32_t> lo, hi;
    std::vector<std::uint32_t> keys;
    std::uint32_t committed;
  };
  const std::uint32_t N = KeypadKey::kNegate;
  // Text without a usable number falls back to the current value, which is then clamped: a lone
  // minus with 40 gives 10. Eleven nines exceed 32 bits and count as unusable, so the result is 4
  // and not the maximum 100. Negating 4 and typing 3 gives "-43", which ends at the minimum 1.
  // With crossed bounds the maximum is applied last: 15 rises to 20 and then drops to 10.
  const std::vector<Row> rows = {
      {"empty text: the current value", 4, 0, 10, {}, 4},
      {"empty text: the current value clamped", 40, 0, 10, {}, 10},
      {"a lone minus", 40, 0, 10, {'-'}, 10},
      {"a lone plus", 4, 0, 10, {'+'}, 4},
      {"above the maximum", 4, 0, 10, {'7', '5'}, 10},
      {"below the minimum", 4, 3, 32, {'1'}, 3},
      {"beyond 32 bits", 4, 0, 100, {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'}, 4},
      {"negated value and a digit: the minimum", 4, 1, 16, {N, '3'}, 1},
      {"negative without a minimum: 0", 4, std::nullopt, std::nullopt, {'-', '5'}, 0},
      {"negative never wraps to the maximum", 4, 2, 4000000000u, {'-', '5'}, 2},
      {"no bounds", 4, std::nullopt, std::nullopt, {'1', '2', '3'}, 123},
      {"crossed bounds: the maximum", 4, 20, 10, {'1', '5'}, 10},
  };
  for (const Row& r : rows) {
    Pad<std::uint32_t> pad(binding<std::uint32_t>(r.value, r.lo, r.hi));
    // Posts the keys as messages to the root of the keypad layer, which the empty path addresses.
    // The table can thus use characters such as '+' without needing a keyboard code for them. The
    // frame that follows delivers them before Enter is pressed.
    for (std::uint32_t key : r.keys) pad.h.app().post(std::make_unique<core::NodeMessage>(
        core::NodeAddress{pad.h.layer("keypad")->id(), {}}, core::box_message(KeypadKey{key})));
    pad.h.frame();
    pad.keys({core::key::kEnter});
    EXPECT_EQ(pad.committed(), std::vector<std::uint32_t>{r.committed}) << r.name;
    // The layer is only looked up after settling, so that the request to close it has been carried
    // out.
    pad.h.settle();
    EXPECT_EQ(pad.h.layer("keypad"), nullptr) << r.name << ": Confirm closes the keypad";
  }
}

TEST(NumericKeypad, SignedAndFloatEntry) {
  Pad<std::int32_t> signed_pad(binding<std::int32_t>(4, -10, 10));
  // The minus turns the current value 4 into "-4", the digit makes it "-45", and the lower bound
  // then gives -10.
  signed_pad.keys({core::key::kMinus, core::key::k1 + 4, core::key::kEnter});  // "+/-" "5": "-45"
  EXPECT_EQ(signed_pad.committed(), std::vector<std::int32_t>{-10});
  Pad<std::int32_t> smallest(binding<std::int32_t>(std::numeric_limits<std::int32_t>::min()));
  smallest.keys({core::key::kMinus});
  EXPECT_EQ(smallest.display(), "-2147483648") << "0 - value wraps for the smallest value";
  // A float value entered as a whole number saturates before it is negated:
  // the far ends give the far ends, never the smallest integer negated.
  for (const auto& [value, shown] : {std::pair{-1e19f, "9223372036854775807"}, std::pair{1e19f, "-9223372036854775808"},
                                     std::pair{-3.0f, "3"}}) {
    NumericKeypad<float> k;
    k.record.value = value;
    k.apply_key(KeypadKey::kNegate);
    EXPECT_EQ(k.text, shown) << value;
  }

  Pad<float> fractional(binding<float>(0.25f, -1.0f, 100.0f), true);
  fractional.keys({core::key::k1 + 1, kComma, core::key::k1 + 4, kPeriod});  // "2.5", the second point ignored
  EXPECT_EQ(fractional.display(), "2.5");
  fractional.keys({core::key::kEnter});
  EXPECT_EQ(fractional.committed(), std::vector<float>{2.5f});
  Pad<float> negated(binding<float>(0.25f), true);
  negated.keys({core::key::kMinus});
  EXPECT_EQ(negated.display(), "-0.25");

  // Decimal entry into an unsigned property: divided by the scale, truncated,
  // saturated.
  struct Row {
    const char* text;
    float scale;
    std::uint32_t committed;
  };
  // In numbers: 2.75 / 1 is cut to 2, 1.5 / 0.5 gives 3, -3 stops at 0, and 1e20 stops at the
  // largest 32-bit value. An empty text returns the current value 9 as it is, without dividing it
  // by the scale of 2.
  for (const Row& r : {Row{"2.75", 1.0f, 2}, Row{"1.5", 0.5f, 3}, Row{"-3", 1.0f, 0}, Row{"1e20", 1.0f, 4294967295u},
                       Row{"", 2.0f, 9}}) {
    NumericKeypad<std::uint32_t> k;
    k.record.value = 9;
    k.decimal = true;
    k.scale = r.scale;
    // Setting the text directly goes around apply_key and its length limit, so the conversion is
    // tested by itself.
    k.text = r.text;
    EXPECT_EQ(k.confirmed_value(), r.committed) << r.text;
  }
}

TEST(NumericKeypad, ReturnInTheFrameOfTheLastKeyCommitsThatKey) {
  Pad<std::uint32_t> pad(binding<std::uint32_t>(4, 0, 100));
  pad.h.key(core::key::k1 + 1);
  pad.h.key(core::key::k1 + 2);
  // Confirm must work from the text with both digits already applied, not from what was last
  // displayed. Otherwise the commit would be 4 or 2 instead of 23.
  pad.h.key(core::key::kEnter);  // no frame in between
  pad.h.frame();
  EXPECT_EQ(pad.committed(), std::vector<std::uint32_t>{23});
}

TEST(NumericKeypad, FollowsItsPropertyAndIgnoresOthers) {
  Pad<std::uint32_t> pad(binding<std::uint32_t>(4));
  const core::NodeAddress self{pad.h.layer("keypad")->id(), {}};
  // Addresses the keypad as the root of its layer and runs one frame, so that the display read
  // afterwards reflects the message.
  auto send = [&](std::unique_ptr<core::Message> m) {
    pad.h.app().post(std::make_unique<core::NodeMessage>(self, std::move(m)));
    pad.h.frame();
  };
  // One message has a foreign key, and the next two have the right key but a different integer
  // type. Key and exact type must both match, so even a 9 that would fit is ignored.
  send(std::make_unique<PropertyChange>(core::box_message<std::uint32_t>(9), 78));
  send(std::make_unique<PropertyChange>(core::box_message<std::int32_t>(9), 77));
  send(std::make_unique<PropertyChange>(core::box_message<std::uint8_t>(9), 77));
  EXPECT_EQ(pad.display(), "4");
  send(std::make_unique<PropertyChange>(core::box_message<std::uint32_t>(9), 77));
  EXPECT_EQ(pad.display(), "9") << "a change made elsewhere shows while nothing is typed";
  pad.keys({core::key::k1});
  send(std::make_unique<PropertyChange>(core::box_message<std::uint32_t>(12), 77));
  EXPECT_EQ(pad.display(), "1") << "the typed text stays";
}

TEST(NumericKeypad, WithoutACommitCallbackConfirmNeitherSendsNorCloses) {
  Pad<std::uint32_t> pad(binding<std::uint32_t>(4), false, false);
  // Confirm is tried in both ways. Enter comes first, and the tap below then goes to the button
  // itself, the fourth child of the column.
  pad.keys({core::key::k1, core::key::kEnter});
  const core::Node& column = pad.h.layer("keypad")->root->children.at(0).children.at(0);
  const core::NodeLayout& confirm = column.children.at(3).layout;
  pad.h.tap((confirm.absolute.x + confirm.size.x / 2) / 256.0f, (confirm.absolute.y + confirm.size.y / 2) / 256.0f);
  pad.h.settle();
  // Both checks are needed: an empty list alone would also be seen if the keypad had closed
  // without sending.
  EXPECT_TRUE(pad.committed().empty());
  EXPECT_NE(pad.h.layer("keypad"), nullptr);
}

}  // namespace
}  // namespace toolkit::widget
