// The camera projection menu of a 3D panel: which projection is
// highlighted, and the choice posted for the panel.

#include <gtest/gtest.h>

#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/partials/camera_menu.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

class CameraMenu : public testing::PanelTest {
 protected:
  // The builder captures this and reads panel each time it runs, so a test picks another panel by
  // changing the field and calling show().
  CameraMenu() {
    show_panel([this](const core::state::State& s) { return partials::camera_projection_menu(panel, s); });
  }
  // Walks the menu's nodes with an explicit stack and recognises the selector by its widget's
  // dynamic type, so it needs no id of its own. A menu that was not found goes in as a null entry,
  // is skipped, and the result is null.
  const tw::Selector<std::uint8_t>* selector() {
    const tk::Node* menu = h.find("camera_projection_menu");
    std::vector<const tk::Node*> todo{menu};
    while (!todo.empty()) {
      const tk::Node* n = todo.back();
      todo.pop_back();
      if (!n) continue;
      if (const auto* s = dynamic_cast<const tw::Selector<std::uint8_t>*>(n->widget.get())) return s;
      for (const tk::Node& c : n->children) todo.push_back(&c);
    }
    return nullptr;
  }
  std::size_t panel = 0;
};

TEST_F(CameraMenu, HighlightsThePanelsProjectionAndPostsTheChoiceForThatPanel) {
  // This reference points into the panel list, so no panel may be added or removed while the test
  // still writes through it.
  auto& camera = state->model.layout.panels.at(0).camera_3d.camera;
  camera.projection = mathlib::camera::Orthographic{};
  show();
  EXPECT_NE(find_text("Camera Projection"), nullptr);
  ASSERT_NE(selector(), nullptr);
  EXPECT_EQ(partials::projection_value(*state, 0), 0) << "orthographic";
  EXPECT_EQ(selector()->binding.current(), 0);

  ASSERT_TRUE(tap_text("Perspective"));
  auto actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  const auto* set = actions[0].get_if<editor::SetPanelProjection>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->panel, 0u);
  EXPECT_TRUE(set->perspective);
  EXPECT_EQ(h.layer("ui") != nullptr, true) << "the menu stays open";

  camera.projection = mathlib::camera::Perspective{};
  show();
  EXPECT_EQ(partials::projection_value(*state, 0), 1);
  ASSERT_TRUE(tap_text("Orthographic"));
  actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_FALSE(actions[0].get_if<editor::SetPanelProjection>()->perspective);

  // Index 9 has no panel behind it, so building the menu and reading the projection must both cope
  // without one; the value is then 1, as for perspective.
  panel = 9;
  show();
  EXPECT_EQ(partials::projection_value(*state, 9), 1) << "past the last panel: perspective";
}

}  // namespace
}  // namespace ui
