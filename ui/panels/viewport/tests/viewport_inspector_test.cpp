// The View tab's sections: each panel's content choice and close button,
// and its display settings listed by content and by the current values,
// every control reaching its setting.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/panels/viewport/panel_settings.hpp"
#include "ui/panels/viewport/viewport_inspector.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using mathlib::color::Color;
using panels::viewport::build_viewport_inspector;
using panels::viewport::build_viewport_panel_settings;
using testing::texts_of;

// Fixture that builds the tested tree straight from the state: a section for panel 0 and, with a
// split layout, one for panel 1. A test changes the model, shows the tree, then looks at rows and
// controls through `h`. Controls post messages and do not touch the model, so a test must deliver
// or apply them before it reads a setting back.
class ViewportInspector : public testing::PanelTest {
 protected:
  // The lambda derives the tree from the state it is given and keeps nothing of its own, so a
  // change made directly in the model appears at the next show.
  ViewportInspector()
      : PanelTest([](const core::state::State& s) {
          // One flag decides both things a split brings: the second section and the close buttons.
          // A test can thus tell from a missing close button that the layout is no longer split.
          const bool split = s.model.layout.distribution == model::PanelDistribution::Split;
          return tk::Node::create(1)
              .with_optional_child(build_viewport_inspector(s, 0, split))
              .with_optional_child(split ? build_viewport_inspector(s, 1, true) : std::nullopt);
        }) {}

  model::Panel& panel(std::size_t i = 0) { return state->model.layout.panels[i]; }
  void split() {
    // The split goes through the editor action, so the second panel comes from the state's own
    // handling and is not pushed by the test. The assertion guards later calls of `panel(1)`.
    state->apply(editor::SetPanelDistribution{model::PanelDistribution::Split});
    ASSERT_EQ(state->model.layout.panels.size(), 2u);
  }

  // The settings list's rows by their labels, "---" for a separator.
  std::vector<std::string> rows(std::string_view list_id) {
    // Showing first lets a test change the model and read the rows in one call.
    show();
    std::vector<std::string> out;
    const tk::Node* list = h.find(list_id);
    // A missing list becomes a one-entry answer that names the id, so the comparison in the test
    // fails with a readable message and no null is followed.
    if (!list) return {"no list " + std::string(list_id)};
    for (const tk::Node& row : list->children) {
      // A separator has no label to read, so it is told by its widget type. It must be checked
      // before the texts, or it would come out as "?".
      if (dynamic_cast<const tw::Separator*>(row.widget.get())) {
        out.push_back("---");
        continue;
      }
      // The first text of a row is taken as its label. The texts of its control, such as option
      // names, come after it and are dropped.
      const auto t = texts_of(&row);
      out.push_back(t.empty() ? "?" : t[0]);
    }
    return out;
  }
  // The control beside the row labelled `label`.
  const tk::Node* control(std::string_view label) {
    // A labelled row has exactly two children, label and control. Any other shape gives null, as
    // does an unknown label. The pointer leads into the shown tree, so fetch it again after
    // another show.
    const tk::Node* row = h.find(label);
    return row && row->children.size() == 2 ? &row->children[1] : nullptr;
  }
  // The one editor action posted since the last look.
  std::optional<editor::EditorAction> one_action() {
    auto m = posted();
    // No message and several messages both give none, so a control that posts twice fails the test
    // just as a silent one does.
    if (m.size() != 1) return std::nullopt;
    // A message that is no editor action, such as a property change, also ends as none.
    const editor::EditorAction* a = editor::editor_action_of(*m[0]);
    return a ? std::optional<editor::EditorAction>(*a) : std::nullopt;
  }
};

TEST_F(ViewportInspector, SettingsRowsFollowThePanelsContentAndValues) {
  using model::Background2d;
  using model::Background3d;
  using model::ShadingMode;
  const std::vector<std::string> shaded_lights = {"Light Anchor", "Light Intensity", "Ambient", "Specular", "Roughness"};
  // `set` edits a freshly made panel, `list` is the id of the settings column expected for its
  // content, and `rows` is the complete column in order.
  struct Case {
    const char* name;
    std::function<void(model::Panel&)> set;
    const char* list;
    std::vector<std::string> rows;
  } cases[] = {
      {"a new 3D panel", [](model::Panel&) {}, "scene3d_settings_inspector",
       {"Shading", "Light Anchor", "Light Intensity", "Ambient", "Specular", "Roughness", "Normal Mapping", "---",
        "Background", "---", "Wireframe Opacity"}},
      {"flat with a wireframe",
       [](model::Panel& p) {
         p.settings_3d.shading_mode.overwrite(ShadingMode::Flat);
         // Any opacity above zero brings the Wireframe Value row; 0.3 also stays clear of both
         // ends of the slider.
         p.settings_3d.wireframe_opacity.overwrite(0.3f);
       },
       "scene3d_settings_inspector",
       {"Shading", "Normal Mapping", "---", "Background", "---", "Wireframe Opacity", "Wireframe Value"}},
      {"PBR over a colour",
       [](model::Panel& p) {
         // PBR swaps the five light rows of Shaded for the single row Environment intensity.
         p.settings_3d.shading_mode.overwrite(ShadingMode::Pbr);
         p.settings_3d.background.overwrite(Background3d::Color);
       },
       "scene3d_settings_inspector",
       {"Shading", "Environment intensity", "Normal Mapping", "---", "Background", "Color", "---", "Wireframe Opacity"}},
      {"an environment background has no colour",
       [](model::Panel& p) {
         p.settings_3d.shading_mode.overwrite(ShadingMode::Flat);
         // Environment is neither the new panel's background nor Color, so this case shows that
         // the Color row depends on that one choice and not on any changed background.
         p.settings_3d.background.overwrite(Background3d::Environment);
       },
       "scene3d_settings_inspector", {"Shading", "Normal Mapping", "---", "Background", "---", "Wireframe Opacity"}},
      {"a new UV panel", [](model::Panel& p) { p.content = model::ViewportSceneContent::Uv2d; },
       "uv_settings_inspector", {"Wire Opacity", "Wire Value", "Padding Opacity", "---", "Background"}},
      {"UV without wire, over a colour",
       [](model::Panel& p) {
         p.content = model::ViewportSceneContent::Uv2d;
         // A new UV panel lists Wire Value, as the case above shows. Zero opacity must take away
         // that row alone and leave Padding Opacity in place.
         p.settings_2d.uv_wire_opacity.overwrite(0.0f);
         p.settings_2d.background.overwrite(Background2d::Color);
       },
       "uv_settings_inspector", {"Wire Opacity", "Padding Opacity", "---", "Background", "Color"}},
      {"a new reference board", [](model::Panel& p) { p.content = model::ViewportSceneContent::ReferenceBoard; },
       "reference_board_settings_inspector", {"Background"}},
      {"a reference board over a colour",
       [](model::Panel& p) {
         p.content = model::ViewportSceneContent::ReferenceBoard;
         p.settings_reference_board.background.overwrite(Background2d::Color);
       },
       "reference_board_settings_inspector", {"Background", "Color"}},
  };
  for (const Case& c : cases) {
    // Every case starts from the default layout. Without this the values of one case would leak
    // into the next, and the "new panel" cases would not test the defaults.
    state->model.layout = model::PanelLayout::make_default();
    c.set(panel());
    // Comparing whole lists checks order, separators and absent rows together.
    EXPECT_EQ(rows(c.list), c.rows) << c.name;
  }
}

TEST_F(ViewportInspector, TheAspectRatioRowNeedsAnActiveSurfacesTextureSetThatIsNotSquare) {
  panel().content = model::ViewportSceneContent::Uv2d;
  auto& m = state->model;
  // The document is cut down to one surface with an empty mesh and one texture set, so index 0 is
  // the valid choice for both and 4 lies past the last set.
  m.surfaces.surfaces.clear();
  m.surfaces.surfaces.push_back(model::MeshSurface::make(model::TriangleMesh{}));
  m.texture_sets.resize(1);
  struct Case {
    const char* name;
    std::optional<std::size_t> active;
    std::optional<std::size_t> set;
    mathlib::UVec2 size;
    bool shown;
  } cases[] = {
      {"no active surface", std::nullopt, 0, {2048, 1024}, false},
      {"a surface without texture set", 0, std::nullopt, {2048, 1024}, false},
      {"a set past the last", 0, 4, {2048, 1024}, false},
      {"a square set", 0, 0, {2048, 2048}, false},
      {"a wide set", 0, 0, {2048, 1024}, true},
  };
  // Each pass writes all the inputs of the condition, so no case depends on the one before. The
  // last one, 2048 x 1024, leaves the row shown for the taps that follow the loop.
  for (const Case& c : cases) {
    m.surfaces.active_surface_idx = c.active;
    m.surfaces.surfaces[0].texture_set_idx = c.set;
    m.texture_sets[0].reference_resolution = c.size;
    // The choice is fixed to the reference resolution, which the selector below must then report
    // as its second option, index 1.
    m.texture_sets[0].uv_aspect_ratio = model::TextureSetUvAspectRatio::ReferenceResolution;
    const auto r = rows("uv_settings_inspector");
    // Only the presence of this row matters here; the order of the UV rows is covered by the test
    // above.
    EXPECT_EQ(std::find(r.begin(), r.end(), "Aspect Ratio") != r.end(), c.shown) << c.name;
  }
  // "Texture Size" is the stored choice; "Square" posts the set's new ratio.
  const auto* list =
      dynamic_cast<const tw::Selector<model::TextureSetUvAspectRatio>*>(control("Aspect Ratio")->widget.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->selected(), 1u);
  ASSERT_TRUE(tap_text("Square"));
  const auto action = one_action();
  ASSERT_TRUE(action.has_value());
  const auto* set = action->get_if<editor::SetTextureSetUvAspectRatio>();
  ASSERT_NE(set, nullptr);
  // The action names the texture set by its index, taken from the active surface, and not the
  // surface or the panel.
  EXPECT_EQ(set->texture_set, 0u);
  EXPECT_EQ(set->ratio, model::TextureSetUvAspectRatio::Square);
}

TEST_F(ViewportInspector, ControlsChangeTheirSettingAndTheRowsFollow) {
  // Choosing PBR leaves one light row, Environment intensity.
  show();
  ASSERT_TRUE(tap_text("PBR"));
  // The tap has only posted the change. Without delivery the shading mode would still read as
  // before.
  deliver();
  EXPECT_EQ(panel().settings_3d.shading_mode.get(), model::ShadingMode::Pbr);
  // Row 0 is Shading, so row 1 is the first row that depends on the mode. It would be Light Anchor
  // if the panel were still Shaded.
  EXPECT_EQ(rows("scene3d_settings_inspector")[1], "Environment intensity");

  // A tap at the Wireframe Opacity slider's far right sets about 1 and
  // shows the value row; 0 hides it again.
  const tk::Node* slider = control("Wireframe Opacity");
  ASSERT_NE(slider, nullptr);
  // Layout numbers are finer than the units `tap` takes, so they are divided by `kLuPixel`. The
  // results are plain copies and remain usable after the tree is built anew, when `slider` itself
  // should not be read.
  const float left = slider->layout.absolute.x / static_cast<float>(tk::kLuPixel);
  const float width = slider->layout.size.x / static_cast<float>(tk::kLuPixel);
  const float y = testing::centre(*slider).second;
  // One unit inside the right edge keeps the tap on the slider. The value may fall a little short
  // of 1, hence the bound of 0.95 below.
  h.tap(left + width - 1, y);
  deliver();
  EXPECT_GT(panel().settings_3d.wireframe_opacity.get(), 0.95f);
  auto r = rows("scene3d_settings_inspector");
  EXPECT_EQ(r.back(), "Wireframe Value");
  // A drag past the left end holds the value at 0.
  h.press(left + 5, y);
  h.move(left - 20, y);
  h.frame();
  h.release(left - 40, y);
  h.frame();
  deliver();
  // Exact equality is meant: the value is held at the end of the range, so a small negative number
  // or a rounding remainder would be wrong, and any remainder above zero would keep the value row.
  EXPECT_EQ(panel().settings_3d.wireframe_opacity.get(), 0.0f);
  EXPECT_EQ(rows("scene3d_settings_inspector").back(), "Wireframe Opacity");

  // The Normal Mapping switch turns it off.
  const tk::Node* toggle = control("Normal Mapping");
  ASSERT_NE(toggle, nullptr);
  const auto [tx, ty] = testing::centre(*toggle);
  h.tap(tx, ty);
  deliver();
  // One tap gives false, so this also shows that a new panel starts with normal mapping on.
  EXPECT_FALSE(panel().settings_3d.use_normal_mapping.get());
}

TEST_F(ViewportInspector, ABackgroundColourIsOfferedStraightAndOpaque) {
  // A reference board has the shortest list, Background and Color, so the colour row is simply
  // child 1.
  panel().content = model::ViewportSceneContent::ReferenceBoard;
  auto& board = panel().settings_reference_board;
  board.background.overwrite(model::Background2d::Color);
  // Stored colours are premultiplied by alpha and shown divided by it. With alpha 0.5, {0.25, 0.1,
  // 0.05} becomes {0.5, 0.2, 0.1}. With alpha 0 there is nothing to divide by, and black is shown.
  struct Case {
    Color stored;
    Color shown;
  } cases[] = {
      {{0.2f, 0.4f, 0.6f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {{0.25f, 0.1f, 0.05f, 0.5f}, {0.5f, 0.2f, 0.1f, 1.0f}},
  };
  for (const Case& c : cases) {
    board.background_color.overwrite(c.stored);
    // This call also rebuilds the tree with the colour just stored, so the lookup below must come
    // after it.
    ASSERT_EQ(rows("reference_board_settings_inspector"), (std::vector<std::string>{"Background", "Color"}));
    const tk::Node& row = h.find("reference_board_settings_inspector")->children[1];
    ASSERT_EQ(row.children.size(), 2u);
    const auto* field = dynamic_cast<const panels::color::ColorSwatchField<Color>*>(row.children[1].widget.get());
    ASSERT_NE(field, nullptr);
    // The channels come from a division and get a tolerance; alpha is set to 1 outright and is
    // compared exactly.
    EXPECT_NEAR(field->edit.value.r, c.shown.r, 1e-6f);
    EXPECT_NEAR(field->edit.value.g, c.shown.g, 1e-6f);
    EXPECT_NEAR(field->edit.value.b, c.shown.b, 1e-6f);
    EXPECT_EQ(field->edit.value.a, 1.0f);
    // The field shows a converted colour, but its key must be the stamp of the stored setting, or
    // an edit could not be matched to that setting.
    EXPECT_EQ(field->edit.key, board.background_color.stamp()) << "the field edits the stored colour";
  }
}

TEST_F(ViewportInspector, TheContentChoiceSwitchesWhatThePanelShowsAndKeepsItsValues) {
  // Flat differs from the default Shaded, so it can prove later that the 3D settings outlived the
  // switch to another content.
  panel().settings_3d.shading_mode.overwrite(model::ShadingMode::Flat);
  show();
  ASSERT_TRUE(tap_text("References"));
  const auto action = one_action();
  ASSERT_TRUE(action.has_value());
  const auto* set = action->get_if<editor::SetPanelContent>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->panel, 0u);
  EXPECT_EQ(set->content, model::ViewportSceneContent::ReferenceBoard);
  // `one_action` has already taken the posted message, so the action is applied by hand here; a
  // delivery would find nothing.
  state->apply(*action);
  EXPECT_EQ(rows("reference_board_settings_inspector"), std::vector<std::string>{"Background"});
  ASSERT_TRUE(tap_text("3D View"));
  deliver();
  // Under Flat no light rows stand between Shading and Normal Mapping. A reset to Shaded would put
  // Light Anchor at index 1.
  EXPECT_EQ(rows("scene3d_settings_inspector")[1], "Normal Mapping") << "still flat";
}

TEST_F(ViewportInspector, ASingleLayoutHasNoCloseButtonASplitOneClosesEitherPanel) {
  show();
  EXPECT_EQ(h.find("viewport_inspector_close"), nullptr);
  // The builder is called directly, with `closable` true, to show that a missing panel gives no
  // section whatever the flag says.
  EXPECT_FALSE(build_viewport_inspector(*state, 1, true).has_value()) << "no panel 1 in a single layout";
  EXPECT_FALSE(build_viewport_panel_settings(*state, 1).has_value());

  split();
  // The id is read before the close, while the panel is still at index 1; afterwards it can be
  // reached only at index 0.
  const std::uint64_t second = panel(1).id_hash;
  show();
  const std::string second_section = panels::viewport::viewport_section_id(second);
  ASSERT_NE(h.find(panels::viewport::viewport_section_id(panel(0).id_hash)), nullptr);
  ASSERT_NE(h.find(second_section), nullptr);
  // The first section's close button closes panel 0: the former panel 1
  // stays, as panel 0, and its section keeps its id.
  ASSERT_TRUE(h.tap_on("viewport_inspector_close"));
  const auto action = one_action();
  ASSERT_TRUE(action.has_value());
  ASSERT_NE(action->get_if<editor::ClosePanel>(), nullptr);
  EXPECT_EQ(action->get_if<editor::ClosePanel>()->panel, 0u);
  state->apply(*action);
  ASSERT_EQ(state->model.layout.panels.size(), 1u);
  // The remaining panel must be the former second one. Checking the count alone would also pass if
  // the wrong panel had been closed.
  EXPECT_EQ(panel().id_hash, second);
  show();
  EXPECT_NE(h.find(second_section), nullptr);
  // The fixture offers close buttons only for a split, so their absence shows that closing a panel
  // also ended the split distribution.
  EXPECT_EQ(h.find("viewport_inspector_close"), nullptr);
}

}  // namespace
}  // namespace ui
