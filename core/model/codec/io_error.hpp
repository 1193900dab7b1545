#pragma once

#include <string>

// The I/O error that byte sources and byte sinks report, carried inside the
// codec's encode and decode errors. Plain value; any thread.
namespace core::model::codec {

/// What kind of I/O failure happened.
enum class IoErrorKind {
  UnexpectedEof,  ///< the data ended before the requested bytes arrived
  WriteZero,      ///< a write accepted no bytes at all
  OutOfMemory,    ///< a buffer could not grow
  InvalidData,    ///< a compressed stream is damaged
  Other,          ///< any other failure (file system errors, a finished encoder)
};

/// An I/O failure: its kind and a human-readable message.
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;

  friend bool operator==(const IoError&, const IoError&) = default;
};

/// The error of data that ends early: "failed to fill whole buffer".
IoError unexpected_eof_error();

/// The error of a buffer that could not grow: kind OutOfMemory, "out of memory".
IoError out_of_memory_error();

}  // namespace core::model::codec
