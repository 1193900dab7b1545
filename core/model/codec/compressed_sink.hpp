#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/io_error.hpp"
#include "filesys/persistent_file.hpp"

struct ZSTD_CCtx_s;

// Zstandard stream sinks: the bytes written are compressed (level 3, no
// checksum, no content size in the frame header) while they arrive, and the
// compressed output is collected in a 32 KiB buffer before it goes on. No
// uncompressed copy of the data is held. One writer, one thread.
namespace core::model::codec {

/// Compresses into another sink (a memory buffer, a buffered file).
class ZstdSink final : public ByteSink {
 public:
  static constexpr int kCompressionLevel = 3;
  static constexpr std::size_t kOutputCapacity = 32 * 1024;

  /// Compresses into `downstream`, which must outlive this sink.
  explicit ZstdSink(ByteSink& downstream);
  ZstdSink(ZstdSink&&) noexcept;
  ZstdSink& operator=(ZstdSink&&) noexcept;
  ~ZstdSink() override;

  /// Hands the compressed output waiting in the buffer downstream, then
  /// feeds `bytes` to the compressor. After `finish` every call fails with
  /// "encoder is finished". Errors: the downstream sink's error.
  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override;
  /// Ends the Zstandard frame and hands every remaining byte downstream.
  /// Later calls do nothing. Errors: the downstream sink's error.
  std::expected<void, IoError> finish();

 private:
  struct ContextDeleter {
    void operator()(ZSTD_CCtx_s* context) const;
  };
  std::expected<void, IoError> flush_output();

  ByteSink* downstream_;
  std::unique_ptr<ZSTD_CCtx_s, ContextDeleter> context_;
  std::vector<std::uint8_t> output_;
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
