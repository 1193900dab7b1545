/*
 * Checks the scancode table, the touch slot assignment and the diagnostics writer without opening
 * a window. The key and touch cases call the translation functions directly on plain values. The
 * broken-pipe case runs its writes in a forked child, so a fatal signal would end that child and
 * not the test run; the parent then judges it by its wait status alone.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/backend/sdl3/event_translation.hpp"

namespace toolkit::backend::sdl3 {
namespace {

using core::ignore_broken_pipes;
using core::print_line;
using core::Stream;

TEST(KeyCodes, SupportedKeysKeepTheirScancodeOthersAreDropped) {
  struct Row {
    const char* name;
    std::uint32_t scancode;
    // Empty when the key is dropped. Right Alt is the one kept key whose code differs from its
    // scancode: 230 gives 226, as left Alt does.
    std::optional<std::uint32_t> code;
  } rows[] = {
      {"A", 4, 4},           {"Z", 29, 29},          {"1", 30, 30},          {"0", 39, 39},
      {"Return", 40, 40},    {"Escape", 41, 41},     {"Backspace", 42, 42},  {"Tab", 43, 43},
      {"Space", 44, 44},     {"Minus", 45, 45},      {"Equals", 46, {}},     {"[", 47, 47},
      {"]", 48, 48},         {"Backslash", 49, {}},  {"Semicolon", 51, {}},  {"Grave", 53, {}},
      {"Comma", 54, 54},     {"Period", 55, 55},     {"Slash", 56, {}},      {"F1", 58, {}},
      {"Home", 74, 74},      {"Page up", 75, {}},    {"Delete", 76, 76},     {"End", 77, 77},
      {"Page down", 78, {}}, {"Right", 79, 79},      {"Left", 80, 80},       {"Down", 81, 81},
      {"Up", 82, 82},        {"Left Ctrl", 224, 224}, {"Left Shift", 225, 225}, {"Left Alt", 226, 226},
      {"Left GUI", 227, {}}, {"Right Ctrl", 228, 228}, {"Right Shift", 229, 229}, {"Right Alt", 230, 226},
      {"Right GUI", 231, {}}, {"Unknown", 0, {}},    {"Out of range", 600, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(key_code_for_scancode(r.scancode), r.code) << r.name;
}

TEST(TouchSlots, FindTakeAndRefuseTheEleventhFinger) {
  std::array<TouchSlot, 10> slots{};
  // Fingers 100 to 109 fill slots 0 to 9 in order, which is why finger 103 is expected in slot 3
  // below.
  for (std::uint64_t f = 0; f < 10; ++f) EXPECT_EQ(touch_slot_for(slots, 100 + f), f);
  EXPECT_EQ(touch_slot_for(slots, 103), 3u);  // a known finger keeps its slot
  EXPECT_EQ(touch_slot_for(slots, 999), std::nullopt);
  slots[4] = TouchSlot{};
  EXPECT_EQ(touch_slot_for(slots, 999), 4u);  // the first free slot is reused
}

// Runs `body` in a child process whose standard output and error are pipes with no
// reader; returns the child's wait status.
template <class F>
int run_with_broken_streams(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    int out[2];
    int err[2];
    // Status 3 keeps a failed set-up apart from the 0 the caller expects.
    if (pipe(out) != 0 || pipe(err) != 0) _exit(3);
    // With the read ends closed in their only holder, a write raises SIGPIPE or, when that is
    // ignored, fails with EPIPE.
    close(out[0]);
    close(err[0]);
    dup2(out[1], 1);
    dup2(err[1], 2);
    body();
    // `_exit` skips the exit handlers and stdio buffers inherited from the test process.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Diagnostics, AFailedWriteDoesNotEndTheProgram) {
  int status = run_with_broken_streams([] {
    // Comes before the first write, because SIGPIPE's default action ends the process.
    ignore_broken_pipes();
    print_line(Stream::Err, "Native tablet hook unavailable: window has no HWND");
    print_line(Stream::Out, "SDL3Application quit");
    print_line(Stream::Err, "a second line after the failure");
  });
  // Fatal check, since the exit status read next has a meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Diagnostics, WritesTheLineWithANewline) {
  ::testing::internal::CaptureStderr();
  print_line(Stream::Err, "Ignoring duplicate SDL_main invocation.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Ignoring duplicate SDL_main invocation.\n");
}

}  // namespace
}  // namespace toolkit::backend::sdl3
