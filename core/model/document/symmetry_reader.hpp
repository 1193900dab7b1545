#pragma once

#include <array>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/mesh_surface.hpp"
#include "mathlib/vec.hpp"

// The one reader of a surface's `SymmetryConfig` record and of its parts, for
// documents, the scene, surface and model snapshots alike (the writer is
// `write_symmetry_config`). It takes every form the codec's record rules
// allow. Any thread.
namespace core::model::document {

/// Reads one record ("struct SymmetryConfig"): a map keyed by name or field
/// number (unknown keys skipped, repeats refused; a missing `local_space`,
/// `axis` or `uv_axis` refused in that order), an array of 3 or 4 fields, or
/// a byte string offered as fields. A missing `uv_local_space` is the
/// identity. Errors: the codec's decode errors with the texts "struct
/// SymmetryConfig", "struct SymmetryConfig with 4 elements" and those of the
/// part readers below.
codec::DecodeResult<SymmetryConfig> read_symmetry_config(codec::ValueDecoder& decoder);

/// A 4x4 matrix of exactly 16 numbers, column by column ("a sequence of 16
/// f32values"); a byte string gives its first 16 bytes as values.
codec::DecodeResult<mathlib::Mat4> read_mat4(codec::ValueDecoder& decoder);
/// A 3x3 matrix of exactly 9 numbers ("a sequence of 9 f32values").
codec::DecodeResult<mathlib::Mat3> read_mat3(codec::ValueDecoder& decoder);
/// Exactly three booleans ("an array of length 3").
codec::DecodeResult<std::array<bool, 3>> read_bool3(codec::ValueDecoder& decoder);
/// Exactly two booleans ("an array of length 2").
codec::DecodeResult<std::array<bool, 2>> read_bool2(codec::ValueDecoder& decoder);

}  // namespace core::model::document
