// The post-action pass's steps that follow the settings and the tool
// presets: the panels' camera controllers, the texture sets' display tile
// marks, the brush previews and the performance flags.

#include <gtest/gtest.h>

#include <memory>

#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/tool/utils/raster_cache.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state {
namespace {

namespace tk = toolkit::core;
using testing::StateTest;
using toolkit::widget::PropertyChange;

// Boxes a new value in the message that reports a property change, addressed by the property's
// stamp. T is deduced from the argument, so 0.5f is boxed as a float where 0.5 would be a double.
template <class T>
std::unique_ptr<tk::Message> change_of(std::uint64_t stamp, T value) {
  return std::make_unique<PropertyChange>(tk::box_message<T>(value), stamp, 2);
}

class Refresh : public StateTest {
 protected:
  Refresh() : state(start()) {}
  // The two flags are set through free functions, outside `state`, so they would outlive it;
  // without this reset a test that turns them on would pass them to the next one.
  ~Refresh() override {
    tool::set_memory_usage_optimization(false);
    viewport::set_fast_viewport_navigation(false);
  }
  // The tests read the state right after this call, so the change and its effects must be complete
  // when it returns.
  void handle(const tk::Message& m) { state->handle_message(m, {}); }

  // The paint presets' previews: which hold a picture, which were stored
  // since `forget_changes`.
  std::vector<std::shared_ptr<tool::BrushPreview>> previews() { return state->render_hooks.brush_previews; }
  // `previews()` returns a copy of the vector, but its shared pointers lead to the state's own
  // previews, so the marks are cleared there too.
  void forget_changes() {
    for (auto& p : previews()) p->changed = false;
  }
  int changed() {
    int n = 0;
    for (auto& p : previews()) n += p->changed;
    return n;
  }
  std::unique_ptr<State> state;
};

TEST_F(Refresh, TheMayaPresetReachesEveryPanelsController) {
  // A copy of the first panel, so that a pass reaching just one controller would fail.
  state->model.layout.panels.push_back(state->model.layout.panels[0]);
  std::uint64_t preset = 0, inertia = 0;
  {
    // The borrow of the settings ends with this block, before the messages that change them are
    // handled.
    auto s = state->settings.settings->borrow();
    preset = s->camera_control.keymap_preset.stamp();
    inertia = s->camera_control.pointer_inertia.stamp();
  }
  handle(*change_of(preset, application::tracked::KeymapPreset::Maya));
  handle(*change_of(inertia, false));
  ASSERT_EQ(state->model.layout.panels.size(), 2u);
  for (auto& panel : state->model.layout.panels) {
    const auto& controller = viewport::panel_runtime(panel).controller;
    EXPECT_EQ(controller.activation, camera::controller::InputBinding::key(226)) << "left Alt";
    EXPECT_EQ(controller.rotate, camera::controller::InputBinding::button(0));
    EXPECT_EQ(controller.pan, camera::controller::InputBinding::button(2));
    EXPECT_EQ(controller.zoom, camera::controller::InputBinding::button(1));
    EXPECT_EQ(controller.pointer_inertia, 0.0f);
    // Touch inertia has a value of its own, which turning off the pointer's leaves at 1.
    EXPECT_EQ(controller.touch_inertia, 1.0f);
  }
}

TEST_F(Refresh, APaintOptionChangeRendersThatPresetsPreviewAgain) {
  state->refresh();
  ASSERT_EQ(previews().size(), 11u);
  for (auto& p : previews()) {
    EXPECT_EQ(p->width, 256u);
    EXPECT_EQ(p->height, 64u);
    EXPECT_EQ(p->pixels.size(), 256u * 64u);
  }
  EXPECT_EQ(changed(), 11);
  forget_changes();
  state->refresh();
  EXPECT_EQ(changed(), 0) << "a preview that exists is not rendered again";

  // "Soft" (the third preset, the third preview).
  auto soft = state->editor.tools.presets[2];
  auto& hardness = soft->options.get_if<tool::PaintBrushOptions>()->brush_falloff.hardness;
  handle(*change_of(hardness.stamp(), 0.5f));
  // The marks were cleared above, so the count covers this change alone: one preview of 11, at the
  // preset's own index.
  EXPECT_EQ(changed(), 1);
  EXPECT_TRUE(previews()[2]->changed);
  EXPECT_EQ(previews()[2]->pixels.size(), 256u * 64u);
}

TEST_F(Refresh, APassWithoutChangeKeepsTheDirtyTiles) {
  state->apply(editor::CreateTextureSet{"Set"});
  ASSERT_EQ(state->model.texture_sets.size(), 1u);
  auto& set = state->model.texture_sets[0];
  set.reference_resolution = {3000, 1000};
  state->refresh();
  // The longer side is cut to 2048 and the other follows in proportion, rounded down: 1000 * 2048
  // / 3000 = 682.67, so 682.
  EXPECT_EQ(set.display_tiles.size(), (mathlib::IVec2{2048, 682}));
  // Taking the marks also clears them, as the check after the second pass relies on. Sixteen tiles
  // across 2048 are 128 texels each, and 682 / 128 = 5.3 needs a sixth, partly filled row.
  const auto marks = set.display_tiles.take();
  EXPECT_EQ(marks.bit_len(), 96u) << "16 x 6 tiles";
  EXPECT_EQ(marks.count_ones(), 96u) << "a new size marks every tile";
  forget_changes();

  state->refresh();
  EXPECT_EQ(set.display_tiles.marks().count_ones(), 0u) << "tiles the upload cleared stay clear";
  EXPECT_EQ(changed(), 0) << "no preview rendered";
}

TEST_F(Refresh, ThePerformanceSettingsReachTheFlags) {
  std::uint64_t target = 0, fast = 0;
  {
    auto s = state->settings.settings->borrow();
    target = s->performance.optimization_target.stamp();
    fast = s->performance.use_fast_viewport_navigation.stamp();
  }
  handle(*change_of(target, settings::OptimizationTarget::MemoryUsage));
  EXPECT_TRUE(state->low_memory);
  EXPECT_TRUE(tool::is_memory_usage_optimization());
  handle(*change_of(fast, true));
  EXPECT_TRUE(viewport::fast_viewport_navigation());
  // The stamp read before the first change still names the property after it. Going back shows
  // that the flags are cleared as well as set.
  handle(*change_of(target, settings::OptimizationTarget::Performance));
  EXPECT_FALSE(state->low_memory);
  EXPECT_FALSE(tool::is_memory_usage_optimization());
}

}  // namespace
}  // namespace core::state
