#pragma once

// toml++ as this module uses it: header-only and without exceptions, with the
// features of TOML 1.1 (line breaks in inline tables, \e and \x escapes,
// times without seconds, Unicode bare keys) that come with its
// unreleased-feature switch. Every file that includes toml++ in a binary must
// use these same settings, so it is included only through this header, and
// only by the reader and the tests (it is heavy).
//
// The library's internal checks go to `toml_check_failed`, also in builds
// without assertions (where toml++ would otherwise turn them into compiler
// assumptions, and a wrong one into undefined behaviour). toml++ 3.3 makes
// some of these checks where the code that follows reports the character as
// a syntax error itself, and damaged text reaches them: "[/]" fails the
// check at the start of a table header's key, "1979-05-27Tx" the one at the
// start of a time. So a failed check does not end the program: it is noted,
// the parse runs on, and the reader refuses the text as damaged.
//
// toml++ 3.3 also asks, wherever whitespace may stand, whether a character
// is non-ASCII whitespace, and that test runs into an "unreachable" branch
// (undefined behaviour) for four ranges of characters ("é = 1" outside a
// string). `toml_safe_text` moves those characters elsewhere before parsing.

#include <string>
#include <string_view>

namespace core::state::settings {
/// Notes a failed check of toml++ for `toml_checks_failed` (this thread).
void toml_check_failed(const char* expression);

/// Whether a check failed on this thread since the last call, and resets
/// the note. The reader asks after each parse.
bool toml_checks_failed();

/// The characters that toml++'s whitespace test cannot take: U+00A1 to
/// U+0499, U+2C5E to U+2FFF, U+3001 to U+3057 and U+FB26 to U+FEFE.
constexpr bool is_moved_by_safe_text(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x2FFF) || (c >= 0x3001 && c <= 0x3057) ||
         (c >= 0xFB26 && c <= 0xFEFE);
}

/// `text` (valid UTF-8) with every character of `is_moved_by_safe_text`
/// replaced one-to-one by a supplementary-plane character that toml++
/// classes the same way: U+10000 + c when c may stand in a bare key, else
/// U+F0000 + c (a private-use character); neither is whitespace. Parsing
/// then gives the same outcome without reaching the faulty test; only texts
/// of strings, comments and unknown keys change, and none of the settings'
/// own names or values uses such characters. Pure.
std::string toml_safe_text(std::string_view text);
}  // namespace core::state::settings

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::core::state::settings::toml_check_failed(#expr))
#pragma push_macro("NDEBUG")
#undef NDEBUG
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")
