#include "duviraza/image/formats/ico.hpp"

#include <cstring>
#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/png_signature.hpp"
#include "duviraza/image/signature.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// One entry of an icon's directory, with the bytes it points at.
struct IconEntry {
  std::uint32_t width = 0;   // 0 stands for 256 (or more, for a PNG)
  std::uint32_t height = 0;  // likewise
  std::uint32_t colours = 0;
  Bytes image;
};

// The first entry of an icon's directory (a 6-byte header, then 16 bytes
// an entry), when the header is that of an icon, the whole directory lies
// inside the file and the entry's image inside the file after it. The
// reader takes the count as a signed 16-bit value, and reads the first
// image alone, through the header and its entry: the other entries are
// never read, whatever they hold.
std::optional<IconEntry> read_first_icon_entry(Bytes b) {
  constexpr std::size_t kHeader = 6, kEntry = 16;
  if (b.size() < kHeader || le16(b, 0) != 0 || le16(b, 2) != 1) return std::nullopt;
  const std::size_t count = le16(b, 4);
  if (count == 0 || count > 0x7fff || b.size() < kHeader + count * kEntry) return std::nullopt;
  const std::size_t directory_end = kHeader + count * kEntry;
  const std::uint64_t size = le32(b, kHeader + 8), offset = le32(b, kHeader + 12);
  if (offset < directory_end || offset > b.size() || size > b.size() - offset) return std::nullopt;
  return IconEntry{b[kHeader], b[kHeader + 1], b[kHeader + 2], b.subspan(offset, size)};
}

// The directory gives a side in one byte, 0 for 256; writers give 0 for
// any side of 256 or more.
bool side_agrees(std::uint32_t entry_side, std::uint64_t side) {
  return entry_side == 0 ? side >= 256 : side == entry_side;
}

// A PNG whose chunks all lie in its entry, from the IHDR chunk first up to
// IEND, with the size the entry gives. (The icon reader divides by the
// channel count of a PNG it could not read the header of: none, for a PNG
// cut short. The PNG is decoded by the PNG reader instead, which checks it
// further; this is the icon's own consistency.)
bool is_whole_png(const IconEntry& entry) {
  const Bytes png = entry.image;
  if (!starts_with(png, kPngSignature)) return false;
  constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
  std::size_t at = kPngSignature.size();
  for (bool first = true;; first = false) {
    if (png.size() - at < kChunkFrame) return false;
    const std::uint64_t length = be32(png, at);
    if (length > png.size() - at - kChunkFrame) return false;
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    if (first && (type != "IHDR" || length != 13 || !side_agrees(entry.width, be32(png, at + 8)) ||
                  !side_agrees(entry.height, be32(png, at + 12))))
      return false;
    at += kChunkFrame + length;
    if (type == "IEND") return true;
  }
}

// A bitmap as the icon reader takes it: a 40-byte header, its palette of
// 4-byte entries (the entry's colour count, 0 for 256, for up to 8 bits a
// pixel), the rows of pixels bottom up, then for less than 32 bits the rows
// of the 1-bit transparency mask, each row padded to 4 bytes. The reader
// reads the size from the directory entry and the bits from the header; the
// header's height counts the mask's rows too. It checks only the first
// index of a pair of 4-bit pixels against the palette, and writes a mask
// row whose width is not a multiple of 8 past the row's end (past the whole
// picture, for the last): such bitmaps are refused.
bool is_sound_bitmap(const IconEntry& entry) {
  const Bytes dib = entry.image;
  constexpr std::size_t kHeader = 40;
  if (dib.size() < kHeader || le32(dib, 0) != kHeader) return false;
  const std::uint64_t width = entry.width == 0 ? 256 : entry.width;
  const std::uint64_t height = entry.height == 0 ? 256 : entry.height;
  const std::uint32_t bits = le16(dib, 14);
  const bool bits_known = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  if (le32(dib, 4) != width || le32(dib, 8) != 2 * height || le32(dib, 16) != 0 || !bits_known)
    return false;
  if (bits < 32 && width % 8 != 0) return false;
  const std::uint64_t palette = bits <= 8 ? (entry.colours == 0 ? 256 : entry.colours) : 0;
  const std::uint64_t row = (width * bits + 31) / 32 * 4, mask_row = (width + 31) / 32 * 4;
  const std::uint64_t pixels_at = kHeader + 4 * palette;
  if (dib.size() < pixels_at + height * row + (bits < 32 ? height * mask_row : 0)) return false;
  if (bits > 8) return true;
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* p = dib.data() + pixels_at + y * row;
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::uint64_t bit = x * bits;
      const std::uint32_t index = (p[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      if (index >= palette) return false;
    }
  }
  return true;
}

}  // namespace

bool has_ico_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "\x00\x00\x01\x00"sv);
}

bool is_sound_icon(std::span<const std::uint8_t> b) {
  const auto entry = read_first_icon_entry(b);
  if (!entry) return false;
  // The reader takes "PNG" at bytes 1 to 3 for a PNG; anything else for a
  // bitmap.
  const bool png = entry->image.size() >= 4 && std::memcmp(entry->image.data() + 1, "PNG", 3) == 0;
  return png ? is_whole_png(*entry) : is_sound_bitmap(*entry);
}

std::optional<std::span<const std::uint8_t>> first_icon_png(std::span<const std::uint8_t> bytes) {
  const auto entry = read_first_icon_entry(bytes);
  if (!entry || !starts_with(entry->image, kPngSignature)) return std::nullopt;
  return entry->image;
}

std::optional<DecodedRgba> read_ico(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  CodecFormat reading({"ico", "ico"});
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
