/*
 * Turns translation table files into C++ source in two steps. The parser walks the content line by
 * line and stops at the first error, so a caller gets either all entries or one error. The writer
 * sorts each locale's entries and passes every locale name, key and text through one escaping
 * helper, which keeps these ASCII whatever the language.
 */
#include "tools/make_translations/translation_file.hpp"

#include <algorithm>
#include <set>

#include "support/text.hpp"

namespace tools::make_translations {
namespace {

// Plain ranges, unlike std::isalnum, do not depend on the C locale and take no upper-case letters.
bool is_key_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

void append_literal(std::string& out, std::string_view text) {
  static constexpr char kOctal[] = "01234567";
  out += '"';
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would give negative indexes into
    // kOctal below.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F || ch == '?') {
      // Three-digit octal escapes end by themselves, so a following digit
      // cannot extend them ('?' is escaped against trigraphs).
      out += '\\';
      // Two bits, then three and three: 0xE3 is 227, which gives 3, 4 and 3, written "\343".
      out += kOctal[c >> 6];
      out += kOctal[(c >> 3) & 7];
      out += kOctal[c & 7];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

std::expected<std::vector<FileEntry>, FileError> parse_translation_file(std::string_view content) {
  // Checked before any line is split, so the error has no line and carries 0.
  if (!support::is_valid_utf8(content)) return std::unexpected(FileError{0, "the file is not UTF-8"});
  std::vector<FileEntry> entries;
  std::set<std::string, std::less<>> seen;
  std::size_t line_number = 0;
  while (!content.empty()) {
    ++line_number;
    const auto end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // Without a final line feed `end` is npos: the line is then all that remains, and emptying
    // `content` ends the loop.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;

    // The first " = " divides the line, so later ones belong to the text.
    const auto separator = line.find(" = ");
    if (separator == std::string_view::npos)
      return std::unexpected(FileError{line_number, "expected `key = text`"});
    const std::string_view key = line.substr(0, separator);
    const std::string_view text = line.substr(separator + 3);
    if (key.empty() || !std::all_of(key.begin(), key.end(), is_key_char))
      return std::unexpected(FileError{line_number, "a key is made of a-z, 0-9, '_' and '.'"});
    // Only a text of no characters is refused; one made of spaces passes, as nothing is trimmed.
    if (text.empty()) return std::unexpected(FileError{line_number, "empty text for " + std::string(key)});
    if (!seen.insert(std::string(key)).second)
      return std::unexpected(FileError{line_number, "key given twice: " + std::string(key)});
    entries.push_back(FileEntry{std::string(key), std::string(text), line_number});
  }
  return entries;
}

std::string table_source(std::string_view header, std::string_view function, std::vector<LocaleEntries> locales) {
  std::string out;
  out += "// Made at build time from the translation table files; edit those, not this.\n";
  out += "#include \"";
  out += header;
  out += "\"\n";
  std::size_t total = 0;
  for (const auto& locale : locales) total += locale.entries.size();
  // C++ has no arrays of length zero, so a table without entries returns an empty span and defines
  // no array.
  if (total == 0) {
    out += "\nstd::span<const application::i18n::TranslationEntry> ";
    out += function;
    out += "() { return {}; }\n";
    return out;
  }
  out += "\nnamespace {\n\nconstexpr application::i18n::TranslationEntry kEntries[] = {\n";
  for (auto& locale : locales) {
    // Sorts the function's own copy, as `locales` is taken by value; the caller's order is
    // untouched.
    std::sort(locale.entries.begin(), locale.entries.end(),
              [](const FileEntry& a, const FileEntry& b) { return std::string_view(a.key) < std::string_view(b.key); });
    for (const auto& e : locale.entries) {
      out += "    {";
      append_literal(out, locale.locale);
      out += ", ";
      append_literal(out, e.key);
      out += ", ";
      append_literal(out, e.text);
      out += "},\n";
    }
  }
  // The array has static storage, so the returned span stays valid for the whole run.
  out += "};\n\n}  // namespace\n\nstd::span<const application::i18n::TranslationEntry> ";
  out += function;
  out += "() { return kEntries; }\n";
  return out;
}

}  // namespace tools::make_translations
