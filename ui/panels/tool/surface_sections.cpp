/*
 * Builds the controls that ask for changes to one surface's triangle visibility, mirror symmetry
 * and UV symmetry. The surface index is copied into an editor action while the control is built,
 * and using the control posts that action as a message; nothing here writes to the state. The axis
 * switch is the one builder that reads the state and checks the index, the others pass the index
 * on as given. The two origin groups share `symmetry_subheading` for their headings.
 */
#include "ui/panels/tool/surface_sections.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::tool {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

// Turns an editor action into the message its button sends. The braces at the call fix the
// payload: {2, true} in `SetAllTriangleVisibility` asks to show all triangles of surface 2.
tk::Node action_button(std::string_view label_key, editor::EditorAction action) {
  return tw::Button::with_label(i18n::tr(label_key), tk::EventResponse::message(editor::box_editor_action(std::move(action))));
}

struct UvAxis {
  std::string_view letter;
  std::uint32_t colour;
};
// Indexed by the UV axis number, so the order must match `symmetry.uv_axis`. The letter serves as
// label and as element id, and the array's size is the limit for the `axis` argument below.
constexpr std::array<UvAxis, 2> kUvAxes = {{{"X", tk::rgba(190, 70, 70, 255)}, {"Y", tk::rgba(85, 150, 80, 255)}}};

}  // namespace

tk::Node visibility_section(std::size_t surface) {
  // The grid fills row by row, so the push order is the layout: the two `SetAllTriangleVisibility`
  // buttons on top, the other two beneath.
  tk::Node grid = tk::Node::create(2, 2).with_grow(true, false);
  grid.children.push_back(action_button("inspector.tool.visibility.show_all", editor::SetAllTriangleVisibility{surface, true}));
  grid.children.push_back(action_button("inspector.tool.visibility.hide_all", editor::SetAllTriangleVisibility{surface, false}));
  grid.children.push_back(action_button("inspector.tool.visibility.hide_selected", editor::HideUnselectedTriangles{surface}));
  grid.children.push_back(action_button("inspector.tool.visibility.invert", editor::InvertTriangleVisibility{surface}));
  return tw::section(i18n::tr("inspector.tool.visibility.section"), std::nullopt, std::move(grid));
}

tk::Node symmetry_subheading(std::string_view text) {
  return partials::column(1.0f)
      .with_child(partials::body_label(text))
      .with_child(tw::node::separator())
      .with_grow(true, false);
}

tk::Node symmetry_origin_section(std::size_t surface) {
  return partials::column(1.0f)
      .with_child(symmetry_subheading(i18n::tr("inspector.tool.symmetry.origin_section")))
      .with_child(action_button("inspector.tool.symmetry.center_on_mesh", editor::CenterSymmetryOrigin{surface}))
      .with_child(action_button("inspector.tool.symmetry.center_on_scene", editor::ClearSymmetryTranslation{surface}))
      .with_child(action_button("inspector.tool.symmetry.origin_to_selection", editor::TranslateSymmetryToSelection{surface}))
      .with_child(symmetry_subheading(i18n::tr("inspector.tool.symmetry.orientation_section")))
      .with_child(action_button("inspector.tool.symmetry.reset_rotation", editor::ClearSymmetryRotation{surface}))
      .with_grow(true, false);
}

// `extra` comes last, under the orientation heading, which is where `symmetry_settings` puts the
// UV Rotation field; `std::nullopt` adds no child.
tk::Node uv_symmetry_origin_section(std::size_t surface, std::optional<tk::Node> extra) {
  return partials::column(1.0f)
      .with_child(symmetry_subheading(i18n::tr("inspector.tool.symmetry.origin_section")))
      .with_child(action_button("inspector.tool.symmetry.origin_to_selection", editor::TranslateUvSymmetryToSelection{surface}))
      .with_child(action_button("inspector.tool.symmetry.clear_uv_translation", editor::ClearUvSymmetryTranslation{surface}))
      .with_child(symmetry_subheading(i18n::tr("inspector.tool.symmetry.orientation_section")))
      .with_child(action_button("inspector.tool.symmetry.clear_uv_rotation", editor::ClearUvSymmetryRotation{surface}))
      .with_optional_child(std::move(extra))
      .with_grow(true, false);
}

std::optional<tk::Node> uv_symmetry_axis_button(const core::state::State& state, std::size_t surface, std::uint8_t axis) {
  const auto& surfaces = state.model.surfaces.surfaces;
  // Both indices are checked before the reads below. With 3 surfaces, index 3 already gives no
  // button.
  if (surface >= surfaces.size() || axis >= kUvAxes.size()) return std::nullopt;
  // The state asked for is fixed now: two clicks before the next frame ask
  // for the same one.
  const bool on = surfaces[surface].symmetry.uv_axis[axis];
  tw::Button button;
  button.on_click = tk::EventResponse::message(editor::box_editor_action(editor::SetUvSymmetry{surface, axis, !on}));
  tk::Node letter = tk::Node::of<tw::Label>(tw::Label::create(kUvAxes[axis].letter));
  letter.layout.align = {1, 1};
  tk::Node node = tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(letter)).with_id(kUvAxes[axis].letter);
  // An axis that is on gets one paint callback and an axis that is off gets none, so the state can
  // be read from the built node.
  if (on) {
    node.paint_callbacks.push_back(
        std::make_unique<tw::NodeBackground>(tk::BoxStyle::swatch(state.theme()->radius, kUvAxes[axis].colour)));
  }
  return node;
}

tw::ValueCallback<tw::PropertyBinding<float>> set_uv_rotation_message(std::size_t surface) {
  // The index is captured by value because the callback outlives this call. The value is passed on
  // without clamping or conversion, so its range rests on the bounds of the field that uses the
  // callback.
  return tw::value_callback<tw::PropertyBinding<float>>([surface](const tw::PropertyBinding<float>& b) {
    return editor::box_editor_action(editor::SetUvSymmetryRotation{surface, b.value});
  });
}

}  // namespace ui::panels::tool
