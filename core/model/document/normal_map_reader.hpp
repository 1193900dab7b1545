#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/mesh_surface.hpp"

// The one reader of a surface's `NormalMapData` record (the writer is
// `write_normal_map_field`), and the plain-array rule of the stored form: an
// array of fixed-size plain values is one byte string of the elements'
// little-endian images, whose length must fill whole elements. Any thread.
namespace core::model::document {

/// Reads one `NormalMapData` ("struct NormalMapData", "struct NormalMapData
/// with 2 elements"): "pixels" a byte string of three bytes per pixel,
/// "resolution" two unsigned 32-bit integers; both required. Pixels that
/// are not exactly width x height fail with "normal map pixels do not match
/// its resolution". The GPU slot starts empty.
codec::DecodeResult<NormalMapData> read_normal_map_data(codec::ValueDecoder& decoder);

/// Reads a byte string whose length is a multiple of `element_size`; other
/// lengths fail with "byte length not aligned to element size".
codec::DecodeResult<std::vector<std::uint8_t>> read_plain_bytes(codec::ValueDecoder& decoder,
                                                                std::size_t element_size);

namespace detail {

// A vector of plain values as the place a byte string is read into.
template <typename T>
class PlainValuesTarget final : public codec::ByteArrayTarget {
 public:
  explicit PlainValuesTarget(std::vector<T>& values) : values_(values) {}
  std::uint8_t* grow(std::size_t size, std::size_t) override {
    try {
      values_.resize((size + sizeof(T) - 1) / sizeof(T));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return reinterpret_cast<std::uint8_t*>(values_.data());
  }

 private:
  std::vector<T>& values_;
};

}  // namespace detail

/// A byte string of whole `T`s in their little-endian memory images, read
/// straight into the vector as its bytes arrive; a length that is not a
/// multiple of `element_size` (of `T` unless told) fails with "byte length
/// not aligned to element size".
template <typename T>
codec::DecodeResult<std::vector<T>> read_plain_values(codec::ValueDecoder& decoder,
                                                      std::size_t element_size = sizeof(T)) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<T> values;
  detail::PlainValuesTarget<T> target(values);
  auto n = decoder.read_byte_array_into(target);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n % element_size != 0 || *n % sizeof(T) != 0)
    return std::unexpected(codec::MessagePackDecodeError::custom("byte length not aligned to element size"));
  values.resize(*n / sizeof(T));
  return values;
}

}  // namespace core::model::document
