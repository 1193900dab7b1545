// A user adds a layer and paints into it at a quarter opacity, with the
// mouse in the running program (Xvfb and lavapipe): the inspector bar's
// Layer button, New Canvas, the new layer's opacity slider dragged over
// several frames down to about a quarter, then a red stroke across the
// model. The layer keeps the dragged opacity, its canvas holds the red, and
// the 3D panel shows the red blended over the base: the stroke reddens the
// model while the base still shows through it.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/domain.hpp"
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

// How the stroke changed the 3D panel's pixels (0xRRGGBB) between two
// pictures of the same view: the pixels it turned towards red (red minus
// green up by more than 0.04) that had some green to lose, and the median
// of green after over green before among them. Laid over the base at a
// quarter opacity the red keeps about three quarters of the base's green
// (more once encoded for the screen); at full opacity it would keep none.
struct Change {
  std::size_t reddened = 0;
  float green_kept = 0;
};

Change compare(const testing::ScreenImage& before, const testing::ScreenImage& after, const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  auto rgb = [](std::uint32_t p) {
    return std::array<float, 3>{(p >> 16 & 0xFFu) / 255.0f, (p >> 8 & 0xFFu) / 255.0f, (p & 0xFFu) / 255.0f};
  };
  std::vector<float> ratios;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const auto a = before.at(x, y), b = after.at(x, y);
      if (!a || !b) continue;
      const auto p = rgb(*a), q = rgb(*b);
      if (p[1] > 0.15f && (q[0] - q[1]) - (p[0] - p[1]) > 0.04f) ratios.push_back(q[1] / p[1]);
    }
  Change c;
  c.reddened = ratios.size();
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    c.green_kept = ratios[ratios.size() / 2];
  }
  return c;
}

TEST(WindowLayer, ANewCanvasDraggedToAQuarterOpacityShowsTheRedStrokeBlendedOverTheBase) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  enum class Step { Loading, LayerTab, NewCanvas, Added, Slide, Slid, Stroke, Painted, Done } step = Step::Loading;
  std::optional<testing::ScreenImage> before, painted;
  std::optional<Change> change;
  std::size_t layers_after = 0, texels_before = 0, texels_after = 0;
  std::optional<float> opacity;
  std::string failed_at;
  int frames = 0, step_frame = 0, samples = 0;
  float cx = 0, cy = 0, left = 0, width = 0, sy = 0;
  std::size_t layers_before = 0;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1000, 700);
    const tk::Node* panel = testing::find_node(s.app, "v0");
    auto active_layer = [&]() -> const core::model::layer::CanvasLayer* {
      return state.model.texture_sets.empty() ? nullptr : state.model.texture_sets[0].active_layer();
    };
    auto look = [&]() {
      const auto x11 = static_cast<::Window>(
          SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
      return testing::read_screen_window(display, x11);
    };
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    const int waited = frames - step_frame;
    // Clicks the node `id` once it is laid out, then goes on to `to`; gives up
    // after 300 frames.
    auto click = [&](std::string_view id, Step to) {
      const tk::Node* node = testing::find_node(s.app, id);
      if (node && node->layout.size.x > 0 && waited >= 5) {
        const auto [x, y] = testing::centre_of(*node);
        push_mouse(window, Mouse::Press, x, y);
        push_mouse(window, Mouse::Release, x, y);
        next(to);
      } else if (waited > 300) {
        failed_at = std::string(id);
        next(Step::Done);
      }
    };
    switch (step) {
      case Step::Loading:
        if (testing::shows_demonstration(s.app)) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            // Only the Color domain takes paint, from the paint brush in red.
            state.model.domains.mask.edit_enabled = false;
            for (core::model::Domain& d : state.model.domains.custom)
              d.edit_enabled = d.usage == core::model::DomainUsage::Color;
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            texels_before = testing::red_texels(state.model);
            layers_before = state.model.texture_sets.at(0).layers.size();
            next(Step::LayerTab);
          }
        }
        break;
      case Step::LayerTab: click("Layer", Step::NewCanvas); break;
      case Step::NewCanvas: click("inspector.layer.new_canvas", Step::Added); break;
      case Step::Added:
        if (state.model.texture_sets.at(0).layers.size() == layers_before + 1) {
          next(Step::Slide);
        } else if (waited > 300) {
          failed_at = "the new layer";
          next(Step::Done);
        }
        break;
      case Step::Slide: {
        // The opacity slider of the new, active layer: pressed near its
        // right end, then one pointer sample a frame down to a quarter.
        const tk::Node* slider = testing::find_node(s.app, "layer_opacity");
        if (waited < 5) break;
        if (samples == 0) {
          if (!slider || slider->layout.size.x <= 0) {
            if (waited > 300) {
              failed_at = "layer_opacity";
              next(Step::Done);
            }
            break;
          }
          left = slider->layout.absolute.x / static_cast<float>(tk::kLuPixel);
          width = slider->layout.size.x / static_cast<float>(tk::kLuPixel);
          sy = testing::centre_of(*slider).second;
          push_mouse(window, Mouse::Press, left + width * 0.9f, sy);
          samples = 1;
        } else if (samples <= 13) {
          push_mouse(window, Mouse::Drag, left + width * (0.9f - 0.05f * static_cast<float>(samples)), sy);
          ++samples;
        } else {
          push_mouse(window, Mouse::Release, left + width * 0.25f, sy);
          samples = 0;
          next(Step::Slid);
        }
        break;
      }
      case Step::Slid:
        if (waited == 10 && !panel) {
          failed_at = "v0";
          next(Step::Done);
        } else if (waited == 10) {
          if (const auto* layer = active_layer()) opacity = layer->blend_factor;
          // The view as it is now, the new layer still empty: the base.
          before = look();
          std::tie(cx, cy) = testing::centre_of(*panel);
          push_mouse(window, Mouse::Press, cx - 60, cy);
          next(Step::Stroke);
        }
        break;
      case Step::Stroke:
        if (testing::push_stroke_frame(window, samples, cx, cy)) next(Step::Painted);
        break;
      case Step::Painted:
        if (waited == 30) {
          painted = look();
          if (panel) change = compare(*before, *painted, *panel);
          layers_after = state.model.texture_sets.at(0).layers.size();
          texels_after = testing::red_texels(state.model);
          next(Step::Done);
        }
        break;
      case Step::Done: break;
    }
    if (step == Step::Done || frames > 5000) testing::close_discarding_changes(s.app, window, frames);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  XCloseDisplay(display);
  ASSERT_TRUE(failed_at.empty()) << "never found " << failed_at;
  ASSERT_TRUE(before && painted && change) << "the program never got through the steps";
  std::fprintf(stderr, "opacity %.3f, canvas red texels %zu, reddened pixels %zu, green kept %.3f\n",
               opacity.value_or(-1.0f), texels_after, change->reddened, change->green_kept);
  EXPECT_EQ(layers_after, layers_before + 1);
  ASSERT_TRUE(opacity.has_value());
  EXPECT_NEAR(*opacity, 0.25f, 0.03f) << "the value the drag reached";
  EXPECT_EQ(texels_before, 0u);
  EXPECT_GT(texels_after, 500u) << "the new layer's canvas holds the stroke";
  EXPECT_GT(change->reddened, 300u) << "the stroke shows on the 3D panel";
  EXPECT_GT(change->green_kept, 0.55f) << "blended: the base shows through";
  EXPECT_LT(change->green_kept, 0.97f) << "but the red is there";
}

}  // namespace
}  // namespace launcher
