/*
 * Brings text of unknown encoding to UTF-8. A UTF-16 byte-order mark decides first, then UTF-8
 * validity, and whatever remains is read one byte per character. Only the UTF-16 path can fail,
 * because the last fallback accepts every byte.
 */
#include "duviraza/scene/format_wavefront/decode_text.hpp"

#include <string_view>

#include "duviraza/scene/format_stl/text_lines.hpp"

namespace duviraza::scene::wavefront {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate and does not check it; the callers
// ensure this. 0xE9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::expected<std::string, SceneIoError> decode_utf16(std::span<const std::uint8_t> bytes, bool big_endian) {
  const auto unsupported = std::unexpected(SceneIoError::of(SceneIoError::Kind::UnsupportedFormat));
  // An even length lets `unit(i)` read `i + 1` without a check.
  if (bytes.size() % 2 != 0) return unsupported;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return big_endian ? (std::uint32_t{bytes[i]} << 8 | bytes[i + 1]) : (std::uint32_t{bytes[i + 1]} << 8 | bytes[i]);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint32_t u = unit(i);
    // A low surrogate is valid only right after a high one, where the branch below consumes it.
    if (u >= 0xDC00 && u <= 0xDFFF) return unsupported;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 4 > bytes.size()) return unsupported;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return unsupported;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace

std::expected<std::string, SceneIoError> decode_text(std::span<const std::uint8_t> bytes) {
  // No valid UTF-8 contains FE or FF, so testing these marks first never takes a UTF-8 text.
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return decode_utf16(bytes.subspan(2), true);
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return decode_utf16(bytes.subspan(2), false);
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (stl::is_valid_utf8_text(raw)) return std::string(stl::skip_utf8_bom(raw));
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // Each byte value is its own code point, as in Latin-1, so bytes from 0x80 up grow to two.
  for (std::uint8_t b : bytes) append_utf8(out, b);
  return out;
}

}  // namespace duviraza::scene::wavefront
