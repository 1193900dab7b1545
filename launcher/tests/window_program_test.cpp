// The program run end to end through SDL's main callbacks under Xvfb, asked
// to close through the X server as a window manager asks.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "launcher/callbacks.hpp"
#include "run_program.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"

namespace launcher {
namespace {

using Clock = std::chrono::steady_clock;

using testing::run_program;

TEST(WindowProgram, OpensTheWindowRendersTheInterfaceAndQuitsOnClose) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  constexpr int kFrames = 20;
  std::vector<Clock::time_point> iterates;
  bool checked_window = false;
  bool close_reached_app = false;
  auto validation = std::make_shared<std::vector<std::string>>();
  std::uint64_t presented = 0;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [validation](std::string_view m) { validation->emplace_back(m); };
  options.after_iterate = [&](CallbackState& s, int) {
    iterates.push_back(Clock::now());
    SDL_Window* w = s.platform.window_state->window();
    if (!checked_window) {
      checked_window = true;
      EXPECT_STREQ(SDL_GetWindowTitle(w), "Quoda");
      EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
      int mw = 0, mh = 0;
      SDL_GetWindowMinimumSize(w, &mw, &mh);
      EXPECT_EQ(mw, 300);
      EXPECT_EQ(mh, 200);
    }
    if (iterates.size() == kFrames) input.request_close(w);
    if (s.app.state().should_quit()) close_reached_app = true;
    presented = s.app.frames_presented();
  };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int result = run_program({"quoda"}, std::move(options));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(close_reached_app);
  EXPECT_NE(out.find("SDL3Application quit\n"), std::string::npos) << out;
  // The toolkit's GPU start-up reported what it found.
  EXPECT_NE(err.find("Initializing GPU with backends: Vulkan\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\nGPU: "), std::string::npos) << err;
  EXPECT_EQ(err.find("Failed to get surface texture"), std::string::npos) << err;
  ASSERT_GE(iterates.size(), static_cast<std::size_t>(kFrames));
  const double seconds = std::chrono::duration<double>(iterates.back() - iterates.front()).count();
  const double rate = (iterates.size() - 1) / seconds;
  std::printf("%zu iterates in %.2f s: %.1f per second\n", iterates.size(), seconds, rate);
  // Twenty iterates are too few to hold the exact callback rate (one early timer tick moves it
  // past 126); IteratesAtTheCallbackRateOf120 measures it over 150. Here the GPU frame must
  // simply not run unpaced.
  EXPECT_LE(rate, 150.0) << iterates.size() << " iterates in " << seconds << " s";
  EXPECT_GE(presented, static_cast<std::uint64_t>(kFrames) / 2) << "the interface was presented";
  for (const std::string& m : *validation) ADD_FAILURE() << "Vulkan validation: " << m;
}

TEST(WindowProgram, IteratesAtTheCallbackRateOf120) {
  // Without GPU work each iterate is cheap, so SDL's pacing alone sets the rate.
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  constexpr std::size_t kFrames = 150;
  std::vector<Clock::time_point> iterates;
  LaunchOptions options;
  options.gpu = false;
  options.after_iterate = [&](CallbackState& s, int) {
    iterates.push_back(Clock::now());
    if (iterates.size() == kFrames) input.request_close(s.platform.window_state->window());
  };
  EXPECT_EQ(run_program({"quoda"}, options), 0);
  ASSERT_GE(iterates.size(), kFrames);
  const double seconds = std::chrono::duration<double>(iterates[kFrames - 1] - iterates.front()).count();
  const double rate = (kFrames - 1) / seconds;
  std::printf("%zu iterates in %.2f s: %.1f per second\n", kFrames, seconds, rate);
  EXPECT_LE(rate, 126.0);
  EXPECT_GE(rate, 30.0) << "far below the callback rate";
}

TEST(WindowProgram, ADuplicateEntryIsIgnoredAndALaterEntryIsAccepted) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  int nested_result = -1;
  std::string nested_err;
  int frames = 0;
  LaunchOptions options;
  options.gpu = false;
  options.after_iterate = [&](CallbackState& s, int) {
    if (++frames != 1) return;
    ::testing::internal::CaptureStderr();
    char name[] = "quoda";
    char* argv[] = {name, nullptr};
    nested_result = sdl_main_entry(1, argv);
    nested_err = ::testing::internal::GetCapturedStderr();
    input.request_close(s.platform.window_state->window());
  };
  EXPECT_EQ(run_program({"quoda"}, options), 0);
  EXPECT_EQ(nested_result, 0);
  // Other libraries' threads may write to standard error meanwhile; the line must be there.
  EXPECT_NE(nested_err.find("Ignoring duplicate SDL_main invocation.\n"), std::string::npos) << nested_err;
  // After the callbacks ended, entering again starts the program again.
  frames = 0;
  options.after_iterate = [&](CallbackState& s, int) {
    if (++frames == 1) input.request_close(s.platform.window_state->window());
  };
  EXPECT_EQ(run_program({"quoda"}, options), 0);
  EXPECT_GE(frames, 1);
}

// The first argument is handed to the application when it names a regular
// file: announced, then opened as a document (this one does not read, so the
// damaged-file dialog waits; the close request dismisses it and the next one
// quits).
TEST(WindowProgram, TheFirstArgumentOpensWhenItIsARegularFile) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  const auto dir = user.dir("files");
  const auto file = user.file("files/scene.qdx", "x");
  const auto link = user.link(file, "files/link.qdx");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool opened;
  } rows[] = {
      {"regular file", {"quoda", file.string(), "ignored"}, true},
      {"folder", {"quoda", dir.string()}, false},
      {"symbolic link", {"quoda", link.string()}, false},
      {"missing file", {"quoda", (dir / "missing.qdx").string()}, false},
      {"no arguments at all", {}, false},
  };
  using Kind = core::state::document::DocumentControllerState::Kind;
  for (const Row& r : rows) {
    bool announced = false;
    bool damaged = false;
    int frames = 0;
    LaunchOptions options;
    options.gpu = false;
    options.after_iterate = [&](CallbackState& s, int) {
      ++frames;
      if (frames == 3) {
        for (const auto& n : s.app.state().notifications->snapshot()) {
          if (n.message == "Received file: scene.qdx") announced = true;
        }
        damaged = s.app.state().document.state().kind() == Kind::DamagedFile;
      }
      if (frames >= 3) input.request_close(s.platform.window_state->window());
    };
    EXPECT_EQ(run_program(r.args, options), 0) << r.name;
    EXPECT_EQ(announced, r.opened) << r.name;
    EXPECT_EQ(damaged, r.opened) << r.name;
  }
}

TEST(WindowProgram, AFailedStartShowsTheErrorAndEndsWithFailure) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  const std::string error = "Required GPU features not supported.\n\nMissing features: float32-filterable";
  std::vector<std::string> shown;
  int iterates = 0;
  LaunchOptions options;
  options.gpu_start = [&](SDL_Window*) -> std::expected<std::unique_ptr<toolkit::backend::sdl3::WindowGpu>, std::string> {
    return std::unexpected(error);
  };
  options.show_error = [&](std::string_view m) { shown.emplace_back(m); };
  options.after_iterate = [&](CallbackState&, int) { ++iterates; };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int result = run_program({"quoda"}, options);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(result, 0);
  EXPECT_EQ(shown, std::vector<std::string>{error});
  EXPECT_NE(err.find("Failed to initialize SDL3 platform: " + error + "\n"), std::string::npos) << err;
  EXPECT_EQ(iterates, 0);
  // The quit callback got no state: it only re-arms the entry, printing nothing.
  EXPECT_EQ(out.find("SDL3Application quit"), std::string::npos) << out;
  options.gpu = false;
  options.after_iterate = [&](CallbackState& s, int) {
    if (++iterates == 1) input.request_close(s.platform.window_state->window());
  };
  EXPECT_EQ(run_program({"quoda"}, options), 0) << "a later entry starts normally";
}

}  // namespace
}  // namespace launcher
