/*
 * Stores translation texts per locale and resolves a key through a chain of ever shorter locale
 * tags that ends at "en". One process-wide store is built from the framework's table on first use,
 * and one atomic cell holds the current locale. tr reads that cell, walks the chain in the store
 * and turns a full miss into the key itself. Placeholder substitution stands apart and works on
 * the text passed in.
 */
#include "application/i18n/translation.hpp"

#include <algorithm>
#include <atomic>

namespace application::i18n {

TranslationBackend::TranslationBackend(std::span<const TranslationEntry> entries) {
  // Count first so that each locale's map is made once with room for all
  // of its entries and never grows while it is filled.
  std::vector<std::pair<std::string_view, std::size_t>> counts;
  for (const auto& e : entries) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == e.locale; });
    if (it == counts.end()) counts.emplace_back(e.locale, 1);
    else ++it->second;
  }
  locales_.reserve(counts.size());
  for (const auto& [locale, count] : counts) {
    locales_.push_back(LocaleMap{locale, {}});
    locales_.back().texts.reserve(count);
  }
  // The first pass made a map for each locale in the entries, so this search finds one and needs
  // no end check. insert_or_assign lets the later of two equal keys win, where emplace would keep
  // the first.
  for (const auto& e : entries) {
    auto it = std::find_if(locales_.begin(), locales_.end(), [&](const LocaleMap& m) { return m.locale == e.locale; });
    it->texts.insert_or_assign(e.key, e.text);
  }
}

const TranslationBackend::LocaleMap* TranslationBackend::find(std::string_view locale) const {
  for (const auto& m : locales_)
    if (m.locale == locale) return &m;
  return nullptr;
}

std::optional<std::string_view> TranslationBackend::lookup(std::string_view locale,
                                                           std::string_view key) const {
  const LocaleMap* map = find(locale);
  if (!map) return std::nullopt;
  auto it = map->texts.find(key);
  if (it == map->texts.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string_view> TranslationBackend::locales() const {
  std::vector<std::string_view> out;
  for (const auto& m : locales_) out.push_back(m.locale);
  return out;
}

std::size_t TranslationBackend::size(std::string_view locale) const {
  const LocaleMap* map = find(locale);
  return map ? map->texts.size() : 0;
}

std::optional<std::string_view> TranslationBackend::translate(std::string_view locale,
                                                              std::string_view key) const {
  if (auto t = lookup(locale, key)) return t;
  std::string tag(locale);
  // Each parent is shorter than its tag, so the loop ends. For zh-Hant-TW it tries zh-Hant and
  // then zh.
  while (auto parent = locale_fallback(tag)) {
    tag = std::move(*parent);
    if (auto t = lookup(tag, key)) return t;
  }
  return lookup(kFallbackLocale, key);
}

std::optional<std::string> locale_fallback(std::string_view tag) {
  const auto dash = tag.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view parent = tag.substr(0, dash);
  while (parent.ends_with("-x")) parent.remove_suffix(2);
  return std::string(parent);
}

const TranslationBackend& framework_backend() {
  // A function-local static: built once, concurrent first callers wait.
  static const TranslationBackend backend(framework_translation_table());
  return backend;
}

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  return framework_backend().translate(locale, key);
}

namespace {

std::atomic<std::shared_ptr<const std::string>>& locale_cell() {
  static std::atomic<std::shared_ptr<const std::string>> cell{
      std::make_shared<const std::string>(kFallbackLocale)};
  return cell;
}

}  // namespace

void set_current_locale(std::string tag) {
  // Each call publishes a fresh string and swaps only the pointer, so a reader that loaded the old
  // one keeps it intact until it lets go.
  locale_cell().store(std::make_shared<const std::string>(std::move(tag)));
}

std::shared_ptr<const std::string> current_locale() { return locale_cell().load(); }

std::string translate_or_key(const TranslationBackend& backend, std::string_view key) {
  // The local pointer keeps the tag alive during the lookup, which sees it only as a view, even if
  // another thread sets a new locale meanwhile.
  const auto locale = current_locale();
  return std::string(backend.translate(*locale, key).value_or(key));
}

std::string tr(std::string_view key) { return translate_or_key(framework_backend(), key); }

std::string substitute_placeholders(std::string_view text, std::span<const Placeholder> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find("%{", i);
    if (open == std::string_view::npos) break;
    const auto close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    // In "Saved %{count} minutes ago" open is 6 and close is 13, so the name is the 5 characters
    // from 8 and the scan goes on at 14.
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const Placeholder* match = nullptr;
    for (const auto& v : values)
      if (v.name == name) {
        match = &v;
        break;
      }
    if (match) {
      out.append(match->value);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    i = close + 1;
  }
  // After a break, i still marks the start of the uncopied text, so an unterminated placeholder is
  // kept along with the rest.
  out.append(text.substr(i));
  return out;
}

}  // namespace application::i18n
