/*
 * Maps a tile index to its rectangle in a canvas, hashes tile keys, and turns a tile's record into
 * bytes and back. The header encoder emits its fields in a fixed order and the decoder takes them
 * in that same order from a span that shrinks at the front, so a change on one side needs its
 * match on the other. Nothing is kept between calls: a decoded view points into buffers of the
 * caller, which must outlive it and stay unchanged while it is used.
 */
#include "core/state/history/canvas_tile.hpp"

#include <algorithm>
#include <limits>

#include "core/model/layer/picture_pixel.hpp"

namespace core::state::history {

using core::model::layer::PixelKind;

// Each part is XORed into the running hash before the next mix, so position counts: layer 1,
// domain 2 and layer 2, domain 1 take different paths. The mix maps 64-bit values one to one, so
// two keys that differ in a single part cannot collide before the cast to size_t.
std::size_t TileKeyHash::operator()(const TileKey& key) const {
  // splitmix64 over the parts in turn: cheap, and every bit of each part
  // reaches the result.
  auto mix = [](std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  };
  std::uint64_t h = mix(key.texture_set);
  h = mix(h ^ key.layer);
  h = mix(h ^ key.domain);
  h = mix(h ^ key.tile);
  return static_cast<std::size_t>(h);
}

std::optional<TileRect> tile_rect(std::int32_t width, std::int32_t height, std::int32_t tile_size, std::uint64_t tile) {
  if (tile_size <= 0 || width <= 0 || height <= 0) return std::nullopt;
  // 64-bit arithmetic: no intermediate overflows for any 32-bit sizes.
  const std::int64_t t = tile_size;
  // Rounded up so that a cut last column still counts: width 600 with tiles of 256 gives (600 +
  // 255) / 256 = 3 per row. Tile 5 is then column 2, row 1, starts at (512, 256) and is 600 - 512
  // = 88 pixels wide.
  const std::int64_t per_row = (std::int64_t{width} + t - 1) / t;
  const std::uint64_t column = tile % static_cast<std::uint64_t>(per_row);
  const std::uint64_t row = tile / static_cast<std::uint64_t>(per_row);
  if (row >= static_cast<std::uint64_t>(height)) return std::nullopt;  // keeps row * t in range
  const std::int64_t x0 = static_cast<std::int64_t>(column) * t;
  const std::int64_t y0 = static_cast<std::int64_t>(row) * t;
  // The test above compares a row index, this one pixels: with height 300 and tiles of 256, row 2
  // passes the first and is refused here, since it would start at 512.
  if (x0 >= width || y0 >= height) return std::nullopt;
  return TileRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                  static_cast<std::int32_t>(std::min<std::int64_t>(t, width - x0)),
                  static_cast<std::int32_t>(std::min<std::int64_t>(t, height - y0))};
}

// The high bit marks that more bytes follow: 300 is written as 0xAC 0x02. The last push stands
// outside the loop, so zero still takes one byte.
void append_varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

std::expected<std::uint64_t, TileDecodeError> read_varint(std::span<const std::uint8_t>& bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (bytes.empty()) return std::unexpected(TileDecodeError::UnexpectedEnd);
    const std::uint8_t b = bytes.front();
    bytes = bytes.subspan(1);
    // Nine bytes carry 63 bits, which leaves the tenth only bit 63. A continuation bit there is
    // refused by the same test.
    if (i == 9 && b > 1) return std::unexpected(TileDecodeError::BadVarint);
    value |= std::uint64_t{b & 0x7fu} << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return std::unexpected(TileDecodeError::BadVarint);
}

namespace {

// A 32-bit field: at most 5 bytes, the fifth below 16.
std::expected<std::uint32_t, TileDecodeError> read_varint32(std::span<const std::uint8_t>& bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (bytes.empty()) return std::unexpected(TileDecodeError::UnexpectedEnd);
    const std::uint8_t b = bytes.front();
    bytes = bytes.subspan(1);
    // Four bytes carry 28 bits, so the fifth has room for four more; a larger value would lose
    // bits in the shift below.
    if (i == 4 && b >= 16) return std::unexpected(TileDecodeError::BadVarint);
    value |= std::uint32_t{b & 0x7fu} << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return std::unexpected(TileDecodeError::BadVarint);
}

// The signed shift gives zero or all ones, which moves the sign into the lowest bit and keeps
// small negatives short: 256 becomes 512, -1 becomes 1.
std::uint32_t zigzag(std::int32_t n) {
  return (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
}

std::int32_t unzigzag(std::uint32_t v) {
  return static_cast<std::int32_t>((v >> 1) ^ (0u - (v & 1u)));
}

}  // namespace

// The page's bytes must follow directly, exactly `page_bytes` of them and worth width x height
// pixels of `kind`, or `decode_tile_view` refuses the record.
std::vector<std::uint8_t> encode_tile_header(const TileKey& key, std::int32_t tile_size, PixelKind kind,
                                             std::uint64_t width, std::uint64_t height, std::uint64_t page_bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(48);
  append_varint(out, key.texture_set);
  append_varint(out, key.layer);
  append_varint(out, key.domain);
  append_varint(out, zigzag(tile_size));
  append_varint(out, key.tile);
  out.push_back(1);
  append_varint(out, static_cast<std::uint64_t>(kind));
  append_varint(out, width);
  append_varint(out, height);
  append_varint(out, 1);  // one page: a tile always fits in one
  append_varint(out, page_bytes);
  return out;
}

std::expected<TileRecordView, TileDecodeError> decode_tile_view(std::span<std::uint8_t> content,
                                                                std::vector<std::uint8_t>& joined) {
  std::span<const std::uint8_t> bytes = content;
  TileRecordView record;
  std::uint64_t* key_parts[] = {&record.key.texture_set, &record.key.layer, &record.key.domain};
  for (auto* part : key_parts) {
    auto v = read_varint(bytes);
    if (!v) return std::unexpected(v.error());
    *part = *v;
  }
  auto size = read_varint32(bytes);
  if (!size) return std::unexpected(size.error());
  record.tile_size = unzigzag(*size);
  auto tile = read_varint(bytes);
  if (!tile) return std::unexpected(tile.error());
  record.key.tile = *tile;

  if (bytes.empty()) return std::unexpected(TileDecodeError::UnexpectedEnd);
  const std::uint8_t present = bytes.front();
  bytes = bytes.subspan(1);
  // A record without pixels is valid: its key and tile size are returned and `pixels` stays empty.
  if (present == 0) return record;
  if (present != 1) return std::unexpected(TileDecodeError::BadPixels);

  auto kind = read_varint32(bytes);
  if (!kind) return std::unexpected(kind.error());
  // Checked before the cast, so the pixel size below is asked only for kinds 0 to 3.
  if (*kind > 3) return std::unexpected(TileDecodeError::BadPixels);
  TilePixelsView pixels;
  pixels.kind = static_cast<PixelKind>(*kind);
  auto width = read_varint(bytes);
  if (!width) return std::unexpected(width.error());
  auto height = read_varint(bytes);
  if (!height) return std::unexpected(height.error());
  pixels.width = *width;
  pixels.height = *height;
  auto pages = read_varint(bytes);
  if (!pages) return std::unexpected(pages.error());

  const std::size_t pixel_size = core::model::layer::bytes_per_pixel(pixels.kind);
  // Every page costs at least one byte, so the loop ends with the content
  // whatever count was announced; a second page's bytes are joined to the
  // first only once they are known to be there.
  std::size_t joined_size = 0;
  // Where the pixels lie, to be made sound in place.
  std::span<std::uint8_t> held;
  for (std::uint64_t p = 0; p < *pages; ++p) {
    auto length = read_varint(bytes);
    if (!length) return std::unexpected(length.error());
    // Compared as 64-bit values first, so the narrowing cast below cannot cut the length.
    if (*length > bytes.size()) return std::unexpected(TileDecodeError::UnexpectedEnd);
    if (*length % pixel_size != 0) return std::unexpected(TileDecodeError::BadPixels);
    const auto page = bytes.first(static_cast<std::size_t>(*length));
    if (p == 0) {
      pixels.bytes = page;
      // `bytes` is a read-only view, so the same range is found again in the writable `content` by
      // its offset.
      held = content.subspan(static_cast<std::size_t>(page.data() - content.data()), page.size());
    } else {
      if (p == 1) {
        // `joined` may be longer than needed from an earlier call, so `joined_size`, not its size,
        // tells how much of it belongs to this tile.
        if (joined.size() < pixels.bytes.size()) joined.resize(pixels.bytes.size());
        std::copy(pixels.bytes.begin(), pixels.bytes.end(), joined.begin());
        joined_size = pixels.bytes.size();
      }
      if (joined.size() < joined_size + page.size()) joined.resize(joined_size + page.size());
      std::copy(page.begin(), page.end(), joined.begin() + static_cast<std::ptrdiff_t>(joined_size));
      joined_size += page.size();
      // Both views are rebuilt for each page because the resize may have moved the buffer.
      pixels.bytes = std::span<const std::uint8_t>(joined.data(), joined_size);
      held = std::span<std::uint8_t>(joined.data(), joined_size);
    }
    bytes = bytes.subspan(page.size());
  }
  // The pages must hold exactly the announced pixels.
  const auto pixel_count = pixels.bytes.size() / pixel_size;
  // Without this, a width and height of 2^32 each would wrap to a product of 0 and match an empty
  // page.
  if (pixels.width != 0 && pixels.height > std::numeric_limits<std::uint64_t>::max() / pixels.width)
    return std::unexpected(TileDecodeError::BadPixels);
  if (pixels.width * pixels.height != pixel_count) return std::unexpected(TileDecodeError::BadPixels);
  // Tile files lie on disk, outside the program, as a document does: their
  // samples are made sound by the document reader's rule.
  core::model::layer::hold_stored_pixels(pixels.kind, std::as_writable_bytes(held));
  record.pixels = pixels;
  return record;
}

}  // namespace core::state::history
