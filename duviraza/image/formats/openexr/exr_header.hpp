#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The header of an OpenEXR file, read before OpenEXR sees it. OpenEXR
// takes every attribute at the size the header gives it (a 115-byte file
// can claim a string of gigabytes) and sets up the buffers of every chunk
// it may have in flight while it opens the file, at the size the header
// declares: so the header is walked and its first part's picture judged
// first.
namespace duviraza::image {

/// How many channels of the first part DWA compression codes by each of
/// its schemes, as the rules of the file's chunks give them: at the most
/// any chunk gives each (OpenEXR's buffers of a scheme grow to the largest
/// chunk they decode, and stay).
struct ExrDwaChannels {
  std::uint64_t lossy_channels = 0;      ///< coded by lossy DCT
  std::uint64_t rle_sample_bytes = 0;    ///< a pixel's bytes of the run-length coded
  std::uint64_t other_sample_bytes = 0;  ///< a pixel's bytes of the others (deflated)
};

/// A channel of the first part, as its header declares it.
struct ExrChannel {
  std::string_view name;     ///< views the file's bytes
  std::uint32_t type = 0;    ///< 0 unsigned int, 1 half, 2 float
  std::uint32_t bytes = 0;   ///< of a sample
  std::int32_t x_sampling = 1;
  std::int32_t y_sampling = 1;
};

/// The first part of an OpenEXR file as its header declares it.
struct ExrPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint32_t channels = 0;
  std::uint64_t pixel_bytes = 0;  // every channel, at its stored size (a subsampled one as if at every pixel)
  std::string_view compression;   // as the codec library names it: "none", "zip", "dwab"...
  std::uint32_t tile_width = 0;   // 0: scanlines
  std::uint32_t tile_height = 0;
  /// A channel is sampled at fewer pixels than every one (x or y sampling
  /// other than 1): the chroma of a luminance and chroma picture.
  bool subsampled = false;
  /// For DWAA and DWAB; for a file of several parts, every channel counted
  /// under each scheme.
  ExrDwaChannels dwa;
  std::vector<ExrChannel> channel_list;  ///< in the file's order
  std::int64_t x_min = 0;                ///< the data window's origin
  std::int64_t y_min = 0;
  /// The first part's table of chunks: where it starts, its entries, how
  /// its tiles' levels are laid (0 one level, 1 mip map, 2 rip map; sides
  /// of levels rounded up or down), and whether a chunk starts with its
  /// part's number (a file of several parts).
  std::uint64_t chunk_table = 0;
  std::uint64_t chunk_count = 0;
  std::uint8_t level_mode = 0;
  bool level_round_up = false;
  bool multi_part = false;
  /// Red, green, blue and white's x and y, where the header says them.
  std::optional<std::array<float, 8>> chromaticities;
};

/// A chunk of the first part: its data, and the pixels it stands for, from
/// (x, y) over `width` x `height`, in the coordinates of its level (the data
/// window's for scanlines and a tiled picture's first level).
struct ExrChunk {
  std::span<const std::uint8_t> data;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

/// Calls `visit` with each chunk of the first part of `bytes`, whose header
/// is `picture`, in the order of its table, while it returns true: each
/// entry of the table points at a chunk inside the file, of the part, of
/// the rows (or tile) it stands for and of at least one byte. (OpenEXR
/// hands back, as decoded, rows whose chunk is empty or not theirs, filled
/// with whatever its buffers held.) False when a chunk is not so, or
/// `visit` returned false. Work: the chunks. Any thread.
bool visit_exr_chunks(std::span<const std::uint8_t> bytes, const ExrPicture& picture,
                      const std::function<bool(const ExrChunk&)>& visit);

/// The first part's picture when every header of the file (one, or each
/// part's) holds only attributes that lie inside the file, the first
/// declares channels, a compression and a data window of at least one
/// pixel (and tiles, when tiled), and its table of chunks is as
/// `visit_exr_chunks` takes it. Nothing otherwise, and nothing for deep
/// data (samples of varying count, which are not read). Any thread.
std::optional<ExrPicture> read_exr_header(std::span<const std::uint8_t> bytes);

/// What OpenEXR holds while a file of `picture` is open and read a chunk
/// (or a row of tiles) at a time, besides the rows it is given, with
/// `threads` threads: two chunks (or tiles) in flight for each thread, each
/// with a buffer of the chunk as read and its decompressor's buffers, for
/// as long as the file is open (set up at the sizes the header declares;
/// for DWA, as the first chunks come, at the largest chunk's rules), its
/// tables of the chunks and of every scanline's place in them (the table
/// of chunks twice when the file is opened `as_parts`, as OpenEXR's reader
/// of several parts opens any), and each thread's tables while it decodes.
/// Saturating. Any thread.
std::uint64_t exr_reader_bytes(const ExrPicture& picture, int threads, bool as_parts);

/// Whether OpenEXR's pool is worth handing the chunks of `picture` to one
/// at a time, as OpenEXR's C++ reader does: a picture of small chunks (a
/// tall picture of few columns, whose chunks are a row or a few) decodes on
/// the reading thread, a chunk at a time at the cost of the work alone.
/// Pure.
bool exr_chunks_worth_the_pool(const ExrPicture& picture);

/// The scanlines of one chunk of an OpenEXR file, by the compression's name
/// as `ExrPicture` gives it (256 for a name it does not know, the most of
/// any). Any thread.
std::uint64_t exr_chunk_lines(std::string_view compression);

}  // namespace duviraza::image
