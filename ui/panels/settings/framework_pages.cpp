// The framework's pages: System, Theme and Navigation. Their texts are the
// framework table's.

#include <string_view>

#include "application/i18n/translation.hpp"
#include "application/tracked/camera_control_settings.hpp"
#include "toolkit/widget/builders.hpp"
#include "ui/panels/settings/pages.hpp"
#include "ui/panels/settings/setting_controls.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::settings::pages {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace as = application::settings;
using application::i18n::tr;
using application::tracked::CameraMovement;
using application::tracked::KeymapPreset;

namespace {

// Turns a string literal into a plain function pointer that returns it: the lambda captures
// nothing, so the unary plus can convert it. Pass a literal only. A local variable would not
// compile without a capture, and a view of a temporary string would dangle once the function
// returns. The macro is undefined again after the last page.
#define QUODA_PROPERTY_KEY(text) (+[]() -> std::string_view { return text; })

// ---------------------------------------------------------------------------
// System

class SystemPage final : public SettingsPage {
 public:
  // Keeps a reference, not a copy, so the section must outlive the page, and a temporary must not
  // be passed.
  explicit SystemPage(const as::SystemSettings& section) : s_(section) {}
  std::string name() const override { return tr("settings.system.view_name"); }
  // The theme goes unread. The controls are built first as locals and then moved into their rows,
  // so each can be used only once.
  tk::Node build(const tk::Theme&) const override {
    // Each option pairs a translated label with its enum value. The value after the list, here
    // System, has to be one the list offers, or it would stand for a choice the user cannot see.
    tk::Node language = framed_selector<as::Language>(
        s_.language, QUODA_PROPERTY_KEY("system_settings.language"),
        {{tr("settings.system.language_system"), as::Language::System},
         {tr("settings.system.language_english"), as::Language::English},
         {tr("settings.system.language_japanese"), as::Language::Japanese},
         {tr("settings.system.language_chinese"), as::Language::Chinese}},
        as::Language::System);
    // The key text spells the field exactly as the struct does. Change one spelling without the
    // other and the two no longer name the same setting.
    tk::Node layout = framed_selector<as::LayoutHandedness>(
        s_.layout_handeness, QUODA_PROPERTY_KEY("system_settings.layout_handeness"),
        {{tr("settings.system.layout_right"), as::LayoutHandedness::Right},
         {tr("settings.system.layout_left"), as::LayoutHandedness::Left}},
        as::LayoutHandedness::Right);
    // Windows Ink comes first although its value is 1: options are matched
    // by value.
    tk::Node tablet = framed_selector<as::TabletApi>(
        s_.tablet_api, QUODA_PROPERTY_KEY("system_settings.tablet_api"),
        {{tr("settings.system.tablet_api_windows_ink"), as::TabletApi::WindowsInk},
         {tr("settings.system.tablet_api_wintab"), as::TabletApi::WinTab}},
        as::TabletApi::WindowsInk);
    // The tablet setting gets a column of its own because it becomes the body of the Windows
    // section below, not a direct item of the page.
    tk::Node windows = partials::column(2.0f).with_grow(true, false);
    windows.children.push_back(setting_row(tr("settings.system.tablet_api"), std::move(tablet)));
    // The order of the pushes is the order of the page: language, layout, then the Windows
    // section.
    std::vector<tk::Node> items;
    items.push_back(setting_row(tr("settings.system.language"), std::move(language)));
    items.push_back(setting_row(tr("settings.system.layout"), std::move(layout)));
    // Moves the column away, so further Windows-only rows have to be pushed into it before this
    // line.
    items.push_back(tw::section(tr("settings.system.windows_section"), std::nullopt, std::move(windows)));
    return page_scroll(std::move(items));
  }

 private:
  // Not owned. Each build reads the values as they are at that moment, so a changed setting shows
  // in the next tree without telling the page.
  const as::SystemSettings& s_;
};

// ---------------------------------------------------------------------------
// Theme

class ThemePage final : public SettingsPage {
 public:
  explicit ThemePage(const as::ThemeSettings& section) : s_(section) {}
  std::string name() const override { return tr("settings.theme.view_name"); }
  tk::Node build(const tk::Theme&) const override {
    std::vector<tk::Node> items;
    // Rows and selectors are built in one expression here, as no control needs a container of its
    // own. Dark is both the first option and the value passed after the list.
    items.push_back(setting_row(tr("settings.theme.variant"),
                                framed_selector<as::ThemeVariant>(
                                    s_.theme_variant, QUODA_PROPERTY_KEY("theme_settings.theme_variant"),
                                    {{tr("settings.theme.variant_dark"), as::ThemeVariant::Dark},
                                     {tr("settings.theme.variant_light"), as::ThemeVariant::Light},
                                     {tr("settings.theme.variant_system"), as::ThemeVariant::System}},
                                    as::ThemeVariant::Dark)));
    // The options run from tight to wide, so Default stands second. The value after the list is
    // therefore not simply the first option: reordering the labels must leave it alone.
    items.push_back(setting_row(tr("settings.theme.spacing"),
                                framed_selector<as::ThemeSpacing>(
                                    s_.theme_spacing, QUODA_PROPERTY_KEY("theme_settings.theme_spacing"),
                                    {{tr("settings.theme.spacing_compact"), as::ThemeSpacing::Compact},
                                     {tr("settings.theme.spacing_default"), as::ThemeSpacing::Default},
                                     {tr("settings.theme.spacing_spacious"), as::ThemeSpacing::Spacious}},
                                    as::ThemeSpacing::Default)));
    return page_scroll(std::move(items));
  }

 private:
  // Borrowed from the caller, on the same terms as the System page's section.
  const as::ThemeSettings& s_;
};

// ---------------------------------------------------------------------------
// Navigation

class NavigationPage final : public SettingsPage {
 public:
  // This section is a tracked type rather than one from the settings namespace, but it is held by
  // reference in the same way.
  explicit NavigationPage(const application::tracked::CameraControlSettings& section) : s_(section) {}
  std::string name() const override { return tr("settings.navigation.view_name"); }
  tk::Node build(const tk::Theme&) const override {
    std::vector<tk::Node> items;
    // The three presets and the movement row below form the first group. No empty element stands
    // between them, which keeps them visibly together.
    items.push_back(setting_row(tr("settings.navigation.keymap_preset"),
                                framed_selector<KeymapPreset>(
                                    s_.keymap_preset, QUODA_PROPERTY_KEY("camera_control_settings.keymap_preset"),
                                    {{tr("settings.navigation.keymap_preset_default"), KeymapPreset::Default},
                                     {tr("settings.navigation.keymap_preset_maya"), KeymapPreset::Maya},
                                     {tr("settings.navigation.keymap_preset_blender"), KeymapPreset::Blender}},
                                    KeymapPreset::Default)));
    // The keymap preset and the movement are separate properties with separate keys, so this page
    // lets the user combine any preset with either movement.
    items.push_back(setting_row(tr("settings.navigation.movement"),
                                framed_selector<CameraMovement>(
                                    s_.movement, QUODA_PROPERTY_KEY("camera_control_settings.movement"),
                                    {{tr("settings.navigation.movement_trackball"), CameraMovement::Trackball},
                                     {tr("settings.navigation.movement_turntable"), CameraMovement::Turntable}},
                                    CameraMovement::Trackball)));
    // The empty elements widen the gaps between the groups: presets and
    // movement | rotation speed | mouse and pen inertia | touch.
    items.push_back(empty_element());
    // The growth is asked for on the field itself here, in width only. The selectors and switches
    // of the other rows are pushed as their builders return them.
    items.push_back(setting_row(tr("settings.navigation.rotation_speed"),
                                partials::option_number_field(
                                    s_.rotation_speed, QUODA_PROPERTY_KEY("camera_control_settings.rotation_speed"),
                                    0.5f, 0.01f, 1.0f)
                                    .with_grow(true, false)));
    items.push_back(empty_element());
    // The last argument is false here but true for both touch switches below, so a row copied from
    // one to the other needs this value checked as well as the key.
    items.push_back(setting_row(tr("settings.navigation.pointer_inertia"),
                                setting_switch(s_.pointer_inertia,
                                               QUODA_PROPERTY_KEY("camera_control_settings.pointer_inertia"), false)));
    items.push_back(empty_element());
    // Touch input and touch inertia are pushed with no empty element between them, so they read as
    // one group.
    items.push_back(setting_row(tr("settings.navigation.touch_input"),
                                setting_switch(s_.use_touch_input,
                                               QUODA_PROPERTY_KEY("camera_control_settings.use_touch_input"), true)));
    // Shown and editable whether touch input is on or not.
    items.push_back(setting_row(tr("settings.navigation.touch_inertia"),
                                setting_switch(s_.touch_inertia,
                                               QUODA_PROPERTY_KEY("camera_control_settings.touch_inertia"), true)));
    return page_scroll(std::move(items));
  }

 private:
  // Read only: the page holds a const reference, so an edit cannot be written through it and has
  // to leave by way of the controls.
  const application::tracked::CameraControlSettings& s_;
};

#undef QUODA_PROPERTY_KEY

}  // namespace

// The page classes are local to this file, so these three functions are the only way to create
// them. The caller owns the page but must keep the section alive for as long as the page exists.
std::unique_ptr<SettingsPage> system_page(const as::SystemSettings& section) {
  return std::make_unique<SystemPage>(section);
}
// Returned as the base type, so callers depend on SettingsPage alone.
std::unique_ptr<SettingsPage> theme_page(const as::ThemeSettings& section) {
  return std::make_unique<ThemePage>(section);
}
// Takes the camera section directly, since navigation has no struct of its own among the
// application settings used here.
std::unique_ptr<SettingsPage> navigation_page(const application::tracked::CameraControlSettings& section) {
  return std::make_unique<NavigationPage>(section);
}

}  // namespace ui::panels::settings::pages
