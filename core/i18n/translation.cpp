#include "core/i18n/translation.hpp"

namespace core::i18n {

const application::i18n::TranslationBackend& core_backend() {
  // A function-local static: built once, concurrent first callers wait.
  static const application::i18n::TranslationBackend backend(core_translation_table());
  return backend;
}

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  return core_backend().translate(locale, key);
}

std::string translate_key(std::string_view key) { return application::i18n::translate_or_key(core_backend(), key); }

}  // namespace core::i18n
