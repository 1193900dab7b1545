// The program started as a process of its own under Xvfb, watched from the
// outside: its window, the pixels it presents and how it ends.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>

#include "program_process.hpp"
#include "support/testing/prerequisite.hpp"

namespace launcher {
namespace {

using namespace std::chrono_literals;
using testing::ProgramProcess;
using testing::Streams;

// Start-up on the software GPU driver can be slow on a loaded machine.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kExitTimeout = std::chrono::seconds(30);

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// Started with standard input, output and error closed, the program must not
// write its diagnostic lines into whatever took those descriptors (the display
// connection): it opens its window and ends normally on a close request.
TEST(WindowProcess, RunsAndQuitsWithTheStandardStreamsClosed) {
  ProgramProcess program;
  QUODA_REQUIRE_PREREQUISITE(program.has_display(), testing::DisplayConnection::missing_text());
  testing::IsolatedUser user;
  ASSERT_TRUE(program.start(QUODA_PROGRAM, {}, Streams::Closed));
  const auto window = program.wait_for_window(kStartTimeout);
  ASSERT_TRUE(window) << "no window appeared";
  program.request_close(*window);
  const auto status = program.wait_exit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end after the close request";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

// Pixels of each colour in an image.
std::map<std::uint32_t, std::size_t> colour_counts(const testing::ScreenImage& image) {
  std::map<std::uint32_t, std::size_t> counts;
  for (std::uint32_t p : image.pixels) ++counts[p];
  return counts;
}

// The program as a user starts it: its window (larger than the test's screen,
// whose part on the screen is mostly the 3D panel) shows the panel's picture
// and the interface's shapes and text in many colours; a close request then
// ends it normally.
TEST(WindowProcess, PresentsTheInterfaceAndEndsOnACloseRequest) {
  ProgramProcess program;
  QUODA_REQUIRE_PREREQUISITE(program.has_display(), testing::DisplayConnection::missing_text());
  testing::IsolatedUser user;
  ASSERT_TRUE(program.start(QUODA_PROGRAM, {}, Streams::DevNull));
  const auto window = program.wait_for_window(kStartTimeout);
  ASSERT_TRUE(window) << "no window appeared";
  // Frames keep coming: look until the interface is on the screen.
  std::map<std::uint32_t, std::size_t> counts;
  std::size_t pixels = 0;
  const auto until = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < until) {
    const testing::ScreenImage image = program.read_window(*window);
    counts = colour_counts(image);
    pixels = image.pixels.size();
    if (counts.size() > 16) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GT(pixels, 0u) << "the window is not on the screen";
  EXPECT_GT(counts.size(), 16u) << "the picture, shapes and text in many other colours";
  program.request_close(*window);
  const auto status = program.wait_exit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end after the close request";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

}  // namespace
}  // namespace launcher
