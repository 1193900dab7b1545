#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// UTF-8 checks for the decoder. Pure functions; any thread.
namespace core::model::codec {

/// Where bytes stop being UTF-8.
struct Utf8Error {
  std::size_t valid_up_to = 0;               ///< number of valid leading bytes
  std::optional<std::uint8_t> error_length;  ///< length of the bad sequence; none when the text ends inside a sequence

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

/// None when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF), else where they fail.
std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes);

/// The bytes as text with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace core::model::codec
