// The program opens on screens of several sizes, each a display server of the
// test's own: on a screen smaller than full HD the window fits it whole (its
// edges, with the tool strip and the status bar, are on the screen), on a
// larger one it opens full HD. The window's place and size are read from the
// X server, as a window manager sees them.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <optional>

#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "support/testing/prerequisite.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_server.hpp"

namespace launcher {
namespace {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the X server has `window` on its screen.
Box screen_box(Display* display, ::Window window) {
  XWindowAttributes a{};
  XGetWindowAttributes(display, window, &a);
  Box box{0, 0, a.width, a.height};
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &box.x, &box.y, &child);
  return box;
}

TEST(WindowFirstSize, FitsASmallerScreenWholeAndOpensFullHdOnALargerOne) {
  struct Row {
    int screen_width, screen_height;
    int width, height;  // the window's first size
  } rows[] = {
      {1600, 1000, 1600, 1000},
      {2560, 1440, 1920, 1080},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.screen_width << " x " << row.screen_height);
    testing::PrivateXServer server(row.screen_width, row.screen_height);
    QUODA_REQUIRE_PREREQUISITE(!server.display().empty(), "needs Xvfb (a private display server of the test's own)");
    testing::IsolatedUser user;
    testing::XInput input;
    Display* display = input.display();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(DisplayWidth(display, DefaultScreen(display)), row.screen_width);
    ASSERT_EQ(DisplayHeight(display, DefaultScreen(display)), row.screen_height);

    std::optional<Box> window;
    int frames = 0;
    LaunchOptions options;
    options.after_iterate = [&](CallbackState& s, int) {
      ++frames;
      SDL_Window* w = s.platform.window_state->window();
      if (!window && s.app.frames_presented() >= 3) {
        XSync(display, False);
        window = screen_box(display, testing::XInput::x11_window(w));
      }
      if (window || frames > 2000) testing::close_discarding_changes(s.app, w, frames, input.closer());
    };
    ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);

    ASSERT_TRUE(window.has_value()) << "the window never presented";
    EXPECT_EQ(window->width, row.width);
    EXPECT_EQ(window->height, row.height);
    EXPECT_GE(window->x, 0);
    EXPECT_GE(window->y, 0);
    EXPECT_LE(window->x + window->width, row.screen_width);
    EXPECT_LE(window->y + window->height, row.screen_height);
  }
}

}  // namespace
}  // namespace launcher
