#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Small text helpers shared by the readers of files and documents. Pure; any
// thread.
namespace support {

/// Length (1 to 4) of the well-formed UTF-8 sequence starting at `bytes[i]`,
/// or 0 when it is not one (overlong forms, surrogates, code points above
/// U+10FFFF, truncated or stray continuation bytes).
std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes, std::size_t i);

/// Where bytes stop being UTF-8.
struct Utf8Error {
  std::size_t valid_up_to = 0;               ///< number of valid leading bytes
  std::optional<std::uint8_t> error_length;  ///< length of the bad sequence; none when the text ends inside a sequence

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

/// None when `bytes` are well-formed UTF-8, else where they fail.
std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes);

/// The bytes as text with every maximal ill-formed subsequence replaced by
/// one U+FFFD (a sequence cut off by the end counts as one).
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
inline std::string utf8_lossy(std::string_view text) {
  return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

/// True when all of `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
inline bool is_valid_utf8(std::string_view text) {
  return is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

/// The value (0 to 15) of the hexadecimal digit `c` (0-9, a-f or A-F), or -1
/// when it is not one.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// `text` between double quotes with quotes, backslashes and control
/// characters escaped (\" \\ \n \r \t \0, others as \u{hex}): the debug form
/// of a text in diagnostics such as `InvalidFileExtension("txt")`.
std::string quote_debug(std::string_view text);

}  // namespace support
