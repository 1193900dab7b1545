/*
 * Turns error kinds into text and system error codes into IoError values. Both IoError factories
 * end in from_code, so the message is the code's own text.
 */
#include "filesys/file_error.hpp"

#include <fmt/format.h>

namespace filesys {

const char* file_error_name(FileError::Kind kind) {
  // Without a default case, compilers can warn when a new kind has no name here. "Unknown" is
  // reached only by a value outside the enumerators.
  switch (kind) {
    case FileError::Kind::FileSystemPermissionDenied: return "FileSystemPermissionDenied";
    case FileError::Kind::FileWriteFailed: return "FileWriteFailed";
    case FileError::Kind::FileNotFound: return "FileNotFound";
    case FileError::Kind::FileCorrupted: return "FileCorrupted";
    case FileError::Kind::FileExtensionError: return "FileExtensionError";
    case FileError::Kind::FileVersioningError: return "FileVersioningError";
    case FileError::Kind::CompressionError: return "CompressionError";
    case FileError::Kind::SerializationError: return "SerializationError";
    case FileError::Kind::DeserializationError: return "DeserializationError";
    case FileError::Kind::InvalidFileExtension: return "InvalidFileExtension";
  }
  return "Unknown";
}

std::string FileError::debug_string() const {
  std::string out = file_error_name(kind);
  if (kind == Kind::InvalidFileExtension) out += "(" + quote_debug(extension) + ")";
  return out;
}

IoError IoError::from_errno(int err) {
  // The generic category is the one std::errc belongs to, so callers can compare the code with its
  // constants.
  return from_code(std::error_code(err, std::generic_category()));
}

IoError IoError::from_code(std::error_code code) { return IoError{code, code.message()}; }


}  // namespace filesys
