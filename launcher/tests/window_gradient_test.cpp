// The gradient tool in the running program (Xvfb and lavapipe), dragged
// with the X server's own pointer events across the demonstration model's
// stand: the layer gets a ramp along the drag, the primary colour at full
// strength where the drag began fading to nothing (the layer as it was)
// where it ended.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/tool_state.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/color/color.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers define macros such as `None`: after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
namespace t = core::state::tool;
using mathlib::color::Color;
using testing::Mouse;
using testing::Step;
using testing::StepRun;
using testing::run_steps;
using testing::wait;

// A point of the drag: where it is in the window and the layer texel it
// shows.
struct DragPoint {
  float x = 0, y = 0;
  mathlib::UVec2 texel;
};

// The points of the stand's side that the 3D panel shows on the screen row
// through the middle of the stand's height (world y 0.2), left to right:
// the pick records of the panel's first view.
std::vector<DragPoint> stand_row(const core::state::State& state, float panel_x, float panel_y) {
  std::vector<DragPoint> out;
  if (state.render.viewports.empty() || state.render.viewports[0].tool_blit_slots.empty()) return out;
  const t::ToolBlitSlot& slot = state.render.viewports[0].tool_blit_slots[0];
  // The row whose records lie nearest to height 0.2 at the horizontal middle.
  std::optional<std::int64_t> row;
  float best = 1.0f;
  const std::int64_t middle = slot.resolution.x / 2;
  for (std::int64_t y = 0; y < slot.resolution.y; ++y)
    if (const t::ToolBlitPixel* p = slot.pixel_at(middle, y); p && p->has_triangle() && p->position.y < 0.39f &&
                                                              std::abs(p->position.y - 0.2f) < best) {
      best = std::abs(p->position.y - 0.2f);
      row = y;
    }
  if (!row || best > 0.05f) return out;
  for (std::int64_t x = 0; x < slot.resolution.x; ++x)
    if (const t::ToolBlitPixel* p = slot.pixel_at(x, *row);
        p && p->has_triangle() && p->position.y > 0.05f && p->position.y < 0.35f)
      out.push_back({panel_x + static_cast<float>(x) + 0.5f, panel_y + static_cast<float>(*row) + 0.5f,
                     {static_cast<std::uint32_t>(p->uv.x * static_cast<float>(slot.layer_resolution.x)),
                      static_cast<std::uint32_t>(p->uv.y * static_cast<float>(slot.layer_resolution.y))}});
  return out;
}

// The colour (premultiplied) of texel `texel` in the canvas of domain
// `domain` of the active surface's active layer.
std::optional<Color> layer_texel(const core::model::Model& model, std::size_t domain, mathlib::UVec2 texel) {
  const auto active = model.surfaces.active_surface_idx;
  if (!active || *active >= model.surfaces.surfaces.size()) return std::nullopt;
  const auto set = model.surfaces.surfaces[*active].texture_set_idx;
  if (!set || *set >= model.texture_sets.size()) return std::nullopt;
  const core::model::TextureSet& ts = model.texture_sets[*set];
  std::shared_lock lock(ts.canvas_lock);
  const core::model::layer::CanvasLayer* layer = ts.active_layer();
  if (!layer || domain >= layer->domain_storages.size()) return std::nullopt;
  const auto* canvas = layer->domain_storages[domain].canvas();
  if (!canvas || texel.x >= canvas->width() || texel.y >= canvas->height()) return std::nullopt;
  return canvas->get_pixel(texel.x, texel.y);
}

// A linear gradient in scene space, red primary and black secondary,
// dragged from the left part of the stand's side to the right part: red at
// full strength at the press, nothing at the release, and in between a red
// weaker than at the press.
// Disabled while the demonstration model's three parts share one UV square
// of their texture set: the gradient runs over every triangle of the
// surface, so each texel of the stand also gets the ramp's value at the
// sphere's and the ring's points that share it (the last one painted wins),
// and the model's mirror symmetry paints the mirrored ramp over it too.
TEST(WindowGradient, DISABLED_ALinearSceneGradientRampsFromThePressToTheRelease) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  std::vector<DragPoint> row;
  DragPoint from, middle, to;
  std::size_t steps_before = 0;
  int drags = 0;
  std::optional<Color> at_from, at_middle, at_to;
  std::size_t domain = 0;
  std::vector<std::optional<Color>> before;  // at the release's texel, per domain
  const std::vector<Step> steps = {
      [](CallbackState& s, StepRun& run, int f) {
        if (f == 0) {
          testing::choose_brush_colour(s.app, {1, 0, 0, 1});
          s.app.driver().post(editor::box_editor_action(editor::SelectTool{editor::ToolKind::Gradient}));
        }
        run.input->move(run.cx + static_cast<float>(f % 3), run.cy);
        return f >= 10;
      },
      [](CallbackState& s, StepRun&, int) {
        const auto& tool = s.app.state().editor.tools.selected;
        if (!tool) return false;
        std::unique_lock lock(tool->lock);
        auto* options = tool->options.get_if<t::GradientOptions>();
        if (!options) return false;
        options->gradient_module.shape.set(t::GradientShape::Linear);
        options->gradient_module.space.set(t::GradientSpace::Scene);
        return true;
      },
      wait(10),
      [&](CallbackState& s, StepRun& run, int f) {
        const tk::Node* panel = testing::find_node(s.app, "v0");
        row = stand_row(s.app.state(), static_cast<float>(panel->layout.absolute.x / tk::kLuPixel),
                        static_cast<float>(panel->layout.absolute.y / tk::kLuPixel));
        if (row.size() < 40) {
          run.input->move(run.cx + static_cast<float>(f % 3), run.cy);
          return f > 200;
        }
        // A fifth in from either end of the stand's visible side.
        from = row[row.size() / 5];
        to = row[row.size() - 1 - row.size() / 5];
        middle = row[row.size() / 2];
        steps_before = s.app.state().history.undo_steps().size();
        for (std::size_t d = 0; d < 8; ++d) before.push_back(layer_texel(s.app.state().model, d, to.texel));
        run.input->mouse(Mouse::Press, from.x, from.y);
        return true;
      },
      [&](CallbackState&, StepRun& run, int) {
        ++drags;
        const float k = static_cast<float>(drags) / 20.0f;
        run.input->mouse(Mouse::Drag, from.x + (to.x - from.x) * k, from.y);
        return drags == 20;
      },
      [&](CallbackState&, StepRun& run, int f) {
        if (f == 5) run.input->mouse(Mouse::Release, to.x, to.y);
        return f >= 5;
      },
      // The commit runs at the release; its step shows it is done.
      [&](CallbackState& s, StepRun&, int f) {
        return s.app.state().history.undo_steps().size() > steps_before || f > 2000;
      },
      wait(10),
      [&](CallbackState& s, StepRun&, int) {
        const core::model::Model& model = s.app.state().model;
        // The domain whose texel at the press is the reddest: the colour.
        float reddest = -1.0f;
        for (std::size_t d = 0; d < 8; ++d)
          if (const auto c = layer_texel(model, d, from.texel); c && c->r - c->g > reddest) {
            reddest = c->r - c->g;
            domain = d;
          }
        at_from = layer_texel(model, domain, from.texel);
        at_middle = layer_texel(model, domain, middle.texel);
        at_to = layer_texel(model, domain, to.texel);
        return true;
      },
  };
  ASSERT_TRUE(run_steps(steps)) << "the program never showed the demonstration model";
  ASSERT_GE(row.size(), 40u) << "the stand's side is not on the screen";
  ASSERT_TRUE(at_from && at_middle && at_to);
  auto text = [](const Color& c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
  };
  // Premultiplied: the red part is the coverage the ramp gave.
  EXPECT_GT(at_from->r, 0.9f) << "at the press: " << text(*at_from);
  EXPECT_LT(at_from->g, 0.1f) << text(*at_from);
  ASSERT_LT(domain, before.size());
  ASSERT_TRUE(before[domain]);
  // At the release the ramp has run out: the texel is as it was.
  EXPECT_NEAR(at_to->r, before[domain]->r, 0.02f) << "at the release: " << text(*at_to) << ", before "
                                                  << text(*before[domain]);
  EXPECT_NEAR(at_to->g, before[domain]->g, 0.02f) << text(*at_to);
  EXPECT_GT(at_middle->r, at_to->r + 0.2f) << "halfway: " << text(*at_middle);
  EXPECT_LT(at_middle->r, at_from->r - 0.2f) << "halfway: " << text(*at_middle);
}

}  // namespace
}  // namespace launcher
