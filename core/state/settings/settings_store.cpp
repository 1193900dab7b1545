/*
 * Connects the settings record with its file on disk. load_settings fills a SettingsStore with
 * defaults, replaces them when the file is acceptable, and otherwise marks the file as rejected.
 * save_settings acts on that mark: it moves the rejected file aside before its first write. The
 * rejected paths are also kept for a single notice, which take_rejected_file hands out and
 * rejected_settings_notification words.
 */
#include "core/state/settings/settings_store.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include "application/i18n/translation.hpp"
#include "core/i18n/translation.hpp"
#include "core/state/settings/default_keymap.hpp"
#include "core/state/settings/settings_reader.hpp"
#include "core/state/settings/settings_writer.hpp"
#include "support/text.hpp"

namespace core::state::settings {
namespace {

namespace fs = std::filesystem;

// Our own files are a few dozen lines; anything larger is not read.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

// `Read` covers an empty file too; load_settings treats the other two outcomes alike but needs
// them apart from a file that is really empty.
enum class ReadOutcome { Read, Unreadable, TooLarge };

// Appends to `out` chunk by chunk, so after a failure `out` can hold the beginning of the file and
// the caller must discard it.
ReadOutcome read_limited(const filesys::PersistentFile& file, std::vector<std::uint8_t>& out) {
  auto reader = file.reader();
  if (!reader) return ReadOutcome::Unreadable;
  std::uint8_t chunk[16384];
  for (;;) {
    auto n = (*reader)->read(chunk);
    if (!n) return ReadOutcome::Unreadable;
    if (*n == 0) return ReadOutcome::Read;
    // Tested before the insert, so `out` stays within the limit; a file of exactly 1048576 bytes
    // is still accepted.
    if (out.size() + *n > kMaxSettingsBytes) return ReadOutcome::TooLarge;
    out.insert(out.end(), chunk, chunk + *n);
  }
}

// Appends to the whole name, giving "settings.toml.bad"; replacing the extension would give
// "settings.bad".
fs::path kept_path(const fs::path& path) {
  fs::path kept = path;
  kept += ".bad";
  return kept;
}

}  // namespace

SettingsStore load_settings(const SettingsEnvironment& env, const KeymapEditorActions& actions) {
  SettingsStore store;
  // Defaults come first, so the early return below also hands out usable settings.
  store.settings = std::make_shared<support::BorrowCell<Settings>>(Settings::make_default(actions));

  std::optional<filesys::SharedPath> dir = env.config_dir ? env.config_dir() : std::nullopt;
  if (!dir || !*dir) return store;
  // A first start has no configuration folder yet; without it the defaults
  // could never be kept.
  std::error_code ignored;
  fs::create_directories(**dir, ignored);

  const fs::path path = **dir / "settings.toml";
  store.file = filesys::PersistentFile::file_system(path);
  if (!store.file->exists()) {
    (void)save_settings(store);
  } else {
    std::vector<std::uint8_t> bytes;
    const ReadOutcome outcome = read_limited(*store.file, bytes);
    // A file that cannot be read counts as empty, which lacks every table.
    if (outcome != ReadOutcome::Read) bytes.clear();
    auto read = read_settings_toml(std::span<const std::uint8_t>(bytes), actions);
    if (read) {
      store.settings = std::make_shared<support::BorrowCell<Settings>>(std::move(*read));
    } else if (outcome != ReadOutcome::Read || !bytes.empty()) {
      // An empty file that was read without error is refused too, but has no content to keep, so
      // it gets neither mark nor notice. An unreadable or too large file gets both, although
      // `bytes` was cleared for it.
      store.keep_rejected_file = true;
      store.rejected = RejectedSettingsFile{path, kept_path(path)};
    }
  }

  if (env.print_line) env.print_line("Settings file path: " + support::quote_debug(path.string()));
  // Must follow the load, so that the language comes from the file's settings and not from the
  // defaults they replaced.
  apply_language(store.settings, env.preferred_languages);
  return store;
}

std::expected<void, SettingsSaveError> save_settings(SettingsStore& store) {
  if (!store.file) return std::unexpected(SettingsSaveError{"No file configured"});
  // A store without a settings record ends in the same error as one that is borrowed for writing.
  auto settings = store.settings ? store.settings->try_borrow() : std::nullopt;
  if (!settings) return std::unexpected(SettingsSaveError{"already mutably borrowed"});
  const std::string text = settings_toml_text(**settings);

  // The move comes before the write, which would otherwise replace the user's text. If it fails,
  // the mark stays set and the next save tries again.
  if (store.keep_rejected_file && store.file->is_file_system()) {
    std::error_code ec;
    fs::rename(store.file->path(), kept_path(store.file->path()), ec);
    // A file the user has removed meanwhile has nothing left to keep.
    if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(SettingsSaveError{ec.message()});
    // Cleared before the write: should that fail, the refused text already has its new name and
    // the next save must not repeat the move.
    store.keep_rejected_file = false;
  }
  auto written = store.file->write(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return std::unexpected(SettingsSaveError{written.error().message});
  return {};
}

void apply_language(const SharedSettings& settings, const application::settings::PreferredLanguages& preferred) {
  if (!settings) return;
  auto read = settings->try_borrow();
  if (!read) return;
  application::i18n::set_current_locale(
      std::string(application::settings::resolve_language((*read)->system.language.get(), preferred)));
}

// Emptying `rejected` does not touch keep_rejected_file, so telling the user early does not stop
// the first save from moving the file.
std::optional<RejectedSettingsFile> take_rejected_file(SettingsStore& store) {
  return std::exchange(store.rejected, std::nullopt);
}

application::notification::Notification settings_not_saved_notification(const std::filesystem::path& file,
                                                                         const SettingsSaveError& error) {
  auto notification = application::notification::Notification::make(
                          core::i18n::translate_key("notification.settings.not_saved"))
                          .with_detail(file.string() + ": " + error.message);
  notification.kind = application::notification::NotificationKind::Error;
  return notification;
}

application::notification::Notification rejected_settings_notification(const RejectedSettingsFile& file) {
  // The message names only the file, without its folder; the detail line carries the full path of
  // the refused one.
  const std::string name = file.kept_as.filename().string();
  const application::i18n::Placeholder values[] = {{"name", name}};
  auto notification = application::notification::Notification::make(application::i18n::substitute_placeholders(
                                                                        core::i18n::translate_key("notification.settings.file_rejected"), values))
                          .with_detail(file.path.string());
  notification.kind = application::notification::NotificationKind::Error;
  return notification;
}

}  // namespace core::state::settings
