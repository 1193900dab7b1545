/*
 * Feeds TOML texts to read_settings_toml and checks what is accepted, what falls back to a default
 * and what rejects the whole file. The texts start from the writer's output for default settings;
 * helpers swap or drop one table, so a row differs from a good file in a single point. A missing
 * key, an unknown name or a key binding that does not parse is tolerated, while a missing table or
 * a value of the wrong kind fails the read. Writer and reader are also run in turn to show that
 * saved settings survive.
 */
#include "core/state/settings/settings_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "application/settings/keymap/serializer.hpp"
#include "core/state/settings/settings_writer.hpp"
#include "settings_test_support.hpp"

namespace core::state::settings {
namespace {

using application::settings::KeyBinding;
using application::settings::ThemeSpacing;
using application::settings::ThemeVariant;

const FakeEditorActions kActions;

// A complete file that the reader accepts, and the starting point for the altered texts below.
std::string default_text() { return settings_toml_text(Settings::make_default(kActions)); }

// `text` with the body of table `table` replaced by `body`, or without the
// table when `body` is none.
std::string replace_table(std::string text, std::string_view table, std::optional<std::string_view> body) {
  // The table must be present in `text`: the position found here is used without a check.
  const std::string header = "[" + std::string(table) + "]\n";
  const auto start = text.find(header);
  const auto next = text.find("\n[", start + header.size());
  // The end is the "[" of the next header, or the end of the text. In "[a]\nx = 1\n\n[b]\n" the
  // search for table a starts at 4 and finds the newline at 10, so end is 11 and "[b]" stays
  // whole.
  const auto end = next == std::string::npos ? text.size() : next + 1;
  if (body) {
    // The header stays and the body gets its closing newline here, so callers pass bodies without
    // one.
    text.replace(start + header.size(), end - start - header.size(), std::string(*body) + "\n");
  } else {
    // The header goes too, which frees the name: a text may then give it again as a plain key
    // without defining it twice.
    text.erase(start, end - start);
  }
  return text;
}

// The whole body is replaced, not merged: keys of that table which `body` leaves out are absent
// from the file, and the reader has to supply their defaults.
std::string with_table(std::string_view table, std::string_view body) {
  return replace_table(default_text(), table, body);
}

// Rows that turn a group into a plain value put that line in front of this text, since in TOML a
// key after a table header would belong to that table.
std::string without_table(std::string_view table) { return replace_table(default_text(), table, std::nullopt); }

std::expected<Settings, SettingsReadError> read(std::string_view text) { return read_settings_toml(text, kActions); }

TEST(SettingsReader, WrittenFileReadsBackEqual) {
  // At least one field of every table is changed, so a table that the reader skipped would come
  // back with defaults and fail its comparison.
  Settings s = Settings::make_default(kActions);
  s.system.language.overwrite(application::settings::Language::Japanese);
  s.theme.theme_spacing.overwrite(ThemeSpacing::Compact);
  // 0.1f has no exact binary form, so this also shows that the writer prints enough digits to get
  // the same float back.
  s.camera_control.rotation_speed.overwrite(0.1f);
  s.camera_control.touch_inertia.overwrite(false);
  s.interface.show_touch_shortcuts.overwrite(true);
  s.performance.viewport_scale.overwrite(ViewportScale::Half);
  s.tool.modal_tweak_direction.overwrite(ModalTweakDirection::Vertical);
  // Three kinds of binding, each with its own text form: a chord with all three modifiers, a
  // disabled one and a mouse button.
  s.keymap.find("document_save")->binding = KeyBinding::chord(22, true, true, true);
  s.keymap.find("tool_override_blur")->binding = KeyBinding::disabled();
  s.keymap.find("tweak_control_radius")->binding = KeyBinding::mouse(2);

  auto back = read(settings_toml_text(s));
  ASSERT_TRUE(back) << back.error().message;
  // The settings read back have stamps of their own, so these comparisons can only hold because
  // they look at values.
  EXPECT_EQ(back->system, s.system);
  EXPECT_EQ(back->theme, s.theme);
  EXPECT_EQ(back->camera_control, s.camera_control);
  EXPECT_EQ(back->interface, s.interface);
  EXPECT_EQ(back->performance, s.performance);
  EXPECT_EQ(back->tool, s.tool);
  // Must stop the test on a mismatch, because the loop below indexes both lists with one counter.
  ASSERT_EQ(back->keymap.bindings.size(), s.keymap.bindings.size());
  for (std::size_t i = 0; i < s.keymap.bindings.size(); ++i)
    EXPECT_EQ(back->keymap.bindings[i].binding, s.keymap.bindings[i].binding) << s.keymap.bindings[i].id;
  EXPECT_EQ(settings_toml_text(*back), settings_toml_text(s));
}

TEST(SettingsReader, UnnamedKeyComesBackAsItsDefault) {
  Settings s = Settings::make_default(kActions);
  s.keymap.find("document_new")->binding = KeyBinding::chord(58, true);  // F1: written "Ctrl+Unknown"
  auto back = read(settings_toml_text(s));
  ASSERT_TRUE(back);
  // "Ctrl+Unknown" does not parse as a binding, and such a text leaves the default in place
  // instead of failing the file. The F1 chord is therefore lost on the way, and Ctrl with key 17
  // returns.
  EXPECT_EQ(back->keymap.find("document_new")->binding, KeyBinding::chord(17, true));
}

TEST(SettingsReader, ReadStampsAreFresh) {
  // Built before the file is read: the test expects later stamps to be larger, so the order of
  // these two statements matters. Were stamps reused, a change meant for one Settings object could
  // reach a field of another.
  const Settings defaults = Settings::make_default(kActions);
  auto back = read(default_text());
  ASSERT_TRUE(back);
  EXPECT_GT(back->system.language.stamp(), defaults.tool.touch_gestures_object_selection.stamp());
  EXPECT_NE(back->theme.theme_variant.stamp(), back->theme.theme_spacing.stamp());
}

TEST(SettingsReader, AcceptedFiles) {
  // `check` sees the settings read from `text`, so a row can test both the value given and the
  // neighbours that must keep their defaults.
  struct Row {
    const char* name;
    std::string text;
    std::function<void(const Settings&)> check;
  };
  // Declared ahead of the rows because several of their lambdas capture it by reference.
  const Settings d = Settings::make_default(kActions);
  // For the speed, an integer or a one-element array is as good as a float, and 1e300, far above
  // the float maximum of about 3.4e38, becomes infinity instead of an error.
  const Row rows[] = {
      {"only the theme variant", with_table("theme", "theme_variant = \"Light\""),
       [](const Settings& s) {
         // The variant comes from the file; the spacing, which the replaced body no longer names,
         // comes from the defaults.
         EXPECT_EQ(s.theme.theme_variant.get(), ThemeVariant::Light);
         EXPECT_EQ(s.theme.theme_spacing.get(), ThemeSpacing::Default);
       }},
      {"empty tables keep every default", with_table("camera_control", ""),
       [&](const Settings& s) { EXPECT_EQ(s.camera_control, d.camera_control); }},
      {"variant as a one-key table with an empty table",
       with_table("theme", "theme_variant = { Light = {} }"),
       [](const Settings& s) { EXPECT_EQ(s.theme.theme_variant.get(), ThemeVariant::Light); }},
      {"variant as a one-key table with an empty array",
       with_table("theme", "theme_variant = { Light = [] }"),
       [](const Settings& s) { EXPECT_EQ(s.theme.theme_variant.get(), ThemeVariant::Light); }},
      {"extra array elements are ignored",
       "theme = [\"Light\", \"Compact\", \"Extra\"]\n" + without_table("theme"),
       [](const Settings& s) {
         // Array values are assigned by position: the first is the variant, the second the
         // spacing, and the third has no field to go to.
         EXPECT_EQ(s.theme.theme_variant.get(), ThemeVariant::Light);
         EXPECT_EQ(s.theme.theme_spacing.get(), ThemeSpacing::Compact);
       }},
      {"group as a date-time keeps its defaults",
       "theme = 1979-05-27T07:32:00Z\n" +
           replace_table(with_table("system", "language = \"Chinese\""), "theme", std::nullopt),
       [&](const Settings& s) {
         // The date-time counts as a group without any keys. Reading Chinese from the system table
         // shows that the rest of the file is still used.
         EXPECT_EQ(s.theme, d.theme);
         EXPECT_EQ(s.system.language.get(), application::settings::Language::Chinese);
       }},
      {"unknown table and unknown key are skipped",
       "[extra]\nanything = [1, 2]\n" + with_table("system", "language = \"English\"\ncolour = \"Blue\""),
       [](const Settings& s) { EXPECT_EQ(s.system.language.get(), application::settings::Language::English); }},
      {"misspelled key is unknown", with_table("system", "layout_handedness = \"Left\""),
       [](const Settings& s) {
         // The reader knows this key only as `layout_handeness`. Any other spelling passes as an
         // unknown key, so Left is not taken and the default Right stays.
         EXPECT_EQ(s.system.layout_handeness.get(), application::settings::LayoutHandedness::Right);
       }},
      {"rotation speed as an integer", with_table("camera_control", "rotation_speed = 1"),
       [](const Settings& s) { EXPECT_EQ(s.camera_control.rotation_speed.get(), 1.0f); }},
      {"rotation speed as a one-element array", with_table("camera_control", "rotation_speed = [0.75]"),
       [](const Settings& s) { EXPECT_EQ(s.camera_control.rotation_speed.get(), 0.75f); }},
      {"rotation speed beyond the float range", with_table("camera_control", "rotation_speed = 1e300"),
       [](const Settings& s) { EXPECT_EQ(s.camera_control.rotation_speed.get(), std::numeric_limits<float>::infinity()); }},
      {"rotation speed nan", with_table("camera_control", "rotation_speed = nan"),
       [](const Settings& s) { EXPECT_TRUE(std::isnan(s.camera_control.rotation_speed.get())); }},
      {"keymap chord", with_table("keymap", "document_save = \"Ctrl+Shift+K\""),
       [](const Settings& s) { EXPECT_EQ(s.keymap.find("document_save")->binding, KeyBinding::chord(14, true, true)); }},
      {"keymap text that does not parse keeps the default",
       with_table("keymap", "document_save = \"Hyper+S\"\ndocument_new = \"Ctrl+q\""),
       [&](const Settings& s) {
         // "Hyper" is no known modifier, and key names are case-sensitive, so "Ctrl+q" fails as
         // well. Each failure costs only its own binding.
         EXPECT_EQ(s.keymap.find("document_save")->binding, d.keymap.find("document_save")->binding);
         EXPECT_EQ(s.keymap.find("document_new")->binding, d.keymap.find("document_new")->binding);
       }},
      {"keymap unknown id is skipped", with_table("keymap", "no_such_command = \"Ctrl+S\"\nfile_quit = \"Q\""),
       [&](const Settings& s) {
         // Every binding is compared, since an unknown id must not land on some other entry
         // either.
         for (std::size_t i = 0; i < s.keymap.bindings.size(); ++i)
           EXPECT_EQ(s.keymap.bindings[i].binding, d.keymap.bindings[i].binding);
       }},
      {"keymap Disabled", with_table("keymap", "document_save = \"Disabled\""),
       [](const Settings& s) {
         EXPECT_TRUE(s.keymap.find("document_save")->binding.is_disabled());
         // Disabled differs from the default, so it must also be written again; otherwise the next
         // read would bring the default binding back.
         EXPECT_NE(settings_toml_text(s).find("document_save = \"Disabled\"\n"), std::string::npos);
       }},
      {"keymap as a date-time", "keymap = 2024-01-01\n" + without_table("keymap"),
       [&](const Settings& s) { EXPECT_EQ(s.keymap.bindings[0].binding, d.keymap.bindings[0].binding); }},
      {"tables in another order", "[keymap]\n" + without_table("keymap"),
       [](const Settings&) {}},
      {"non-ASCII bare key", "é = 1\nжук.ключ = \"x\"\n" + default_text(),
       [](const Settings& s) { EXPECT_EQ(s.theme.theme_variant.get(), ThemeVariant::Dark); }},
      {"non-ASCII text in strings and comments", "# ¿qué?\n[extra]\nnote = \"Größe © 、ぁ\"\n" + default_text(),
       [](const Settings&) {}},
      {"keymap text with moved characters is refused only as a binding",
       with_table("keymap", "document_save = \"Ctrl+é\"\ndocument_new = \"\u3000Ctrl+M\u3000\""),
       [&](const Settings& s) {
         // "Ctrl+é" is a valid TOML string, so the file is accepted and only the binding parser
         // turns it down.
         EXPECT_EQ(s.keymap.find("document_save")->binding, d.keymap.find("document_save")->binding);
         EXPECT_EQ(s.keymap.find("document_new")->binding, KeyBinding::chord(16, true)) << "U+3000 is white space";
       }},
      {"TOML 1.1 inline table across lines",
       with_table("theme", "theme_variant = {\n  Light = {},\n}"),
       [](const Settings& s) { EXPECT_EQ(s.theme.theme_variant.get(), ThemeVariant::Light); }},
  };
  for (const auto& r : rows) {
    auto s = read(r.text);
    // Ends the test at the first file that is refused, because r.check below needs a value to look
    // at.
    ASSERT_TRUE(s) << r.name << ": " << s.error().message << "\n" << r.text;
    // The lambdas do not know which row they belong to; the trace adds the row's name to any
    // failure inside them.
    SCOPED_TRACE(r.name);
    r.check(*s);
  }
}

TEST(SettingsReader, GroupAsArrayOfValues) {
  // Two values for the two fields of the group. More are accepted and the surplus ignored, but
  // fewer make the read fail, as the tables of accepted and rejected files show.
  auto s = read("theme = [\"Light\", \"Compact\"]\n" + without_table("theme"));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->theme.theme_variant.get(), ThemeVariant::Light);
  EXPECT_EQ(s->theme.theme_spacing.get(), ThemeSpacing::Compact);
}

TEST(SettingsReader, RejectedFiles) {
  struct Row {
    const char* name;
    std::string text;
  };
  // A wrong kind of value is refused even where the name would be ignored: `no_such_command =
  // "Ctrl+S"` is skipped in an accepted file, while `no_such_command = 5` fails. Likewise a table
  // may be empty but not absent, and a variant's name must match in case.
  const Row rows[] = {
      {"empty file", ""},
      {"no keymap table", without_table("keymap")},
      {"no system table", without_table("system")},
      {"variant in another case", with_table("theme", "theme_variant = \"light\"")},
      {"misspelled variant", with_table("tool", "modal_control_behavior = \"OnPointerDown\"")},
      {"number for a variant", with_table("theme", "theme_variant = 1")},
      {"boolean for a variant", with_table("interface", "fixed_inspector = true")},
      {"array for a variant", with_table("theme", "theme_variant = [\"Light\"]")},
      {"one-key table with a number", with_table("theme", "theme_variant = { Light = 1 }")},
      {"one-key table with a full table", with_table("theme", "theme_variant = { Light = { a = 1 } }")},
      {"empty table for a variant", with_table("theme", "theme_variant = {}")},
      {"two-key table for a variant", with_table("theme", "theme_variant = { Light = {}, Dark = {} }")},
      {"one-key table with an unknown name", with_table("theme", "theme_variant = { Pink = {} }")},
      {"string for a flag", with_table("interface", "show_touch_shortcuts = \"yes\"")},
      {"number for a flag", with_table("interface", "show_touch_shortcuts = 1")},
      {"empty array for the speed", with_table("camera_control", "rotation_speed = []")},
      {"two-element array for the speed", with_table("camera_control", "rotation_speed = [1, 2]")},
      {"text for the speed", with_table("camera_control", "rotation_speed = \"fast\"")},
      {"too few array values", "theme = [\"Light\"]\n" + without_table("theme")},
      {"wrong value in an array group", "theme = [\"Light\", 3]\n" + without_table("theme")},
      {"group as a number", "system = 5\n" + without_table("system")},
      {"group as a string", "tool = \"fast\"\n" + without_table("tool")},
      {"group as a boolean", "tool = true\n" + without_table("tool")},
      {"keymap value a number", with_table("keymap", "document_save = 5")},
      {"keymap value for an unknown id a number", with_table("keymap", "no_such_command = 5")},
      {"keymap as a string", without_table("keymap") + "keymap = \"Ctrl+S\"\n"},
      {"keymap as an array", without_table("keymap") + "keymap = [\"Ctrl+S\"]\n"},
      {"TOML syntax error", default_text() + "this is not toml\n"},
      {"key given twice", with_table("system", "language = \"English\"\nlanguage = \"English\"")},
      {"table given twice", default_text() + "[theme]\n"},
      {"not UTF-8", with_table("system", "language = \"Engl\xFF\xFEsh\"")},
      {"non-ASCII character where no key may stand", with_table("system", "language = \"English\" ¡")},
      {"non-ASCII character in a value", with_table("interface", "show_touch_shortcuts = tru\u00e9")},
      {"ideographic comma after a value", with_table("interface", "show_touch_shortcuts = true\u3001")},
      {"character of the last moved range where a key stands", "\uFEEF\n" + default_text()},
      {"table name starting with a character no key begins with", default_text() + "[/]\n"},
      {"array-of-tables name starting with such a character", default_text() + "[[ %x]]\n"},
      {"such a table name before every table", "[\x7f]\n" + default_text()},
      {"date-time with letters where the time starts", "theme = 1979-05-27Tx07:32:00Z\n" + without_table("theme")},
  };
  // Only the refusal is checked, not the message, so error texts can be reworded without touching
  // these rows.
  for (const auto& r : rows) EXPECT_FALSE(read(r.text)) << r.name << "\n" << r.text;
}

}  // namespace
}  // namespace core::state::settings
