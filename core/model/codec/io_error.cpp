#include "core/model/codec/io_error.hpp"

#include <system_error>

namespace core::model::codec {

IoError unexpected_eof_error() { return {IoErrorKind::UnexpectedEof, "failed to fill whole buffer"}; }

IoError out_of_memory_error() { return {IoErrorKind::OutOfMemory, "out of memory"}; }

IoError io_error_from_errno(int errno_value) {
  if (errno_value == ENOMEM) return {IoErrorKind::OutOfMemory, std::generic_category().message(errno_value)};
  return {IoErrorKind::Other, std::generic_category().message(errno_value)};
}

}  // namespace core::model::codec
