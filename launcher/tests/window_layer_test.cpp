// A user adds a layer and paints into it at a quarter opacity, with the
// mouse (the X server's pointer) in the running program (Xvfb and lavapipe): the inspector bar's
// Layer button, New Canvas, the new layer's opacity slider dragged over
// several frames down to about a quarter, then a red stroke across the
// model. The layer keeps the dragged opacity, its canvas holds the red, and
// the 3D panel shows the red blended over the base: the stroke reddens the
// model while the base still shows through it. And a new canvas layer laid
// over a metal layer leaves the model on the 3D panel as it looked.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/domain.hpp"
#include "core/model/layout.hpp"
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
using testing::click;
using testing::Mouse;
using testing::Step;
using testing::StepRun;
using testing::wait;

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
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<testing::ScreenImage> before, painted;
  std::optional<Change> change;
  std::size_t layers_before = 0, layers_after = 0, texels_before = 0, texels_after = 0;
  std::optional<float> opacity;
  float left = 0, width = 0, sy = 0;
  int samples = 0;
  const std::vector<Step> steps = {
      act([&](CallbackState& s, StepRun&) {
        core::state::State& state = s.app.state();
        // Only the Color domain takes paint, from the paint brush in red.
        state.model.domains.mask.edit_enabled = false;
        for (core::model::Domain& d : state.model.domains.custom)
          d.edit_enabled = d.usage == core::model::DomainUsage::Color;
        testing::choose_brush_colour(s.app, {1, 0, 0, 1});
        texels_before = testing::red_texels(state.model);
        layers_before = state.model.texture_sets.at(0).layers.size();
      }),
      wait(5),
      click("Layer"),
      wait(5),
      click("inspector.layer.new_canvas"),
      [&](CallbackState& s, StepRun& run, int f) {
        if (f > 300) run.failure = "no new layer";
        return s.app.state().model.texture_sets.at(0).layers.size() == layers_before + 1;
      },
      wait(5),
      // The opacity slider of the new, active layer: pressed near its right
      // end, then one pointer sample a frame down to a quarter.
      [&](CallbackState& s, StepRun& run, int f) {
        if (samples == 0) {
          const tk::Node* slider = testing::find_node(s.app, "layer_opacity");
          if (!slider || slider->layout.size.x <= 0) {
            if (f > 300) run.failure = "no layer_opacity slider";
            return false;
          }
          left = slider->layout.absolute.x / static_cast<float>(tk::kLuPixel);
          width = slider->layout.size.x / static_cast<float>(tk::kLuPixel);
          sy = testing::centre_of(*slider).second;
          run.input->mouse(Mouse::Press, left + width * 0.9f, sy);
          samples = 1;
        } else if (samples <= 13) {
          run.input->mouse(Mouse::Drag, left + width * (0.9f - 0.05f * static_cast<float>(samples)), sy);
          ++samples;
        } else {
          run.input->mouse(Mouse::Release, left + width * 0.25f, sy);
          return true;
        }
        return false;
      },
      wait(10),
      [&](CallbackState& s, StepRun& run, int) {
        const tk::Node* panel = testing::find_node(s.app, "v0");
        if (!panel) {
          run.failure = "no 3D panel";
          return false;
        }
        if (const auto* layer = s.app.state().model.texture_sets.at(0).active_layer()) opacity = layer->blend_factor;
        // The view as it is now, the new layer still empty: the base.
        before = run.screen();
        std::tie(run.cx, run.cy) = testing::centre_of(*panel);
        return true;
      },
      testing::stroke(),
      wait(30),
      act([&](CallbackState& s, StepRun& run) {
        core::state::State& state = s.app.state();
        painted = run.screen();
        if (const tk::Node* panel = testing::find_node(s.app, "v0")) change = compare(*before, *painted, *panel);
        layers_after = state.model.texture_sets.at(0).layers.size();
        texels_after = testing::red_texels(state.model);
      }),
  };
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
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

// Over the 3D panel, the pixels (0xRRGGBB) in which `base` and `changed`
// differ by more than 2 in some channel, and how many of them `later` shows
// otherwise than `changed`: what of the change was taken away again.
struct Kept {
  std::size_t changed = 0;
  std::size_t lost = 0;
};

Kept kept(const testing::ScreenImage& base, const testing::ScreenImage& changed, const testing::ScreenImage& later,
          const tk::Node& node) {
  auto differ = [](std::optional<std::uint32_t> p, std::optional<std::uint32_t> q) {
    if (!p || !q) return false;
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((*p >> shift) & 0xFFu) - static_cast<int>((*q >> shift) & 0xFFu);
      if (d > 2 || d < -2) return true;
    }
    return false;
  };
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  Kept k;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      if (!differ(base.at(x, y), changed.at(x, y))) continue;
      ++k.changed;
      if (differ(changed.at(x, y), later.at(x, y))) ++k.lost;
    }
  return k;
}

// A step that waits until no notification card is left (each leaves the
// list when it expires), then 10 frames more for the screen to show it.
Step without_notifications() {
  auto quiet = std::make_shared<int>(0);
  return [quiet](CallbackState& s, StepRun& run, int f) {
    if (f == 0 || !s.app.state().notifications->snapshot().empty()) *quiet = 0;
    else ++*quiet;
    if (f > 2000) run.failure = "a notification stayed";
    return *quiet > 10;
  };
}

// A user who made the model's active layer metal, with the 3D panel showing
// the material, adds a new canvas layer with the inspector's New Canvas: the
// metal stays on the screen, since an unpainted layer changes nothing.
TEST(WindowLayer, ANewCanvasOverAMetalLayerLeavesTheModelAsItLooked) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<testing::ScreenImage> plain, metal, added;
  std::size_t layers_before = 0;
  Kept metal_kept;
  bool metal_disabled_in_new_layer = false;
  const std::vector<Step> steps = {
      act([&](CallbackState& s, StepRun&) {
        for (core::model::Panel& panel : s.app.state().model.layout.panels)
          panel.settings_3d.shading_mode.set(core::model::ShadingMode::Pbr);
      }),
      click("Layer"),
      without_notifications(),
      act([&](CallbackState&, StepRun& run) { plain = run.screen(); }),
      // A metalness domain, and the active layer all metal.
      act([&](CallbackState& s, StepRun&) {
        core::state::State& state = s.app.state();
        state.apply(core::state::editor::AddDomain{"Metallic", core::model::DomainUsage::Metalness,
                                                   core::model::CanvasFormat::ByteChannel});
        const std::uint64_t slot = state.model.domains.count() - 1;
        const auto& set = state.model.texture_sets.at(0);
        const std::uint64_t layer = set.active_layer_idx.value_or(0);
        layers_before = set.layers.size();
        state.apply(core::state::editor::SetLayerDomainStorage{0, layer, slot, 2});
        state.apply(core::state::editor::FillLayer{0, layer, slot, {1, 1, 1, 1}});
      }),
      without_notifications(),
      act([&](CallbackState&, StepRun& run) { metal = run.screen(); }),
      click("inspector.layer.new_canvas"),
      [&](CallbackState& s, StepRun& run, int f) {
        if (f > 300) run.failure = "no new layer";
        return s.app.state().model.texture_sets.at(0).layers.size() == layers_before + 1;
      },
      without_notifications(),
      act([&](CallbackState& s, StepRun& run) {
        added = run.screen();
        const core::model::TextureSet& set = s.app.state().model.texture_sets.at(0);
        if (const auto* layer = set.active_layer(); layer && !layer->domain_storages.empty())
          metal_disabled_in_new_layer = layer->domain_storages.back().is_disabled();
        const tk::Node* panel = testing::find_node(s.app, "v0");
        if (!panel) {
          run.failure = "no 3D panel";
          return;
        }
        metal_kept = kept(*plain, *metal, *added, *panel);
      }),
  };
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  std::fprintf(stderr, "pixels the metal changed %zu, of them changed back by the new layer %zu\n",
               metal_kept.changed, metal_kept.lost);
  EXPECT_TRUE(metal_disabled_in_new_layer);
  EXPECT_GT(metal_kept.changed, 10000u) << "the metal shows on the 3D panel";
  EXPECT_EQ(metal_kept.lost, 0u) << "the new layer took the metal away";
}

}  // namespace
}  // namespace launcher
