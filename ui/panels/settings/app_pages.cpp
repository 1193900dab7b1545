// The application's own pages: Interface, Performance, Tools and the Keymap
// page's entry, and the list of all seven. Their texts are the core table's.

#include <string_view>

#include "core/i18n/translation.hpp"
#include "ui/panels/settings/keymap_editor.hpp"
#include "ui/panels/settings/pages.hpp"
#include "ui/panels/settings/setting_controls.hpp"

namespace ui::panels::settings {

namespace tk = toolkit::core;
namespace cs = core::state::settings;
using core::i18n::translate_key;

namespace pages {

namespace {

// The unary plus turns the captureless lambda into a plain function pointer. Pass a string
// literal: the returned view refers to the text without owning it, and a literal lasts as long as
// the program.
#define QUODA_PROPERTY_KEY(text) (+[]() -> std::string_view { return text; })

template <class T>
tk::Node choices(const Tracked<T>& field, toolkit::widget::PropertyName key,
                 std::initializer_list<std::pair<std::string_view, T>> options) {
  // Listed in the order of the enumeration's variants: an option's position
  // is its value.
  std::vector<Choice<T>> list;
  // Labels are looked up on each build, while the enumeration values are passed on unchanged.
  for (const auto& [label_key, value] : options) list.push_back({translate_key(label_key), value});
  // The first option's value is also passed on as the last argument, so `options` must not be
  // empty: begin() is dereferenced unchecked. Changing the order of a list therefore changes this
  // value as well as the positions.
  return framed_selector<T>(field, key, std::move(list), options.begin()->second);
}

// Takes the key of the label, not its text. Passing an already translated string would look it up
// a second time.
tk::Node row(std::string_view label_key, tk::Node control) {
  return setting_row(translate_key(label_key), std::move(control));
}

// ---------------------------------------------------------------------------
// Interface

class InterfacePage final : public SettingsPage {
 public:
  // Keeps a reference to the settings group, not a copy. The group must outlive the page, and a
  // later build reads the values of that moment.
  explicit InterfacePage(const cs::TovlinInterfaceSettings& group) : g_(group) {}
  std::string name() const override { return translate_key("settings.interface.name"); }
  tk::Node build(const tk::Theme&) const override {
    std::vector<tk::Node> rows;
    // Left is listed first and Right second, which must match their order in InspectorBarSide, as
    // `choices` requires.
    rows.push_back(row("settings.interface.inspector_bar_side",
                       choices<cs::InspectorBarSide>(
                           g_.inspector_bar_side, QUODA_PROPERTY_KEY("tovlin_interface_settings.inspector_bar_side"),
                           {{"settings.interface.inspector_bar_side_left", cs::InspectorBarSide::Left},
                            {"settings.interface.inspector_bar_side_right", cs::InspectorBarSide::Right}})));
    // None comes first, so it is the value `choices` passes on as the last argument; Layer and
    // Scene follow in the enumeration's order.
    rows.push_back(row("settings.interface.fixed_inspector",
                       choices<cs::FixedInspector>(
                           g_.fixed_inspector, QUODA_PROPERTY_KEY("tovlin_interface_settings.fixed_inspector"),
                           {{"settings.interface.fixed_inspector_none", cs::FixedInspector::None},
                            {"settings.interface.fixed_inspector_layer", cs::FixedInspector::Layer},
                            {"settings.interface.fixed_inspector_scene", cs::FixedInspector::Scene}})));
    // This switch also decides whether the next row exists. The value is read while building, so
    // the page has to be built again after a change for that row to appear or go.
    rows.push_back(row("settings.interface.show_touch_shortcuts",
                       setting_switch(g_.show_touch_shortcuts,
                                      QUODA_PROPERTY_KEY("tovlin_interface_settings.show_touch_shortcuts"), false)));
    // The paint toggle lives in the touch shortcut panel: offered only while
    // that panel is shown.
    if (g_.show_touch_shortcuts.get())
      rows.push_back(row("settings.interface.show_touch_to_paint_toggle",
                         setting_switch(g_.show_touch_to_paint_toggle,
                                        QUODA_PROPERTY_KEY("tovlin_interface_settings.show_touch_to_paint_toggle"),
                                        false)));
    // Three rows with the touch shortcuts off, four with them on, so code that finds rows by
    // position must not count on the fourth.
    return page_scroll(std::move(rows));
  }

 private:
  const cs::TovlinInterfaceSettings& g_;
};

// ---------------------------------------------------------------------------
// Performance

class PerformancePage final : public SettingsPage {
 public:
  // As on the Interface page, the group is referenced and must outlive the page.
  explicit PerformancePage(const cs::TovlinPerformanceSettings& group) : g_(group) {}
  std::string name() const override { return translate_key("settings.performance.name"); }
  // The rows do not depend on one another, so each build gives the same three; only the values
  // shown differ. The theme is not used.
  tk::Node build(const tk::Theme&) const override {
    std::vector<tk::Node> rows;
    rows.push_back(row("settings.performance.priority",
                       choices<cs::OptimizationTarget>(
                           g_.optimization_target,
                           QUODA_PROPERTY_KEY("tovlin_performance_settings.optimization_target"),
                           {{"settings.performance.best_performance", cs::OptimizationTarget::Performance},
                            {"settings.performance.low_memory_usage", cs::OptimizationTarget::MemoryUsage}})));
    // The steps run from Full through Half to Quarter. A new scale has to be inserted where the
    // enumeration has it, not where it reads best.
    rows.push_back(row("settings.performance.viewport_quality",
                       choices<cs::ViewportScale>(
                           g_.viewport_scale, QUODA_PROPERTY_KEY("tovlin_performance_settings.viewport_scale"),
                           {{"settings.performance.viewport_scale_full", cs::ViewportScale::Full},
                            {"settings.performance.viewport_scale_half", cs::ViewportScale::Half},
                            {"settings.performance.viewport_scale_quarter", cs::ViewportScale::Quarter}})));
    rows.push_back(row("settings.performance.fast_viewport_navigation",
                       setting_switch(g_.use_fast_viewport_navigation,
                                      QUODA_PROPERTY_KEY("tovlin_performance_settings.use_fast_viewport_navigation"),
                                      true)));
    return page_scroll(std::move(rows));
  }

 private:
  const cs::TovlinPerformanceSettings& g_;
};

// ---------------------------------------------------------------------------
// Tools

class ToolPage final : public SettingsPage {
 public:
  // Holds the group by reference, so the settings object must stay alive and in place for as long
  // as the page is in use.
  explicit ToolPage(const cs::TovlinToolSettings& group) : g_(group) {}
  std::string name() const override { return translate_key("settings.tool.name"); }
  tk::Node build(const tk::Theme&) const override {
    std::vector<tk::Node> rows;
    // Chooses when the tweak of radius and flow begins: with the pen going down, stored as
    // OnPoinerDown, or already with the shortcut press. The key text names the setting's field and
    // must stay in step with it.
    rows.push_back(row("settings.tool.radius_flow_tweaking_start",
                       choices<cs::ModalControlBehavior>(
                           g_.modal_control_behavior,
                           QUODA_PROPERTY_KEY("tovlin_tool_settings.modal_control_behavior"),
                           {{"settings.tool.on_pen_down", cs::ModalControlBehavior::OnPoinerDown},
                            {"settings.tool.on_shortcut_press", cs::ModalControlBehavior::OnShortcutPress}})));
    // Horizontal is listed first, so it is both position 0 and the value handed on as the last
    // argument.
    rows.push_back(row("settings.tool.tweak_drag_direction",
                       choices<cs::ModalTweakDirection>(
                           g_.modal_tweak_direction, QUODA_PROPERTY_KEY("tovlin_tool_settings.modal_tweak_direction"),
                           {{"settings.tool.horizontal", cs::ModalTweakDirection::Horizontal},
                            {"settings.tool.vertical", cs::ModalTweakDirection::Vertical}})));
    // The label speaks of a double tap, while the field and its key speak of touch gestures; all
    // three belong to the same setting.
    rows.push_back(row("settings.tool.double_tap_object_selection",
                       setting_switch(g_.touch_gestures_object_selection,
                                      QUODA_PROPERTY_KEY("tovlin_tool_settings.touch_gestures_object_selection"),
                                      true)));
    return page_scroll(std::move(rows));
  }

 private:
  const cs::TovlinToolSettings& g_;
};

// ---------------------------------------------------------------------------
// Keymap

class KeymapPage final : public SettingsPage {
 public:
  // Holds the keymap by reference, so it must outlive the page and each build shows its current
  // content.
  explicit KeymapPage(const application::settings::Keymap& keymap) : keymap_(keymap) {}
  std::string name() const override { return translate_key("settings.keymap.name"); }
  // The editor's node is returned as it is, without the setting rows and page_scroll that the
  // other pages here use.
  tk::Node build(const tk::Theme&) const override { return build_keymap_editor(keymap_); }

 private:
  const application::settings::Keymap& keymap_;
};

#undef QUODA_PROPERTY_KEY

}  // namespace

// The page classes are local to this file, so these factories are the way to get one, seen by the
// caller as a SettingsPage it owns. The caller owns the page but not the group, which must live
// longer.
std::unique_ptr<SettingsPage> interface_page(const cs::TovlinInterfaceSettings& group) {
  return std::make_unique<InterfacePage>(group);
}
std::unique_ptr<SettingsPage> performance_page(const cs::TovlinPerformanceSettings& group) {
  return std::make_unique<PerformancePage>(group);
}
std::unique_ptr<SettingsPage> tool_page(const cs::TovlinToolSettings& group) {
  return std::make_unique<ToolPage>(group);
}
// Takes the keymap itself rather than a settings group, with the same rule on lifetime.
std::unique_ptr<SettingsPage> keymap_page(const application::settings::Keymap& keymap) {
  return std::make_unique<KeymapPage>(keymap);
}

}  // namespace pages

// The pages refer to parts of `settings`, so the object passed in must outlive the whole list; a
// temporary would leave them dangling. Each call makes a new set of pages.
std::vector<std::unique_ptr<SettingsPage>> make_settings_pages(const cs::Settings& settings) {
  std::vector<std::unique_ptr<SettingsPage>> out;
  // This only reserves room and does not check the count. A page added below needs
  // kSettingsPageCount raised by hand to keep the two equal.
  out.reserve(kSettingsPageCount);
  // The order of these calls is the order of the result: the system page is at 0, interface at 3
  // and keymap at 6. Inserting a page in the middle shifts the index of all later ones.
  out.push_back(pages::system_page(settings.system));
  out.push_back(pages::theme_page(settings.theme));
  out.push_back(pages::navigation_page(settings.camera_control));
  out.push_back(pages::interface_page(settings.interface));
  out.push_back(pages::performance_page(settings.performance));
  out.push_back(pages::tool_page(settings.tool));
  out.push_back(pages::keymap_page(settings.keymap));
  return out;
}

}  // namespace ui::panels::settings
