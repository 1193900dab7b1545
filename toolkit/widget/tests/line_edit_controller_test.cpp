/*
 * Replays scripted keyboard, text and input-method events through a LineEditController and
 * compares the state it ends in with an expected one. Most tests are tables of Row values that
 * run() plays one by one, each on its own copy of the starting controller and with its own fake
 * clipboard. The result of every event is checked as well, since it tells the caller whether the
 * controller used the event. Carets, selection starts and lengths and the length limit count code
 * points, not bytes. The last test skips the events and calls the text and selection helpers
 * directly.
 */
#include "toolkit/widget/element/line_edit/controller.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "toolkit/testing/fake_platform.hpp"

namespace toolkit::widget {
namespace {

using Selection = LineEditController::Selection;
using Composition = LineEditController::Composition;

// One event of a scripted edit.
using Event = core::KeyboardInput;
// A key press: the second field, which release() sets to true, stays false here.
Event key(std::uint32_t code, bool shift = false, bool command = false) {
  return core::KeyInput{code, false, shift, command, false};
}
Event release(std::uint32_t code) { return core::KeyInput{code, true, false, false, false}; }
Event commit(std::string t) { return core::TextInput{std::move(t), false, 0, 0}; }
// Differs from commit() only in the flag, which marks the text as provisional until a later event
// replaces, commits or cancels it.
Event compose(std::string t) { return core::TextInput{std::move(t), true, 0, 0}; }

// The controller acts on these letters only while command is held; the last Clipboard row checks
// that it returns false for them otherwise.
constexpr std::uint32_t kA = 4, kC = 6, kV = 25, kX = 27;
using namespace core::key;

// Sets the fields directly and clamps nothing, so a row can start from an inconsistent state such
// as caret 9 in a text of two letters. The default limit of 120 is far above the row texts, so
// only rows that pass their own limit reach it.
LineEditController with(std::string text, std::uint64_t caret, std::optional<Selection> selection = std::nullopt,
                        std::uint64_t max_length = 120) {
  LineEditController c;
  c.text = std::move(text);
  c.caret = caret;
  c.selection = selection;
  c.max_length = max_length;
  return c;
}

struct Outcome {
  std::string text;
  std::uint64_t caret;
  std::optional<Selection> selection;
  // A row that leaves this out still checks something: that no composition remains at the end.
  std::optional<Composition> composition = std::nullopt;
};

struct Row {
  const char* name;
  LineEditController start;
  std::vector<Event> events;
  // Needs exactly one entry per event; run() gives up on the row if the sizes differ.
  std::vector<bool> used;  // the result of each event
  Outcome end;
  std::optional<std::string> clipboard_before = std::nullopt;
  // Left empty, this means that the clipboard must still equal clipboard_before, not that it must
  // be empty.
  std::optional<std::string> clipboard_after = std::nullopt;
};

// The size check is an ASSERT because the loop indexes `used` by event number. It returns from
// this function only, so the rows after a malformed one still run.
void run(const Row& r) {
  SCOPED_TRACE(r.name);
  testing::FakePlatform platform;
  platform.clipboard = r.clipboard_before;
  // The row is const and handle_input changes the controller, so the events go to a copy.
  LineEditController c = r.start;
  ASSERT_EQ(r.events.size(), r.used.size());
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    EXPECT_EQ(c.handle_input(r.events[i], &platform), r.used[i]) << "event " << i;
  }
  EXPECT_EQ(c.text, r.end.text);
  EXPECT_EQ(c.caret, r.end.caret);
  EXPECT_EQ(c.selection, r.end.selection);
  EXPECT_EQ(c.composition, r.end.composition);
  EXPECT_EQ(platform.clipboard, r.clipboard_after.has_value() ? r.clipboard_after : r.clipboard_before);
}

// Paste example: "ab" with limit 4 has room for two code points, so "xyz" at caret 1 is cut to
// "xy", giving "axyb" and caret 1 + 2 = 3. Keys that find nothing to do, such as delete at the
// end, still return true. Editing works on code points and not on graphemes: backspace after an
// "e" with a combining accent takes the accent and leaves the "e".
TEST(LineEditController, InsertionAndDeletion) {
  const Row rows[] = {
      {"paste beyond the limit keeps what fits", with("ab", 1, std::nullopt, 4), {key(kV, false, true)}, {true},
       {"axyb", 3, std::nullopt}, "xyz"},
      {"a full field ignores typing but uses the event", with("abc", 3, std::nullopt, 3), {commit("d")}, {true},
       {"abc", 3, std::nullopt}},
      {"typing replaces the selection", with("hello", 4, Selection{1, 3}), {commit("EY")}, {true},
       {"hEYo", 3, std::nullopt}},
      {"backspace removes one code point of a combining pair", with("e\xCC\x81", 2), {key(kBackspace)}, {true},
       {"e", 1, std::nullopt}},
      {"left needs two presses to pass a combining pair", with("e\xCC\x81x", 2), {key(kLeft), key(kLeft)},
       {true, true}, {"e\xCC\x81x", 0, std::nullopt}},
      {"delete removes the code point after the caret", with("\xE6\x97\xA5\xE6\x9C\xAC", 0), {key(kDelete)}, {true},
       {"\xE6\x9C\xAC", 0, std::nullopt}},
      {"delete at the end does nothing", with("ab", 2), {key(kDelete)}, {true}, {"ab", 2, std::nullopt}},
      {"backspace at the start does nothing", with("ab", 0), {key(kBackspace)}, {true}, {"ab", 0, std::nullopt}},
      {"command+backspace deletes one code point", with("abc", 3), {key(kBackspace, false, true)}, {true},
       {"ab", 2, std::nullopt}},
      {"a caret past the end of a shortened text acts as the end", with("ab", 9), {key(kBackspace), commit("Z")},
       {true, true}, {"aZ", 2, std::nullopt}},
      {"pasted control characters are kept", with("", 0), {key(kV, false, true)}, {true},
       {"a\tb\nc", 5, std::nullopt}, "a\tb\nc"},
      {"enter uses the event and changes nothing", with("ab", 1, Selection{0, 1}), {key(kEnter)}, {true},
       {"ab", 1, Selection{0, 1}}},
      {"escape drops the selection only", with("ab", 2, Selection{0, 2}), {key(kEscape)}, {true},
       {"ab", 2, std::nullopt}},
  };
  for (const Row& r : rows) run(r);
}

// Shift+left and shift+right keep the selection's far end fixed: with caret 2 and selection {2,
// 1}, the fixed end is 3, so one step left gives {1, 2}. Shift+home and shift+end measure from the
// old caret instead and forget the previous selection: caret 2 with {2, 3} becomes {0, 2}, not {0,
// 5}. In the first row backspace spares the "a" before the caret, which it would delete had no
// selection been started.
TEST(LineEditController, CaretMovesAndSelections) {
  const Row rows[] = {
      {"shift+right, shift+left, then backspace removes nothing", with("abc", 1),
       {key(kRight, true), key(kLeft, true), key(kBackspace)}, {true, true, true}, {"abc", 1, std::nullopt}},
      {"left with a selection moves from the caret, not to the selection's start", with("abcd", 4, Selection{1, 3}),
       {key(kLeft)}, {true}, {"abcd", 3, std::nullopt}},
      {"shift+home from the selection's start", with("abcde", 2, Selection{2, 3}), {key(kHome, true)}, {true},
       {"abcde", 0, Selection{0, 2}}},
      {"shift+home from the selection's end", with("abcde", 5, Selection{2, 3}), {key(kHome, true)}, {true},
       {"abcde", 0, Selection{0, 5}}},
      {"shift+end at the end drops the selection", with("abc", 3, Selection{1, 2}), {key(kEnd, true)}, {true},
       {"abc", 3, std::nullopt}},
      {"shift+end selects what follows", with("abc", 1), {key(kEnd, true)}, {true}, {"abc", 3, Selection{1, 2}}},
      {"shift+left at the start changes nothing", with("abc", 0), {key(kLeft, true)}, {true}, {"abc", 0, std::nullopt}},
      {"shift+left grows a selection at its start", with("abcd", 2, Selection{2, 1}), {key(kLeft, true)}, {true},
       {"abcd", 1, Selection{1, 2}}},
      {"shift+right shrinks a selection at its start", with("abcd", 1, Selection{1, 2}), {key(kRight, true)}, {true},
       {"abcd", 2, Selection{2, 1}}},
      {"command+right moves by one code point", with("abc", 0), {key(kRight, false, true)}, {true},
       {"abc", 1, std::nullopt}},
      {"home and end", with("abc", 1, Selection{0, 1}), {key(kEnd), key(kHome)}, {true, true}, {"abc", 0, std::nullopt}},
      {"command+A selects all", with("\xC3\xA9t\xC3\xA9", 1), {key(kA, false, true)}, {true},
       {"\xC3\xA9t\xC3\xA9", 3, Selection{0, 3}}},
  };
  for (const Row& r : rows) run(r);
}

// The cut row also holds shift, which does not disable the shortcut. Pasting "ZZ" over {1, 2} puts
// the caret at 1 + 2 = 3. With an empty clipboard the selection has to survive, so paste must not
// delete it before there is something to insert.
TEST(LineEditController, Clipboard) {
  const Row rows[] = {
      {"copy writes the selection", with("abcd", 3, Selection{1, 2}), {key(kC, false, true)}, {true},
       {"abcd", 3, Selection{1, 2}}, "old", "bc"},
      {"copy without a selection changes nothing", with("abcd", 3), {key(kC, false, true)}, {true},
       {"abcd", 3, std::nullopt}, "old"},
      {"cut writes and removes the selection", with("abcd", 1, Selection{1, 2}), {key(kX, true, true)}, {true},
       {"ad", 1, std::nullopt}, std::nullopt, "bc"},
      {"paste replaces the selection", with("abcd", 1, Selection{1, 2}), {key(kV, false, true)}, {true},
       {"aZZd", 3, std::nullopt}, "ZZ"},
      {"paste of an empty clipboard keeps the selection", with("abcd", 1, Selection{1, 2}), {key(kV, false, true)},
       {true}, {"abcd", 1, Selection{1, 2}}},
      {"letters without command are not the controller's", with("ab", 1), {key(kA), key(kC), key(kV), key(kX)},
       {false, false, false, false}, {"ab", 1, std::nullopt}, "zz"},
  };
  for (const Row& r : rows) run(r);
}

// False leaves the event to others, so the state must be untouched too. Releases are refused even
// for keys whose presses are used, such as backspace and left.
TEST(LineEditController, UnusedEvents) {
  const Row rows[] = {
      {"releases", with("ab", 1), {release(kBackspace), release(kA), release(kLeft)}, {false, false, false},
       {"ab", 1, std::nullopt}},
      {"up, down, tab and unmapped keys", with("ab", 1), {key(kUp), key(kDown), key(kTab), key(kUnmapped)},
       {false, false, false, false}, {"ab", 1, std::nullopt}},
      {"key states", with("ab", 1), {core::KeyStateInput{kBackspace, 1, 0}}, {false}, {"ab", 1, std::nullopt}},
  };
  for (const Row& r : rows) run(r);
}

// A composition is held in the text itself and each new one replaces the last: "ab" at caret 1
// grows by one kana, then two, and the commit swaps both for two kanji, leaving the caret at 3.
// Composition{1, ...} records the code point where it starts. In the full field nothing fits, yet
// the composing state is entered: backspace is refused until escape ends it, and only the second
// backspace deletes "c".
TEST(LineEditController, InputMethodComposition) {
  const std::string ka = "\xE3\x81\x8B";          // か
  const std::string kana = "\xE3\x81\x8B\xE3\x81\xAA";  // かな
  const std::string kanji = "\xE4\xBB\xAE\xE5\x90\x8D";  // 仮名
  const Row rows[] = {
      {"compose, grow, commit", with("ab", 1), {compose(ka), compose(kana), commit(kanji)}, {true, true, true},
       {"a" + kanji + "b", 3, std::nullopt}},
      {"compose then escape gives the text back", with("ab", 1), {compose(ka), compose(kana), key(kEscape)},
       {true, true, true}, {"ab", 1, std::nullopt}},
      {"while composing the text holds the composition", with("ab", 1), {compose(ka), compose(kana)}, {true, true},
       {"a" + kana + "b", 3, std::nullopt, Composition{1, kana}}},
      {"keys other than escape are not used while composing", with("ab", 1, Selection{0, 1}),
       {compose(ka), key(kBackspace), key(kLeft), key(kV, false, true), key(kA, false, true)},
       {true, false, false, false, false}, {ka + "b", 1, std::nullopt, Composition{0, ka}}, "paste"},
      {"the selection a composition replaced stays gone after escape", with("abc", 3, Selection{0, 1}),
       {compose(ka), key(kEscape)}, {true, true}, {"bc", 0, std::nullopt}},
      {"empty composition text ends it", with("ab", 2), {compose(ka), compose("")}, {true, true},
       {"ab", 2, std::nullopt}},
      {"empty composition text without one does nothing", with("ab", 2, Selection{0, 1}), {compose("")}, {true},
       {"ab", 2, Selection{0, 1}}},
      {"a full field composes nothing but stays composing", with("abc", 3, std::nullopt, 3),
       {compose(ka), key(kBackspace), key(kEscape), key(kBackspace)}, {true, false, true, true},
       {"ab", 2, std::nullopt}},
      {"a composition longer than the room is cut", with("ab", 2, std::nullopt, 3), {compose(kana)}, {true},
       {"ab" + ka, 3, std::nullopt, Composition{2, ka}}},
  };
  for (const Row& r : rows) run(r);
}

TEST(LineEditController, SelectedTextAndPositionsCountCodePoints) {
  // The four characters take 1, 2, 3 and 4 bytes, so each UTF-8 length is covered.
  EXPECT_EQ(code_point_count("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"), 4u);
  // Two code points precede index 2, of one and two bytes, hence offset 3.
  EXPECT_EQ(byte_offset_of("a\xC3\xA9\xE6\x97\xA5", 2), 3u);
  EXPECT_EQ(byte_offset_of("ab", 7), 2u);
  LineEditController c = with("a\xC3\xA9\xE6\x97\xA5z", 0, Selection{1, 2});
  EXPECT_EQ(c.selected_text(), "\xC3\xA9\xE6\x97\xA5");
  c.selection = Selection{3, 50};
  EXPECT_EQ(c.selected_text(), "z") << "clamped to the text";
  c.selection = Selection{1, 0};
  EXPECT_EQ(c.selected_text(), std::nullopt) << "an empty selection gives nothing";
  // Start and length wrap around when added in 64 bits, so this also exercises the computation of
  // the selection's end.
  c.selection = Selection{UINT64_MAX, UINT64_MAX};
  EXPECT_EQ(c.selected_text(), "") << "a selection past the end: the empty run at the end";
  EXPECT_TRUE(c.delete_selection()) << "a selection far past the end removes nothing, but existed";
  EXPECT_EQ(c.text, "a\xC3\xA9\xE6\x97\xA5z");
  // The caret moves to the selection's start clamped to the text, which is four code points long.
  EXPECT_EQ(c.caret, 4u);
}

}  // namespace
}  // namespace toolkit::widget
