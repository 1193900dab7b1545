/*
 * Drives handle_settings_property_change and handle_key_binding_edit against a store that is
 * backed by a real file in a temporary folder. A change finds its field by stamp, must carry that
 * field's own type and must differ from the stored value; then it is kept in memory, written to
 * the file and reported as true. The tests read the file back, or look whether it exists, to tell
 * a write from no write. A borrow of the settings that is still held makes the handlers refuse, so
 * the tests end their borrows before calling, except where that refusal is the point.
 */
#include "core/state/settings/property_change.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "application/i18n/translation.hpp"
#include "application/notification/notifications.hpp"
#include "core/state/settings/settings_store.hpp"
#include "core/state/settings/settings_writer.hpp"
#include "settings_test_support.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state::settings {
namespace {

namespace fs = std::filesystem;
using filesys::testing::TempTree;
namespace as = application::settings;
namespace at = application::tracked;
using toolkit::core::box_message;
using toolkit::widget::PropertyChange;

const FakeEditorActions kActions;

// Default settings in memory and a file path in a temporary tree. Building it writes nothing, so a
// file found later proves that a handler wrote it.
struct Fixture {
  // Declared before `store`, so the folder exists when the constructor asks for file() and
  // outlives the store on destruction.
  TempTree tree;
  SettingsStore store;
  Fixture() {
    store.settings = std::make_shared<support::BorrowCell<Settings>>(Settings::make_default(kActions));
    store.file = filesys::PersistentFile::file_system(file());
  }
  fs::path file() const { return tree / "settings.toml"; }
  // The borrow is a temporary that ends with the return, so a handler called afterwards finds the
  // settings free.
  std::uint64_t stamp(const std::function<std::uint64_t(const Settings&)>& of) const {
    return of(*store.settings->borrow());
  }
};

// Every settings field takes a change addressed to its stamp with a value of
// its own type, and the file is written with it.
TEST(SettingsPropertyChange, EveryFieldTakesItsValue) {
  // `line` is the exact TOML line expected. `stamp` is a function because every row gets a new
  // Fixture whose stamps must be read from its own settings; `value` is one because a boxed
  // message has a single owner and is made for the call.
  struct Row {
    const char* line;
    std::function<std::uint64_t(const Settings&)> stamp;
    std::function<std::unique_ptr<toolkit::core::Message>()> value;
  };
  // Each value must differ from that field's default: an equal one would make the handler return
  // false and leave no differing line. A new settings field needs its row here, since nothing
  // derives the list from Settings.
  const Row rows[] = {
      {"language = \"Japanese\"", [](const Settings& s) { return s.system.language.stamp(); },
       [] { return box_message(as::Language::Japanese); }},
      {"layout_handeness = \"Left\"", [](const Settings& s) { return s.system.layout_handeness.stamp(); },
       [] { return box_message(as::LayoutHandedness::Left); }},
      {"tablet_api = \"WinTab\"", [](const Settings& s) { return s.system.tablet_api.stamp(); },
       [] { return box_message(as::TabletApi::WinTab); }},
      {"theme_variant = \"System\"", [](const Settings& s) { return s.theme.theme_variant.stamp(); },
       [] { return box_message(as::ThemeVariant::System); }},
      {"theme_spacing = \"Compact\"", [](const Settings& s) { return s.theme.theme_spacing.stamp(); },
       [] { return box_message(as::ThemeSpacing::Compact); }},
      {"keymap_preset = \"Maya\"", [](const Settings& s) { return s.camera_control.keymap_preset.stamp(); },
       [] { return box_message(at::KeymapPreset::Maya); }},
      {"movement = \"Turntable\"", [](const Settings& s) { return s.camera_control.movement.stamp(); },
       [] { return box_message(at::CameraMovement::Turntable); }},
      {"rotation_speed = 0.25", [](const Settings& s) { return s.camera_control.rotation_speed.stamp(); },
       [] { return box_message(0.25f); }},
      {"pointer_inertia = true", [](const Settings& s) { return s.camera_control.pointer_inertia.stamp(); },
       [] { return box_message(true); }},
      {"touch_inertia = false", [](const Settings& s) { return s.camera_control.touch_inertia.stamp(); },
       [] { return box_message(false); }},
      {"use_touch_input = false", [](const Settings& s) { return s.camera_control.use_touch_input.stamp(); },
       [] { return box_message(false); }},
      {"inspector_bar_side = \"Right\"", [](const Settings& s) { return s.interface.inspector_bar_side.stamp(); },
       [] { return box_message(InspectorBarSide::Right); }},
      {"fixed_inspector = \"Layer\"", [](const Settings& s) { return s.interface.fixed_inspector.stamp(); },
       [] { return box_message(FixedInspector::Layer); }},
      {"show_touch_shortcuts = true", [](const Settings& s) { return s.interface.show_touch_shortcuts.stamp(); },
       [] { return box_message(true); }},
      {"show_touch_to_paint_toggle = true",
       [](const Settings& s) { return s.interface.show_touch_to_paint_toggle.stamp(); },
       [] { return box_message(true); }},
      {"optimization_target = \"MemoryUsage\"",
       [](const Settings& s) { return s.performance.optimization_target.stamp(); },
       [] { return box_message(OptimizationTarget::MemoryUsage); }},
      {"viewport_scale = \"Half\"", [](const Settings& s) { return s.performance.viewport_scale.stamp(); },
       [] { return box_message(ViewportScale::Half); }},
      {"use_fast_viewport_navigation = false",
       [](const Settings& s) { return s.performance.use_fast_viewport_navigation.stamp(); },
       [] { return box_message(false); }},
      {"modal_control_behavior = \"OnShortcutPress\"",
       [](const Settings& s) { return s.tool.modal_control_behavior.stamp(); },
       [] { return box_message(ModalControlBehavior::OnShortcutPress); }},
      {"modal_tweak_direction = \"Vertical\"", [](const Settings& s) { return s.tool.modal_tweak_direction.stamp(); },
       [] { return box_message(ModalTweakDirection::Vertical); }},
      {"touch_gestures_object_selection = false",
       [](const Settings& s) { return s.tool.touch_gestures_object_selection.stamp(); },
       [] { return box_message(false); }},
  };
  for (const auto& r : rows) {
    // A new Fixture per row keeps earlier changes out of the file, which the count of one
    // differing line relies on.
    Fixture f;
    const std::uint64_t stamp = f.stamp(r.stamp);
    EXPECT_TRUE(handle_settings_property_change(f.store, PropertyChange(r.value(), stamp), nullptr)) << r.line;
    const std::string text = read_file(f.file());
    // The added newline makes the match run to the line's end, so "rotation_speed = 0.25" is not
    // found in a line such as "rotation_speed = 0.255".
    EXPECT_NE(text.find(std::string(r.line) + "\n"), std::string::npos) << r.line << "\n" << text;
    // A stamp is the field's identity, not a version number: whoever holds it can address the same
    // field again after a change.
    EXPECT_EQ(f.stamp(r.stamp), stamp) << r.line << ": the stamp is kept";
    // Exactly one line differs from the defaults.
    std::istringstream a(text), b(settings_toml_text(Settings::make_default(kActions)));
    // Lines are paired by position. A changed value keeps its place and counts once, while a line
    // added in the middle would shift the ones after it and raise the count.
    std::string la, lb;
    int differing = 0;
    while (std::getline(a, la) && std::getline(b, lb)) differing += la != lb;
    EXPECT_EQ(differing, 1) << r.line;
  }
}

TEST(SettingsPropertyChange, ChangesThatChangeNothing) {
  // The change is built from the fixture's own settings, because it has to carry a stamp of the
  // very store it is sent to.
  struct Row {
    const char* name;
    std::function<std::unique_ptr<PropertyChange>(const Settings&)> change;
  };
  const Row rows[] = {
      {"the stored value", [](const Settings& s) {
         // Dark is the default variant, so type and stamp fit and only the comparison with the
         // stored value stops this one.
         return std::make_unique<PropertyChange>(box_message(as::ThemeVariant::Dark), s.theme.theme_variant.stamp());
       }},
      {"another value type", [](const Settings& s) {
         // Types are matched exactly: a plain 1 is not taken as the number of a variant.
         return std::make_unique<PropertyChange>(box_message(std::uint8_t{1}), s.theme.theme_variant.stamp());
       }},
      {"a bool where a float is kept", [](const Settings& s) {
         return std::make_unique<PropertyChange>(box_message(true), s.camera_control.rotation_speed.stamp());
       }},
      {"a stamp no field has", [](const Settings&) {
         // Light would be a real change, so the stamp alone must stop it. All 64 bits set is a
         // number no field here has been given.
         return std::make_unique<PropertyChange>(box_message(as::ThemeVariant::Light), ~std::uint64_t{0});
       }},
      {"a number that names no variant", [](const Settings& s) {
         // The cast gives the right C++ type with a number outside the enum's names, so a check of
         // the type alone would let it through.
         return std::make_unique<PropertyChange>(box_message(static_cast<as::ThemeVariant>(7)),
                                                 s.theme.theme_variant.stamp());
       }},
      {"no value", [](const Settings& s) {
         // The stamp is a real one, so the handler does reach the field and has to cope with a
         // change that holds no message.
         return std::make_unique<PropertyChange>(nullptr, s.theme.theme_variant.stamp());
       }},
  };
  for (const auto& r : rows) {
    Fixture f;
    // The borrow ends with this statement. Kept alive, it would make the handler return false
    // because the settings are busy, and each row would pass for the wrong reason.
    auto change = r.change(*f.store.settings->borrow());
    EXPECT_FALSE(handle_settings_property_change(f.store, *change, nullptr)) << r.name;
    EXPECT_FALSE(fs::exists(f.file())) << r.name << ": nothing is written";
  }
}

TEST(SettingsPropertyChange, NanAlwaysCountsAsAChange) {
  Fixture f;
  // One stamp serves both calls, the second of which sends NaN to a field that already holds NaN.
  const auto stamp = f.stamp([](const Settings& s) { return s.camera_control.rotation_speed.stamp(); });
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(handle_settings_property_change(f.store, PropertyChange(box_message(nan), stamp), nullptr));
  EXPECT_NE(read_file(f.file()).find("rotation_speed = nan\n"), std::string::npos);
  // With the first file gone, its return after the second call proves a second write; the bool
  // alone would not show that.
  fs::remove(f.file());
  EXPECT_TRUE(handle_settings_property_change(f.store, PropertyChange(box_message(nan), stamp), nullptr));
  EXPECT_TRUE(fs::exists(f.file()));
}

TEST(SettingsPropertyChange, LanguageIsAppliedAfterTheWrite) {
  Fixture f;
  // The locale is not part of the Fixture, so an earlier test may have left another one; start
  // from a known value.
  application::i18n::set_current_locale("en");
  const auto stamp = f.stamp([](const Settings& s) { return s.system.language.stamp(); });
  handle_settings_property_change(f.store, PropertyChange(box_message(as::Language::System), stamp), nullptr);
  EXPECT_EQ(*application::i18n::current_locale(), "en");
  // An explicit language wins over the list given by the callback: Chinese yields "zh" although
  // the callback offers "ja".
  handle_settings_property_change(f.store, PropertyChange(box_message(as::Language::Chinese), stamp),
                                  [] { return std::vector<std::string>{"ja"}; });
  EXPECT_EQ(*application::i18n::current_locale(), "zh");
  // With System the callback decides, so its "ja" replaces the "zh" of the step before.
  handle_settings_property_change(f.store, PropertyChange(box_message(as::Language::System), stamp),
                                  [] { return std::vector<std::string>{"ja"}; });
  EXPECT_EQ(*application::i18n::current_locale(), "ja");
}

TEST(SettingsPropertyChange, BusySettingsAreLeftAlone) {
  Fixture f;
  const auto stamp = f.stamp([](const Settings& s) { return s.theme.theme_variant.stamp(); });
  // This borrow stays alive across the call. The handler must give up with false rather than wait
  // or change settings that someone is reading.
  auto held = f.store.settings->borrow();
  EXPECT_FALSE(handle_settings_property_change(f.store, PropertyChange(box_message(as::ThemeVariant::Light), stamp),
                                               nullptr));
  EXPECT_EQ(held->theme.theme_variant.get(), as::ThemeVariant::Dark);
}

TEST(KeyBindingEditHandling, WritesOnlyRealChanges) {
  Fixture f;
  using as::KeyBinding;
  using as::KeyBindingEdit;
  // The flags after the key number stand for Ctrl, Shift and Alt in that order: true, false, true
  // is written as "Ctrl+Alt+S".
  EXPECT_TRUE(handle_key_binding_edit(f.store, KeyBindingEdit::set("document_save", KeyBinding::chord(22, true, false, true))));
  // The line follows the header directly because only bindings that differ from their defaults are
  // written, and this is the only one so far.
  EXPECT_NE(read_file(f.file()).find("[keymap]\ndocument_save = \"Ctrl+Alt+S\"\n"), std::string::npos);

  EXPECT_TRUE(handle_key_binding_edit(f.store, KeyBindingEdit::disable("tool_override_fill")));
  EXPECT_NE(read_file(f.file()).find("tool_override_fill = \"Disabled\"\n"), std::string::npos);

  EXPECT_TRUE(handle_key_binding_edit(f.store, KeyBindingEdit::reset("document_save")));
  EXPECT_TRUE(handle_key_binding_edit(f.store, KeyBindingEdit::reset("tool_override_fill")));
  // The empty table still keeps its header, which the reader needs: a file without a keymap table
  // is rejected.
  EXPECT_TRUE(read_file(f.file()).ends_with("[keymap]\n")) << "bindings back at their defaults are not written";

  // Remove the file left by the edits above, so that any write by the next two shows.
  fs::remove(f.file());
  EXPECT_FALSE(handle_key_binding_edit(f.store, KeyBindingEdit::set("no_such_binding", KeyBinding::key(4))));
  // document_new was never changed, so resetting it finds the default already in place and counts
  // as no change.
  EXPECT_FALSE(handle_key_binding_edit(f.store, KeyBindingEdit::reset("document_new")));
  EXPECT_FALSE(fs::exists(f.file())) << "an edit that changes nothing writes nothing";

  // Key binding edits obey the same rule as property changes: while a borrow is held they are
  // refused and the binding stays as it was.
  auto held = f.store.settings->borrow();
  EXPECT_FALSE(handle_key_binding_edit(f.store, KeyBindingEdit::disable("document_new")));
  EXPECT_FALSE(held->keymap.find("document_new")->binding.is_disabled());
}

// A file that cannot be written loses nothing of the running program: the
// change applies and stays in memory, and the user hears of it once per run
// (the folder that refused one write refuses the next ones too).
TEST(SettingsSaveFailure, IsToldOnceWhileTheChangesStillApply) {
  Fixture f;
  // The notice is compared with its English text below, so the locale must not depend on the tests
  // run before.
  application::i18n::set_current_locale("en");
  application::notification::Notifications notices;
  // This folder is never created, which makes each save into it fail.
  fs::path gone = f.tree / "gone";
  f.store.file = filesys::PersistentFile::file_system(gone / "settings.toml");
  const auto theme = f.stamp([](const Settings& s) { return s.theme.theme_variant.stamp(); });
  const auto spacing = f.stamp([](const Settings& s) { return s.theme.theme_spacing.stamp(); });

  EXPECT_TRUE(handle_settings_property_change(f.store, PropertyChange(box_message(as::ThemeVariant::Light), theme),
                                              nullptr, &notices));
  EXPECT_TRUE(handle_settings_property_change(f.store, PropertyChange(box_message(as::ThemeSpacing::Compact), spacing),
                                              nullptr, &notices));
  // The third failure comes through the other handler, so the single notice below shows that both
  // share the record of having told the user.
  EXPECT_TRUE(handle_key_binding_edit(f.store, as::KeyBindingEdit::disable("document_save"), &notices));
  EXPECT_EQ(f.store.settings->borrow()->theme.theme_variant.get(), as::ThemeVariant::Light);
  EXPECT_EQ(f.store.settings->borrow()->theme.theme_spacing.get(), as::ThemeSpacing::Compact);
  EXPECT_TRUE(f.store.settings->borrow()->keymap.find("document_save")->binding.is_disabled());
  const auto told = notices.snapshot();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "Settings could not be saved; changes apply until the program ends");
  EXPECT_EQ(told[0].kind, application::notification::NotificationKind::Error);
  // A failed save must not create the missing folder either.
  EXPECT_FALSE(fs::exists(gone));

  // A write that works tells nothing, and an unchanged value writes nothing.
  Fixture g;
  // A separate list, so the notice from the failing store above cannot be mistaken for one from
  // this store.
  application::notification::Notifications quiet;
  const auto variant = g.stamp([](const Settings& s) { return s.theme.theme_variant.stamp(); });
  EXPECT_TRUE(handle_settings_property_change(g.store, PropertyChange(box_message(as::ThemeVariant::Light), variant),
                                              nullptr, &quiet));
  // The same value again: the first call stored Light, so this one has nothing to change or to
  // save.
  EXPECT_FALSE(handle_settings_property_change(g.store, PropertyChange(box_message(as::ThemeVariant::Light), variant),
                                               nullptr, &quiet));
  EXPECT_TRUE(quiet.snapshot().empty());
}

}  // namespace
}  // namespace core::state::settings
