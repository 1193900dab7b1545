#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "duviraza/image/formats/openexr/exr_header.hpp"

// The chunks of an OpenEXR file's first part decoded by OpenEXR's core
// library, each read, decompressed and laid out once. OpenEXR's C++ reader
// takes whatever its decompressors give: run-length or deflate data that
// inflates to fewer bytes than the rows, or PIZ data whose Huffman codes run
// out before the rows do (its fast decoder pads them out with zero bits, as
// when a channel list declares a channel wider than its data), and hands
// back the rest of the rows from whatever its buffers held or made up. The
// core library's decompressors report each of those as damage. It decodes
// every compression but DWA.
namespace duviraza::image {

/// Where a decode writes the samples of one channel of the picture: the
/// sample of the band's first row (the first of the channel's sampled rows
/// from it on) and the data window's first column; samples of a row
/// `pixel_stride` bytes apart, rows `row_stride` apart.
struct ExrSamples {
  std::size_t channel = 0;  ///< in the picture's channel list
  std::uint8_t* first = nullptr;
  std::uint32_t type = 1;  ///< 0 unsigned int, 1 half, 2 float: converted as OpenEXR's reader converts
  std::size_t pixel_stride = 0;
  std::size_t row_stride = 0;
};

/// An open OpenEXR file whose first part the core library decodes. One
/// thread at a time; its decodes use OpenEXR's pool (`threads.hpp`).
class ExrCoreChunks {
 public:
  /// Whether the core library decodes chunks of `compression` (as
  /// `ExrPicture` names it). Pure.
  static bool decodes(std::string_view compression);

  /// The file `bytes` (which outlive the object), whose header is `picture`
  /// (read by `read_exr_header` from the same bytes): nothing when the core
  /// library does not open it, or its first part is not `picture` (its
  /// size, channels, compression, tiles).
  static std::unique_ptr<ExrCoreChunks> open(std::span<const std::uint8_t> bytes, const ExrPicture& picture);

  /// What a file of `picture` holds while open and decoded
  /// `chunks_at_once` chunks a band, besides what it is given: the buffers
  /// of the chunks decoded at once (up to `openexr::kThreads`: each as read,
  /// and compressed, decompressed and its decompressor's working copies),
  /// and its copies of the header and the table of chunks. Saturating.
  /// Pure.
  static std::uint64_t buffer_bytes(const ExrPicture& picture, std::uint64_t chunks_at_once);

  ~ExrCoreChunks();
  ExrCoreChunks(const ExrCoreChunks&) = delete;
  ExrCoreChunks& operator=(const ExrCoreChunks&) = delete;

  /// Decodes the rows from `first` (counted from the data window's top,
  /// where a chunk, or a row of tiles, starts; of an even row where a
  /// channel is sampled every other row) on, `count` of them (whole chunks,
  /// but at the picture's end), into `samples`, of level 0 where the file
  /// holds levels; channels named by none are skipped. False when a chunk
  /// is damaged: its table entry or place, data that does not decompress to
  /// exactly its rows, or an error of its decompressor. Chunks of more data
  /// than their rows (which OpenEXR writes as they are when they do not
  /// compress) are taken as stored.
  bool decode_rows(std::uint64_t first, std::uint64_t count, std::span<const ExrSamples> samples);

  struct State;

 private:
  explicit ExrCoreChunks(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace duviraza::image
