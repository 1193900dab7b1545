/*
 * Runs loading, saving and the language switch of the settings store against real files in a
 * temporary configuration folder. A test normally builds a Fixture, passes its env() to
 * load_settings, and then compares the store, the bytes on disk, the printed lines or the current
 * locale with what the case expects. Expected default files come from settings_toml_text itself,
 * so these tests do not pin the layout of the file. The locale lives outside the fixture, so
 * several tests set it to a known value before checking it.
 */
#include "core/state/settings/settings_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "application/i18n/translation.hpp"
#include "core/state/settings/settings_writer.hpp"
#include "settings_test_support.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::state::settings {
namespace {

namespace fs = std::filesystem;
using filesys::testing::TempTree;

// Holds no data, so one constant serves every test; the default keymap takes its messages from it.
const FakeEditorActions kActions;

// A settings environment over a temporary configuration folder that records
// the printed lines.
struct Fixture {
  TempTree tree;
  // Built from `tree`, so it must stay declared after it. Only the path is formed here; within the
  // fixture, write() alone creates the folder.
  fs::path config = tree / "config" / "quoda";
  std::vector<std::string> printed;
  std::vector<std::string> preferred = {"pt"};

  // The callbacks capture `this`, so the fixture must outlive the environment and stay where it
  // is. They read `config` and `preferred` when called, not when env() runs.
  SettingsEnvironment env() {
    return SettingsEnvironment{
        [this] { return std::optional(filesys::make_shared_path(config)); },
        [this](std::string_view line) { printed.emplace_back(line); },
        [this] { return preferred; },
    };
  }
  fs::path file() const { return config / "settings.toml"; }
  fs::path kept() const { return config / "settings.toml.bad"; }
  // Binary mode keeps the bytes exactly as given, since tests compare whole contents and sizes.
  // The temporary stream closes at the end of the statement, so the text is on disk before a load
  // follows.
  void write(std::string_view text) const {
    fs::create_directories(config);
    std::ofstream(file(), std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
};

std::string default_text() { return settings_toml_text(Settings::make_default(kActions)); }

// A file the user edited by hand with one variant in the wrong case.
std::string with_bad_variant() {
  std::string text = default_text();
  // The first "Dark", quotes included, is six characters long. Variant names are matched by case,
  // so this one word is enough to have the whole file refused.
  text.replace(text.find("\"Dark\""), 6, "\"dark\"");
  return "# hand-edited\n" + text;
}

TEST(LoadSettings, FirstStartCreatesTheFolderAndWritesDefaults) {
  Fixture f;
  // Neither the default nor the expected result: "ja" below can then only come from the load.
  application::i18n::set_current_locale("zh");
  f.preferred = {"de", "ja"};
  SettingsStore store = load_settings(f.env(), kActions);
  ASSERT_TRUE(store.file);
  EXPECT_EQ(store.file->path(), f.file());
  EXPECT_EQ(read_file(f.file()), default_text());
  ASSERT_EQ(f.printed.size(), 1u);
  EXPECT_EQ(f.printed[0], "Settings file path: \"" + f.file().string() + "\"");
  EXPECT_EQ(*application::i18n::current_locale(), "ja") << "the System language follows the preferred list";
  EXPECT_FALSE(take_rejected_file(store));
}

TEST(LoadSettings, ValidFileReplacesTheDefaultsAndStaysAsItIs) {
  Fixture f;
  std::string text = default_text();
  // The language is the first value in the file, so the first "System" found is its value and not
  // that of another field.
  text.replace(text.find("\"System\""), 8, "\"Chinese\"");
  text = "# my settings\n" + text;
  f.write(text);
  SettingsStore store = load_settings(f.env(), kActions);
  EXPECT_EQ(store.settings->borrow()->system.language.get(), application::settings::Language::Chinese);
  EXPECT_EQ(*application::i18n::current_locale(), "zh");
  EXPECT_EQ(read_file(f.file()), text) << "loading never writes";
  EXPECT_FALSE(store.keep_rejected_file);
}

TEST(LoadSettings, NoConfigurationFolder) {
  Fixture f;
  application::i18n::set_current_locale("ja");
  SettingsEnvironment env = f.env();
  env.config_dir = [] { return std::optional<filesys::SharedPath>(); };
  SettingsStore store = load_settings(env, kActions);
  EXPECT_FALSE(store.file);
  EXPECT_TRUE(f.printed.empty());
  EXPECT_EQ(*application::i18n::current_locale(), "ja") << "the language is left alone";
  auto saved = save_settings(store);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "No file configured");
}

// A refused file is kept beside the new one before the first save replaces
// it, and reported once.
TEST(LoadSettings, RefusedFileIsKeptBeforeTheFirstSave) {
  Fixture f;
  const std::string mine = with_bad_variant();
  f.write(mine);
  SettingsStore store = load_settings(f.env(), kActions);
  EXPECT_EQ(store.settings->borrow()->system.language.get(), application::settings::Language::System);
  EXPECT_EQ(read_file(f.file()), mine) << "start-up leaves the file alone";

  auto rejected = take_rejected_file(store);
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->path, f.file());
  EXPECT_EQ(rejected->kept_as, f.kept());
  EXPECT_FALSE(take_rejected_file(store)) << "told once";
  // The message is looked up in the current locale, and loading may have changed that, so English
  // is set before the text is compared.
  application::i18n::set_current_locale("en");
  const auto told = rejected_settings_notification(*rejected);
  EXPECT_EQ(told.message, "Settings could not be read; defaults are used and the file is kept as settings.toml.bad");
  EXPECT_EQ(told.detail, f.file().string());
  EXPECT_EQ(told.kind, application::notification::NotificationKind::Error);

  // The report was already taken above; that must not cancel the copy, which is due at this first
  // save.
  ASSERT_TRUE(save_settings(store));
  EXPECT_EQ(read_file(f.kept()), mine);
  EXPECT_EQ(read_file(f.file()), default_text());

  // Later saves replace only the settings file.
  std::ofstream(f.kept(), std::ios::app) << "# edited\n";
  // The line added to the kept file makes a second copy visible: had this save kept the settings
  // file again, the added line would be gone.
  ASSERT_TRUE(save_settings(store));
  EXPECT_EQ(read_file(f.kept()), mine + "# edited\n");
}

TEST(LoadSettings, EmptyFileIsReplacedWithoutACopy) {
  Fixture f;
  f.write("");
  SettingsStore store = load_settings(f.env(), kActions);
  EXPECT_FALSE(take_rejected_file(store)) << "nothing to lose";
  ASSERT_TRUE(save_settings(store));
  EXPECT_FALSE(fs::exists(f.kept()));
  EXPECT_EQ(read_file(f.file()), default_text());
}

TEST(LoadSettings, OversizedOrUnreadableFilesAreKept) {
  {
    Fixture f;
    // The added 2,097,152 characters form one comment line after the last line break, so the text
    // is still valid TOML and only its size gets it refused.
    f.write(default_text() + std::string(2 << 20, '#'));
    SettingsStore store = load_settings(f.env(), kActions);
    EXPECT_TRUE(take_rejected_file(store));
    ASSERT_TRUE(save_settings(store));
    EXPECT_EQ(fs::file_size(f.kept()), default_text().size() + (2u << 20));
  }
  // Root can read a file whatever its permission bits say, so the case can't be set up for that
  // user.
  if (::geteuid() != 0) {
    Fixture f;
    f.write(default_text());
    fs::permissions(f.file(), fs::perms::none);
    SettingsStore store = load_settings(f.env(), kActions);
    EXPECT_TRUE(take_rejected_file(store));
    ASSERT_TRUE(save_settings(store));
    // The kept file still can't be read at this point, so the test grants itself reading before it
    // compares the content.
    fs::permissions(f.kept(), fs::perms::owner_read);
    EXPECT_EQ(read_file(f.kept()), default_text());
  }
}

TEST(SaveSettings, RefusedWhileBorrowedForWriting) {
  Fixture f;
  SettingsStore store = load_settings(f.env(), kActions);
  // With the file gone, its absence after the refused save proves that nothing was written.
  fs::remove(f.file());
  {
    auto held = store.settings->borrow_mut();
    auto saved = save_settings(store);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "already mutably borrowed");
  }
  EXPECT_FALSE(fs::exists(f.file()));
  EXPECT_TRUE(save_settings(store));
}

TEST(SaveSettings, MissingFolderAndEmbeddedFileFail) {
  Fixture f;
  SettingsStore store = load_settings(f.env(), kActions);
  // Saving does not create a missing folder, unlike the first load.
  store.file = filesys::PersistentFile::file_system(f.tree / "gone" / "settings.toml");
  EXPECT_FALSE(save_settings(store));
  store.file = filesys::PersistentFile::embedded("settings.toml");
  auto saved = save_settings(store);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Cannot write to non-filesystem PersistentFile");
}

TEST(ApplyLanguage, SkippedWhileBorrowedForWriting) {
  Fixture f;
  SettingsStore store = load_settings(f.env(), kActions);
  // Set after the load, which applies a language of its own.
  application::i18n::set_current_locale("zh");
  auto held = store.settings->borrow_mut();
  // The held value asks for Japanese, so a locale still at "zh" shows that apply_language gave up
  // instead of reading past the borrow.
  held->system.language.overwrite(application::settings::Language::Japanese);
  apply_language(store.settings, nullptr);
  EXPECT_EQ(*application::i18n::current_locale(), "zh");
}

}  // namespace
}  // namespace core::state::settings
