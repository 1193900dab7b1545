/*
 * Checks how scancodes become key codes and how codes become display names. A supported scancode
 * keeps its number as a one-byte code; the others become 3, which has an empty name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "toolkit/core/key_code.hpp"

namespace toolkit::core {
namespace {

// The keys with a code of their own, as scancodes; every other scancode is 3.
std::set<std::uint32_t> supported_scancodes() {
  std::set<std::uint32_t> s;
  // By the names below, 4 to 29 are A to Z, 30 to 39 the digits and 40 to 45 Enter to minus. Code
  // 46 is unsupported, so the range must end here.
  for (std::uint32_t c = 4; c <= 45; ++c) s.insert(c);  // letters, digits, Enter .. minus
  for (std::uint32_t c : {47u, 48u, 54u, 55u, 74u, 76u, 77u, 79u, 80u, 81u, 82u, 224u, 225u, 226u, 228u, 229u})
    s.insert(c);
  return s;
}

TEST(KeyCode, FromScancodeKeepsSupportedKeysAndMapsTheRestToThree) {
  const auto supported = supported_scancodes();
  for (std::uint32_t scancode = 0; scancode < 600; ++scancode) {
    const std::uint8_t want = supported.contains(scancode) ? static_cast<std::uint8_t>(scancode) : 3;
    EXPECT_EQ(KeyCode::from_scancode(scancode).value, want) << scancode;
  }
  // Cut down to one byte, 260 and 480 would pass for 4 and 224, so the range has to be checked on
  // the full value.
  for (std::uint32_t scancode : {0xFFFFFFFFu, 256u + 4u, 256u + 224u})
    EXPECT_EQ(KeyCode::from_scancode(scancode).value, 3) << scancode;
}

TEST(KeyCode, Names) {
  struct Row {
    std::uint8_t code;
    std::string name;
  };
  const Row rows[] = {
      {4, "A"},          {29, "Z"},        {30, "1"},       {38, "9"},       {39, "0"},      {40, "Enter"},
      {41, "Escape"},    {42, "Backspace"}, {43, "Tab"},    {44, "Space"},   {45, "-"},      {47, "["},
      {48, "]"},         {54, ","},        {55, "."},       {74, "Home"},    {76, "Delete"}, {77, "End"},
      {79, "Right"},     {80, "Left"},     {81, "Down"},    {82, "Up"},      {224, "Ctrl"},  {225, "Shift"},
      {226, "Alt"},      {228, "Ctrl"},    {229, "Shift"},
      // No key: the unsupported code, the codes between, right Alt and GUI.
      {3, ""},           {0, ""},          {46, ""},        {56, ""},        {83, ""},       {227, ""},
      {230, ""},         {231, ""},        {255, ""},
  };
  // The cast makes a failure print the code as a number, since a std::uint8_t streams as a
  // character.
  for (const Row& r : rows) EXPECT_EQ(KeyCode::name(KeyCode{r.code}), r.name) << int(r.code);
}

TEST(KeyCode, LeftAndRightModifiersDifferInCodeNotInName) {
  const KeyCode left = KeyCode::from_scancode(224);
  const KeyCode right = KeyCode::from_scancode(228);
  // Equality goes by the code, so the two Ctrl keys differ although they are shown alike.
  EXPECT_NE(left, right);
  EXPECT_EQ(KeyCode::name(left), KeyCode::name(right));
  EXPECT_FALSE(KeyCode::from_scancode(230).is_supported());  // right Alt
  EXPECT_FALSE(KeyCode::from_scancode(46).is_supported());   // equals
}

}  // namespace
}  // namespace toolkit::core
