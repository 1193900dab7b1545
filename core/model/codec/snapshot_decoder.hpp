#pragma once

#include <expected>
#include <memory>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/io_error.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/zstd_source.hpp"

// The reading stack of a Zstandard-compressed history snapshot ("model",
// "layers"): the file, an 8 KiB buffered reader, the Zstandard stream and a
// human-readable ValueDecoder over it. One snapshot, one reader, main thread.
namespace core::model::codec {

class SnapshotDecoder {
 public:
  /// Opens the snapshot `file` through the file layer. Errors: the file
  /// cannot be opened (the text names the file layer's error, for example
  /// "FileNotFound"), or the decompression context cannot be made.
  static std::expected<SnapshotDecoder, IoError> open(const filesys::PersistentFile& file);
  /// Builds the stack over an 8 KiB buffered reader (ownership taken).
  static std::expected<SnapshotDecoder, IoError> open(BufferedFileSource reader);

  /// The decoder that reads the snapshot's one value.
  ValueDecoder& decoder() { return *decoder_; }

 private:
  SnapshotDecoder() = default;

  // Held by pointer: each layer refers to the one below it.
  std::unique_ptr<BufferedFileSource> file_;
  std::unique_ptr<ZstdSource> stream_;
  std::unique_ptr<ValueDecoder> decoder_;
};

}  // namespace core::model::codec
