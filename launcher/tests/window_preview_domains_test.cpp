// A gradient's preview in the running program (Xvfb and lavapipe), dragged
// with the X server's own pointer over the demonstration model shaded with
// its material: a metal band painted with the brush into the base layer's
// metalness stays on the screen while the gradient paints the colour layer
// above it (which holds no metalness), with the button held and after the
// release, with the model's mirror symmetry off and on.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers define macros such as `None`: after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace editor = core::state::editor;
using testing::ScreenImage;
using testing::Step;
using testing::StepRun;
using testing::run_steps;
using testing::wait;

// The domains of the demonstration document once the metalness is added:
// the mask, the colour, the metalness.
constexpr std::size_t kColour = 1, kMetal = 2;
// Its layers: the grey base and the colour picture over it (active).
constexpr std::size_t kBase = 0, kColourLayer = 1;
// The stroke and the drag run this far left and right of the panel's
// centre, along its middle row; the pointer waits this far below it.
constexpr float kReach = 80.0f, kAside = 60.0f;

using Pixel = std::pair<int, int>;  // window pixels, x then y

// The largest difference of a channel between two screen pixels (0xRRGGBB),
// 0 .. 255.
int channel_difference(std::uint32_t p, std::uint32_t q) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d = std::max(d, std::abs(static_cast<int>((p >> shift & 0xFFu)) - static_cast<int>((q >> shift & 0xFFu))));
  return d;
}

float luminance(std::uint32_t p) {
  return 0.299f * static_cast<float>(p >> 16 & 0xFFu) + 0.587f * static_cast<float>(p >> 8 & 0xFFu) +
         0.114f * static_cast<float>(p & 0xFFu);
}

// What one run left on the screen: before the band, with the band, while
// the gradient is held and after its release; and the panel's centre.
struct Screens {
  ScreenImage plain, band, held, released;
  float cx = 0, cy = 0;
};

// The band: a brush stroke across the panel's middle into the base layer's
// metalness, the colour not edited; then the gradient in red along the
// same line on the colour layer, the metalness not edited. The screens are
// read with the pointer below the line.
std::optional<Screens> run_band_and_gradient(bool symmetry) {
  auto out = std::make_shared<Screens>();
  auto steps_before = std::make_shared<std::size_t>(0);
  auto post = [](CallbackState& s, editor::EditorAction a) {
    s.app.driver().post(editor::box_editor_action(std::move(a)));
  };
  auto undo_grew = [steps_before](CallbackState& s, StepRun& run, int f) {
    if (s.app.state().history.undo_steps().size() > *steps_before) return true;
    if (f > 600) run.failure = "no undo step";
    return false;
  };
  // The press at the line's left end, then a move every other frame
  // along it, the last at its right end; `release` there after `hold`
  // frames, the screen read just before.
  auto sweep = [steps_before](int moves, ScreenImage* held) {
    return [=](CallbackState& s, StepRun& run, int f) {
      if (f == 0) {
        *steps_before = s.app.state().history.undo_steps().size();
        run.input->press(run.cx - kReach, run.cy);
        return false;
      }
      const int k = f / 2;
      if (f % 2 == 0 && k <= moves)
        run.input->move(run.cx - kReach + 2.0f * kReach * static_cast<float>(k) / static_cast<float>(moves), run.cy);
      if (k <= moves + 5) return false;
      if (held) *held = run.screen();
      run.input->release(run.cx + kReach, run.cy);
      return true;
    };
  };
  const std::vector<Step> steps = {
      [=](CallbackState& s, StepRun&, int f) {
        if (f == 0) {
          post(s, editor::AddDomain{"Metallic", core::model::DomainUsage::Metalness,
                                    core::model::CanvasFormat::ByteChannel});
          post(s, editor::SetLayerDomainStorage{0, kBase, kMetal, 2});
          post(s, editor::ActivateLayer{0, kBase});
          post(s, editor::SetDomainEditEnabled{kColour, false});
          post(s, editor::SetDomainEditEnabled{kMetal, true});
          post(s, editor::SetSymmetry{0, 0, symmetry});
          // The panel shades the material: the metalness shows.
          s.app.state().model.layout.panels[0].settings_3d.shading_mode.set(core::model::ShadingMode::Pbr);
        }
        const core::model::Model& model = s.app.state().model;
        return model.domains.custom.size() == 2 && model.texture_sets[0].layers[kBase].domain_storages[kMetal].canvas();
      },
      [](CallbackState& s, StepRun& run, int) {
        // A wide white brush: full metal.
        testing::choose_brush_colour(s.app, {1, 1, 1, 1});
        s.app.state().editor.global_tool_state.radius[0].set(0.08f);
        run.input->move(run.cx - kReach, run.cy + kAside);
        return true;
      },
      wait(20),
      [out](CallbackState&, StepRun& run, int) {
        out->plain = run.screen();
        out->cx = run.cx;
        out->cy = run.cy;
        return true;
      },
      sweep(30, nullptr),
      undo_grew,
      [=](CallbackState& s, StepRun& run, int) {
        // The colour layer active and edited in red, the metalness not.
        testing::choose_brush_colour(s.app, {1, 0, 0, 1});
        post(s, editor::ActivateLayer{0, kColourLayer});
        post(s, editor::SetDomainEditEnabled{kMetal, false});
        post(s, editor::SetDomainEditEnabled{kColour, true});
        post(s, editor::SelectTool{editor::ToolKind::Gradient});
        run.input->move(run.cx - kReach, run.cy + kAside);
        return true;
      },
      wait(20),
      [out](CallbackState&, StepRun& run, int) {
        out->band = run.screen();
        return true;
      },
      sweep(20, &out->held),
      undo_grew,
      [](CallbackState&, StepRun& run, int) {
        run.input->move(run.cx - kReach, run.cy + kAside);
        return true;
      },
      wait(10),
      [out](CallbackState&, StepRun& run, int) {
        out->released = run.screen();
        return true;
      },
  };
  testing::StepOptions options;
  options.max_frames = 8000;
  if (!run_steps(steps, options)) return std::nullopt;
  return *out;
}

// The pixels around the line that the band changed on the screen.
std::set<Pixel> band_pixels(const Screens& s) {
  std::set<Pixel> out;
  const int x0 = static_cast<int>(s.cx - kReach) - 20, x1 = static_cast<int>(s.cx + kReach) + 20;
  const int y0 = static_cast<int>(s.cy) - 40, y1 = static_cast<int>(s.cy) + 40;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto p = s.band.at(x, y), q = s.plain.at(x, y);
      if (p && q && channel_difference(*p, *q) > 40) out.insert({x, y});
    }
  return out;
}

// How much darker `image` shows the band than the surface just above and
// below it: per band pixel, the mean luminance of the pixels two rows past
// the band's edges in its column less its own, averaged (0 .. 255).
float band_darkness(const std::set<Pixel>& band, const ScreenImage& image) {
  float sum = 0;
  int n = 0;
  for (const auto& [x, y] : band) {
    int up = y, down = y;
    while (band.contains({x, up})) --up;
    while (band.contains({x, down})) ++down;
    const auto p = image.at(x, y), a = image.at(x, up - 2), b = image.at(x, down + 2);
    if (!p || !a || !b) continue;
    sum += (luminance(*a) + luminance(*b)) / 2 - luminance(*p);
    ++n;
  }
  return n ? sum / static_cast<float>(n) : 0.0f;
}

// The band is dark metal on the lit model. With the gradient's button held,
// as after its release, the band's pixels are as dark against the surface
// around them as the band made them, and with the button held they show
// what the release shows: the preview paints the colour ramp the commit
// paints and leaves the metalness as the document holds it.
TEST(WindowPreviewDomains, APaintedMetalBandStaysOnScreenDuringAGradientDrag) {
  QUODA_REQUIRE_DISPLAY();
  for (const bool symmetry : {false, true}) {
    SCOPED_TRACE(symmetry ? "mirror symmetry on" : "mirror symmetry off");
    testing::IsolatedUser user;
    const std::optional<Screens> run = run_band_and_gradient(symmetry);
    ASSERT_TRUE(run) << "the program did not get through the steps";
    const std::set<Pixel> band = band_pixels(*run);
    ASSERT_GT(band.size(), 500u) << "the band on the screen";
    const float plain = band_darkness(band, run->plain);
    const float painted = band_darkness(band, run->band) - plain;
    const float held = band_darkness(band, run->held) - plain;
    const float released = band_darkness(band, run->released) - plain;
    std::printf("band of %zu pixels, darker than around it by %.1f painted, %.1f held, %.1f released\n", band.size(),
                painted, held, released);
    EXPECT_GT(painted, 60.0f) << "the band darker than the surface around it";
    EXPECT_GT(held, painted / 2) << "with the button held";
    EXPECT_GT(released, painted / 2) << "after the release";
    std::size_t apart = 0, ramp = 0;
    for (const auto& [x, y] : band) {
      const auto h = run->held.at(x, y), r = run->released.at(x, y), b = run->band.at(x, y);
      if (!h || !r || !b) continue;
      apart += channel_difference(*h, *r) > 24;
      ramp += channel_difference(*r, *b) > 24;
    }
    EXPECT_GT(ramp, band.size() / 10) << "the gradient over the band";
    EXPECT_LT(apart, band.size() / 50) << "band pixels the held gradient showed otherwise than the release, of "
                                       << band.size();
  }
}

}  // namespace
}  // namespace launcher
