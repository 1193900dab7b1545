/*
 * Runs the real placeholder window with a small frame limit and validation on, then checks the
 * report it returns. Both tests need a display and skip themselves without one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/placeholder_window.hpp"

namespace launcher {
namespace {

// Only the presence of a variable counts; whether the display can be opened shows in the run
// itself.
bool has_display() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

TEST(WindowPlaceholder, PresentsFramesOnAVulkanSurface) {
  if (!has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  PlaceholderWindowOptions options;
  options.frame_limit = 5;
  options.validation = true;
  auto report = run_placeholder_window(options);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->frames_presented, 5u);
  EXPECT_EQ(report->window_title, "Quoda");
  EXPECT_FALSE(report->adapter_name.empty());
  // Each message becomes a failure of its own, so the log shows the text of them all.
  for (const std::string& message : report->validation_messages) ADD_FAILURE() << "Vulkan validation: " << message;
}

TEST(WindowPlaceholder, RunsAgainAfterAFinishedRun) {
  // SDL and the GPU objects are released at the end of a run, so a second
  // run starts from scratch.
  if (!has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  PlaceholderWindowOptions options;
  options.frame_limit = 2;
  options.validation = true;
  for (int run = 0; run < 2; ++run) {
    auto report = run_placeholder_window(options);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->frames_presented, 2u);
    EXPECT_TRUE(report->validation_messages.empty());
  }
}

}  // namespace
}  // namespace launcher
