#include "ui/i18n/translation.hpp"

namespace ui::i18n {

const application::i18n::TranslationBackend& interface_backend() {
  // A function-local static: built once, concurrent first callers wait.
  static const application::i18n::TranslationBackend backend(interface_translation_table());
  return backend;
}

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  return interface_backend().translate(locale, key);
}

std::string tr(std::string_view key) { return application::i18n::translate_or_key(interface_backend(), key); }

}  // namespace ui::i18n
