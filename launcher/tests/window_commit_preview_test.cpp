// The commit tools in the running program (Xvfb and lavapipe), driven with
// the X server's own pointer events over the demonstration model and over a
// grid made by code whose halves share their texels: what the release
// writes into the layer is what the preview showed just before it.
// For every pixel of the 3D panel that shows the model, the preview's colour
// there is compared with the committed colour of the layer texel under it.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/tool_state.hpp"
#include "filesys/persistent_file.hpp"
#include "filesys/testing/temp_tree.hpp"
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
using mathlib::Vec2;
using mathlib::color::Color;
using testing::Mouse;
using testing::Step;
using testing::StepRun;
using testing::run_steps;
using testing::wait;

// One pixel of the 3D panel's first view that shows the model: the surface
// point there, the preview's colour just before the release and the colour
// of the layer texel under the pixel after it.
struct PixelPair {
  std::int64_t x = 0, y = 0;
  Vec2 uv;
  mathlib::Vec3 position;
  Color preview, committed;
  // The layer texel under the pixel.
  std::uint64_t column = 0, row = 0;
};

// A gesture of a painting tool: the tool, how its options are set, the
// paint colour, the symmetry and the pointer's path in panel pixels from the
// panel's centre (press at the first point, release at the last).
struct Gesture {
  std::string name;
  editor::ToolKind tool = editor::ToolKind::Gradient;
  std::function<void(t::ToolOptions&)> options;
  Color colour{1, 1, 1, 1};
  bool x_symmetry = false;
  std::vector<Vec2> path;
};

// The colour domain of the active layer: the first custom domain's index.
constexpr std::size_t kColorDomain = 1;

const core::model::layer::CanvasStorage* active_canvas(const core::model::Model& model, std::size_t domain) {
  const auto active = model.surfaces.active_surface_idx;
  if (!active || *active >= model.surfaces.surfaces.size()) return nullptr;
  const auto set = model.surfaces.surfaces[*active].texture_set_idx;
  if (!set || *set >= model.texture_sets.size()) return nullptr;
  const core::model::layer::CanvasLayer* layer = model.texture_sets[*set].active_layer();
  if (!layer || domain >= layer->domain_storages.size()) return nullptr;
  return layer->domain_storages[domain].canvas();
}

const core::model::TextureSet* active_set(const core::model::Model& model) {
  const auto active = model.surfaces.active_surface_idx;
  if (!active || *active >= model.surfaces.surfaces.size()) return nullptr;
  const auto set = model.surfaces.surfaces[*active].texture_set_idx;
  return set && *set < model.texture_sets.size() ? &model.texture_sets[*set] : nullptr;
}

// The active surface and its texture set, by index (0 when there is none).
std::size_t active_surface_index(const core::model::Model& model) {
  return model.surfaces.active_surface_idx.value_or(0);
}
std::size_t active_set_index(const core::model::Model& model) {
  const core::model::TextureSet* set = active_set(model);
  return set ? static_cast<std::size_t>(set - model.texture_sets.data()) : 0;
}

// What one gesture left: its pixel pairs, filled once it was read.
struct GestureRun {
  std::vector<PixelPair> pairs;
  bool read = false;
};

// The steps of `gesture` on a new, empty layer of the active surface's
// texture set with the gesture's paint colour, filling `out`: the layer, the tool and the
// surface's symmetry chosen, the press, one drag every few
// frames (so that the drag throttle takes each), the preview read after
// the last drag, the release at the same place, and once its undo step is
// there the committed texels under the pixels.
std::vector<Step> gesture_steps(const Gesture& gesture, GestureRun& out) {
  struct Progress {
    std::size_t steps_before = 0, layers_before = 0, drag = 0;
    float px = 0, py = 0;  // the panel's centre in window pixels
  };
  auto progress = std::make_shared<Progress>();
  GestureRun* run_out = &out;
  const Gesture* g = &gesture;
  return {
      [=](CallbackState& s, StepRun& run, int f) {
        if (f == 0) {
          testing::choose_brush_colour(s.app, g->colour);
          if (const core::model::TextureSet* set = active_set(s.app.state().model))
            progress->layers_before = set->layers.size();
          const core::model::Model& model = s.app.state().model;
          s.app.driver().post(
              editor::box_editor_action(editor::AddLayer{active_set_index(model), editor::NewLayerKind::Canvas}));
          s.app.driver().post(editor::box_editor_action(editor::SelectTool{g->tool}));
          s.app.driver().post(
              editor::box_editor_action(editor::SetSymmetry{active_surface_index(model), 0, g->x_symmetry}));
        }
        run.input->move(run.cx + static_cast<float>(f % 3), run.cy);
        const core::model::TextureSet* set = active_set(s.app.state().model);
        return (set && set->layers.size() > progress->layers_before) || f > 300;
      },
      [=](CallbackState& s, StepRun&, int) {
        const auto& tool = s.app.state().editor.tools.selected;
        if (!tool) return false;
        std::unique_lock lock(tool->lock);
        if (g->options) g->options(tool->options);
        return true;
      },
      wait(20),
      [=](CallbackState& s, StepRun& run, int) {
        std::tie(progress->px, progress->py) = testing::centre_of(*testing::find_node(s.app, "v0"));
        progress->steps_before = s.app.state().history.undo_steps().size();
        run.input->mouse(Mouse::Press, progress->px + g->path[0].x, progress->py + g->path[0].y);
        return true;
      },
      [=](CallbackState&, StepRun& run, int f) {
        if (f % 3 != 2) return false;
        const std::size_t i = ++progress->drag;
        if (i < g->path.size()) run.input->mouse(Mouse::Drag, progress->px + g->path[i].x, progress->py + g->path[i].y);
        return i + 1 >= g->path.size();
      },
      wait(10),
      [=](CallbackState& s, StepRun& run, int) {
        const core::state::State& state = s.app.state();
        if (state.render.viewports.empty() || state.render.viewports[0].tool_blit_slots.empty() ||
            kColorDomain >= state.render.viewports[0].tool_blit_slots[0].domain_canvases.canvases.size()) {
          run.failure = "no tool view with a preview canvas";
          return true;
        }
        const t::ToolBlitSlot& slot = state.render.viewports[0].tool_blit_slots[0];
        const core::model::layer::CanvasStorage& preview = slot.domain_canvases.canvases[kColorDomain];
        for (std::int64_t y = 0; y < slot.resolution.y; ++y)
          for (std::int64_t x = 0; x < slot.resolution.x; ++x)
            if (const t::ToolBlitPixel* p = slot.pixel_at(x, y); p && p->has_triangle())
              run_out->pairs.push_back({x, y, p->uv, p->position,
                                        preview.get_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)),
                                        {}});
        const Vec2 last = g->path.back();
        run.input->mouse(Mouse::Release, progress->px + last.x, progress->py + last.y);
        return true;
      },
      // The commit runs at the release; its step shows it is done.
      [=](CallbackState& s, StepRun&, int f) {
        return s.app.state().history.undo_steps().size() > progress->steps_before || f > 2000;
      },
      wait(5),
      [=](CallbackState& s, StepRun&, int) {
        const core::model::Model& model = s.app.state().model;
        const core::model::TextureSet* set = active_set(model);
        if (!set) return true;
        std::shared_lock lock(set->canvas_lock);
        const core::model::layer::CanvasStorage* canvas = active_canvas(model, kColorDomain);
        if (!canvas || canvas->width() == 0 || canvas->height() == 0) return true;
        const auto w = static_cast<float>(canvas->width()), h = static_cast<float>(canvas->height());
        for (PixelPair& pair : run_out->pairs) {
          const float u = pair.uv.x - std::floor(pair.uv.x), v = pair.uv.y - std::floor(pair.uv.y);
          const auto tx = std::min(static_cast<std::uint64_t>(u * w), canvas->width() - 1);
          const auto ty = std::min(static_cast<std::uint64_t>(v * h), canvas->height() - 1);
          pair.committed = canvas->get_pixel(tx, ty);
          pair.column = tx;
          pair.row = ty;
        }
        run_out->read = true;
        return true;
      },
  };
}

// Runs `gestures` one after the other in one run of the program, each on a
// layer of its own, after the steps of `before` (none: over the
// demonstration model as it starts); what each left, or none when the
// program did not get through them.
std::optional<std::vector<GestureRun>> run_gestures(const std::vector<Gesture>& gestures,
                                                    std::vector<Step> before = {}) {
  std::vector<GestureRun> runs(gestures.size());
  std::vector<Step> steps = std::move(before);
  for (std::size_t i = 0; i < gestures.size(); ++i)
    for (Step& step : gesture_steps(gestures[i], runs[i])) steps.push_back(std::move(step));
  testing::StepOptions options;
  options.max_frames = 12000;
  if (!run_steps(steps, options)) return std::nullopt;
  for (std::size_t i = 0; i < gestures.size(); ++i)
    if (!runs[i].read) {
      ADD_FAILURE() << gestures[i].name << ": the commit's texels were not read";
      return std::nullopt;
    }
  return runs;
}

// The points of a path through `corners`, about `step` pixels apart.
std::vector<Vec2> polyline(std::initializer_list<Vec2> corners, float step) {
  std::vector<Vec2> out;
  const std::vector<Vec2> c(corners);
  for (std::size_t i = 0; i + 1 < c.size(); ++i) {
    const Vec2 d = c[i + 1] - c[i];
    const int n = std::max(1, static_cast<int>(mathlib::length(d) / step));
    for (int k = 0; k < n; ++k) out.push_back(c[i] + d * (static_cast<float>(k) / static_cast<float>(n)));
  }
  out.push_back(c.back());
  return out;
}

// Pixels whose committed alpha differs from the preview's by more than
// `tolerance`, with the first few named.
std::size_t count_differing(const std::vector<PixelPair>& pairs, float tolerance, std::string* first) {
  std::size_t n = 0;
  for (const PixelPair& p : pairs)
    if (std::abs(p.committed.a - p.preview.a) > tolerance && ++n <= 5)
      *first += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") uv " + std::to_string(p.uv.x) + " " +
                std::to_string(p.uv.y) + ": preview " + std::to_string(p.preview.a) + ", committed " +
                std::to_string(p.committed.a) + ";";
  return n;
}

// A linear gradient in viewport space, white on a new layer, dragged across
// the demo model: the texel under every pixel holds after the release what
// the preview showed there before it, also along the UV seams where the
// sphere, the ring and the stand wrap from u = 1 back to u = 0 (a texel
// blended twice there showed as a bright line).
TEST(WindowCommitPreview, AViewportGradientCommitsWhatItsPreviewShowedAlongTheSeams) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  Gesture g;
  g.name = "gradient";
  g.tool = editor::ToolKind::Gradient;
  g.options = [](t::ToolOptions& o) {
    auto* options = o.get_if<t::GradientOptions>();
    options->gradient_module.shape.set(t::GradientShape::Linear);
    options->gradient_module.space.set(t::GradientSpace::Viewport);
  };
  g.path = polyline({{-220, -80}, {220, 80}}, 40);
  const auto runs = run_gestures({g});
  ASSERT_TRUE(runs);
  const std::vector<PixelPair>& pairs = (*runs)[0].pairs;
  std::size_t seam = 0, ramp = 0;
  for (const PixelPair& p : pairs) {
    const float u = p.uv.x - std::floor(p.uv.x);
    if (u < 0.004f || u > 0.996f) ++seam;
    if (p.preview.a > 0.1f && p.preview.a < 0.9f) ++ramp;
  }
  EXPECT_GT(seam, 20u) << "pixels over the texels beside a seam";
  EXPECT_GT(ramp, 1000u) << "pixels part way along the ramp";
  std::string first;
  EXPECT_EQ(count_differing(pairs, 0.02f, &first), 0u) << "of " << pairs.size() << " pixels:" << first;
}

// The shape clip with the demo's mirror symmetry across x on, in white on a
// new layer for each of seven shapes around the model: the texel under every
// pixel holds after the release what the preview showed there before it.
TEST(WindowCommitPreview, MirroredShapeClipsCommitWhatTheirPreviewShowed) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  auto clip = [](std::string name, t::ViewportShapeKind kind, std::vector<Vec2> path) {
    Gesture g;
    g.name = std::move(name);
    g.tool = editor::ToolKind::ShapeClip;
    g.x_symmetry = true;
    g.options = [kind](t::ToolOptions& o) { o.get_if<t::ShapeClipOptions>()->viewport_shape.shape.set(kind); };
    g.path = std::move(path);
    return g;
  };
  const std::vector<Gesture> gestures = {
      clip("lasso right", t::ViewportShapeKind::Lasso, polyline({{40, -80}, {140, -60}, {120, 60}, {50, 40}, {40, -80}}, 15)),
      clip("lasso across the middle", t::ViewportShapeKind::Lasso,
           polyline({{-30, -120}, {30, -120}, {30, 150}, {-30, 150}, {-30, -120}}, 15)),
      clip("rectangle", t::ViewportShapeKind::Rectangle, polyline({{20, -100}, {160, 30}}, 20)),
      clip("circle", t::ViewportShapeKind::Circle, polyline({{80, 0}, {150, 30}}, 20)),
      clip("star", t::ViewportShapeKind::Star, polyline({{-100, -20}, {-40, 80}}, 20)),
      clip("polygon", t::ViewportShapeKind::Polygon, polyline({{60, 100}, {140, 180}}, 20)),
      clip("rectangle left", t::ViewportShapeKind::Rectangle, polyline({{-180, -150}, {-10, 120}}, 20)),
  };
  const auto runs = run_gestures(gestures);
  ASSERT_TRUE(runs);
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    SCOPED_TRACE(gestures[i].name);
    const std::vector<PixelPair>& pairs = (*runs)[i].pairs;
    std::size_t painted = 0;
    for (const PixelPair& p : pairs) painted += p.preview.a > 0.5f ? 1 : 0;
    EXPECT_GT(painted, 200u);
    std::string first;
    const std::size_t differing = count_differing(pairs, 0.5f, &first);
    std::printf("%s: %zu pixels, %zu painted, %zu differ\n", gestures[i].name.c_str(), pairs.size(), painted, differing);
    EXPECT_EQ(differing, 0u) << "of " << painted << " painted pixels:" << first;
  }
}

// The 3D panel's screen axes in the world, read from its first view's
// camera before the grid is made.
struct ScreenAxes {
  mathlib::Vec3 right{1, 0, 0}, up{0, 1, 0};
};

// A flat grid of 16 x 16 quads through the origin facing the camera, at
// x right and y up in [-1, 1] along the screen's axes, whose left half
// mirrors its right in the texture as a game model's halves do:
// u = 0.1 + 0.4 |x|, v = 0.1 + 0.4 (y + 1), one island folded along x = 0
// (the halves share the vertices there). The left half's faces come first
// in the file. An OBJ file's text.
std::string mirrored_grid_obj(const ScreenAxes& axes) {
  constexpr int kQuads = 16;
  std::string out;
  for (int j = 0; j <= kQuads; ++j)
    for (int i = 0; i <= kQuads; ++i) {
      const float x = 2.0f * static_cast<float>(i) / kQuads - 1.0f, y = 2.0f * static_cast<float>(j) / kQuads - 1.0f;
      const mathlib::Vec3 p = axes.right * x + axes.up * y;
      out += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
      out += "vt " + std::to_string(0.1f + 0.4f * std::abs(x)) + " " + std::to_string(0.1f + 0.4f * (y + 1.0f)) + "\n";
    }
  auto vertex = [](int i, int j) {
    const std::string k = std::to_string(j * (kQuads + 1) + i + 1);
    return k + "/" + k;
  };
  for (int i = 0; i < kQuads; ++i)
    for (int j = 0; j < kQuads; ++j) {
      out += "f " + vertex(i, j) + " " + vertex(i + 1, j) + " " + vertex(i + 1, j + 1) + "\n";
      out += "f " + vertex(i, j) + " " + vertex(i + 1, j + 1) + " " + vertex(i, j + 1) + "\n";
    }
  return out;
}

// The steps that put the grid in place of the demonstration model: made
// facing the 3D panel's camera (`axes` keeps how) into `folder`, imported
// as a second surface, given the demonstration's texture set, made the
// active surface, the demonstration model muted and the panel framed on
// the grid. With `fold_on_world_x` the panel first turns to look down the
// world's -z axis, and the grid's x runs along the world's x axis (its fold
// on the plane x = 0, which the surface's mirror symmetry maps onto
// itself).
std::vector<Step> show_mirrored_grid(const filesys::testing::TempTree& folder, std::shared_ptr<ScreenAxes> axes,
                                     bool fold_on_world_x = false) {
  std::vector<Step> steps;
  if (fold_on_world_x) {
    steps.push_back([](CallbackState& s, StepRun&, int) {
      editor::CameraWidgetCommand look;
      look.kind = editor::CameraWidgetCommand::Kind::AxisView;
      look.mode = 2;   // z
      look.flags = 1;  // along -z
      s.app.driver().post(editor::box_editor_action(editor::ViewportCameraScroll{look, 0}));
      return true;
    });
    steps.push_back(wait(60));
  }
  std::vector<Step> rest = {
      [&folder, axes, fold_on_world_x](CallbackState& s, StepRun& run, int) {
        const core::state::State& state = s.app.state();
        const auto view_axes = testing::tool_view_axes(state);
        if (!view_axes) {
          run.failure = "no tool view to face";
          return true;
        }
        axes->right = view_axes->first;
        axes->up = view_axes->second;
        if (fold_on_world_x) {
          // The camera as it now is (the tool views may still show it as
          // it was), its right made the world's x.
          const mathlib::Vec3 x{1, 0, 0};
          const mathlib::Vec3 up = state.render.viewports[0].render_camera.view_basis().up;
          axes->right = x;
          axes->up = mathlib::normalize_or_zero(up - x * up.x);
        }
        const std::filesystem::path obj = folder.file("meshes/mirrored_grid.obj", mirrored_grid_obj(*axes));
        s.app.driver().post(
            editor::box_editor_action(editor::ImportMeshSurface{filesys::PersistentFile::file_system(obj)}));
        return true;
      },
  };
  for (Step& step : rest) steps.push_back(std::move(step));
  for (Step& step : testing::show_imported_surface("the grid")) steps.push_back(std::move(step));
  return steps;
}

// Pixels over the half of the grid (left or right of its fold) that the
// preview painted, and whether the preview painted that half only.
struct PaintedHalf {
  std::vector<PixelPair> pairs;
  std::size_t painted = 0;
  bool one_half = true;
};
PaintedHalf painted_half(const std::vector<PixelPair>& pairs, const ScreenAxes& axes) {
  auto side_of = [&](const PixelPair& p) { return mathlib::dot(p.position, axes.right) > 0.0f ? 1 : -1; };
  PaintedHalf out;
  int side = 0;
  for (const PixelPair& p : pairs) {
    if (!(p.preview.a > 0.05f)) continue;
    if (side == 0) side = side_of(p);
    if (side_of(p) != side) out.one_half = false;
  }
  for (const PixelPair& p : pairs)
    if (side != 0 && side_of(p) == side) {
      out.pairs.push_back(p);
      out.painted += p.preview.a > 0.05f ? 1 : 0;
    }
  return out;
}

// On a grid whose halves share one UV island, a viewport gradient dragged
// from a half's outer part to the fold, and a lasso, each over one half of
// the screen and then the other: the texel under every pixel of the half
// the preview painted holds after the release what the preview showed
// there before it, whichever half the mesh lists first. (Before, over one
// of the halves the commit kept the shared texels as they were: the
// triangles of the other half, listed first and outside the gesture,
// declined them and no other triangle was asked.) The other half's pixels
// show the same texels, so they show the paint too, which the preview
// could not show.
TEST(WindowCommitPreview, GesturesOverOneHalfOfAMirroredGridCommitWhatTheirPreviewShowed) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  auto gradient = [](std::string name, float side) {
    Gesture g;
    g.name = std::move(name);
    g.tool = editor::ToolKind::Gradient;
    g.options = [](t::ToolOptions& o) {
      auto* options = o.get_if<t::GradientOptions>();
      options->gradient_module.shape.set(t::GradientShape::Linear);
      options->gradient_module.space.set(t::GradientSpace::Viewport);
    };
    g.path = polyline({{side * 200, 10}, {side * 12, 0}}, 30);
    return g;
  };
  auto lasso = [](std::string name, float side) {
    Gesture g;
    g.name = std::move(name);
    g.tool = editor::ToolKind::ShapeClip;
    g.options = [](t::ToolOptions& o) {
      o.get_if<t::ShapeClipOptions>()->viewport_shape.shape.set(t::ViewportShapeKind::Lasso);
    };
    // From a point above the other half, off the grid (whose top lies some
    // 60 pixels above the panel's centre), so that the outline's box
    // reaches over the other half's triangles by the fold and the commit
    // does not cull them; the outline comes within a few pixels of the
    // fold on its own half.
    g.path = polyline({{-side * 30, -110},
                       {side * 110, -50},
                       {side * 100, 60},
                       {side * 5, 50},
                       {side * 5, -120},
                       {-side * 30, -110}},
                      15);
    return g;
  };
  const std::vector<Gesture> gestures = {
      gradient("gradient, right of the screen", 1), gradient("gradient, left of the screen", -1),
      lasso("lasso, right of the screen", 1), lasso("lasso, left of the screen", -1)};
  const auto axes = std::make_shared<ScreenAxes>();
  const auto runs = run_gestures(gestures, show_mirrored_grid(user, axes));
  ASSERT_TRUE(runs);
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    SCOPED_TRACE(gestures[i].name);
    const PaintedHalf half = painted_half((*runs)[i].pairs, *axes);
    EXPECT_TRUE(half.one_half) << "the preview painted one half of the grid";
    EXPECT_GT(half.painted, 1000u);
    std::string first;
    const std::size_t differing = count_differing(half.pairs, 0.02f, &first);
    std::printf("%s: %zu pixels of the half, %zu painted, %zu differ\n", gestures[i].name.c_str(), half.pairs.size(),
                half.painted, differing);
    EXPECT_EQ(differing, 0u) << "of " << half.pairs.size() << " pixels:" << first;
  }
}

// With the symmetry off, on the grid whose halves share their texels, a
// stroke of the soft round brush down the fold: every dab reaches the
// texels by the fold through faces of both halves, and each such texel
// takes one share of the dab, from one of its two surface points: after the
// release it holds what the preview showed at a pixel over it (or between
// what two such pixels showed, where the dabs, a little off the fold, weigh
// its two points a little differently). (Before, each face over a shared
// texel painted it: a texel previewed at 0.43 on both sides committed 0.67
// = 1 - (1 - 0.43)^2, a darker line down the seam.)
TEST(WindowCommitPreview, AStrokeDownTheFoldOfAMirroredGridWithSymmetryOffCommitsWhatItsPreviewShowed) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  Gesture stroke;
  stroke.name = "soft brush stroke down the fold";
  stroke.tool = editor::ToolKind::PaintBrush;
  stroke.options = [](t::ToolOptions& o) {
    if (auto* options = o.get_if<t::PaintBrushOptions>()) options->pointer_stabilizer.enabled.set(false);
  };
  stroke.path = polyline({{0, -40}, {0, 40}}, 4);
  const std::vector<Gesture> gestures = {stroke};
  const auto axes = std::make_shared<ScreenAxes>();
  const auto runs = run_gestures(gestures, show_mirrored_grid(user, axes));
  ASSERT_TRUE(runs);
  const std::vector<PixelPair>& pairs = (*runs)[0].pairs;
  // Per texel, the least and the most the preview showed over it, the
  // layer's alpha there and on which sides of the fold it was painted.
  struct Shown {
    float least = 2.0f, most = -1.0f, committed = 0.0f;
    bool left = false, right = false;
    const PixelPair* pixel = nullptr;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Shown> texels;
  for (const PixelPair& p : pairs) {
    Shown& t = texels[{p.column, p.row}];
    t.least = std::min(t.least, p.preview.a);
    t.most = std::max(t.most, p.preview.a);
    t.committed = p.committed.a;
    t.pixel = &p;
    if (p.preview.a > 0.05f) (mathlib::dot(p.position, axes->right) < 0.0f ? t.left : t.right) = true;
  }
  std::size_t both_sides = 0, outside = 0;
  std::string first;
  for (const auto& [texel, shown] : texels) {
    both_sides += shown.left && shown.right ? 1 : 0;
    // As above, a pixel by a dab's rim can show some hundredths less than
    // the layer takes.
    if ((shown.committed < shown.least - 0.1f || shown.committed > shown.most + 0.1f) && ++outside <= 5)
      first += " texel (" + std::to_string(texel.first) + ", " + std::to_string(texel.second) + ") at pixel (" +
               std::to_string(shown.pixel->x) + ", " + std::to_string(shown.pixel->y) + "): preview " +
               std::to_string(shown.least) + " to " + std::to_string(shown.most) + ", committed " +
               std::to_string(shown.committed) + ";";
  }
  std::printf("%s: %zu pixels over %zu texels, %zu painted on both sides, %zu outside\n", stroke.name.c_str(),
              pairs.size(), texels.size(), both_sides, outside);
  EXPECT_GT(both_sides, 100u) << "texels along the fold the preview painted on both sides";
  EXPECT_EQ(outside, 0u) << "of " << texels.size() << " texels:" << first;
}

// With the symmetry on, as an imported surface starts, on the grid whose
// halves share their texels (its fold on the mirror plane): a lasso at half
// alpha, a ramp in scene space
// and a stroke of the soft round brush, each over the left half of the
// screen away from the fold, paint there and, mirrored, over the right
// half. The texel under every pixel of the grid holds after the release
// what the preview showed there before it (the halves show the same texels
// and the same paint), and the lasso's pixels show one share of its half
// alpha. (Before, the release painted the shared texels once per symmetry
// copy: 0.75 where the lasso's preview showed 0.5, a ramp's coverage a as
// 1 - (1 - a)^2, the stroke's soft edges darker after the release than
// while it was painted.)
TEST(WindowCommitPreview, GesturesOverOneHalfOfAMirroredGridWithSymmetryCommitWhatTheirPreviewShowed) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  Gesture lasso;
  lasso.name = "lasso at half alpha";
  lasso.tool = editor::ToolKind::ShapeClip;
  lasso.options = [](t::ToolOptions& o) {
    o.get_if<t::ShapeClipOptions>()->viewport_shape.shape.set(t::ViewportShapeKind::Lasso);
  };
  lasso.colour = {1, 1, 1, 0.5f};
  lasso.path = polyline({{-10, -45}, {-110, -50}, {-105, 50}, {-10, 45}, {-10, -45}}, 15);
  Gesture ramp;
  ramp.name = "ramp in scene space";
  ramp.tool = editor::ToolKind::Gradient;
  ramp.options = [](t::ToolOptions& o) {
    auto* options = o.get_if<t::GradientOptions>();
    options->gradient_module.shape.set(t::GradientShape::Linear);
    options->gradient_module.space.set(t::GradientSpace::Scene);
  };
  ramp.path = polyline({{-45, 5}, {-12, 0}}, 10);
  Gesture stroke;
  stroke.name = "soft brush stroke";
  stroke.tool = editor::ToolKind::PaintBrush;
  stroke.options = [](t::ToolOptions& o) {
    if (auto* options = o.get_if<t::PaintBrushOptions>()) options->pointer_stabilizer.enabled.set(false);
  };
  stroke.colour = {1, 1, 1, 0.5f};
  stroke.path = polyline({{-48, -20}, {-20, 0}, {-40, 25}}, 4);
  std::vector<Gesture> gestures = {lasso, ramp, stroke};
  for (Gesture& g : gestures) g.x_symmetry = true;
  const auto axes = std::make_shared<ScreenAxes>();
  const auto runs = run_gestures(gestures, show_mirrored_grid(user, axes, true));
  ASSERT_TRUE(runs);
  std::printf("grid axes: right (%g, %g, %g), up (%g, %g, %g)\n", axes->right.x, axes->right.y, axes->right.z,
              axes->up.x, axes->up.y, axes->up.z);
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    SCOPED_TRACE(gestures[i].name);
    const std::vector<PixelPair>& pairs = (*runs)[i].pairs;
    std::size_t left = 0, right = 0, over_half = 0;
    for (const PixelPair& p : pairs) {
      if (!(p.preview.a > 0.05f)) continue;
      ++(mathlib::dot(p.position, axes->right) < 0.0f ? left : right);
      if (p.preview.a > 0.5f + 0.02f) ++over_half;
    }
    EXPECT_GT(left, 200u) << "the preview painted the left half";
    EXPECT_GT(right, 200u) << "and, mirrored, the right half";
    if (gestures[i].tool == editor::ToolKind::ShapeClip) {
      EXPECT_EQ(over_half, 0u) << "pixels past half alpha";
    }
    // The brush previews each dab over the pixels whose own point lies
    // under it, while a pixel's record holds its texel's centre, which can
    // lie under a dab the pixel does not: a few pixels by the dabs' rims
    // show some hundredths less than the layer takes, with the symmetry
    // off as well.
    const float tolerance = gestures[i].tool == editor::ToolKind::PaintBrush ? 0.1f : 0.02f;
    std::string first;
    const std::size_t differing = count_differing(pairs, tolerance, &first);
    std::printf("%s: %zu pixels, %zu + %zu painted, %zu differ\n", gestures[i].name.c_str(), pairs.size(), left, right,
                differing);
    EXPECT_EQ(differing, 0u) << "of " << pairs.size() << " pixels:" << first;
  }
}

}  // namespace
}  // namespace launcher
