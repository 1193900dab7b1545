#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/i18n/translation.hpp"

// The interface's translation table: the texts of the views, panels,
// inspectors, warnings and dialogs of the user interface. The current locale
// is the framework's (`application::i18n::current_locale`).
namespace ui::i18n {

/// Every (locale, key, text) of the interface table, locale by locale ("en",
/// "ja", "zh"), keys in ascending byte order. Made at build time from
/// `ui/i18n/tables/<locale>.txt`.
std::span<const application::i18n::TranslationEntry> interface_translation_table();

/// The interface table's store, built on the first lookup (concurrent first
/// callers wait) and kept for the rest of the run. Any thread.
const application::i18n::TranslationBackend& interface_backend();

/// `key` under `locale`, then under the locale cut before its last "-" (as
/// long as one is left), then under "en"; nothing when no locale has it, and
/// the caller shows the key. Any thread.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

/// The key's text in the current locale, or the key itself. Any thread.
std::string tr(std::string_view key);

}  // namespace ui::i18n
