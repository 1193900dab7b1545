// A new user paints on the demonstration model: a mouse stroke across the
// model in the 3D panel of the running program (Xvfb and lavapipe) paints
// the brush's colour into the texture set's canvas and onto the screen, and
// undo takes it away again.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "application/command/document_command.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using testing::Mouse;
using testing::push_mouse;

// The screen pixels (0xRRGGBB) inside the node's box that are mostly red.
std::size_t red_pixels(const testing::ScreenImage& image, const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  std::size_t n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (auto p = image.at(x, y)) {
        const float r = (*p >> 16 & 0xFFu) / 255.0f, g = (*p >> 8 & 0xFFu) / 255.0f, b = (*p & 0xFFu) / 255.0f;
        if (testing::reddish(r, g, b)) ++n;
      }
  return n;
}

// What the test saw at each step: reddish texels of the document and red
// pixels of the 3D panel on the screen.
struct Seen {
  std::size_t texels = 0;
  std::size_t pixels = 0;
};

TEST(WindowStroke, AStrokeAcrossTheModelPaintsTheCanvasAndTheScreenAndUndoTakesItAway) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  enum class Step { Loading, Stroke, Painted, Undone, Done } step = Step::Loading;
  std::optional<Seen> before, painted, undone;
  std::optional<std::string> renderer_error;
  int frames = 0, step_frame = 0, samples = 0;
  float cx = 0, cy = 0;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1000, 700);
    const tk::Node* panel = testing::find_node(s.app, "v0");
    auto look = [&]() -> Seen {
      const auto x11 = static_cast<::Window>(
          SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
      const testing::ScreenImage image = testing::read_screen_window(display, x11);
      return {testing::red_texels(state.model), panel ? red_pixels(image, *panel) : 0};
    };
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    switch (step) {
      case Step::Loading:
        // The demonstration document is in, its environment processed, and a
        // few frames went out with both.
        if (testing::shows_demonstration(s.app)) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            renderer_error = state.render.renderer_error;
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            before = look();
            std::tie(cx, cy) = testing::centre_of(*panel);
            push_mouse(window, Mouse::Press, cx - 60, cy);
            next(Step::Stroke);
          }
        }
        break;
      case Step::Stroke:
        // One pointer sample a frame, 4 pixels apart, across the middle of
        // the panel where the framed model lies.
        if (testing::push_stroke_frame(window, samples, cx, cy)) next(Step::Painted);
        break;
      case Step::Painted:
        if (frames - step_frame == 30) {
          painted = look();
          s.app.driver().post(
              std::make_unique<application::command::HistoryCommand>(application::command::HistoryCommand::undo(1)));
          next(Step::Undone);
        }
        break;
      case Step::Undone:
        if (frames - step_frame == 30) {
          undone = look();
          next(Step::Done);
        }
        break;
      case Step::Done: break;
    }
    if (step == Step::Done || frames > 4000) testing::push_close(window);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  XCloseDisplay(display);
  EXPECT_FALSE(renderer_error.has_value()) << *renderer_error;
  ASSERT_TRUE(before && painted && undone) << "the program never showed the demonstration model";
  EXPECT_EQ(before->texels, 0u) << "nothing red before the stroke";
  // A stroke 120 pixels long with the default brush covers far more than a
  // few hundred texels and screen pixels.
  EXPECT_GT(painted->texels, 500u);
  EXPECT_GT(painted->pixels, before->pixels + 200) << "before " << before->pixels;
  EXPECT_EQ(undone->texels, 0u) << "undo restores the canvas";
  EXPECT_LE(undone->pixels, before->pixels + 20) << "and the screen; painted " << painted->pixels << " texels " << painted->texels;
}

// The box around the screen pixels inside the node's box that are reddish
// now and were not in `before` (the model's own colours stay out), window
// pixels; empty (width 0) without any.
struct RedBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};
// Only the pixels within `reach` of (cx, cy) count: the model's texture
// shows its texels at every place whose UVs they serve, so a dab shows at
// each such place too.
RedBox red_box(const testing::ScreenImage& image, const testing::ScreenImage& before, const tk::Node& node, float cx,
               float cy, float reach) {
  const auto red = [](std::optional<std::uint32_t> p) {
    if (!p) return false;
    const float r = (*p >> 16 & 0xFFu) / 255.0f, g = (*p >> 8 & 0xFFu) / 255.0f, b = (*p & 0xFFu) / 255.0f;
    return testing::reddish(r, g, b);
  };
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int nx = std::max(x0, static_cast<int>(cx - reach)), ny = std::max(y0, static_cast<int>(cy - reach));
  const int w = std::min(x0 + node.layout.size.x / tk::kLuPixel, static_cast<int>(cx + reach) + 1) - nx;
  const int h = std::min(y0 + node.layout.size.y / tk::kLuPixel, static_cast<int>(cy + reach) + 1) - ny;
  RedBox box{nx + w, ny + h, nx, ny};
  for (int y = ny; y < ny + h; ++y)
    for (int x = nx; x < nx + w; ++x)
      if (red(image.at(x, y)) && !red(before.at(x, y)))
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
  return box.x1 > box.x0 ? box : RedBox{};
}

// A press and a release at one point of the model lay no dab: the brush
// lays its dabs along the way the pointer covers, one each spacing step.
// Pressing there and moving the pointer on until the paint shows lays one
// dab: a red patch on the screen about the brush's diameter across, around
// the point halfway along the move.
TEST(WindowStroke, AClickLaysNoDabAndAShortMoveLaysOneOfTheBrushSize) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  enum class Step { Loading, Released, Clicked, Dab, Laid, Done } step = Step::Loading;
  std::optional<std::size_t> after_click;
  std::optional<RedBox> patch;
  std::optional<testing::ScreenImage> before;
  std::optional<testing::DabLayer> dab;
  float cx = 0, cy = 0, radius_pixels = 0, centre_x = 0;
  int frames = 0, step_frame = 0;
  LaunchOptions options;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1000, 700);
    const tk::Node* panel = testing::find_node(s.app, "v0");
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    switch (step) {
      case Step::Loading:
        if (state.render.environment.processed && !state.model.surfaces.surfaces.empty() && panel &&
            s.app.frames_presented() >= 5) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            std::tie(cx, cy) = testing::centre_of(*panel);
            push_mouse(window, Mouse::Press, cx, cy);
            next(Step::Released);
          }
        }
        break;
      case Step::Released:
        // The button goes up a frame later, where it went down.
        push_mouse(window, Mouse::Release, cx, cy);
        next(Step::Clicked);
        break;
      case Step::Clicked:
        if (frames - step_frame == 20) {
          after_click = testing::red_texels(state.model);
          before = testing::read_screen_window(
              display, static_cast<::Window>(SDL_GetNumberProperty(SDL_GetWindowProperties(window),
                                                                   SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0)));
          dab.emplace(cx, cy);
          next(Step::Dab);
        }
        break;
      case Step::Dab:
        if (dab->step(s.app, window)) next(Step::Laid);
        break;
      case Step::Laid:
        if (frames - step_frame == 30 && panel) {
          const auto x11 = static_cast<::Window>(
              SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
          // The brush's radius in screen pixels where the dab lies.
          centre_x = cx + 0.5f * static_cast<float>(dab->moved());
          const int px = static_cast<int>(centre_x) - panel->layout.absolute.x / tk::kLuPixel;
          const int py = static_cast<int>(cy) - panel->layout.absolute.y / tk::kLuPixel;
          if (const auto point = state.pick_position(0, px, py); point && !state.render.viewports.empty()) {
            const auto& v = state.render.viewports[0];
            const float per_pixel = mathlib::camera::world_units_per_pixel(
                v.render_camera, *point, {v.render_size.x, v.render_size.y});
            if (per_pixel > 0) radius_pixels = *state.editor.global_tool_state.radius[0] / per_pixel;
          }
          // Around the dab: half as far again as its radius, and a margin.
          patch = red_box(testing::read_screen_window(display, x11), *before, *panel, centre_x, cy,
                          1.5f * radius_pixels + 6.0f);
          next(Step::Done);
        }
        break;
      case Step::Done: break;
    }
    if (step == Step::Done || frames > 4000) testing::close_discarding_changes(s.app, window, frames);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  XCloseDisplay(display);
  ASSERT_TRUE(after_click && dab && patch) << "the program never showed the demonstration model";
  EXPECT_EQ(*after_click, 0u) << "a click lays no dab";
  ASSERT_TRUE(dab->laid()) << "no paint after moving " << dab->moved() << " pixels";
  ASSERT_GT(radius_pixels, 2.0f);
  // One dab: a patch no wider than the brush and at least half as wide,
  // around the middle of the move.
  const float diameter = 2.0f * radius_pixels;
  EXPECT_LE(patch->width(), diameter + 4) << "brush radius " << radius_pixels << " px, moved " << dab->moved();
  EXPECT_LE(patch->height(), diameter + 4) << "brush radius " << radius_pixels << " px";
  EXPECT_GE(patch->width(), 0.5f * diameter) << "brush radius " << radius_pixels << " px";
  EXPECT_NEAR(0.5f * static_cast<float>(patch->x0 + patch->x1), centre_x, 0.25f * radius_pixels + 2);
  EXPECT_NEAR(0.5f * static_cast<float>(patch->y0 + patch->y1), cy, 0.25f * radius_pixels + 2);
}

}  // namespace
}  // namespace launcher
