#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "application/settings/system_settings.hpp"

namespace application::settings {

/// Gives the user's preferred languages in preference order (language codes
/// such as "de", "zh"); empty when unknown.
using PreferredLanguages = std::function<std::vector<std::string>()>;

/// The interface locale of a language setting: English "en", Japanese "ja",
/// Chinese "zh"; `System` asks `preferred` (only then) and takes the first
/// entry of at least two characters whose first two are "ja", "zh" or "en",
/// else "en". Any thread (as `preferred` allows).
std::string_view resolve_language(Language language, const PreferredLanguages& preferred);

/// The operating system's preferred languages (SDL's preferred-locale
/// query); empty when the query fails. Main thread.
std::vector<std::string> system_preferred_languages();

}  // namespace application::settings
