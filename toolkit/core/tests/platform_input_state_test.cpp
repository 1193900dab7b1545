/*
 * Feeds key and button events into a PlatformInputState and asks which bindings count as held.
 * Keyboard keys and mouse buttons are separate sets of codes, and a binding with modifiers also
 * needs those modifiers down. The remaining tests cover the one installed state that get returns:
 * it must be installed before it is read, and installing null takes it away again.
 */
#include <gtest/gtest.h>

#include "toolkit/core/platform_input_state.hpp"

namespace toolkit::core {
namespace {

// Source 1 is the keyboard and 0 the mouse buttons; the last field is 0 for a press and 1 for a
// release.
KeyStateInput press(std::uint32_t code, std::uint8_t source = 1) { return {code, source, 0}; }
KeyStateInput release(std::uint32_t code, std::uint8_t source = 1) { return {code, source, 1}; }

TEST(PlatformInputState, HeldKeysButtonsAndModifiers) {
  PlatformInputState s;
  s.apply(press(44));
  s.apply(press(2, 0));   // middle button
  s.apply(press(228));    // right Ctrl
  s.apply(press(44));     // a repeated press changes nothing
  s.apply({45, 1, 2});    // neither press nor release
  InputBinding ctrl_space = InputBinding::key(44);
  ctrl_space.modifiers = InputBinding::kCtrl;
  InputBinding shift_space = ctrl_space;
  shift_space.modifiers = InputBinding::kShift;
  struct Row {
    const char* name;
    InputBinding binding;
    bool held;
  };
  const Row rows[] = {
      {"Space", InputBinding::key(44), true},
      {"key 2 is not the middle button", InputBinding::key(2), false},
      {"middle button", InputBinding::button(2), true},
      {"button 44 is not Space", InputBinding::button(44), false},
      {"Space with Ctrl held on the right", ctrl_space, true},
      {"Space with Shift not held", shift_space, false},
      {"minus never pressed", InputBinding::key(45), false},
  };
  for (const Row& r : rows) EXPECT_EQ(s.is_held(r.binding), r.held) << r.name;

  // A single release ends the hold despite the two presses above: held keys are not counted.
  s.apply(release(44));
  EXPECT_FALSE(s.is_held(InputBinding::key(44)));
  s.clear();
  EXPECT_FALSE(s.is_held(InputBinding::button(2)));
}

TEST(PlatformInputStateDeathTest, ReadingBeforeInstallationEndsTheProgram) {
  // The threadsafe style runs the test binary afresh for the death check instead of continuing
  // from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Null is installed inside the dying process, so the outcome does not depend on a state left by
  // another test.
  EXPECT_DEATH(
      {
        PlatformInputState::install(nullptr);
        PlatformInputState::get();
      },
      "Platform input state not initialized");
}

TEST(PlatformInputState, InstalledStateIsTheOneHandedOver) {
  auto state = std::make_shared<PlatformInputState>();
  PlatformInputState::install(state);
  EXPECT_EQ(&PlatformInputState::get(), state.get());
  // Takes the global state away again so that it does not reach into later tests.
  PlatformInputState::install(nullptr);
  EXPECT_EQ(PlatformInputState::installed(), nullptr);
}

}  // namespace
}  // namespace toolkit::core
