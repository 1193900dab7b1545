/*
 * Builds the list of settings for one viewport panel as a tree of widget nodes. The entry point
 * checks the panel's index and picks one of three list builders by what the panel shows. Each
 * builder reads the tracked settings and adds a labelled row per control, leaving out rows that
 * have no use under the current values, so the list has to be built again for its rows to follow a
 * change. The model is read but not written: most controls carry their setting's stamp for the
 * change they post, while the UV aspect choice sends an editor action.
 */
#include "ui/panels/viewport/panel_settings.hpp"

// Sections: the controls; the three lists; the entry point.

#include <cstddef>
#include <string_view>
#include <utility>

#include "core/state/editor/editor_action.hpp"
#include "mathlib/color/color.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/panels/color/color_model.hpp"
#include "ui/partials/property_rows.hpp"

namespace ui::panels::viewport {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using application::tracked::Tracked;
using mathlib::color::Color;

namespace {

// ---------------------------------------------------------------------------
// The controls

// The dotted keys the controls carry in their bindings (the messages name
// their setting by its stamp; the key names the property for the reader).
#define QUODA_KEY(name, text) constexpr tw::PropertyName name = [] { return std::string_view(text); }
// Each key is a lambda without captures that returns a string literal. It can therefore be a
// compile-time constant, and the view it returns stays valid for the whole run.
QUODA_KEY(kShadingMode, "scene3d_panel_settings.shading_mode");
QUODA_KEY(kLightAnchor, "scene3d_panel_settings.light_anchor");
QUODA_KEY(kLightIntensity, "scene3d_panel_settings.shaded_light_intensity");
QUODA_KEY(kAmbient, "scene3d_panel_settings.shaded_ambient_intensity");
QUODA_KEY(kSpecular, "scene3d_panel_settings.shaded_specular");
QUODA_KEY(kRoughness, "scene3d_panel_settings.shaded_roughness");
QUODA_KEY(kHdriIntensity, "scene3d_panel_settings.hdri_intensity");
QUODA_KEY(kNormalMapping, "scene3d_panel_settings.use_normal_mapping");
QUODA_KEY(kBackground3d, "scene3d_panel_settings.background");
QUODA_KEY(kBackgroundColor3d, "scene3d_panel_settings.background_color");
QUODA_KEY(kWireframeValue, "scene3d_panel_settings.wireframe_value");
QUODA_KEY(kWireframeOpacity, "scene3d_panel_settings.wireframe_opacity");
QUODA_KEY(kUvWireValue, "scene2d_panel_settings.uv_wire_value");
QUODA_KEY(kUvWireOpacity, "scene2d_panel_settings.uv_wire_opacity");
QUODA_KEY(kUvPaddingOpacity, "scene2d_panel_settings.uv_padding_opacity");
QUODA_KEY(kBackground2d, "scene2d_panel_settings.background");
QUODA_KEY(kBackgroundColor2d, "scene2d_panel_settings.background_color");
// The board and the UV view both store a Background2d, but in separate settings, so each has its
// own pair of background keys.
QUODA_KEY(kBoardBackground, "reference_board_panel_settings.background");
QUODA_KEY(kBoardBackgroundColor, "reference_board_panel_settings.background_color");
#undef QUODA_KEY

// The default given to the colour fields of all three lists, whatever colour is stored at the
// time.
const Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};

using partials::Choice;

// An option list bound to the tracked setting `value`: one button per
// option, one under another or (`column` false) side by side; a choice posts
// `PropertyChange` {the option's value as a `T`, the setting's stamp, 2}.
template <class T, std::size_t N>
tk::Node setting_choice(const Tracked<T>& value, tw::PropertyName key, T fallback, const Choice<T> (&options)[N],
                        bool column = true) {
  // The options come in as a reference to an array, so the length is deduced from the table and an
  // entry added there needs no count changed here.
  return partials::option_choice(value, key, fallback, partials::text_options<T>(options), column);
}

// The lower end is fixed at 0. The upper end is 1 unless the caller gives another, as the light
// intensity does with 4.
tk::Node slider(const Tracked<float>& value, tw::PropertyName key, float fallback, float maximum = 1.0f) {
  return partials::option_slider(value, key, fallback, 0.0f, maximum);
}

// The colour field over a stored background colour. It shows the colour
// straight and opaque (black for alpha 0), the colour the modal then edits;
// what it posts is the edited colour, to the setting's stamp.
tk::Node color_field(const Tracked<Color>& value, tw::PropertyName key) {
  color::ColorSwatchField<Color> field;
  const mathlib::Vec3 rgb = color::shown_rgb(value.get());
  // The stored alpha is dropped. A colour stored with alpha 0.25 is shown with alpha 1, and an
  // edit starts from there.
  field.edit.value = Color{rgb.x, rgb.y, rgb.z, 1.0f};
  // A constant, not bound to a setting, so the default does not follow the stored colour.
  field.edit.default_value = tw::ValueBound<Color>::constant(kGrey);
  field.edit.name = key;
  // The stamp is what ties the posted colour to this setting; the name set above it does not
  // select the target.
  field.edit.key = value.stamp();
  field.callbacks = color::plain_color_callbacks();
  return tk::Node::of<color::ColorSwatchField<Color>>(std::move(field));
}

// Takes the control by value and moves it on, so a caller can build the control inside the call.
tk::Node row(std::string_view label_key, tk::Node control) { return partials::option_row(label_key, std::move(control)); }

// ---------------------------------------------------------------------------
// The three lists

constexpr Choice<model::ShadingMode> kShadings[] = {{"inspector.viewport.scene.flat", model::ShadingMode::Flat},
                                                    {"inspector.viewport.scene.shaded", model::ShadingMode::Shaded},
                                                    {"inspector.viewport.scene.pbr", model::ShadingMode::Pbr}};
constexpr Choice<model::LightAnchor> kAnchors[] = {{"inspector.viewport.scene.camera", model::LightAnchor::Camera},
                                                   {"inspector.viewport.scene.world", model::LightAnchor::World}};
// The one background table with a third choice, Environment; scene3d_list() has to allow for it
// when it decides on the colour row.
constexpr Choice<model::Background3d> kBackgrounds3d[] = {
    {"inspector.viewport.scene.background_default", model::Background3d::Default},
    {"inspector.viewport.scene.background_color", model::Background3d::Color},
    {"inspector.viewport.scene.background_environment", model::Background3d::Environment}};
constexpr Choice<model::Background2d> kBackgroundsUv[] = {
    {"inspector.viewport.uv.background_default", model::Background2d::Default},
    {"inspector.viewport.uv.background_color", model::Background2d::Color}};
// Holds the same values as the UV table. It is separate because the labels use the board's own
// translation keys.
constexpr Choice<model::Background2d> kBackgroundsBoard[] = {
    {"inspector.viewport.reference_board.default", model::Background2d::Default},
    {"inspector.viewport.reference_board.color", model::Background2d::Color}};
// The second choice is labelled as the texture size and stands for the set's reference resolution,
// the value aspect_texture_set() looks at.
constexpr Choice<model::TextureSetUvAspectRatio> kAspectRatios[] = {
    {"inspector.viewport.uv.square", model::TextureSetUvAspectRatio::Square},
    {"inspector.viewport.uv.texture_size", model::TextureSetUvAspectRatio::ReferenceResolution}};

tk::Node scene3d_list(const model::Scene3dPanelSettings& s) {
  using model::ShadingMode;
  tk::Node list = tw::node::flex().with_id("scene3d_settings_inspector").with_grow(true, false);
  // Holds a reference to the local list, so it must not be kept beyond this function.
  auto add = [&list](tk::Node n) { list.children.push_back(std::move(n)); };
  // Read once as a plain value for the two tests below; the control gets the tracked setting,
  // whose stamp it needs.
  const ShadingMode shading = s.shading_mode.get();
  add(row("inspector.viewport.scene.shading",
          setting_choice(s.shading_mode, kShadingMode, ShadingMode::Shaded, kShadings)));
  // The rows above the first separator depend on the mode: Flat has two, shading and normal
  // mapping; Shaded adds these five for seven; Pbr adds the environment intensity for three.
  if (shading == ShadingMode::Shaded) {
    add(row("inspector.viewport.scene.light_anchor",
            setting_choice(s.light_anchor, kLightAnchor, model::LightAnchor::Camera, kAnchors, false)));
    // Needs the wider range: the fallback of 1.5 would lie beyond the usual upper end of 1.
    add(row("inspector.viewport.scene.light_intensity", slider(s.shaded_light_intensity, kLightIntensity, 1.5f, 4.0f)));
    add(row("inspector.viewport.scene.ambient", slider(s.shaded_ambient_intensity, kAmbient, 0.5f)));
    add(row("inspector.viewport.scene.specular", slider(s.shaded_specular, kSpecular, 1.0f)));
    add(row("inspector.viewport.scene.roughness", slider(s.shaded_roughness, kRoughness, 0.6f)));
  }
  if (shading == ShadingMode::Pbr)
    add(row("inspector.viewport.scene.environment_intensity", slider(s.hdri_intensity, kHdriIntensity, 1.0f)));
  add(row("inspector.viewport.scene.normal_mapping", partials::option_toggle(s.use_normal_mapping, kNormalMapping, true)));
  add(tw::node::separator());
  add(row("inspector.viewport.scene.background",
          setting_choice(s.background, kBackground3d, model::Background3d::Default, kBackgrounds3d)));
  // Tests for Color itself, not for anything other than Default as the 2D lists do, because
  // Environment is not Default either and has no colour to edit.
  if (s.background.get() == model::Background3d::Color)
    add(row("inspector.viewport.scene.background_color", color_field(s.background_color, kBackgroundColor3d)));
  add(tw::node::separator());
  add(row("inspector.viewport.scene.wireframe_opacity", slider(s.wireframe_opacity, kWireframeOpacity, 0.0f)));
  // A wireframe of zero opacity cannot be seen, so its value has no row. The opacity's fallback is
  // 0, so a panel at that value shows the opacity slider alone.
  if (s.wireframe_opacity.get() > 0.0f)
    add(row("inspector.viewport.scene.wireframe_value", slider(s.wireframe_value, kWireframeValue, 0.1f)));
  return list;
}

// The texture set whose UV aspect the UV view follows: the active surface's,
// when its reference resolution is not square (a square one has no choice).
const model::TextureSet* aspect_texture_set(const model::Model& m, std::size_t& index) {
  // Follows two optional indices, from the active surface to its texture set. `index` is written
  // only when a set is returned.
  const auto& surfaces = m.surfaces;
  const auto active = surfaces.active_surface_idx;
  // Tests that there is an active surface before reading its index, then that the index lies
  // within the list. With three surfaces, 3 is already out of range and gives null.
  if (!active || *active >= surfaces.surfaces.size()) return nullptr;
  const auto set = surfaces.surfaces[*active].texture_set_idx;
  // The same two tests for the surface's texture set, which may be absent or lie outside the list.
  if (!set || *set >= m.texture_sets.size()) return nullptr;
  const model::TextureSet& ts = m.texture_sets[*set];
  // For a square resolution both choices give the same ratio of 1. 2048 by 2048 therefore returns
  // null and hides the row, while 2048 by 1024 goes on.
  if (ts.reference_resolution.x == ts.reference_resolution.y) return nullptr;
  index = *set;
  return &ts;
}

tk::Node aspect_ratio_choice(const model::TextureSet& set, std::size_t index) {
  using model::TextureSetUvAspectRatio;
  // Built by hand and not through setting_choice(), because a choice here has to send an editor
  // action that names the texture set, not a property change for a stamp.
  tw::Selector<TextureSetUvAspectRatio> selector;
  selector.options = partials::text_options<TextureSetUvAspectRatio>(kAspectRatios);
  selector.look.highlight = tk::StyleSpec{3, 2, {}};
  selector.look.frame = tk::StyleSpec{3, 0, {}};
  // The callback runs after this function has returned, so it captures the index by value; a
  // reference to the parameter would dangle. The set's current ratio is passed beside it as the
  // value to show.
  selector.binding = tw::SelectorBinding<TextureSetUvAspectRatio>::callback(
      [index](const TextureSetUvAspectRatio& ratio) {
        return tk::EventResponse::message(editor::box_editor_action(editor::SetTextureSetUvAspectRatio{index, ratio}));
      },
      set.uv_aspect_ratio);
  return tk::Node::of<tw::Selector<TextureSetUvAspectRatio>>(std::move(selector)).with_grow(true, false);
}

// Takes the whole model besides the panel's settings, because the aspect ratio belongs to a
// texture set and not to the panel.
tk::Node uv_list(const model::Scene2dPanelSettings& s, const model::Model& m) {
  tk::Node list = tw::node::flex().with_id("uv_settings_inspector").with_grow(true, false);
  auto add = [&list](tk::Node n) { list.children.push_back(std::move(n)); };
  add(row("inspector.viewport.uv.wire_opacity", slider(s.uv_wire_opacity, kUvWireOpacity, 0.4f)));
  // The same rule as for the 3D wireframe, but the opacity falls back to 0.4 here, so at the
  // fallback the value row is present.
  if (s.uv_wire_opacity.get() > 0.0f)
    add(row("inspector.viewport.uv.wire_value", slider(s.uv_wire_value, kUvWireValue, 0.1f)));
  add(row("inspector.viewport.uv.padding_opacity", slider(s.uv_padding_opacity, kUvPaddingOpacity, 0.5f)));
  add(tw::node::separator());
  add(row("inspector.viewport.uv.background",
          setting_choice(s.background, kBackground2d, model::Background2d::Default, kBackgroundsUv, false)));
  // The UV table offers Default and Color alone, so anything other than Default means that a
  // colour is in use.
  if (s.background.get() != model::Background2d::Default)
    add(row("inspector.viewport.uv.background_color", color_field(s.background_color, kBackgroundColor2d)));
  // The starting 0 is not used as an index: it is read only when aspect_texture_set() returns a
  // set, and by then it has been overwritten.
  std::size_t index = 0;
  if (const model::TextureSet* set = aspect_texture_set(m, index))
    add(row("inspector.viewport.uv.aspect_ratio", aspect_ratio_choice(*set, index)));
  return list;
}

tk::Node board_list(const model::ReferenceBoardPanelSettings& s) {
  tk::Node list = tw::node::flex().with_id("reference_board_settings_inspector").with_grow(true, false);
  list.children.push_back(
      row("inspector.viewport.reference_board.background",
          setting_choice(s.background, kBoardBackground, model::Background2d::Default, kBackgroundsBoard)));
  // As in the UV list, the colour row appears once the background is no longer Default. At Default
  // the background choice is the only row.
  if (s.background.get() != model::Background2d::Default)
    list.children.push_back(
        row("inspector.viewport.reference_board.color", color_field(s.background_color, kBoardBackgroundColor)));
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry point

std::optional<tk::Node> build_viewport_panel_settings(const core::state::State& state, std::size_t panel) {
  const model::Model& m = state.model;
  // The index comes from the caller and is checked against the current layout, so one past the end
  // gives an empty result and not a read outside the list.
  if (panel >= m.layout.panels.size()) return std::nullopt;
  const model::Panel& p = m.layout.panels[panel];
  // A panel has a separate settings group for each kind of content, and the content decides which
  // group is read.
  switch (p.content) {
    case model::ViewportSceneContent::Scene3d: return scene3d_list(p.settings_3d);
    case model::ViewportSceneContent::Uv2d: return uv_list(p.settings_2d, m);
    // Leaves the switch for the return below, which also catches a value outside the enum. The
    // function thus returns a list for every index that is in range.
    case model::ViewportSceneContent::ReferenceBoard: break;
  }
  return board_list(p.settings_reference_board);
}

}  // namespace ui::panels::viewport
