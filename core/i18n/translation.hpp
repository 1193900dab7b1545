#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/i18n/translation.hpp"

// The core's translation table: history labels and notification messages of
// the editor, names of the built-in brush presets, the core's settings
// pages, key groups and key actions, asset slot names. The current locale is
// the framework's (`application::i18n::current_locale`).
namespace core::i18n {

/// Every (locale, key, text) of the core table, locale by locale ("en",
/// "ja", "zh"), keys in ascending byte order. Made at build time from
/// `core/i18n/tables/<locale>.txt`.
std::span<const application::i18n::TranslationEntry> core_translation_table();

/// The core table's store, built on the first call (concurrent first callers
/// wait) and kept for the rest of the run. Any thread.
const application::i18n::TranslationBackend& core_backend();

/// `key` under `locale`, its parent locales, then "en"; nothing when no
/// locale has it. Any thread.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

/// The key's text in the current locale (with the fallback), or a copy of
/// the key itself when no locale has it. Any thread.
std::string translate_key(std::string_view key);

}  // namespace core::i18n
