/*
 * Pins the exact text the settings writer produces. The first three tests build default Settings
 * from the fake editor actions, change some fields and check the output of settings_toml_text; the
 * last two run tables through toml_float, toml_string and toml_key directly. The expected texts
 * are literals rather than results of the writer, so a changed spelling fails here. Names such as
 * layout_handeness and OnPoinerDown belong to the file format and are expected exactly as they
 * stand.
 */
#include "core/state/settings/settings_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings_test_support.hpp"

namespace core::state::settings {
namespace {

using application::settings::KeyBinding;

// The file a first start writes: every field at its default.
constexpr std::string_view kDefaultFile =
    "[system]\n"
    "language = \"System\"\n"
    "layout_handeness = \"Right\"\n"
    "tablet_api = \"WindowsInk\"\n"
    "\n"
    "[theme]\n"
    "theme_variant = \"Dark\"\n"
    "theme_spacing = \"Default\"\n"
    "\n"
    "[camera_control]\n"
    "keymap_preset = \"Default\"\n"
    "movement = \"Trackball\"\n"
    "rotation_speed = 0.5\n"
    "pointer_inertia = false\n"
    "touch_inertia = true\n"
    "use_touch_input = true\n"
    "\n"
    "[interface]\n"
    "inspector_bar_side = \"Left\"\n"
    "fixed_inspector = \"None\"\n"
    "show_touch_shortcuts = false\n"
    "show_touch_to_paint_toggle = false\n"
    "\n"
    "[performance]\n"
    "optimization_target = \"Performance\"\n"
    "viewport_scale = \"Full\"\n"
    "use_fast_viewport_navigation = true\n"
    "\n"
    "[tool]\n"
    "modal_control_behavior = \"OnPoinerDown\"\n"
    "modal_tweak_direction = \"Horizontal\"\n"
    "touch_gestures_object_selection = true\n"
    "\n"
    "[keymap]\n";

// The keymap section is a bare header here because bindings at their defaults are not written.
TEST(SettingsWriter, DefaultsGiveTheFullLayout) {
  const FakeEditorActions actions;
  EXPECT_EQ(settings_toml_text(Settings::make_default(actions)), kDefaultFile);
}

TEST(SettingsWriter, EveryVariantIsSpelledAsTheFileExpects) {
  const FakeEditorActions actions;
  Settings s = Settings::make_default(actions);
  s.system.language.overwrite(application::settings::Language::Chinese);
  s.system.layout_handeness.overwrite(application::settings::LayoutHandedness::Left);
  s.system.tablet_api.overwrite(application::settings::TabletApi::WinTab);
  s.theme.theme_variant.overwrite(application::settings::ThemeVariant::System);
  s.theme.theme_spacing.overwrite(application::settings::ThemeSpacing::Spacious);
  s.camera_control.keymap_preset.overwrite(application::tracked::KeymapPreset::Blender);
  s.camera_control.movement.overwrite(application::tracked::CameraMovement::Turntable);
  s.camera_control.pointer_inertia.overwrite(true);
  s.interface.fixed_inspector.overwrite(FixedInspector::Scene);
  s.interface.inspector_bar_side.overwrite(InspectorBarSide::Right);
  s.performance.optimization_target.overwrite(OptimizationTarget::MemoryUsage);
  s.performance.viewport_scale.overwrite(ViewportScale::Quarter);
  s.tool.modal_control_behavior.overwrite(ModalControlBehavior::OnShortcutPress);
  s.tool.modal_tweak_direction.overwrite(ModalTweakDirection::Vertical);
  // Each search text below ends with the line break, so the whole value has to match. The order
  // and section of the lines are not checked here; the comparison with the full default file
  // covers them.
  const std::string text = settings_toml_text(s);
  for (const char* line :
       {"language = \"Chinese\"\n", "layout_handeness = \"Left\"\n", "tablet_api = \"WinTab\"\n",
        "theme_variant = \"System\"\n", "theme_spacing = \"Spacious\"\n", "keymap_preset = \"Blender\"\n",
        "movement = \"Turntable\"\n", "pointer_inertia = true\n", "fixed_inspector = \"Scene\"\n",
        "inspector_bar_side = \"Right\"\n", "optimization_target = \"MemoryUsage\"\n",
        "viewport_scale = \"Quarter\"\n", "modal_control_behavior = \"OnShortcutPress\"\n",
        "modal_tweak_direction = \"Vertical\"\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The bindings are changed in another order than the file lists them, so the expected text shows
// sorting by id. What counts is the value: a binding set to its own default again is left out,
// while a disabled one is written, since leaving it out would mean the default.
TEST(SettingsWriter, KeymapHoldsChangedBindingsSortedById) {
  const FakeEditorActions actions;
  Settings s = Settings::make_default(actions);
  s.keymap.find("document_save")->binding = KeyBinding::chord(22, true, true, true);
  s.keymap.find("document_redo")->binding = KeyBinding::chord(28, true);
  s.keymap.find("tool_override_fill")->binding = KeyBinding::disabled();
  s.keymap.find("inspector_tool")->binding = KeyBinding::chord(30);  // back at its default
  const std::string text = settings_toml_text(s);
  // Matching from the header to the end of the text also proves that no other binding was written
  // and that the section comes last.
  EXPECT_TRUE(text.ends_with("[keymap]\n"
                             "document_redo = \"Ctrl+Y\"\n"
                             "document_save = \"Ctrl+Shift+Alt+S\"\n"
                             "tool_override_fill = \"Disabled\"\n"))
      << text;
}

TEST(TomlFloat, ShortestFormOfTheFloat) {
  struct Row {
    float value;
    const char* text;
  };
  // The digits are the fewest that give the same float back: 0.1f is written as 0.1, not as
  // 0.10000000149. A whole number gets ".0", because TOML would otherwise read an integer.
  // 16777217 is 2^24 + 1, which a float can't hold, so the literal is already 16777216 before the
  // writer sees it. Zero and NaN keep their signs.
  const Row rows[] = {
      {0.5f, "0.5"},
      {1.0f, "1.0"},
      {0.25f, "0.25"},
      {0.1f, "0.1"},
      {12.0f, "12.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-3.75f, "-3.75"},
      {1e20f, "100000000000000000000.0"},
      {0.01f, "0.01"},
      {16777217.0f, "16777216.0"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
  };
  for (const auto& r : rows) EXPECT_EQ(toml_float(r.value), r.text) << r.text;
  // The smallest positive float, about 1.4e-45, needs some 45 decimal places when written without
  // an exponent, so this also tries the longest run of leading zeros. Reading it back must not
  // give zero.
  const std::string tiny = toml_float(std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(tiny.find('e'), std::string::npos) << "no exponent form";
  EXPECT_EQ(std::strtof(tiny.c_str(), nullptr), std::numeric_limits<float>::denorm_min());
}

TEST(TomlQuoting, ValuesAndKeys) {
  // `value` is what toml_string must give for `text`, and `key` what toml_key must give.
  struct Row {
    const char* text;
    const char* value;
    const char* key;
  };
  // A key stays bare only if it is made of ASCII letters, digits, "_" and "-"; the plus sign in
  // Ctrl+S is enough to need quotes, and so is an empty key. Double quotes or a backslash in the
  // text lead to single quotes, where nothing is escaped. If the text also holds a single quote,
  // it goes back to double quotes with escapes. The two functions part ways on a tab next to
  // double quotes: the value escapes both, the key keeps the raw tab inside single quotes.
  const Row rows[] = {
      {"Ctrl+S", "\"Ctrl+S\"", "\"Ctrl+S\""},
      {"document_save", "\"document_save\"", "document_save"},
      {"a-b_9", "\"a-b_9\"", "a-b_9"},
      {"say \"hi\"", "'say \"hi\"'", "'say \"hi\"'"},
      {"back\\slash", "'back\\slash'", "'back\\slash'"},
      {"it's \"x\"", "\"it's \\\"x\\\"\"", "\"it's \\\"x\\\"\""},
      {"tab\there", "\"tab\\there\"", "\"tab\\there\""},
      {"tab\t\"q\"", "\"tab\\t\\\"q\\\"\"", "'tab\t\"q\"'"},
      {"line\nbreak", "\"line\\nbreak\"", "\"line\\nbreak\""},
      {"bell\x07", "\"bell\\u0007\"", "\"bell\\u0007\""},
      {"del\x7f", "\"del\\u007F\"", "\"del\\u007F\""},
      {"", "\"\"", "\"\""},
      {"日本", "\"日本\"", "\"日本\""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(toml_string(r.text), r.value) << r.text;
    EXPECT_EQ(toml_key(r.text), r.key) << r.text;
  }
}

}  // namespace
}  // namespace core::state::settings
