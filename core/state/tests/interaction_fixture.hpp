#pragma once

// The viewport interaction through the core state: a 16 x 16 pixel 3D panel over
// the unit quad of the active surface, whose layer has a mask and a colour canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/tests/paint_fixtures.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/viewport.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state::interaction_fixture {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using application::command::HistoryCommand;
using core::model::layer::PixelKind;
using editor::InteractionState;
using editor::ModalKind;
using mathlib::Vec2;
using testing::StateTest;

/// Puts into `state` the unit quad (two triangles, z = 0) as the active
/// surface, without symmetry, whose texture set holds one 64 x 64 layer with
/// a mask and a colour canvas (an editable "Color" domain), and the default
/// panel layout whose first 3D panel looks down -z at the quad's middle from
/// z = 5 through an orthographic camera `width` units wide, framed once
/// already so that the camera stays where it is put.
inline void add_quad_scene(State& state, float width) {
  using namespace core::state::tool::fixture;
  auto& model = state.model;
  model.domains.custom.push_back(
      core::model::Domain::make("Color", core::model::CanvasFormat::ByteColor, core::model::DomainUsage::Color));
  model.domains.custom[0].edit_enabled = true;

  core::model::layer::CanvasLayer layer;
  layer.resolution = {64, 64};
  layer.domain_storages.push_back(core::model::layer::DomainStorage::canvas(canvas(PixelKind::R8, 64, 64)));
  layer.domain_storages.push_back(core::model::layer::DomainStorage::canvas(canvas(PixelKind::Rgba8, 64, 64)));
  core::model::TextureSet set;
  set.layers.push_back(std::move(layer));
  set.active_layer_idx = 0;
  set.display_mode = core::model::TextureSetDisplayMode::GpuForward;
  set.display_tiles.resize({64, 64});
  model.texture_sets.push_back(std::move(set));

  core::model::MeshSurface surface = make_surface(grid(1, 0.0f));
  auto& rt = core::model::surface::surface_runtime(surface);
  std::vector<std::uint32_t> indices(rt.visibility_query.query_positions.span().size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
  rt.visibility_query.hierarchy = mathlib::data::bvh::Bvh::build(
      rt.visibility_query.query_positions.shared(), core::model::SharedArray<std::uint32_t>(indices).shared());
  // The run-time parts above are the surface's build: the post-action
  // pass leaves them.
  rt.needs_source_rebuild = false;
  rt.needs_query_rebuild = false;
  surface.symmetry.axis = {false, false, false};
  surface.texture_set_idx = 0;
  model.surfaces.surfaces.push_back(std::move(surface));
  model.surfaces.active_surface_idx = 0;

  model.layout = core::model::PanelLayout::make_default();
  auto& camera = model.layout.panels[0].camera_3d;
  camera.camera.position = {0.5f, 0.5f, 5.0f};
  camera.camera.projection = mathlib::camera::Orthographic{width};
  viewport::panel_runtime(model.layout.panels[0]).framed.push_back(core::model::ViewportSceneContent::Scene3d);
  state.sync_viewport_states();
}

/// Draws into the first tool view of `v` (`width` x `height` pixels, also
/// made its render size) the unit quad of `add_quad_scene` as the GPU would:
/// `quad_at` gives the quad's point, which is its UV too, seen at a pixel
/// centre (x, y), or none where the pixel shows the background.
inline void draw_quad_tool_view(viewport::Viewport& v, int width, int height,
                                const std::function<std::optional<Vec2>(float x, float y)>& quad_at) {
  v.render_size = {width, height};
  v.tool_blit_slots.resize(1);
  tool::ToolBlitSlot& slot = v.tool_blit_slots[0];
  slot.resolution = {width, height};
  slot.pixels.assign(static_cast<std::size_t>(width * height), tool::ToolBlitPixel{});
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const std::optional<Vec2> at = quad_at(static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f);
      if (!at) continue;
      const Vec2 w = *at;
      tool::ToolBlitPixel& p = slot.pixels[static_cast<std::size_t>(i + j * width)];
      p.position = {w.x, w.y, 0};
      p.uv = w;
      p.triangle = w.y <= w.x ? 0 : 1;
      p.barycentric = w.y <= w.x ? Vec2{1.0f - w.x, w.x - w.y} : Vec2{1.0f - w.y, w.x};
    }
  slot.domain_canvases.canvases = {tool::fixture::canvas(PixelKind::R8, width, height),
                                   tool::fixture::canvas(PixelKind::Rgba8, width, height)};
}

enum Phase : std::uint8_t { Press = 0, Move = 1, Hover = 2, Release = 3 };

// A 16 x 16 pixel 3D panel looking at the unit quad (two triangles) of the
// active surface, whose texture set holds one 64 x 64 layer with a mask
// and a colour canvas; the panel's tool view shows, at pixel (i, j), the
// quad's point and UV ((i + 0.5) / 16, (j + 0.5) / 16). The colour domain
// paints opaque red. Painted directly into the canvases (display textures).
class Interaction : public StateTest {
 protected:
  Interaction() : state(start()) {
    input = std::make_shared<tk::PlatformInputState>();
    tk::PlatformInputState::install(input);
    build_scene();
  }
  ~Interaction() override { tk::PlatformInputState::install(nullptr); }

  void build_scene() {
    add_quad_scene(*state, 1.0f);
    state->model.domains.custom[0].paint_color.borrow_mut()->primary.set(mathlib::color::PickedColor({1, 0, 0, 1}));
    // Pixel (i, j) shows the quad's point ((i + 0.5) / 16, (j + 0.5) / 16).
    draw_quad_tool_view(state->render.viewports[0], 16, 16, [](float x, float y) { return Vec2{x / 16, y / 16}; });
  }

  void pointer(float x, float y, Phase phase, std::size_t panel = 0) {
    state->apply(testing::viewport_pointer(panel, x, y, phase), &gpu);
  }
  void stroke(float x0, float x1, float y) {
    pointer(x0, y, Press);
    pointer((x0 + x1) * 0.5f, y, Move);
    pointer(x1, y, Move);
    pointer(x1, y, Release);
  }
  /// Texels of the colour canvas with some red.
  int painted() {
    const auto& canvas = *state->model.texture_sets[0].layers[0].domain_storages[1].canvas();
    int n = 0;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) n += canvas.get_pixel(x, y).r > 0.0f;
    return n;
  }
  /// The columns of the colour canvas's first and last texel with some red;
  /// (64, -1) when nothing is painted.
  std::pair<int, int> painted_columns() {
    const auto& canvas = *state->model.texture_sets[0].layers[0].domain_storages[1].canvas();
    int first = 64, last = -1;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x)
        if (canvas.get_pixel(x, y).r > 0.0f) {
          first = std::min(first, static_cast<int>(x));
          last = std::max(last, static_cast<int>(x));
        }
    return {first, last};
  }
  void clear_canvas() {
    auto& storage = state->model.texture_sets[0].layers[0].domain_storages[1];
    storage = core::model::layer::DomainStorage::canvas(tool::fixture::canvas(PixelKind::Rgba8, 64, 64));
  }
  void history(HistoryCommand::Kind kind) { state->handle_message(HistoryCommand(kind, 1), {}); }
  void set_modal_behaviour(bool on_shortcut, bool vertical) {
    auto s = state->settings.settings->borrow_mut();
    s->tool.modal_control_behavior.set(on_shortcut ? settings::ModalControlBehavior::OnShortcutPress
                                                   : settings::ModalControlBehavior::OnPoinerDown);
    s->tool.modal_tweak_direction.set(vertical ? settings::ModalTweakDirection::Vertical
                                               : settings::ModalTweakDirection::Horizontal);
  }

  std::unique_ptr<State> state;
  std::shared_ptr<tk::PlatformInputState> input;
  editor::GpuAccess gpu{state->render_hooks};
};

}  // namespace core::state::interaction_fixture
