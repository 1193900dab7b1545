/*
 * Produces the text of the settings file and the TOML forms of its floats, strings and keys.
 * settings_toml_text visits the groups and lets a LineWriter append one line per field, then adds
 * the changed key bindings in sorted order. Everything is appended to one string, so the order of
 * the calls is the order in the file. Enumeration names and key binding texts must be ones the
 * reader accepts, or the file is refused or the binding dropped on the next start.
 */
#include "core/state/settings/settings_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "application/settings/keymap/serializer.hpp"
#include "core/state/settings/settings_fields.hpp"

namespace core::state::settings {
namespace {

// Takes an unsigned char on purpose: as a signed char, a UTF-8 byte from 0x80 up would be negative
// and pass for a control character.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string escaped_basic(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (is_control(c)) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

bool has_control(std::string_view text, bool except_tab) {
  return std::any_of(text.begin(), text.end(), [&](char ch) {
    return is_control(static_cast<unsigned char>(ch)) && !(except_tab && ch == '\t');
  });
}

bool has_any(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

// The inverse of the reader's variant lookup: the enumerator's number is the index into `names`.
// The name is quoted without escaping, so it must hold no quote, backslash or control character.
template <class E>
std::string enum_value(E value, fields::Names names) {
  const auto index = static_cast<std::size_t>(value);
  // Fields only ever hold their own variants: the reader and the property
  // change refuse every other number.
  if (index >= names.size()) std::abort();
  return "\"" + std::string(names[index]) + "\"";
}

// Keeps a reference to the output, which must outlive the writer.
struct LineWriter {
  std::string& out;

  template <class T>
  void operator()(std::string_view key, const Tracked<T>& field, fields::Names names) const {
    // Written bare, without toml_key, so field keys must be valid bare keys.
    out += key;
    out += " = ";
    if constexpr (std::is_same_v<T, bool>) {
      out += field.get() ? "true" : "false";
    } else if constexpr (std::is_same_v<T, float>) {
      out += toml_float(field.get());
    } else {
      out += enum_value(field.get(), names);
    }
    out += '\n';
  }
};

}  // namespace

std::string toml_float(float value) {
  // NaN compares false with everything, so its sign has to come from signbit.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the same float come from the
  // scientific form ("1e+20", "-1.25e-01"); they are then laid out without an
  // exponent. (Fixed notation itself would give the float's exact expansion
  // where that is as short: 100000002004087734272 for 1e20.)
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, ec == std::errc() ? end : buffer);
  const auto e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  // std::stoi accepts the sign and leading zero of exponents such as "+20" and "-01".
  const int exponent = std::stoi(std::string(sci.substr(e + 1)));
  std::string out;
  if (mantissa.starts_with('-')) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // The value is 0.d1d2d3... times 10^(exponent + 1).
  const int point = exponent + 1;
  // -0.125 arrives as "-1.25e-01": digits 125, point 0, giving -0.125. For 0.05 the point is -1,
  // which adds one zero after "0.".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1e20 has the digit 1 and point 21, so twenty zeros follow. Zero has the digit 0 and point 1
    // and comes out as 0.0. The ".0" keeps the value a TOML float and not an integer.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    // 12.5 arrives as "1.25e+01": digits 125 and point 2 give "12", a dot and "5".
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string toml_string(std::string_view text) {
  // Tab counts as a control character in both tests, so a text with a tab ends up escaped: a'b
  // becomes "a'b", a"b becomes 'a"b', and a text with both quotes is escaped.
  if (!has_any(text, "\"\\") && !has_control(text, false)) return "\"" + std::string(text) + "\"";
  if (!has_any(text, "'") && !has_control(text, false)) return "'" + std::string(text) + "'";
  return escaped_basic(text);
}

std::string toml_key(std::string_view key) {
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
  if (bare) return std::string(key);
  // A key such as a.b needs quotes, since a bare dot would make it a nested table. It holds
  // nothing to escape, so escaped_basic only puts it in quotes; the empty key becomes "".
  if (has_any(key, "\"\\") && !has_any(key, "'") && !has_control(key, true)) return "'" + std::string(key) + "'";
  return escaped_basic(key);
}

std::string settings_toml_text(const Settings& settings) {
  std::string out;
  out.reserve(1024);
  fields::for_each_group(settings, [&](std::string_view table, const auto& group) {
    out += '[';
    out += table;
    out += "]\n";
    fields::for_each_field(group, LineWriter{out});
    out += '\n';
  });

  std::vector<std::pair<std::string_view, std::string>> entries;
  for (const auto& b : settings.keymap.bindings) {
    // Bindings equal to their default are left out, so they follow the default key map when it
    // changes; one without a default is written.
    const auto* original = settings.keymap.find_default(b.id);
    if (original && original->binding == b.binding) continue;
    entries.emplace_back(b.id, application::settings::format_key_binding(b.binding));
  }
  // std::string_view compares through char_traits<char>, which orders bytes
  // as unsigned values, so this is byte order with a prefix first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Written even when no entry follows, because the reader refuses a file that lacks any of its
  // tables.
  out += "[keymap]\n";
  for (const auto& [id, text] : entries) {
    out += toml_key(id);
    out += " = ";
    out += toml_string(text);
    out += '\n';
  }
  return out;
}

}  // namespace core::state::settings
