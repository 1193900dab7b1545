#pragma once

#include <cstdint>

namespace support {

/// The most bytes one byte of deflate data inflates to: one match of the
/// longest length, 258 bytes, for two bits (a code of one bit for the length
/// and one for the distance). Data that declares more than this many times
/// its stored bytes is damaged, whatever it holds.
inline constexpr std::uint64_t kDeflateMostBytesPerByte = 258 * 4;

}  // namespace support
