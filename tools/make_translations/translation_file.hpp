#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// The translation table files: one file per table and locale, UTF-8, one
// entry per line written `key = text`. The key is made of lower-case
// letters, digits, '_' and '.'; the text is the rest of the line after
// " = ", taken as it stands (no escapes, no quotes). Empty lines and lines
// that begin with '#' are skipped. A key may appear once per file.
namespace tools::make_translations {

struct FileEntry {
  std::string key;
  std::string text;
  std::size_t line = 0;  ///< 1-based
};

struct FileError {
  std::size_t line = 0;  ///< 1-based; 0 for the file as a whole
  std::string message;
};

/// The entries of one table file in file order. Errors: a line that is not
/// `key = text`, a key with other characters, an empty text, text that is
/// not UTF-8, a key given twice. Pure.
std::expected<std::vector<FileEntry>, FileError> parse_translation_file(std::string_view content);

/// The C++ source of a table: `header` included, then `function` (a
/// qualified name declared there, returning
/// `std::span<const application::i18n::TranslationEntry>`) defined over the
/// entries of each locale in the given order, each locale's entries in
/// ascending byte order of their keys. Texts are written with escapes so
/// that the source is plain ASCII. Pure.
struct LocaleEntries {
  std::string locale;
  std::vector<FileEntry> entries;
};
std::string table_source(std::string_view header, std::string_view function, std::vector<LocaleEntries> locales);

}  // namespace tools::make_translations
