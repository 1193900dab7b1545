#pragma once

#include <expected>
#include <memory>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/io_error.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/zstd_source.hpp"

// The reading stack of a document file: its buffered reader (64 KiB for a
// file on disk) or its whole bytes in memory and, when the first four bytes are a Zstandard frame or
// skippable-frame magic, a Zstandard stream over it; otherwise the bytes are
// read as uncompressed MessagePack. A human-readable ValueDecoder reads the
// one value. One load, one thread.
namespace core::model::codec {

/// Why the stack could not be built.
struct DocumentStreamFailure {
  enum class Kind {
    FillFailed,               ///< the first read of the file failed
    DecompressorUnavailable,  ///< the Zstandard decoder could not be made
  };
  Kind kind;
  IoError io;
};

class DocumentStream {
 public:
  /// Fills the reader's buffer, looks at the first four bytes and builds the
  /// stack. Errors: see DocumentStreamFailure.
  static std::expected<DocumentStream, DocumentStreamFailure> create(BufferedFileSource reader);
  /// The same stack over bytes in memory, which the caller keeps alive while
  /// the stream lives: the decompressor (or the decoder) reads them where
  /// they are, with no buffer between. Errors: DecompressorUnavailable.
  static std::expected<DocumentStream, DocumentStreamFailure> create(std::span<const std::uint8_t> bytes);

  /// True when the document is read through a Zstandard stream.
  bool is_compressed() const { return stream_ != nullptr; }
  /// The decoder that reads the document's one value.
  ValueDecoder& decoder() { return *decoder_; }

 private:
  DocumentStream() = default;
  // Puts the decompressor (when `first` starts a Zstandard frame) and the
  // decoder over `bottom_`.
  static std::expected<DocumentStream, DocumentStreamFailure> stack(DocumentStream result,
                                                                    std::span<const std::uint8_t> first);

  // Held by pointer: each layer refers to the one below it.
  std::unique_ptr<ByteSource> bottom_;  // the file's buffered reader or the bytes in memory
  std::unique_ptr<ZstdSource> stream_;
  std::unique_ptr<ValueDecoder> decoder_;
};

}  // namespace core::model::codec
