#pragma once

#include <chrono>
#include <expected>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/model/model.hpp"
#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

// Moving a document between memory and a ".qdx" file: the file is the
// `Document` value (core/model/document) as one Zstandard frame; a file that
// does not begin with a Zstandard frame or skippable-frame magic is read as
// the same value in plain MessagePack. Both operations block the calling
// (main) thread and print their timing lines on standard output.
namespace core::state::document {

using filesys::FileError;
using filesys::PersistentFile;

/// A failed save: the document error, and the system's description of what
/// went wrong where there is one ("No space left on device").
struct SaveFailure {
  FileError error;
  std::string reason;

  /// The error's name, with the reason after a colon when there is one
  /// ("FileWriteFailed: No space left on device").
  std::string text() const;
};

/// Writes the `Document` holding `model` to `target`, whose extension the
/// caller has already settled. The bytes go to a temporary file beside the
/// target, which takes the target's place only once the whole frame is
/// written; on any failure the target keeps its old content. Prints "
/// Serialize: " and "  Compress + flush: " with their times. Errors:
/// `FileWriteFailed` (an embedded target, or one that cannot be written:
/// a missing folder, no permission), `SerializationError` (encoding or
/// writing the bytes failed), `CompressionError` (ending the frame and
/// putting the file in place failed). The model is only read.
std::expected<void, SaveFailure> save_document(const PersistentFile& target, const core::model::Model& model);

/// Reads the document in `file`. Prints "Document Read " and the file, then
/// "  Read + deserialize: " with the time once the reading was tried.
/// Errors: `InvalidFileExtension` (the file's extension is not
/// `document_extension`; the error line goes to standard error and nothing
/// is read), `FileNotFound` (missing, unreadable, embedded or empty),
/// `FileCorrupted` (the first read failed), `CompressionError` (no
/// Zstandard decoder), `DeserializationError` (the value does not read).
std::expected<core::model::Model, FileError> load_document(const PersistentFile& file,
                                                           std::string_view document_extension);

/// The decoding part of `load_document` over a document's bytes in memory:
/// looks at the first bytes, decompresses when they are a Zstandard frame
/// and reads the `Document`, straight from `bytes` (no buffer between).
/// Nothing after its value is read. Prints nothing. Errors: `FileNotFound`
/// (no bytes), `CompressionError`, `DeserializationError` as
/// `load_document`.
std::expected<core::model::Model, FileError> read_document_from(std::span<const std::uint8_t> bytes);

/// A time as the timing lines print it: two decimals, rounded half up, and
/// the largest unit it reaches ("1.50s", "12.35ms", "840.00µs", "12.00ns").
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace core::state::document
