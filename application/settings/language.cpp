/*
 * Maps the language setting to one of three locale codes, consulting the preference list only for
 * the system choice, and supplies that list from SDL.
 */
#include "application/settings/language.hpp"

#include <SDL3/SDL_locale.h>
#include <SDL3/SDL_stdinc.h>

namespace application::settings {

std::string_view resolve_language(Language language, const PreferredLanguages& preferred) {
  switch (language) {
    case Language::English:
      return "en";
    case Language::Japanese:
      return "ja";
    case Language::Chinese:
      return "zh";
    case Language::System:
      break;
  }
  if (!preferred) return "en";
  for (const std::string& code : preferred()) {
    if (code.size() < 2) continue;
    const std::string_view two = std::string_view(code).substr(0, 2);
    // Returns the literal, not `two`, which points into a list that dies with the loop. "zh-TW"
    // gives "zh"; "de" moves on to the next entry.
    for (std::string_view known : {"ja", "zh", "en"})
      if (two == known) return known;
  }
  return "en";
}

std::vector<std::string> system_preferred_languages() {
  std::vector<std::string> out;
  int count = 0;
  SDL_Locale** locales = SDL_GetPreferredLocales(&count);
  if (!locales) return out;
  for (int i = 0; i < count; ++i)
    if (locales[i] && locales[i]->language) out.emplace_back(locales[i]->language);
  // The strings are copied by now; one free releases the whole array.
  SDL_free(locales);
  return out;
}

}  // namespace application::settings
