// The gradient tool in the running program (Xvfb and lavapipe), dragged
// with the X server's own pointer events across the demonstration model's
// stand: the layer gets a ramp along the drag, the primary colour at full
// strength where the drag began fading to nothing (the layer as it was)
// where it ended, and with the model's mirror symmetry the mirrored ramp
// over it.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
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
  mathlib::Vec3 position;  // of the surface at that texel's centre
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
                      static_cast<std::uint32_t>(p->uv.y * static_cast<float>(slot.layer_resolution.y))},
                     p->position});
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

// The coverage of a linear ramp in scene space at surface point `p`, from
// `start` (full) to `end` (nothing): 1 - clamp((p - start) . d / |d|^2, 0, 1)
// with d = end - start.
float linear_ramp(mathlib::Vec3 p, mathlib::Vec3 start, mathlib::Vec3 end) {
  const mathlib::Vec3 d = end - start;
  return 1.0f - std::clamp(mathlib::dot(p - start, d) / mathlib::dot(d, d), 0.0f, 1.0f);
}

// What one drag of the gradient left: the three points of the drag (press,
// middle, release) and, per point, the colour domain's texel before and
// after, and the brush's flow.
struct GradientRun {
  DragPoint points[3];
  Color before[3], after[3];
  float flow = 0;
  mathlib::Mat4 symmetry_frame;
};

// A linear gradient in scene space (red primary) dragged with the mouse
// from a fifth in from the left of the stand's visible side to a fifth in
// from its right, with the model's mirror symmetry across its X axis on or
// off; read once the commit's undo step is there.
std::optional<GradientRun> drag_gradient(bool symmetry) {
  GradientRun out;
  std::vector<DragPoint> row;
  std::size_t steps_before = 0;
  int drags = 0;
  bool read = false;
  std::vector<std::array<std::optional<Color>, 3>> before;  // per domain
  const std::vector<Step> steps = {
      [symmetry](CallbackState& s, StepRun& run, int f) {
        if (f == 0) {
          testing::choose_brush_colour(s.app, {1, 0, 0, 1});
          s.app.driver().post(editor::box_editor_action(editor::SelectTool{editor::ToolKind::Gradient}));
          s.app.driver().post(editor::box_editor_action(editor::SetSymmetry{0, 0, symmetry}));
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
        out.points[0] = row[row.size() / 5];
        out.points[1] = row[row.size() / 2];
        out.points[2] = row[row.size() - 1 - row.size() / 5];
        steps_before = s.app.state().history.undo_steps().size();
        for (std::size_t d = 0; d < 8; ++d) {
          before.emplace_back();
          for (int i = 0; i < 3; ++i) before[d][i] = layer_texel(s.app.state().model, d, out.points[i].texel);
        }
        run.input->mouse(Mouse::Press, out.points[0].x, out.points[0].y);
        return true;
      },
      [&](CallbackState&, StepRun& run, int) {
        ++drags;
        const float k = static_cast<float>(drags) / 20.0f;
        run.input->mouse(Mouse::Drag, out.points[0].x + (out.points[2].x - out.points[0].x) * k, out.points[0].y);
        return drags == 20;
      },
      [&](CallbackState&, StepRun& run, int f) {
        if (f == 5) run.input->mouse(Mouse::Release, out.points[2].x, out.points[2].y);
        return f >= 5;
      },
      // The commit runs at the release; its step shows it is done.
      [&](CallbackState& s, StepRun&, int f) {
        return s.app.state().history.undo_steps().size() > steps_before || f > 2000;
      },
      wait(10),
      [&](CallbackState& s, StepRun&, int) {
        const core::state::State& state = s.app.state();
        // The domain whose texel at the press is the reddest: the colour.
        float reddest = -1.0f;
        std::size_t domain = 0;
        for (std::size_t d = 0; d < 8; ++d)
          if (const auto c = layer_texel(state.model, d, out.points[0].texel); c && c->r - c->g > reddest) {
            reddest = c->r - c->g;
            domain = d;
          }
        read = true;
        for (int i = 0; i < 3; ++i) {
          const auto after = layer_texel(state.model, domain, out.points[i].texel);
          if (!after || !before[domain][i]) read = false;
          if (read) {
            out.after[i] = *after;
            out.before[i] = *before[domain][i];
          }
        }
        out.flow = state.editor.global_tool_state.flow.get();
        out.symmetry_frame = state.model.surfaces.surfaces[0].symmetry.local_space;
        return true;
      },
  };
  if (!run_steps(steps)) {
    ADD_FAILURE() << "the program never showed the demonstration model";
    return std::nullopt;
  }
  if (row.size() < 40) {
    ADD_FAILURE() << "the stand's side is not on the screen";
    return std::nullopt;
  }
  if (!read) {
    ADD_FAILURE() << "no texels read";
    return std::nullopt;
  }
  return out;
}

// The texels at the press, halfway and at the release hold the layer's
// colour with the primary painted over it at the ramp's coverage (times the
// flow), then, with symmetry, at the coverage of the ramp mirrored across
// the symmetry plane (the demo's frame: the world's, so x -> -x), each
// composited over the last in premultiplied colour. Without symmetry the
// press is red, the release as it was and halfway between the two.
TEST(WindowGradient, ALinearSceneGradientRampsFromThePressToTheRelease) {
  QUODA_REQUIRE_DISPLAY();
  for (const bool symmetry : {false, true}) {
    SCOPED_TRACE(symmetry ? "mirror symmetry on" : "mirror symmetry off");
    testing::IsolatedUser user;
    const std::optional<GradientRun> run = drag_gradient(symmetry);
    if (!run) continue;
    ASSERT_EQ(run->symmetry_frame, mathlib::Mat4{}) << "the demo's symmetry frame is the world's";
    const mathlib::Vec3 start = run->points[0].position, end = run->points[2].position;
    auto mirror = [](mathlib::Vec3 p) { return mathlib::Vec3{-p.x, p.y, p.z}; };
    const char* names[] = {"at the press", "halfway", "at the release"};
    for (int i = 0; i < 3; ++i) {
      const mathlib::Vec3 p = run->points[i].position;
      std::vector<float> coverages{linear_ramp(p, start, end)};
      if (symmetry) coverages.push_back(linear_ramp(p, mirror(start), mirror(end)));
      Color expected = run->before[i];
      for (const float c : coverages) {
        const float a = c * run->flow;
        expected = {a + expected.r * (1 - a), expected.g * (1 - a), expected.b * (1 - a),
                    a + expected.a * (1 - a)};
      }
      const Color& got = run->after[i];
      auto text = [](const Color& c) {
        return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
               std::to_string(c.a);
      };
      SCOPED_TRACE(std::string(names[i]) + ": " + text(got) + ", expected " + text(expected) + ", before " +
                   text(run->before[i]));
      EXPECT_NEAR(got.r, expected.r, 0.03f);
      EXPECT_NEAR(got.g, expected.g, 0.03f);
      EXPECT_NEAR(got.b, expected.b, 0.03f);
    }
    if (!symmetry) {
      // The plain ramp's three marks, for any layer colour.
      EXPECT_GT(run->after[0].r, 0.95f);
      EXPECT_LT(run->after[0].g, 0.05f);
      EXPECT_NEAR(run->after[2].g, run->before[2].g, 0.01f);
      EXPECT_GT(run->after[1].g, 0.2f * run->before[1].g);
      EXPECT_LT(run->after[1].g, 0.8f * run->before[1].g);
    }
  }
}

}  // namespace
}  // namespace launcher
