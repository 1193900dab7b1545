#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace application::i18n {

/// The locale every lookup falls back to last.
inline constexpr std::string_view kFallbackLocale = "en";

/// One text of a translation table: the locale tag ("en", "ja", "zh-Hant"),
/// the dotted key ("blend_modes.soft_light") and the text.
struct TranslationEntry {
  std::string_view locale;
  std::string_view key;
  std::string_view text;
};

/// A read-only store of (locale, key) -> text: one map per locale, in the
/// order the locales first appear among the entries, each sized for its
/// entries up front. It refers to the entries' texts without copying them,
/// so the entries must outlive it (the compiled-in tables live for the whole
/// program). Built once, then read from any thread.
class TranslationBackend {
 public:
  /// A store of `entries`; a later entry for the same locale and key wins.
  explicit TranslationBackend(std::span<const TranslationEntry> entries);

  /// The text stored for exactly this locale and key, or nothing.
  std::optional<std::string_view> lookup(std::string_view locale, std::string_view key) const;

  /// The key under `locale`, then under each of its `locale_fallback`
  /// parents, then under "en"; nothing when missing from all of them.
  std::optional<std::string_view> translate(std::string_view locale, std::string_view key) const;

  /// The locales in the order they were added.
  std::vector<std::string_view> locales() const;
  /// The number of keys of `locale` (0 for a locale the store lacks).
  std::size_t size(std::string_view locale) const;

 private:
  struct LocaleMap {
    std::string_view locale;
    std::unordered_map<std::string_view, std::string_view> texts;
  };
  const LocaleMap* find(std::string_view locale) const;

  std::vector<LocaleMap> locales_;
};

/// The parent of a locale tag: the part before the last "-", with trailing
/// "-x" private-use markers removed; nothing for a tag without "-".
/// zh-Hant-TW -> zh-Hant, zh-Hant -> zh, zh -> none, de-x-foo -> de. Pure.
std::optional<std::string> locale_fallback(std::string_view tag);

/// The process-wide backend, built from the framework's table on the first
/// call (concurrent first callers wait for it). Any thread.
const TranslationBackend& framework_backend();

/// The framework's table: every framework text of every locale, locale by
/// locale ("en", "ja", "zh"), each in ascending byte order of the keys. Made
/// at build time from `application/i18n/tables/<locale>.txt`.
std::span<const TranslationEntry> framework_translation_table();

/// Looks `key` up in the framework's table under `locale` with the fallback
/// chain; nothing when it is missing everywhere (each caller picks its
/// substitute, usually the key itself). Any thread.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

/// Sets the process-wide current interface locale (from the language
/// setting). Any thread; readers see the old or the new tag, never a mix.
void set_current_locale(std::string tag);

/// The current interface locale ("en" until one is set). Any thread.
std::shared_ptr<const std::string> current_locale();

/// The text of `key` in `backend` for the current locale (with the fallback
/// chain), or the key itself when no locale has it. Any thread.
std::string translate_or_key(const TranslationBackend& backend, std::string_view key);

/// `translate` in the current locale, or the key itself when missing.
std::string tr(std::string_view key);

/// One named value for `substitute_placeholders`.
struct Placeholder {
  std::string_view name;
  std::string_view value;
};

/// `text` with every "%{name}" whose name is in `values` replaced by its
/// value; unknown or unterminated placeholders stay as written, and inserted
/// values are not scanned again. Pure.
std::string substitute_placeholders(std::string_view text, std::span<const Placeholder> values);

}  // namespace application::i18n
