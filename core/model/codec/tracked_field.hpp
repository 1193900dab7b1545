#pragma once

#include <type_traits>
#include <utility>

#include "application/tracked/tracked.hpp"
#include "core/model/codec/value_decoder.hpp"

// Reading a field held as Tracked<T>: the stored form is the T alone (stamps
// are never written); the field takes a fresh change stamp once its value has
// been read, so stamps follow the order in which values are completed. A
// field that gets its default instead takes its stamp when the default is
// made (a new Tracked draws one). Records whose stamps are drawn before any
// of their values is read make their Tracked fields first and `overwrite`
// them instead.
namespace core::model::codec {

/// Reads a T with `read` (any callable taking the decoder and returning
/// DecodeResult<T>), then pairs it with the next stamp of the shared counter.
/// Errors: those of `read`; no stamp is taken then. Thread of the decoder.
template <typename Read>
auto read_tracked(ValueDecoder& decoder, Read&& read)
    -> DecodeResult<application::tracked::Tracked<typename std::invoke_result_t<Read&, ValueDecoder&>::value_type>> {
  using T = typename std::invoke_result_t<Read&, ValueDecoder&>::value_type;
  auto value = read(decoder);
  if (!value) return std::unexpected(std::move(value.error()));
  return application::tracked::Tracked<T>(std::move(*value));
}

}  // namespace core::model::codec
