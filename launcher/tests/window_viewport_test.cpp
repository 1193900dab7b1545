// The 3D panel of the running program under Xvfb and lavapipe: the demo
// model is rendered offscreen and composited into the viewport panel of the
// frame the window presents.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include "launcher/callbacks.hpp"
#include "run_program.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;

using testing::find_node;
using testing::run_program;


// Whether two 0xRRGGBB colours differ by more than `tolerance` in a channel.
bool differs(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int ca = static_cast<int>(a >> shift & 0xFFu), cb = static_cast<int>(b >> shift & 0xFFu);
    if (std::abs(ca - cb) > tolerance) return true;
  }
  return false;
}

// What the screen shows inside a node's box: its most frequent colour, and
// the share of the pixels in the box's middle third (where the framed model
// lies, away from the buttons in the corner) that differ from it.
struct PanelPicture {
  std::uint32_t background = 0;
  double middle_share = 0.0;
};

std::optional<PanelPicture> panel_picture(const testing::ScreenImage& image, const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  std::map<std::uint32_t, std::size_t> counts;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (auto p = image.at(x, y)) ++counts[*p];
  if (counts.empty()) return std::nullopt;
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > best->second) best = it;
  PanelPicture out{best->first, 0.0};
  std::size_t total = 0, other = 0;
  for (int y = y0 + h / 3; y < y0 + 2 * h / 3; ++y)
    for (int x = x0 + w / 3; x < x0 + 2 * w / 3; ++x)
      if (auto p = image.at(x, y)) {
        ++total;
        if (differs(*p, out.background, 8)) ++other;
      }
  if (total == 0) return std::nullopt;
  out.middle_share = static_cast<double>(other) / static_cast<double>(total);
  return out;
}

TEST(WindowViewport, TheDemoModelIsDrawnInTheThreeDPanel) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  Display* display = input.display();
  ASSERT_NE(display, nullptr);
  std::optional<PanelPicture> picture;
  bool had_mesh = false, processed = false;
  std::optional<std::string> renderer_error;
  std::uint32_t ui_background = 0;
  int frames = 0;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1000, 700);
    // Read once the environment has been processed and a few more frames
    // went out with it.
    if (state.render.environment.processed && !processed) {
      processed = true;
      frames = 1000;
    }
    if (!picture && processed && frames >= 1010 && s.app.frames_presented() >= 5) {
      had_mesh = !state.model.surfaces.surfaces.empty();
      renderer_error = state.render.renderer_error;
      const testing::ScreenImage image = testing::read_screen_window(display, testing::XInput::x11_window(window));
      if (const tk::Node* panel = find_node(s.app, "v0"); panel && !image.pixels.empty()) {
        picture = panel_picture(image, *panel);
        const std::uint32_t fill = tk::Theme::dark().style(tk::StyleSpec{1, 0, {}}, tk::kNormal).fill;
        ui_background = (fill & 0xFFu) << 16 | (fill & 0xFF00u) | (fill >> 16 & 0xFFu);
      }
    }
    if (picture || frames > 3000 || (frames > 600 && !processed)) input.request_close(window);
  };
  ASSERT_EQ(run_program({"quoda"}, std::move(options)), 0);
  ASSERT_TRUE(had_mesh) << "the demonstration mesh was imported at start-up";
  EXPECT_FALSE(renderer_error.has_value()) << *renderer_error;
  ASSERT_TRUE(picture.has_value()) << "the 3D panel was not read back";
  // The panel shows its rendered picture, not the window's background; the
  // model covers a good part of the middle of the panel (a caption alone
  // would cover a few hundredths).
  EXPECT_NE(picture->background, ui_background);
  EXPECT_GT(picture->middle_share, 0.15) << "background " << std::hex << picture->background;
}

}  // namespace
}  // namespace launcher
