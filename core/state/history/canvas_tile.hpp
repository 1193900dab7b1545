#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/model/layer/canvas.hpp"

// Canvas tiles as the undo data of strokes and canvas tools keeps them: the
// tile key and geometry, and the record of one tile file (before its LZ4
// framing): the key as varints, the tile size as a zigzag varint, then
// optionally the pixels as a small canvas of one page. Pure; any thread.
namespace core::state::history {

/// Which tile of which canvas: texture set, layer and domain by position,
/// then the tile's index (row by row over the canvas).
struct TileKey {
  std::uint64_t texture_set = 0;
  std::uint64_t layer = 0;
  std::uint64_t domain = 0;
  std::uint64_t tile = 0;

  friend bool operator==(const TileKey&, const TileKey&) = default;
};

/// A hash of all four parts.
struct TileKeyHash {
  std::size_t operator()(const TileKey& key) const;
};

/// The edge of every recorded tile, in pixels.
inline constexpr std::int32_t kTileSize = 256;

/// A tile's rectangle in its canvas.
struct TileRect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const TileRect&, const TileRect&) = default;
};

/// The rectangle of tile `tile` of a `width` x `height` canvas cut into tiles
/// of `tile_size`: tiles per row rounded up, tile t at column t mod per-row
/// and row t / per-row, cut at the canvas edge. None when a size is not
/// positive or the tile starts outside the canvas.
std::optional<TileRect> tile_rect(std::int32_t width, std::int32_t height, std::int32_t tile_size, std::uint64_t tile);

/// Why tile content could not be decoded.
enum class TileDecodeError : std::uint8_t {
  UnexpectedEnd,  // the bytes ran out inside a field
  BadVarint,      // a number longer than its field allows
  BadPixels,      // unknown pixel flag or kind, or pages that do not hold
                  // exactly width x height whole pixels
};

/// The start of a tile file's content up to its one page's bytes: the five
/// key fields, 1 (pixels present), the pixel kind, `width`, `height`, the
/// page count 1 and the page's byte length `page_bytes`. Pure.
std::vector<std::uint8_t> encode_tile_header(const TileKey& key, std::int32_t tile_size,
                                             core::model::layer::PixelKind kind, std::uint64_t width,
                                             std::uint64_t height, std::uint64_t page_bytes);

/// The pixels of a stored tile where they lie: `width` x `height` pixels of
/// `kind`, row by row, in the canvas byte layout (floats little-endian), in
/// memory the caller owns.
struct TilePixelsView {
  core::model::layer::PixelKind kind = core::model::layer::PixelKind::Rgba8;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::span<const std::uint8_t> bytes;
};

/// One decoded tile file, its pixels not copied out.
struct TileRecordView {
  TileKey key;
  std::int32_t tile_size = 0;
  std::optional<TilePixelsView> pixels;
};

/// Decodes tile content (errors: `TileDecodeError`). Lengths and counts in
/// it are trusted only as far as the bytes go: nothing is allocated beyond
/// the content's own size. Bytes after the record are ignored. Pixels in
/// one page (as in every tile file the recorders write) are not copied: the
/// view's bytes then lie in `content`. Pixels in several pages are joined
/// into `joined` (grown when too short, never shrunk), and the view's bytes
/// lie there. Wherever they lie, the pixels are made sound in place by the
/// document reader's rule (`core::model::layer::hold_stored_pixels`: every
/// float finite, every Rgba32F alpha within [0, 1]), so a tile restored
/// from disk gives only what a canvas may hold. Pure but for those bytes.
std::expected<TileRecordView, TileDecodeError> decode_tile_view(std::span<std::uint8_t> content,
                                                                std::vector<std::uint8_t>& joined);

/// Appends `value` as a varint (7 bits per byte, low group first).
void append_varint(std::vector<std::uint8_t>& out, std::uint64_t value);

/// Reads a varint of at most 10 bytes (the tenth at most 1) from the front
/// of `bytes`, advancing it.
std::expected<std::uint64_t, TileDecodeError> read_varint(std::span<const std::uint8_t>& bytes);

}  // namespace core::state::history
