// A new user paints on the demonstration model: a mouse stroke across the
// model in the 3D panel of the running program (Xvfb and lavapipe), or across
// its texture set in the UV view, paints the brush's colour into the texture
// set's canvas and onto the screen, and undo takes it away again. The pointer
// and the keys are the X server's (XTest).

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include "application/command/document_command.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using testing::act;
using testing::Step;
using testing::StepRun;
using testing::wait;

// A laid-out node's box in window pixels.
struct PixelBox {
  int x0 = 0, y0 = 0, w = 0, h = 0;

  static PixelBox of(const tk::Node& node) {
    return {node.layout.absolute.x / tk::kLuPixel, node.layout.absolute.y / tk::kLuPixel,
            node.layout.size.x / tk::kLuPixel, node.layout.size.y / tk::kLuPixel};
  }
};

// The screen pixels (0xRRGGBB) inside `box` that are mostly red.
std::size_t red_pixels(const testing::ScreenImage& image, const PixelBox& box) {
  std::size_t n = 0;
  for (int y = box.y0; y < box.y0 + box.h; ++y)
    for (int x = box.x0; x < box.x0 + box.w; ++x)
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
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<Seen> before, painted, undone;
  std::optional<std::string> renderer_error;
  auto look = [](CallbackState& s, const StepRun& run) -> Seen {
    const tk::Node* panel = testing::find_node(s.app, "v0");
    return {testing::red_texels(s.app.state().model), panel ? red_pixels(run.screen(), PixelBox::of(*panel)) : 0};
  };
  const std::vector<Step> steps = {
      act([&](CallbackState& s, StepRun& run) {
        renderer_error = s.app.state().render.renderer_error;
        testing::choose_brush_colour(s.app, {1, 0, 0, 1});
        before = look(s, run);
      }),
      // One pointer sample a frame, 4 pixels apart, across the middle of the
      // panel where the framed model lies.
      testing::stroke(),
      wait(30),
      act([&](CallbackState& s, StepRun& run) {
        painted = look(s, run);
        testing::post_undo(s.app);
      }),
      wait(30),
      act([&](CallbackState& s, StepRun& run) { undone = look(s, run); }),
  };
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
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
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<std::size_t> after_click;
  std::optional<RedBox> patch;
  std::optional<testing::ScreenImage> before;
  std::optional<testing::DabLayer> dab;
  float radius_pixels = 0, centre_x = 0, centre_y = 0;
  const std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      // The button goes down on the panel's centre and up a frame later,
      // where it went down.
      [](CallbackState&, StepRun& run, int f) {
        if (f == 0) run.input->press(run.cx, run.cy);
        else run.input->release(run.cx, run.cy);
        return f > 0;
      },
      wait(20),
      act([&](CallbackState& s, StepRun& run) {
        after_click = testing::red_texels(s.app.state().model);
        before = run.screen();
        dab.emplace(run.cx, run.cy);
      }),
      [&](CallbackState& s, StepRun& run, int) { return dab->step(s.app, run.input->sender()); },
      wait(30),
      [&](CallbackState& s, StepRun& run, int) {
        core::state::State& state = s.app.state();
        const tk::Node* panel = testing::find_node(s.app, "v0");
        if (!panel) {
          run.failure = "no 3D panel";
          return false;
        }
        // The brush's radius in screen pixels where the dab lies.
        centre_x = run.cx + 0.5f * static_cast<float>(dab->moved());
        centre_y = run.cy;
        const int px = static_cast<int>(centre_x) - panel->layout.absolute.x / tk::kLuPixel;
        const int py = static_cast<int>(run.cy) - panel->layout.absolute.y / tk::kLuPixel;
        if (const auto point = state.pick_position(0, px, py); point && !state.render.viewports.empty()) {
          const auto& v = state.render.viewports[0];
          const float per_pixel =
              mathlib::camera::world_units_per_pixel(v.render_camera, *point, {v.render_size.x, v.render_size.y});
          if (per_pixel > 0) radius_pixels = *state.editor.global_tool_state.radius[0] / per_pixel;
        }
        // Around the dab: half as far again as its radius, and a margin.
        patch = red_box(run.screen(), *before, *panel, centre_x, run.cy, 1.5f * radius_pixels + 6.0f);
        return true;
      },
  };
  ASSERT_TRUE(testing::run_steps(steps));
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
  EXPECT_NEAR(0.5f * static_cast<float>(patch->y0 + patch->y1), centre_y, 0.25f * radius_pixels + 2);
}

// The screen pixels inside `box` whose colour differs between `a` and `b` by
// more than 12 (of 255) in some channel.
std::size_t changed_pixels(const testing::ScreenImage& a, const testing::ScreenImage& b, const PixelBox& box) {
  std::size_t n = 0;
  for (int y = box.y0; y < box.y0 + box.h; ++y)
    for (int x = box.x0; x < box.x0 + box.w; ++x) {
      const auto p = a.at(x, y), q = b.at(x, y);
      if (!p || !q) continue;
      for (const int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(*p >> shift & 0xFFu) - static_cast<int>(*q >> shift & 0xFFu)) > 12) {
          ++n;
          break;
        }
    }
  return n;
}

// The panel switched to the UV view with the mouse shows the texture set; a
// stroke across it paints, Ctrl+Z takes the stroke away and the panel shows
// the texture set as before it, and a second stroke paints and shows again.
// (Every undo made the UV plane anew, built only after the display step had
// drawn the panel's picture without it: the panel stayed empty.)
TEST(WindowStroke, AfterAStrokeInTheUvViewIsUndoneTheViewShowsTheTextureSetAndTakesPaint) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  struct Pictures {
    std::optional<testing::ScreenImage> before, painted, undone, repainted;
  } seen;
  std::optional<PixelBox> panel;
  std::optional<core::model::ViewportSceneContent> content;
  std::size_t painted_texels = 0, undone_texels = 0, repainted_texels = 0;
  float off_x = 0, off_y = 0;
  auto picture = [&](std::optional<testing::ScreenImage> Pictures::*slot, std::size_t* texels) {
    return act([&seen, slot, texels](CallbackState& s, StepRun& run) {
      seen.*slot = run.screen();
      if (texels) *texels = testing::red_texels(s.app.state().model);
    });
  };
  // The stroke ends with the pointer away from the panel: the brush's
  // outline leaves the picture.
  auto stroke = [&](float dy) {
    return std::vector<Step>{testing::stroke(dy),
                             act([&](CallbackState&, StepRun& run) { run.input->move(off_x, off_y); }), wait(30)};
  };
  std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      testing::click("View"),
      wait(10),
      testing::click_text("viewport_inspector", "UV View"),
      wait(60),
      act([&](CallbackState& s, StepRun& run) {
        const auto& panels = s.app.state().model.layout.panels;
        if (!panels.empty()) content = panels[0].content;
        if (const tk::Node* node = testing::find_node(s.app, "v0")) {
          panel = PixelBox::of(*node);
          // The status bar lies over the panel's foot and shows what undo
          // would undo: the panel's picture is what lies above it.
          if (const tk::Node* bar = testing::find_node(s.app, "status_bar")) {
            const int top = bar->layout.absolute.y / tk::kLuPixel;
            if (top > panel->y0 && top < panel->y0 + panel->h) panel->h = top - panel->y0;
          }
          std::tie(run.cx, run.cy) = testing::centre_of(*node);
          off_x = static_cast<float>((node->layout.absolute.x + node->layout.size.x) / tk::kLuPixel + 20);
          off_y = run.cy;
        }
        run.input->move(off_x, off_y);
      }),
      wait(10),
      picture(&Pictures::before, nullptr),
  };
  for (Step& step : stroke(0)) steps.push_back(std::move(step));
  steps.push_back(picture(&Pictures::painted, &painted_texels));
  steps.push_back(testing::key(XK_z, {XK_Control_L}));
  steps.push_back(wait(30));
  steps.push_back(picture(&Pictures::undone, &undone_texels));
  for (Step& step : stroke(30)) steps.push_back(std::move(step));
  steps.push_back(picture(&Pictures::repainted, &repainted_texels));
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(panel && seen.repainted) << "the program never got through the steps";
  ASSERT_EQ(content, core::model::ViewportSceneContent::Uv2d);

  const PixelBox& box = *panel;
  const std::size_t same = static_cast<std::size_t>(box.w * box.h / 100);
  const std::size_t red_before = red_pixels(*seen.before, box), red_painted = red_pixels(*seen.painted, box);
  const std::size_t painted = red_painted - std::min(red_painted, red_before);
  std::fprintf(stderr, "panel %dx%d: red before %zu, painted %zu, undone %zu, repainted %zu; changed by undo %zu\n",
               box.w, box.h, red_before, red_painted, red_pixels(*seen.undone, box), red_pixels(*seen.repainted, box),
               changed_pixels(*seen.before, *seen.undone, box));
  EXPECT_GT(painted_texels, 500u) << "the stroke paints the canvas";
  EXPECT_GT(painted, 200u) << "and shows in the UV view";
  EXPECT_EQ(undone_texels, 0u) << "undo takes it off the canvas";
  EXPECT_LT(changed_pixels(*seen.before, *seen.undone, box), same)
      << "and the UV view shows the texture set as before the stroke";
  EXPECT_GT(repainted_texels, 500u) << "a second stroke paints the canvas";
  EXPECT_GT(testing::new_red_pixels(*seen.repainted, *seen.undone, box.x0, box.y0, box.x0 + box.w, box.y0 + box.h), 200u)
      << "and shows in the UV view";
}

}  // namespace
}  // namespace launcher
