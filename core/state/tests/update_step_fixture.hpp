#pragma once

// The viewport update step over the start-up document with one triangle surface
// and a viewport whose pick records show that triangle in a block of pixels.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/tool/tool_step_snapshot.hpp"
#include "core/state/viewport/asset_textures.hpp"
#include "core/state/viewport/cursors.hpp"
#include "core/state/viewport/symmetry_cursor.hpp"
#include "gizmo/gizmo/transform.hpp"
#include "core/state/viewport/update_step.hpp"
#include "core/state/viewport/viewport.hpp"

namespace core::state::update_step_fixture {

using core::model::ViewportSceneContent;
using editor::ModalKind;
using editor::PointerAnchor;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using viewport::ViewportUpdateSources;

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// The pick records show the triangle in pixels 8 <= x < 24, 8 <= y < 24.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr Vec3 kHit{0.25f, -0.5f, 0.125f};

class UpdateStep : public testing::StateTest {
 public:
  void SetUp() override {
    state = start(true);
    open_startup_document(*state);
    auto& m = state->model;
    model::TriangleMesh mesh;
    mesh.positions = model::SharedArray<Vec3>(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.indices = model::SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2});
    mesh.uvs = model::SharedArray<Vec2>(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}});
    // Tilted corner normals: their weighted sum is not of unit length.
    mesh.normals = model::SharedArray<Vec3>(std::vector<Vec3>{{0, 0, 2}, {0, 0, 2}, {0, 0, 2}});
    m.surfaces.surfaces.push_back(model::surface::make_surface(mesh));
    m.surfaces.surfaces[0].texture_set_idx = 0;
    m.surfaces.surfaces[0].symmetry.axis = {false, false, false};
    m.surfaces.active_surface_idx = 0;
    m.surfaces.uv_plane.texture_set_idx = 0;
    state->sync_viewport_states();
    for (auto& v : state->render.viewports) prepare(v);

    tool = tool::ToolPreset::create("brush", tool::ToolOptions::of_kind(0));
    state->editor.tools.active = tool;
    state->editor.tools.selected = tool;
    state->editor.global_tool_state.radius[0].overwrite(0.25f);
    state->editor.global_tool_state.radius[1].overwrite(0.5f);
    hover({12.5f, 20.5f});
  }

  static void prepare(viewport::Viewport& v) {
    v.render_size = {kWidth, kHeight};
    v.logical_size = {kWidth, kHeight};
    tool::resize_tool_blit_slots(v.tool_blit_slots, 1, v.render_size);
    auto& pixels = v.tool_blit_slots[0].pixels;
    pixels.assign(static_cast<std::size_t>(kWidth * kHeight), tool::ToolBlitPixel{});
    for (int y = 8; y < 24; ++y)
      for (int x = 8; x < 24; ++x)
        pixels[static_cast<std::size_t>(y * kWidth + x)] = {{0.25f, 0.5f}, {0.25f, 0.5f}, 0, kHit};
    auto lists = v.overlay_lists.borrow_mut();
    lists->render_size = {kWidth, kHeight};
    lists->display_scale = 1.0f;
  }

  void hover(Vec2 at, std::size_t panel = 0, float value = 0.0f) {
    state->editor.last_hover_pointer = PointerAnchor{at, panel, std::bit_cast<std::uint32_t>(value)};
  }

  viewport::Viewport& view(std::size_t panel = 0) { return state->render.viewports[panel]; }

  // A copy of the panel's lists' records.
  struct Shapes {
    std::vector<draw::ParamsData> scene;
    std::vector<draw::ParamsData> screen;
    std::vector<float> scene_points;
    std::vector<float> screen_points;
    std::size_t images = 0;
    Mat4 scene_view;
    Mat4 screen_view;
    friend bool operator==(const Shapes&, const Shapes&) = default;
  };
  Shapes shapes(std::size_t panel = 0) {
    auto l = view(panel).overlay_lists.borrow();
    return {l->scene.records(),  l->viewport.records(), l->scene.vertices(),         l->viewport.vertices(),
            l->images.draws().size(), l->scene.view_transform(), l->viewport.view_transform()};
  }

  // The sources as the core state gives them, for the interaction records
  // the state does not hold yet.
  ViewportUpdateSources sources() {
    return {state->model,
            state->render.viewports,
            state->assets,
            state->editor.global_tool_state,
            nullptr,
            nullptr,
            state->editor.last_hover_pointer,
            state->editor.tools.active,
            state->editor.tools.selected,
            false,
            {},
            {}};
  }

  // The context the step would hand to the cursor stage in panel 0 over the
  // triangle surface.
  viewport::CursorContext cursor_context(Vec2 pointer, std::shared_ptr<const tool::PaintContext> frame,
                                         bool hovering) {
    auto& m = state->model;
    return {
        .position = pointer,
        .panel = 0,
        .pointer_value = 0,
        .layer_size = {4, 4},
        .frame = std::move(frame),
        .viewport = view(),
        .target_surface = m.surfaces.surfaces[0],
        .active_surface = m.surfaces.surfaces[0],
        .texture_set = m.texture_sets[0],
        .selected_tool = *tool,
        .domains = m.domains,
        .content = ViewportSceneContent::Scene3d,
        .hovering = hovering,
    };
  }

  // A stroke's copy of the tool of variant `I`.
  template <std::size_t I>
  static std::shared_ptr<tool::ToolStepSnapshot> snapshot_of() {
    auto snapshot = std::make_shared<tool::ToolStepSnapshot>();
    snapshot->tool.emplace<I>();
    return snapshot;
  }

  // The sources during a stroke of `snapshot` whose latest sample is
  // `sample`.
  ViewportUpdateSources stroke_sources(std::shared_ptr<tool::ToolStepSnapshot> snapshot,
                                       std::optional<PointerAnchor> sample) {
    stroke_record = modal::ToolStroke{};
    stroke_record.last_sample = sample;
    stroke_record.snapshot = std::move(snapshot);
    ViewportUpdateSources s = sources();
    s.stroke = &stroke_record;
    return s;
  }

  std::unique_ptr<State> state;
  std::shared_ptr<tool::ToolPreset> tool;
  modal::ToolStroke stroke_record;
};

// The model matrix a record was built with (its transform over the list's
// view transform).
inline Mat4 model_of(const draw::ParamsData& record, const Mat4& view) {
  return mathlib::inverse(view) * Mat4::from_cols_array(record.xform_projection.data());
}

inline float length3(const mathlib::Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace core::state::update_step_fixture
