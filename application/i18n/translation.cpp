#include "application/i18n/translation.hpp"

#include <atomic>

namespace application::i18n {

TranslationBackend::TranslationBackend(std::span<const TranslationEntry> entries) {
  for (const auto& e : entries)
    texts_.insert_or_assign({std::string(e.locale), std::string(e.key)}, std::string(e.text));
}

std::optional<std::string_view> TranslationBackend::lookup(std::string_view locale,
                                                           std::string_view key) const {
  auto it = texts_.find(std::pair<std::string, std::string>(locale, key));
  if (it == texts_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string_view> TranslationBackend::translate(std::string_view locale,
                                                              std::string_view key) const {
  if (auto t = lookup(locale, key)) return t;
  std::string tag(locale);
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
  locale_cell().store(std::make_shared<const std::string>(std::move(tag)));
}

std::shared_ptr<const std::string> current_locale() { return locale_cell().load(); }

std::string tr(std::string_view key) {
  const auto locale = current_locale();
  if (auto t = translate(*locale, key)) return std::string(*t);
  return std::string(key);
}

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
  out.append(text.substr(i));
  return out;
}

}  // namespace application::i18n
