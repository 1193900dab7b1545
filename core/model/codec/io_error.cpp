/*
 * Builds the two fixed errors for data ending early and memory running out.
 */
#include "core/model/codec/io_error.hpp"

namespace core::model::codec {

IoError unexpected_eof_error() { return {IoErrorKind::UnexpectedEof, "failed to fill whole buffer"}; }

IoError out_of_memory_error() { return {IoErrorKind::OutOfMemory, "out of memory"}; }

}  // namespace core::model::codec
