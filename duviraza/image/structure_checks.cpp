#include "duviraza/image/structure_checks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "duviraza/image/formats/bmp/bmp_header.hpp"
#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/declared_size.hpp"
#include "duviraza/image/formats/tiff/tiff_data_size.hpp"
#include "duviraza/image/formats/webp/webp_lossless.hpp"
#include "support/deflate.hpp"
#include "support/saturating.hpp"

// Sections: PNG, WebP, icons, DDS, PNM, BMP.
namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;
using support::saturating_mul;

// Whether `b` holds at least `needed` bytes from `at` on.
bool holds(Bytes b, std::uint64_t at, std::uint64_t needed) {
  return at <= b.size() && needed <= b.size() - at;
}

// ---------------------------------------------------------------- PNG

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool starts_with_png_signature(Bytes b) {
  return b.size() >= kPngSignature.size() &&
         std::memcmp(b.data(), kPngSignature.data(), kPngSignature.size()) == 0;
}

// The bytes a PNG's deflate data inflates to: each row a filter byte and
// its pixels packed (a row of pixels of fewer bits than a byte ends on a
// byte); the seven passes of an interlaced picture (Adam7, each on a grid
// of its own) each have rows of their own, and a pass without pixels none.
std::uint64_t png_inflated_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bits,
                                 bool interlaced) {
  const auto rows = [&](std::uint64_t w, std::uint64_t h) {
    return w == 0 ? 0 : saturating_mul(h, 1 + (saturating_mul(w, pixel_bits) + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  // A pass's first column and row, and its steps across and down.
  constexpr std::uint64_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t bytes = 0;
  for (const auto& [x, y, across, down] : kPasses)
    bytes = support::saturating_add(
        bytes, rows((width + across - 1 - x) / across, (height + down - 1 - y) / down));
  return bytes;
}

// Whether the IDAT chunks present hold enough bytes to inflate to the rows
// of the picture the IHDR chunk declares: a valid file's data inflates to
// exactly those. Inflating makes the reader's work (and the pixels it
// expands: palette indices into colours, samples of fewer bits than a
// byte into bytes) in proportion to the bytes that are there. A header the
// reader refuses itself (no IHDR first, an unknown colour type) is left to
// it.
bool has_png_data_for_its_picture(Bytes png) {
  constexpr std::size_t kIhdr = 8, kChunkFrame = 12;  // length, type, CRC
  if (!holds(png, kIhdr, kChunkFrame + 13) || be32(png, kIhdr) != 13 ||
      std::memcmp(png.data() + kIhdr + 4, "IHDR", 4) != 0)
    return true;
  const std::uint64_t width = be32(png, kIhdr + 8), height = be32(png, kIhdr + 12);
  const std::uint32_t depth = png[kIhdr + 16], colour_type = png[kIhdr + 17];
  // Samples a pixel by colour type: grey, -, RGB, palette index, grey and
  // alpha, -, RGBA.
  constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  if (colour_type >= std::size(kChannels) || kChannels[colour_type] == 0) return true;
  std::uint64_t data = 0;
  for (std::size_t at = kIhdr; holds(png, at, 8);) {
    const std::uint64_t length = be32(png, at);
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    const std::uint64_t present = std::min<std::uint64_t>(length, png.size() - at - 8);
    if (type == "IDAT") data += present;
    if (type == "IEND" || present < length) break;
    at += static_cast<std::size_t>(length) + kChunkFrame;
  }
  const std::uint64_t pixel_bits = std::uint64_t{kChannels[colour_type]} * depth;
  return png_inflated_bytes(width, height, pixel_bits, is_interlaced_png(png)) <=
         saturating_mul(data, support::kDeflateMostBytesPerByte);
}

// ---------------------------------------------------------------- WebP

// Whether a lossy frame's first partition could hold the modes of every
// macroblock (16 x 16 pixels) of its frame. A key frame codes each
// macroblock's prediction modes there with fixed probabilities, which
// take at least 3.4 bits (its luma mode at least 2.5, its chroma mode 0.85):
// a partition of fewer bytes than an eighth of its macroblocks cannot be
// read whole, and the decode would make room for the picture first.
bool has_lossy_data_for_its_frame(Bytes frame) {
  constexpr std::size_t kFrameHeader = 10;
  if (frame.size() < kFrameHeader) return false;
  const std::uint64_t first_partition = le24(frame, 0) >> 5;
  const std::uint64_t macroblocks =
      std::uint64_t{(le16(frame, 6) & 0x3fff) + 15} / 16 * (((le16(frame, 8) & 0x3fff) + 15) / 16);
  return first_partition <= frame.size() - kFrameHeader && first_partition * 8 >= macroblocks;
}

// Whether the frame the reader decodes has data for its pixels: the frame
// is the first chunk, a chunk of the extended format's, or the first chunk
// of the first frame of an animation (an "ANMF" chunk: a 16-byte frame
// header, then the frame's chunks); the reader decodes the first frame
// alone. A lossy frame is judged by its first partition, a lossless one by
// its header (`webp_lossless.hpp`), each from the bytes of its chunk that
// are there. (An animation's canvas may be far larger than its first frame:
// the decode makes room for the canvas however small the frames are.) A
// picture past the decode's limits is left to them: it is refused before
// the file is opened, and a lossless header's images would be decoded for
// nothing.
bool has_webp_data_for_its_picture(Bytes b) {
  constexpr std::size_t kChunks = 12, kChunkHeader = 8, kFrameHeader = 16;
  const std::optional<DeclaredPicture> declared = declared_webp_canvas(b);
  if (declared && !fits_decode_limit(declared->width, declared->height, declared->pixel_bytes))
    return true;
  for (std::size_t at = kChunks; holds(b, at, kChunkHeader);) {
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at), 4);
    const std::uint64_t size = le32(b, at + 4);
    // The decoder is given a chunk with its padding byte (of an odd size).
    const std::uint64_t padded = size + size % 2;
    const auto data = [&](std::uint64_t n) {
      return b.subspan(at + kChunkHeader, std::min<std::uint64_t>(n, b.size() - at - kChunkHeader));
    };
    if (type == "VP8 ") return has_lossy_data_for_its_frame(data(size));
    if (type == "VP8L") return has_lossless_webp_data_for_its_picture(data(padded));
    at += kChunkHeader +
          (type == "ANMF" ? kFrameHeader : static_cast<std::size_t>(std::min<std::uint64_t>(padded, b.size())));
  }
  return true;
}

// ---------------------------------------------------------------- icons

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
  if (!starts_with_png_signature(png)) return false;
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

bool is_sound_icon(Bytes b) {
  const auto entry = read_first_icon_entry(b);
  if (!entry) return false;
  // The reader takes "PNG" at bytes 1 to 3 for a PNG; anything else for a
  // bitmap.
  const bool png = entry->image.size() >= 4 && std::memcmp(entry->image.data() + 1, "PNG", 3) == 0;
  return png ? is_whole_png(*entry) && has_png_data_for_its_picture(entry->image) : is_sound_bitmap(*entry);
}

// ---------------------------------------------------------------- DDS

constexpr std::uint32_t kDdsMipMapCount = 0x20000;  // header flags
constexpr std::uint32_t kDdsAlpha = 0x1, kDdsAlphaOnly = 0x2, kDdsFourCc = 0x4,
                        kDdsLuminance = 0x20000;
constexpr std::uint32_t kDdsCubeMap = 0x200, kDdsCubeFaces = 0xfc00;  // second caps word
constexpr std::size_t kDdsHeader = 128;  // with the four characters "DDS "

// The bytes of a block of 4 x 4 pixels, by the compression's four
// characters at 84; 0 for those the reader does not know.
std::uint64_t dds_block_bytes(Bytes b) {
  constexpr std::pair<const char*, std::uint64_t> kBlocks[] = {
      {"DXT1", 8},  {"ATI1", 8},  {"BC4U", 8},  {"DXT2", 16}, {"DXT3", 16},
      {"DXT4", 16}, {"DXT5", 16}, {"ATI2", 16}, {"BC5U", 16}, {"RXGB", 16}};
  for (const auto& [name, bytes] : kBlocks)
    if (std::memcmp(b.data() + 84, name, 4) == 0) return bytes;
  return 0;
}

// Whether the bytes after the header hold the first level of every face
// the picture shows (one, or the faces a cube map lists): `block_bytes` a
// block of 4 x 4 pixels when compressed, else `pixel_bytes` a pixel. The
// reader makes room for the picture before it reads a level, so a header
// declaring more than the file holds is refused first. A compression the
// reader does not know is its to refuse.
bool has_dds_data_for_its_faces(Bytes b, std::uint64_t block_bytes, std::uint64_t pixel_bytes) {
  const std::uint64_t height = le32(b, 12), width = le32(b, 16);
  const std::uint32_t caps2 = le32(b, 112);
  std::uint64_t faces = 1;
  if (caps2 & kDdsCubeMap) faces = static_cast<std::uint64_t>(std::popcount(caps2 & kDdsCubeFaces));
  const std::uint64_t level =
      pixel_bytes > 0 ? saturating_mul(saturating_mul(width, height), pixel_bytes)
                      : saturating_mul(((width + 3) / 4) * ((height + 3) / 4), block_bytes);
  return (pixel_bytes == 0 && block_bytes == 0) || holds(b, kDdsHeader, saturating_mul(level, faces));
}

// The header is 128 bytes: flags at 8, height at 12, width at 16, the mip
// count at 28, the pixel format's flags at 80, its bits at 88 and its four
// channel masks at 92, the second caps word at 112.
bool is_sound_dds(Bytes b) {
  if (b.size() < 128) return false;
  const std::uint32_t flags = le32(b, 8), height = le32(b, 12), width = le32(b, 16),
                      mip_count = le32(b, 28);
  const std::uint32_t format = le32(b, 80), bits = le32(b, 88), caps2 = le32(b, 112);
  // Before the face it reads, the reader walks past every mip level of
  // each face before it: no chain of 32-bit sizes has more than 32 levels,
  // and a count of billions keeps it walking for minutes.
  if ((flags & kDdsMipMapCount) && mip_count > 32) return false;
  // A cube map's faces are laid one below the other, its height times six
  // in 32-bit arithmetic, which a large face wraps round to a small picture
  // of huge faces. A picture past the decoded-size limit at one byte a
  // pixel is refused after opening anyway.
  const std::uint64_t faces = (caps2 & kDdsCubeMap) ? 6 : 1;
  if (!fits_decode_limit(width, std::uint64_t{height} * faces, 1)) return false;
  if (format & kDdsFourCc) return has_dds_data_for_its_faces(b, dds_block_bytes(b), 0);
  // Uncompressed pixels: the reader copies a pixel's bytes into a 32-bit
  // value (a larger pixel overflows it) and widens each channel from the
  // bits of its mask, a loop that never ends for an empty mask. The
  // channels it makes, by the masks they come from: grey (and alpha), alpha
  // alone (with the second mask, when also flagged with alpha), or red,
  // green and blue (and alpha).
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  std::vector<int> used;
  const bool alpha = format & kDdsAlpha;
  if (format & kDdsLuminance)
    used = alpha ? std::vector{0, 3} : std::vector{0};
  else if (format & kDdsAlphaOnly)
    used = alpha ? std::vector{3, 1} : std::vector{3};
  else
    used = alpha ? std::vector{0, 1, 2, 3} : std::vector{0, 1, 2};
  for (const int channel : used) {
    const std::uint64_t mask = le32(b, 92 + 4 * static_cast<std::size_t>(channel));
    if (mask == 0 || mask >> bits != 0) return false;
  }
  return has_dds_data_for_its_faces(b, 0, bits / 8);
}

// ---------------------------------------------------------------- PNM

bool is_pnm_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header of P1 to P6: the magic, then width, height and (but for the
// bitmaps P1 and P4) the maximum value, as decimal numbers between
// whitespace, with comments from '#' to the end of a line; one whitespace
// character ends it. The samples follow, which must all be there: the
// reader makes room for the picture before it reads them. Binary ones
// (P4 to P6) take a known number of bytes: a bit a sample (each row starting
// on a byte), or one or two bytes a sample by the maximum value. Plain ones
// (P1 to P3) take a decimal number a sample, with something between two
// numbers: at least two characters a sample but the last.
bool is_sound_pnm(Bytes b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  std::size_t at = 2;
  const auto next_number = [&](std::uint64_t& value) {
    while (at < text.size()) {
      const char c = text[at];
      if (c == '#') {
        const std::size_t eol = text.find('\n', at);
        at = eol == std::string_view::npos ? text.size() : eol;
      } else if (is_pnm_space(c)) {
        ++at;
      } else {
        break;
      }
    }
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    at = static_cast<std::size_t>(end - text.data());
    return ec == std::errc{};
  };
  std::uint64_t width = 0, height = 0, maxval = 1;
  const bool bitmap = text[1] == '1' || text[1] == '4';
  if (!next_number(width) || !next_number(height) || (!bitmap && !next_number(maxval)))
    return false;
  if (width == 0 || height == 0 || maxval == 0 || maxval > 65535 || at >= text.size() ||
      !is_pnm_space(text[at]))
    return false;
  const std::uint64_t channels = text[1] == '3' || text[1] == '6' ? 3 : 1;
  const std::uint64_t samples = saturating_mul(saturating_mul(width, height), channels);
  std::uint64_t data = 0;
  if (text[1] == '4')
    data = saturating_mul(width / 8 + (width % 8 != 0), height);  // whole bytes a row, without wrapping round
  else if (text[1] == '5' || text[1] == '6')
    data = saturating_mul(samples, maxval > 255 ? 2 : 1);
  else
    data = saturating_mul(samples, 2) - 1;
  return holds(b, at + 1, data);
}

// ---------------------------------------------------------------- BMP

// A bitmap header of a size the reader reads (of any other, OS/2 2.x's 16
// and 64 bytes among them, it reads nothing but the size, and takes
// whatever its memory held for the picture's width and height), and pixels
// it reads as the header means them: uncompressed (of bits it does not
// read it refuses itself). Bit fields and run-length pixels are not its: those of 16 and 32 bits a
// pixel go to our own decoders (`decode_masked_bmp`, as do uncompressed
// pixels of those bits; `decode_run_length_bmp`), of other bits they mean
// nothing. Other compressions (JPEG, PNG, CMYK) it would take for pixels as
// they are. Uncompressed rows, each padded to 4 bytes, must all be in the
// file from the offset the header gives: the reader makes room for the
// picture before it reads them.
bool is_sound_bmp(Bytes b) {
  const std::optional<BmpHeader> header = read_bmp_header(b);
  if (!header || header->compression != kBmpNoCompression) return false;
  const std::uint64_t row = (header->width * header->bits + 31) / 32 * 4;
  return holds(b, header->pixels_at, saturating_mul(row, header->height));
}

}  // namespace

bool has_sound_structure(ImageKind kind, std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case ImageKind::Png:
      return has_png_data_for_its_picture(bytes);
    case ImageKind::WebP:
      return has_webp_data_for_its_picture(bytes);
    case ImageKind::Ico:
      return is_sound_icon(bytes);
    case ImageKind::Dds:
      return is_sound_dds(bytes);
    case ImageKind::Pnm:
      return is_sound_pnm(bytes);
    case ImageKind::Bmp:
      return is_sound_bmp(bytes);
    case ImageKind::Tiff:
      return has_tiff_data_for_its_picture(bytes);
    default:
      return true;
  }
}

// The compression's four characters sit at 84, with the flag that says
// they are there among the pixel format's flags at 80.
bool is_premultiplied_dds(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kDdsHeader || !(le32(bytes, 80) & kDdsFourCc)) return false;
  return std::memcmp(bytes.data() + 84, "DXT2", 4) == 0 || std::memcmp(bytes.data() + 84, "DXT4", 4) == 0;
}

std::vector<std::uint8_t> as_plain_dds(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
  plain[87] = plain[87] == '2' ? '3' : '5';
  return plain;
}

bool is_interlaced_png(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kInterlaceMethod = 8 + 8 + 12;  // the IHDR chunk's last byte
  return starts_with_png_signature(bytes) && bytes.size() > kInterlaceMethod &&
         bytes[kInterlaceMethod] != 0;
}

std::optional<std::span<const std::uint8_t>> first_icon_png(std::span<const std::uint8_t> bytes) {
  const auto entry = read_first_icon_entry(bytes);
  if (!entry || !starts_with_png_signature(entry->image)) return std::nullopt;
  return entry->image;
}

}  // namespace duviraza::image
