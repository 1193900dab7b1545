#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "support/text.hpp"

namespace filesys {

/// The error of every document file operation (reading, writing, versioning,
/// encoding). Only `InvalidFileExtension` carries a text: the extension found.
struct FileError {
  enum class Kind : std::uint8_t {
    FileSystemPermissionDenied,
    FileWriteFailed,
    FileNotFound,
    FileCorrupted,
    FileExtensionError,
    FileVersioningError,
    CompressionError,
    SerializationError,
    DeserializationError,
    InvalidFileExtension,
  };

  Kind kind = Kind::FileNotFound;
  std::string extension;  // InvalidFileExtension only (empty when the file had none)

  FileError() = default;
  /*implicit*/ FileError(Kind k) : kind(k) {}
  static FileError invalid_file_extension(std::string found) {
    FileError e(Kind::InvalidFileExtension);
    e.extension = std::move(found);
    return e;
  }

  /// The variant name ("FileNotFound"); `InvalidFileExtension` adds the text
  /// as a quoted debug string: InvalidFileExtension("txt").
  std::string debug_string() const;

  friend bool operator==(const FileError&, const FileError&) = default;
};

/// The variant name of a kind ("FileCorrupted").
const char* file_error_name(FileError::Kind kind);

/// An operating-system I/O error, or one of the framework's own I/O refusals
/// (for example writing an embedded file), with the text to show.
struct IoError {
  std::error_code code;
  std::string message;

  /// From an errno value; the message is the system's text for it.
  static IoError from_errno(int err);
  static IoError from_code(std::error_code code);
};

using support::quote_debug;

}  // namespace filesys
