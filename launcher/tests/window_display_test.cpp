// What the user paints on the demonstration model is on the screen while
// the pointer moves and after undo and redo, at the texture's resolution:
// the running program (Xvfb and lavapipe) driven with the display's own
// mouse and keyboard (XTEST), its 3D panel read back from the screen.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/camera/camera.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process and input helpers) define macros such
// as `None`: after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;

// How much redder than green and blue a screen pixel (0xRRGGBB) is, -1 .. 1.
float redness(std::uint32_t p) {
  const float r = (p >> 16 & 0xFFu) / 255.0f, g = (p >> 8 & 0xFFu) / 255.0f, b = (p & 0xFFu) / 255.0f;
  return r - std::max(g, b);
}

// The panel's box in window pixels.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  static Box of(const tk::Node& node) {
    const int x = node.layout.absolute.x / tk::kLuPixel, y = node.layout.absolute.y / tk::kLuPixel;
    return {x, y, x + node.layout.size.x / tk::kLuPixel, y + node.layout.size.y / tk::kLuPixel};
  }
};

// The pixels of `box` that are reddish in `now` and were not in `before`.
std::size_t new_red_pixels(const testing::ScreenImage& now, const testing::ScreenImage& before, const Box& box) {
  return testing::new_red_pixels(now, before, box.x0, box.y0, box.x1, box.y1);
}

// The widest edge, in rows, of a horizontal band of paint crossing column
// x near row `row`: the redness gained since `before` is followed from its
// peak up and down; an edge is the rows it takes to fall from 80 % to 20 %
// of the peak. Sharp paint falls within a row or two; paint drawn from
// coarse textures falls over many. None when the column holds no paint.
std::optional<int> edge_rows(const testing::ScreenImage& now, const testing::ScreenImage& before, int x, int row,
                             int reach) {
  std::vector<float> gain;
  for (int y = row - reach; y <= row + reach; ++y) {
    const auto p = now.at(x, y), q = before.at(x, y);
    gain.push_back(p && q ? redness(*p) - redness(*q) : 0.0f);
  }
  const auto peak = std::max_element(gain.begin(), gain.end());
  if (*peak < 0.3f) return std::nullopt;
  const float high = 0.8f * *peak, low = 0.2f * *peak;
  const int top = static_cast<int>(peak - gain.begin());
  auto edge = [&](int step) -> std::optional<int> {
    std::optional<int> below_high;
    for (int i = top; i >= 0 && i < static_cast<int>(gain.size()); i += step) {
      if (!below_high && gain[static_cast<std::size_t>(i)] < high) below_high = i;
      if (gain[static_cast<std::size_t>(i)] < low) return std::abs(i - *below_high);
    }
    return std::nullopt;  // the paint runs past the reach
  };
  const auto up = edge(-1), down = edge(1);
  if (!up || !down) return std::nullopt;
  return std::max(*up, *down);
}

// The widest edge over the columns around x = cx of a horizontal stroke
// through row cy (the median of nine columns).
std::optional<int> stroke_edge(const testing::ScreenImage& now, const testing::ScreenImage& before, int cx, int cy) {
  std::vector<int> edges;
  for (int dx = -20; dx <= 20; dx += 5)
    if (const auto e = edge_rows(now, before, cx + dx, cy, 30)) edges.push_back(*e);
  if (edges.size() < 5) return std::nullopt;
  std::nth_element(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(edges.size() / 2), edges.end());
  return edges[edges.size() / 2];
}

// One frame of a session: the program, its window and what drives it.
struct Frame {
  CallbackState& s;
  testing::XInput& input;
  const tk::Node& panel;
  int frame;  // counted from the first frame the demonstration is shown
  const testing::StepRun& run;

  testing::ScreenImage screen() const { return run.screen(); }
  core::state::State& state() const { return s.app.state(); }
};

// Runs the program on its demonstration document in a 1000 x 700 window;
// once the document is shown (environment processed, ten more frames),
// calls `step` every frame until it answers false, then closes discarding
// the changes. False when the program never showed the document or XTEST
// is missing.
bool run_session(const std::function<bool(const Frame&)>& step) {
  testing::StepOptions options;
  options.validation = true;
  options.max_frames = 6000;
  return testing::run_steps({[&](CallbackState& s, testing::StepRun& run, int f) {
                               const tk::Node* panel = testing::find_node(s.app, "v0");
                               return panel && !step(Frame{s, *run.input, *panel, f, run});
                             }},
                            std::move(options));
}

// The brush radius that covers `pixels` screen pixels where the pointer
// is over the model in the panel's middle (its tool view rendered on
// hover); none before that view is there.
std::optional<float> radius_for_pixels(const Frame& f, float pixels) {
  core::state::State& state = f.state();
  const Box box = Box::of(f.panel);
  const auto point = state.pick_position(0, (box.x1 - box.x0) / 2, (box.y1 - box.y0) / 2);
  if (!point || state.render.viewports.empty()) return std::nullopt;
  const auto& v = state.render.viewports[0];
  const float per_pixel =
      mathlib::camera::world_units_per_pixel(v.render_camera, *point, {v.render_size.x, v.render_size.y});
  if (!(per_pixel > 0)) return std::nullopt;
  return pixels * per_pixel;
}

// Thirty moves across the model with the button held already show the
// paint in the panel; the release keeps it.
TEST(WindowDisplay, AHeldStrokeShowsOnTheModelBeforeTheRelease) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<testing::ScreenImage> before;
  std::optional<std::size_t> held, released;
  float cx = 0, cy = 0;
  int samples = 0, mark = 0;
  const bool ran = run_session([&](const Frame& f) {
    if (f.frame == 0) {
      testing::choose_brush_colour(f.s.app, {1, 0, 0, 1});
      std::tie(cx, cy) = testing::centre_of(f.panel);
      f.input.move(cx - 60, cy);
      return true;
    }
    if (f.frame == 5) {
      before = f.screen();
      f.input.press(cx - 60, cy);
      return true;
    }
    if (f.frame < 6) return true;
    if (samples < 30) {
      ++samples;
      f.input.move(cx - 60 + 4.0f * samples, cy);
      mark = f.frame;
      return true;
    }
    if (!held) {
      // A few frames for the last moves to arrive, the button still down.
      if (f.frame - mark < 5) return true;
      held = new_red_pixels(f.screen(), *before, Box::of(f.panel));
      f.input.release(cx + 60, cy);
      mark = f.frame;
      return true;
    }
    if (f.frame - mark < 10) return true;
    released = new_red_pixels(f.screen(), *before, Box::of(f.panel));
    return false;
  });
  ASSERT_TRUE(ran) << "the program never showed the demonstration model (or the display has no XTEST)";
  ASSERT_TRUE(held && released);
  // The default brush along 120 pixels covers thousands of pixels.
  EXPECT_GT(*held, 500u) << "paint on the screen with the button held";
  EXPECT_GT(*released, 500u);
  EXPECT_GT(*released * 2, *held) << "the release keeps what was shown, held " << *held << " released " << *released;
}

// A thin stroke shows with sharp edges (the texture's own texels, not the
// coarse display textures); undo takes it off the screen and redo brings it
// back, both within a few frames of the key and as sharp.
TEST(WindowDisplay, AThinStrokeIsSharpAndUndoAndRedoShowAtOnce) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  enum class Step { Hover, Stroke, Painted, Undone, Redone, Done } step = Step::Hover;
  std::optional<testing::ScreenImage> before;
  std::optional<int> painted_edge, redone_edge;
  std::optional<std::size_t> painted_red, undone_red, redone_red;
  std::optional<float> radius;
  float cx = 0, cy = 0;
  int samples = 0, mark = 0;
  const bool ran = run_session([&](const Frame& f) {
    const Box box = Box::of(f.panel);
    switch (step) {
      case Step::Hover:
        if (f.frame == 0) {
          testing::choose_brush_colour(f.s.app, {1, 0, 0, 1});
          std::tie(cx, cy) = testing::centre_of(f.panel);
          f.input.move(cx, cy);
          return true;
        }
        // The brush's radius, four screen pixels, once the hover has the
        // tool view.
        if (!radius) radius = radius_for_pixels(f, 4.0f);
        if (!radius) return f.frame < 200;
        f.state().editor.global_tool_state.radius[0].set(*radius);
        before = f.screen();
        f.input.press(cx - 60, cy);
        step = Step::Stroke;
        return true;
      case Step::Stroke:
        if (samples < 30) {
          ++samples;
          f.input.move(cx - 60 + 4.0f * samples, cy);
          return true;
        }
        f.input.release(cx + 60, cy);
        step = Step::Painted;
        mark = f.frame;
        return true;
      case Step::Painted: {
        if (f.frame - mark < 10) return true;
        const testing::ScreenImage now = f.screen();
        painted_edge = stroke_edge(now, *before, static_cast<int>(cx), static_cast<int>(cy));
        painted_red = new_red_pixels(now, *before, box);
        f.input.key(XK_z, {XK_Control_L});
        step = Step::Undone;
        mark = f.frame;
        return true;
      }
      case Step::Undone:
        // The key reaches the program in the next frame or the one after.
        if (f.frame - mark < 4) return true;
        undone_red = new_red_pixels(f.screen(), *before, box);
        f.input.key(XK_z, {XK_Control_L, XK_Shift_L});
        step = Step::Redone;
        mark = f.frame;
        return true;
      case Step::Redone: {
        if (f.frame - mark < 4) return true;
        const testing::ScreenImage now = f.screen();
        redone_edge = stroke_edge(now, *before, static_cast<int>(cx), static_cast<int>(cy));
        redone_red = new_red_pixels(now, *before, box);
        step = Step::Done;
        return false;
      }
      case Step::Done: break;
    }
    return false;
  });
  ASSERT_TRUE(ran) << "the program never showed the demonstration model (or the display has no XTEST)";
  ASSERT_TRUE(radius) << "no tool view under the pointer";
  ASSERT_TRUE(painted_red && undone_red && redone_red);
  EXPECT_GT(*painted_red, 100u) << "a 120-pixel stroke 8 pixels wide";
  ASSERT_TRUE(painted_edge) << "no band of paint across the stroke's middle";
  // From the model's colour to the paint within a row or two (the coarse
  // display textures spread this thin stroke's edge over five or more).
  EXPECT_LE(*painted_edge, 2);
  EXPECT_LE(*undone_red, *painted_red / 10) << "undo takes the paint off the screen";
  EXPECT_GE(*redone_red, *painted_red * 9 / 10) << "redo puts it back";
  ASSERT_TRUE(redone_edge);
  EXPECT_LE(*redone_edge, 2) << "as sharp as before";
}

// The gradient dragged across the model shows its ramp before the release:
// the paint colour at full strength where the drag began, fading towards
// its end.
TEST(WindowDisplay, TheGradientShowsItsRampWhileDragged) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<testing::ScreenImage> before, held;
  float cx = 0, cy = 0;
  int samples = 0, mark = 0;
  const bool ran = run_session([&](const Frame& f) {
    if (f.frame == 0) {
      testing::choose_brush_colour(f.s.app, {1, 0, 0, 1});
      f.s.app.driver().post(editor::box_editor_action(editor::SelectTool{editor::ToolKind::Gradient}));
      std::tie(cx, cy) = testing::centre_of(f.panel);
      f.input.move(cx - 80, cy);
      return true;
    }
    if (f.frame == 5) {
      before = f.screen();
      f.input.press(cx - 80, cy);
      return true;
    }
    if (f.frame < 6) return true;
    if (samples < 20) {
      ++samples;
      f.input.move(cx - 80 + 8.0f * samples, cy);
      mark = f.frame;
      return true;
    }
    if (f.frame - mark < 5) return true;
    held = f.screen();
    f.input.release(cx + 80, cy);
    return false;
  });
  ASSERT_TRUE(ran) << "the program never showed the demonstration model (or the display has no XTEST)";
  ASSERT_TRUE(before && held);
  // The mean redness gained over a short column at points along the drag.
  auto gain_at = [&](float x) {
    float sum = 0;
    int n = 0;
    for (int y = static_cast<int>(cy) - 10; y <= static_cast<int>(cy) + 10; ++y) {
      const auto p = held->at(static_cast<int>(x), y), q = before->at(static_cast<int>(x), y);
      if (!p || !q) continue;
      sum += redness(*p) - redness(*q);
      ++n;
    }
    return n ? sum / static_cast<float>(n) : 0.0f;
  };
  const float start = gain_at(cx - 80), middle = gain_at(cx), end = gain_at(cx + 70);
  EXPECT_GT(start, 0.3f) << "full paint at the start of the drag";
  EXPECT_LT(middle, start - 0.1f) << "fading along the drag: middle " << middle;
  EXPECT_LT(end, middle) << "and less again near its end: " << end;
}

// The commit tools other than the gradient show their effect while the
// button is held, over the model under the drag: the filter turns it redder,
// the lasso of the shape clip fills with the paint colour, the stamp grows
// from where the drag began and the decal lies under the pointer. The
// release keeps what was shown.
TEST(WindowDisplay, TheCommitToolsPreviewWhileDragged) {
  QUODA_REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    editor::ToolKind tool;
    // The pointer's offset from the panel's centre at move k of `moves`
    // (k = 0 is the press).
    std::function<std::pair<float, float>(int k)> path;
    int moves;
  };
  const Case cases[] = {
      {"filter", editor::ToolKind::Filter, [](int k) { return std::pair{-80.0f + 8.0f * k, 0.0f}; }, 20},
      {"shape clip", editor::ToolKind::ShapeClip,
       [](int k) {
         const float a = 6.2831853f * static_cast<float>(k) / 24.0f;
         return std::pair{60.0f * std::cos(a), 60.0f * std::sin(a)};
       },
       24},
      {"stamp", editor::ToolKind::Stamp, [](int k) { return std::pair{3.0f * k, 0.0f}; }, 15},
      {"decal", editor::ToolKind::Decal, [](int k) { return std::pair{-20.0f + 2.0f * k, 0.0f}; }, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::IsolatedUser user;
    std::optional<testing::ScreenImage> before;
    std::optional<std::size_t> held, released;
    float cx = 0, cy = 0;
    int samples = 0, mark = 0;
    const bool ran = run_session([&](const Frame& f) {
      auto at = [&](int k) {
        const auto [dx, dy] = c.path(k);
        return std::pair{cx + dx, cy + dy};
      };
      if (f.frame == 0) {
        testing::choose_brush_colour(f.s.app, {1, 0, 0, 1});
        f.s.app.driver().post(editor::box_editor_action(editor::SelectTool{c.tool}));
        std::tie(cx, cy) = testing::centre_of(f.panel);
        const auto [x, y] = at(0);
        f.input.move(x, y);
        return true;
      }
      if (f.frame == 5) {
        before = f.screen();
        const auto [x, y] = at(0);
        f.input.press(x, y);
        return true;
      }
      if (f.frame < 6) return true;
      if (samples < c.moves) {
        ++samples;
        const auto [x, y] = at(samples);
        f.input.move(x, y);
        mark = f.frame;
        return true;
      }
      if (!held) {
        if (f.frame - mark < 5) return true;
        held = new_red_pixels(f.screen(), *before, Box::of(f.panel));
        const auto [x, y] = at(c.moves);
        f.input.release(x, y);
        mark = f.frame;
        return true;
      }
      if (f.frame - mark < 10) return true;
      released = new_red_pixels(f.screen(), *before, Box::of(f.panel));
      return false;
    });
    ASSERT_TRUE(ran) << "the program never showed the demonstration model (or the display has no XTEST)";
    ASSERT_TRUE(held && released);
    // The smallest, the decal of the default radius, covers some 500
    // pixels. The release must keep what the preview showed: the commit
    // writes the texels the preview showed into the layer.
    EXPECT_GT(*held, 200u) << "the preview on the screen with the button held";
    EXPECT_GT(*released * 2, *held) << "the release keeps what was shown, held " << *held << " released " << *released;
  }
}

}  // namespace
}  // namespace launcher
