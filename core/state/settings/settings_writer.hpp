#pragma once

#include <string>
#include <string_view>

#include "core/state/settings/settings.hpp"

namespace core::state::settings {

/// The whole "settings.toml" text of `settings`: the tables "system",
/// "theme", "camera_control", "interface", "performance", "tool" and
/// "keymap" in this order, each a header line and one "key = value" line per
/// field in declaration order, tables separated by one empty line, every
/// line ending in a line feed. Enumerations are written by variant name;
/// "keymap" holds only the bindings that differ from their defaults (or have
/// none), sorted by id byte by byte, as their binding texts; with none, the
/// file ends with the lone "[keymap]" line. Pure; any thread that may read
/// `settings`.
std::string settings_toml_text(const Settings& settings);

/// A 32-bit float as a TOML float: the shortest decimal form that reads back
/// as the same value, never in exponent form, with ".0" after a whole number
/// (0.5, 1.0, -0.0); nan, -nan, inf and -inf for the special values. Pure.
std::string toml_float(float value);

/// A text as a TOML string value: basic ("...") when it needs no escape;
/// literal ('...') when it holds a double quote or backslash but no single
/// quote, line break or other control character; otherwise an escaped basic
/// string. Pure.
std::string toml_string(std::string_view text);

/// A table or entry key: bare when made only of ASCII letters, digits, '-'
/// and '_' (and not empty); otherwise quoted, literal when it holds a double
/// quote or backslash but no single quote and no control character other
/// than tab, else an escaped basic string. Pure.
std::string toml_key(std::string_view key);

}  // namespace core::state::settings
