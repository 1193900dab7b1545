// The process helper of the window tests and benchmarks, where no display
// can be opened: it says so, and what needs the display finds nothing
// rather than handing Xlib a connection that does not exist.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "program_process.hpp"

namespace launcher {
namespace {

using namespace std::chrono_literals;
using testing::DisplayConnection;
using testing::ProgramProcess;
using testing::Streams;

// DISPLAY unset while this lives.
class NoDisplay {
 public:
  NoDisplay() {
    if (const char* old = std::getenv("DISPLAY")) kept_ = old;
    ::unsetenv("DISPLAY");
  }
  ~NoDisplay() {
    if (kept_) ::setenv("DISPLAY", kept_->c_str(), 1);
  }

 private:
  std::optional<std::string> kept_;
};

TEST(ProgramProcessWithoutADisplay, FindsNoWindowAndSaysWhy) {
  const NoDisplay none;
  ProgramProcess program;
  EXPECT_FALSE(program.has_display());
  EXPECT_EQ(DisplayConnection::missing_text(), "needs a display (run under xvfb-run)");
  // A process of its own runs; looking for its window must not touch the
  // missing connection.
  ASSERT_TRUE(program.start("/bin/sleep", {"30"}, Streams::DevNull));
  EXPECT_FALSE(program.wait_for_window(200ms).has_value());
  EXPECT_TRUE(program.read_window(0).pixels.empty());
  program.request_close(0);
}

}  // namespace
}  // namespace launcher
