// The main window's first size against the room the display has for it.

#include <gtest/gtest.h>

#include <optional>

#include "toolkit/backend/sdl3/entry.hpp"

namespace toolkit::backend::sdl3 {
namespace {

// The rows pin a rule applied to the two sides separately: the smaller of full HD and the usable
// area, but not below 300 x 200. A 1080 x 1920 portrait area gives min(1920, 1080) by min(1080,
// 1920), so 1080 x 1080. Bounds of 0 x 0 count as unknown, not as a tiny screen.
TEST(FirstWindowSize, FitsTheUsableAreaAndKeepsFullHdWhereItFits) {
  struct Row {
    const char* name;
    std::optional<WindowSize> usable;
    WindowSize expected;
  } rows[] = {
      {"a 4K display has room", WindowSize{3840, 2160}, {1920, 1080}},
      {"exactly full HD", WindowSize{1920, 1080}, {1920, 1080}},
      {"a 1600 x 1000 display: both sides cut", WindowSize{1600, 1000}, {1600, 1000}},
      {"a laptop whose panel takes 32 rows", WindowSize{1920, 1048}, {1920, 1048}},
      {"a portrait display: only the width is cut", WindowSize{1080, 1920}, {1080, 1080}},
      {"smaller than the minimum", WindowSize{200, 100}, {300, 200}},
      {"unknown", std::nullopt, {1920, 1080}},
      {"empty bounds", WindowSize{0, 0}, {1920, 1080}},
  };
  for (const Row& row : rows) EXPECT_EQ(first_window_size(row.usable), row.expected) << row.name;
}

}  // namespace
}  // namespace toolkit::backend::sdl3
