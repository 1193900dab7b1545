#include "duviraza/scene/format_fbx/reader_limits.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "support/deflate.hpp"
#include "support/saturating.hpp"

// The binary container: a 27-byte header (the magic text, two bytes, the
// version), then records. A record is its end offset (from the start of the
// file), its property count, the byte length of its properties, its name
// (a length byte and the characters), the properties and, up to its end
// offset, a list of child records closed by a record of zeros. Offsets and
// counts take 4 bytes before version 7500, 8 bytes from it on. An array
// property is its type letter, its element count, its encoding (0 stored as
// is, 1 deflated) and its stored byte length, then the stored bytes.
namespace duviraza::scene::fbx {
namespace {

constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";
constexpr std::size_t kHeaderSize = 27;
// No writer nests records this deep; a file that does is damaged, and the
// walk stops there rather than keep a stack as deep as the file is long.
constexpr std::size_t kDeepestNesting = 256;

std::uint64_t read_le(std::span<const std::uint8_t> bytes, std::uint64_t at, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
  return v;
}

using support::saturating_add;
using support::saturating_mul;

// The inflated bytes of the array properties in [at, end): at most `count`
// properties, up to the first that does not fit.
std::uint64_t array_bytes_of_properties(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t end,
                                        std::uint64_t count) {
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count && at < end; ++i) {
    const char type = static_cast<char>(bytes[at++]);
    std::uint64_t element = 0;
    switch (type) {
      case 'C': at += 1; continue;
      case 'Y': at += 2; continue;
      case 'I':
      case 'F': at += 4; continue;
      case 'D':
      case 'L': at += 8; continue;
      case 'S':
      case 'R':
        if (end - at < 4) return total;
        at += 4 + read_le(bytes, at, 4);
        continue;
      case 'b': element = 1; break;
      case 'i':
      case 'f': element = 4; break;
      case 'l':
      case 'd': element = 8; break;
      default: return total;
    }
    if (end - at < 12) return total;
    const std::uint64_t length = read_le(bytes, at, 4);
    const std::uint64_t encoding = read_le(bytes, at + 4, 4);
    const std::uint64_t stored = read_le(bytes, at + 8, 4);
    at += 12;
    if (stored > end - at) return total;
    const std::uint64_t inflated = saturating_mul(length, element);
    if (encoding == 0) total = saturating_add(total, std::min(inflated, stored));
    else if (encoding == 1) total = saturating_add(total, std::min(inflated, saturating_mul(stored, support::kDeflateMostBytesPerByte)));
    at += stored;
  }
  return total;
}

}  // namespace

std::uint64_t fbx_declared_array_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kBinaryMagic, sizeof kBinaryMagic - 1) != 0) return 0;
  const bool wide = read_le(bytes, 23, 4) >= 7500;
  const unsigned width = wide ? 8 : 4;
  const std::uint64_t record_head = 3 * width + 1;

  std::uint64_t total = 0;
  std::uint64_t at = kHeaderSize;
  // The end offsets of the records whose children are being walked; the
  // bottom one is the end of the file, for the top-level list.
  std::vector<std::uint64_t> open{bytes.size()};
  while (!open.empty()) {
    const std::uint64_t limit = open.back();
    if (limit - at < record_head) {
      // A list that fills its parent without a closing record.
      if (at != limit || open.size() == 1) break;
      open.pop_back();
      continue;
    }
    const std::uint64_t end = read_le(bytes, at, width);
    const std::uint64_t count = read_le(bytes, at + width, width);
    const std::uint64_t properties_length = read_le(bytes, at + 2 * width, width);
    const std::uint64_t name_length = bytes[at + 3 * width];
    if (end == 0) {
      // The closing record of a list: its parent ends here too.
      if (open.size() == 1) break;
      at = limit;
      open.pop_back();
      continue;
    }
    if (end <= at || end > limit) break;
    const std::uint64_t properties = at + record_head + name_length;
    if (properties > end || properties_length > end - properties) break;
    const std::uint64_t children = properties + properties_length;
    total = saturating_add(total, array_bytes_of_properties(bytes, properties, children, count));
    if (children == end) {
      at = end;
    } else {
      if (open.size() == kDeepestNesting) break;
      open.push_back(end);
      at = children;
    }
  }
  return total;
}

std::chrono::seconds fbx_parse_cpu_limit(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kBytesPerSecond = std::uint64_t{512} << 10;
  // Past some years the figure means "never"; the bound keeps the wall-clock
  // deadline that ten times it gives within the clock's range.
  constexpr std::uint64_t kLongest = 100'000'000;
  const std::uint64_t work = saturating_add(bytes.size(), fbx_declared_array_bytes(bytes));
  return std::chrono::seconds(60 + static_cast<std::int64_t>(std::min(work / kBytesPerSecond, kLongest)));
}

std::chrono::seconds fbx_parse_wall_limit(std::chrono::seconds cpu_limit) { return cpu_limit * 10; }

std::uint64_t fbx_parse_memory_limit(std::size_t file_bytes) {
  constexpr std::uint64_t kBase = std::uint64_t{2} << 30;
  constexpr std::uint64_t kPerByte = 64;
  const std::uint64_t bytes = file_bytes;
  if (bytes > (UINT64_MAX - kBase) / kPerByte) return UINT64_MAX;
  return kBase + bytes * kPerByte;
}

}  // namespace duviraza::scene::fbx
