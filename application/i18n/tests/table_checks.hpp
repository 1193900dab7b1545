#pragma once

// Checks of a translation table's texts, shared by the tests of the core,
// interface and framework tables. Each check returns one line per problem
// ("ja history.layer.add: ..."), so a failing test lists them all.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/i18n/translation.hpp"

namespace table_checks {

using application::i18n::TranslationEntry;
using Problems = std::vector<std::string>;

/// locale -> key -> text.
using Table = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

/// The table by locale; every (locale, key) given twice is a problem.
inline Table table_of(std::span<const TranslationEntry> entries, Problems& problems) {
  Table table;
  for (const auto& e : entries)
    if (!table[std::string(e.locale)].emplace(e.key, e.text).second)
      problems.push_back(std::string(e.locale) + " " + std::string(e.key) + ": given twice");
  return table;
}

// ---- characters -------------------------------------------------------------

inline std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

inline bool is_han(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005;
}
inline bool is_kana(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
inline bool is_japanese(char32_t c) { return is_han(c) || is_kana(c); }
inline bool is_latin(char32_t c) { return c < 0x80 && std::isalnum(static_cast<int>(c)); }
/// Full-width colon, comma, parentheses, semicolon, question mark, full stop.
inline bool is_full_width_punctuation(char32_t c) {
  return c == U'：' || c == U'，' || c == U'（' || c == U'）' || c == U'；' || c == U'？' || c == U'。';
}

// ---- structure --------------------------------------------------------------

/// The names of a text's "%{name}" placeholders in order; `ok` turns false
/// for an unterminated one or a name not made of a-z and '_'.
inline std::vector<std::string> placeholders(std::string_view text, bool& ok) {
  std::vector<std::string> names;
  for (std::size_t i = text.find("%{"); i != std::string_view::npos; i = text.find("%{", i + 2)) {
    const auto close = text.find('}', i);
    if (close == std::string_view::npos) {
      ok = false;
      break;
    }
    std::string name(text.substr(i + 2, close - i - 2));
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
      ok = false;
    names.push_back(std::move(name));
  }
  return names;
}

/// Every key is in every locale of `locales`, except the keys of `english_only`
/// which only "en" holds; no locale holds a key "en" lacks.
inline Problems missing_keys(const Table& table, const std::vector<std::string>& locales,
                             const std::set<std::string>& english_only = {}) {
  Problems problems;
  const auto en = table.find("en");
  if (en == table.end()) return {"no en locale"};
  for (const auto& locale : locales) {
    const auto it = table.find(locale);
    for (const auto& [key, text] : en->second) {
      const bool has = it != table.end() && it->second.contains(key);
      if (locale != "en" && english_only.contains(key)) {
        if (has) problems.push_back(locale + " " + key + ": only English has this key");
      } else if (!has) {
        problems.push_back(locale + " " + key + ": missing");
      }
    }
    if (it != table.end())
      for (const auto& [key, text] : it->second)
        if (!en->second.contains(key)) problems.push_back(locale + " " + key + ": not in en");
  }
  for (const auto& [locale, texts] : table)
    if (std::find(locales.begin(), locales.end(), locale) == locales.end())
      problems.push_back(locale + ": unexpected locale");
  return problems;
}

/// Keys of two or more lower-case components; texts non-empty, without
/// blanks at either end, with well-formed placeholders, the same ones in
/// the same order as in English; with `percent_only_in_placeholders`, no
/// other '%'.
inline Problems malformed(const Table& table, bool percent_only_in_placeholders) {
  Problems problems;
  const auto& en = table.at("en");
  for (const auto& [locale, texts] : table)
    for (const auto& [key, text] : texts) {
      const std::string where = locale + " " + key + ": ";
      const bool key_ok = key.find('.') != std::string::npos && !key.starts_with('.') && !key.ends_with('.') &&
                          key.find("..") == std::string::npos &&
                          std::all_of(key.begin(), key.end(), [](char c) {
                            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
                          });
      if (!key_ok) problems.push_back(where + "malformed key");
      if (text.empty() || text.front() == ' ' || text.back() == ' ') problems.push_back(where + "empty or padded text");
      bool ok = true;
      const auto names = placeholders(text, ok);
      if (!ok) problems.push_back(where + "malformed placeholder");
      if (auto e = en.find(key); e != en.end()) {
        bool en_ok = true;
        if (placeholders(e->second, en_ok) != names) problems.push_back(where + "placeholders differ from English");
      }
      if (percent_only_in_placeholders) {
        std::size_t percents = static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
        if (percents != names.size()) problems.push_back(where + "'%' outside a placeholder");
      }
    }
  return problems;
}

// ---- spacing ----------------------------------------------------------------

/// Chinese spacing: exactly one blank between a Chinese character and a
/// neighbouring Latin letter, digit or placeholder; no blank beside a
/// full-width punctuation mark; never two blanks in a row.
inline Problems chinese_spacing(const std::map<std::string, std::string>& texts) {
  Problems problems;
  for (const auto& [key, text] : texts) {
    const std::u32string s = decode(text);
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      const char32_t a = s[i], b = s[i + 1];
      if ((is_han(a) && (is_latin(b) || b == U'%')) || ((is_latin(a) || a == U'}') && is_han(b)))
        problems.push_back("zh " + key + ": no blank between a Chinese character and Latin text");
      if ((is_full_width_punctuation(a) && b == U' ') || (a == U' ' && is_full_width_punctuation(b)))
        problems.push_back("zh " + key + ": blank beside full-width punctuation");
      if (a == U' ' && b == U' ') problems.push_back("zh " + key + ": two blanks");
    }
  }
  return problems;
}

/// A placeholder, with the quotes around it, is set off from a Japanese or
/// Chinese character by one blank.
inline Problems placeholders_set_off(const std::string& locale, const std::map<std::string, std::string>& texts) {
  Problems problems;
  for (const auto& [key, text] : texts) {
    const std::u32string s = decode(text);
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      std::size_t j = i + 1;
      if (is_japanese(s[i]) && (s[j] == U'%' || (s[j] == U'\'' && j + 1 < s.size() && s[j + 1] == U'%')))
        problems.push_back(locale + " " + key + ": placeholder directly after a character");
      if ((s[i] == U'}' || (s[i] == U'\'' && i > 0 && s[i - 1] == U'}')) && is_japanese(s[j]))
        problems.push_back(locale + " " + key + ": placeholder directly before a character");
    }
  }
  return problems;
}

/// Japanese writes Latin letters, digits and placeholders directly against
/// Japanese characters; `allowed(key, latin_run)` names the exceptions.
inline Problems japanese_no_blanks(const std::map<std::string, std::string>& texts,
                                   const std::function<bool(const std::string&, std::u32string_view)>& allowed) {
  Problems problems;
  for (const auto& [key, text] : texts) {
    const std::u32string s = decode(text);
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      if (s[i] != U' ') continue;
      const char32_t a = s[i - 1], b = s[i + 1];
      const bool latin_a = is_latin(a) || a == U'}' || a == U'\'';
      const bool latin_b = is_latin(b) || b == U'%' || b == U'\'';
      if (!((is_japanese(a) && latin_b) || (latin_a && is_japanese(b)))) continue;
      // The letters and digits beside the blank.
      std::size_t from = i, to = i;
      if (latin_a) {
        while (from > 0 && is_latin(s[from - 1])) --from;
      } else {
        from = to = i + 1;
        while (to < s.size() && is_latin(s[to])) ++to;
      }
      if (!allowed(key, std::u32string_view(s).substr(from, to - from)))
        problems.push_back("ja " + key + ": blank between Japanese and Latin text");
    }
  }
  return problems;
}

/// Keys whose English text ends with `suffix`.
inline std::set<std::string> english_ending(const Table& table, std::string_view suffix) {
  std::set<std::string> keys;
  for (const auto& [key, text] : table.at("en"))
    if (text.ends_with(suffix)) keys.insert(key);
  return keys;
}

/// Keys of `locale` whose text ends with one of `suffixes`.
inline std::set<std::string> ending(const Table& table, const std::string& locale,
                                    std::initializer_list<std::string_view> suffixes) {
  std::set<std::string> keys;
  for (const auto& [key, text] : table.at(locale))
    for (auto suffix : suffixes)
      if (text.ends_with(suffix)) keys.insert(key);
  return keys;
}

/// Keys of `locale` whose text contains `part`.
inline std::set<std::string> containing(const Table& table, const std::string& locale, std::string_view part) {
  std::set<std::string> keys;
  for (const auto& [key, text] : table.at(locale))
    if (text.find(part) != std::string::npos) keys.insert(key);
  return keys;
}

}  // namespace table_checks
