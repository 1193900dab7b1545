#pragma once

#include <cstddef>
#include <cstdint>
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

/// True when all of `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
inline bool is_valid_utf8(std::string_view text) {
  return is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

/// `text` between double quotes with quotes, backslashes and control
/// characters escaped (\" \\ \n \r \t \0, others as \u{hex}): the debug form
/// of a text in diagnostics such as `InvalidFileExtension("txt")`.
std::string quote_debug(std::string_view text);

}  // namespace support
