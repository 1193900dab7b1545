#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace core::model::document
