// The program started as a process of its own under Xvfb, watched from the
// outside: its window, the pixels it presents and how it ends.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "program_process.hpp"

namespace launcher {
namespace {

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
  if (!program.has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  ASSERT_TRUE(program.start(QUODA_PROGRAM, {}, Streams::Closed));
  const auto window = program.wait_for_window(kStartTimeout);
  ASSERT_TRUE(window) << "no window appeared";
  program.request_close(*window);
  const auto status = program.wait_exit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end after the close request";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

}  // namespace
}  // namespace launcher
