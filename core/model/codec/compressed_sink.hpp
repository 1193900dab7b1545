#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/io_error.hpp"
#include "filesys/persistent_file.hpp"

struct ZSTD_CCtx_s;

// Zstandard stream sinks: the bytes written are compressed (level 3, no
// checksum, no content size in the frame header) while they arrive, into one
// frame. The sink keeps the last 16 MiB of uncompressed bytes (at least the
// compressor's 2 MiB window, so matches reach as far back as in a one-shot
// compression) and never a copy of the whole data. One writer, one thread.
namespace core::model::codec {

/// Compresses into another sink (a memory buffer, a buffered file).
///
/// The bytes are copied into a ring of `kWindowCapacity` bytes and compressed
/// from there in runs of `kStep` bytes (8 whole blocks of 128 KiB), each run's
/// output handed downstream in one write of at most `kOutputCapacity` bytes.
/// A ring much larger than the window keeps the compressor on its faster path
/// (the window lies in one piece of memory) for all but the first 2 MiB after
/// each wrap.
class ZstdSink final : public ByteSink {
 public:
  static constexpr int kCompressionLevel = 3;
  static constexpr std::size_t kStep = std::size_t{1} << 20;
  static constexpr std::size_t kWindowCapacity = 16 * kStep;
  /// Room for the compressed form of one run, however badly it compresses
  /// (with the frame's header and its closing block).
  static constexpr std::size_t kOutputCapacity = kStep + kStep / 256 + 64;

  /// Compresses into `downstream`, which must outlive this sink.
  explicit ZstdSink(ByteSink& downstream);
  ZstdSink(ZstdSink&&) noexcept;
  ZstdSink& operator=(ZstdSink&&) noexcept;
  ~ZstdSink() override;

  /// Takes `bytes`, compressing and handing downstream each run that fills
  /// up. After `finish` every call fails with "encoder is finished". Errors:
  /// the downstream sink's error (what follows the failed run is not taken).
  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override;
  /// Compresses what is waiting, ends the Zstandard frame and hands every
  /// remaining byte downstream. Later calls do nothing. Errors: the
  /// downstream sink's error.
  std::expected<void, IoError> finish();

 private:
  struct ContextDeleter {
    void operator()(ZSTD_CCtx_s* context) const;
  };
  // Compresses the waiting bytes [done_, filled_) of the ring, ending the
  // frame when `last`, and hands the output downstream.
  std::expected<void, IoError> compress_waiting(bool last);

  ByteSink* downstream_;
  std::unique_ptr<ZSTD_CCtx_s, ContextDeleter> context_;
  // The ring of uncompressed bytes; pages never written are never touched.
  std::unique_ptr<std::uint8_t[]> window_;
  std::size_t filled_ = 0;  // end of the bytes copied into the ring
  std::size_t done_ = 0;    // end of the bytes compressed
  std::unique_ptr<std::uint8_t[]> output_;
  bool finished_ = false;
};

/// The document's sink: a Zstandard stream whose output replaces a file
/// through the file layer's atomic replace when `finish` succeeds; until then
/// (and after any failure) the file keeps its old content.
class CompressedFileSink final : public ByteSink {
 public:
  /// Starts replacing `file`. Errors: the file layer's error of creating the
  /// temporary file; "Cannot get file writer for non-filesystem
  /// PersistentFile" for an embedded file.
  static std::expected<CompressedFileSink, IoError> create(const filesys::PersistentFile& file);

  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override;
  /// Finishes the stream, writes out the rest and replaces the file; later
  /// writes fail with "encoder is finished". Errors: the file's.
  std::expected<void, IoError> finish();

 private:
  explicit CompressedFileSink(BufferedFileSink file);

  // Held by pointer so the compressor's reference survives moves.
  std::unique_ptr<BufferedFileSink> file_;
  ZstdSink compressor_;
};

}  // namespace core::model::codec
