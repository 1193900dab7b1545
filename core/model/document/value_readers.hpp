#pragma once

#include <cstddef>
#include <optional>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/shared_text.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

// The readers of the small values that many document records hold: texts,
// optional indices, two- and three-component vectors, colours and the
// float stored as a number or a one-element array. Each reads exactly one
// value from the decoder it is given, whatever the decoder's byte source (a
// document file, its Zstandard stream, a snapshot), and gives the value or
// the codec's decode error with the texts below. Any thread that owns the
// decoder.
namespace core::model::document {

/// Text ("a string"; a byte string of UTF-8 also reads) held as a shared
/// immutable text. Errors: those of `ValueDecoder::read_string`.
codec::DecodeResult<SharedText> read_shared_text(codec::ValueDecoder& decoder);

/// An optional index: nil for none, else an unsigned number ("usize").
codec::DecodeResult<std::optional<std::size_t>> read_optional_index(codec::ValueDecoder& decoder);

/// Two u32 values x, y ("a sequence of 2 u32 values"): an array of exactly
/// two, or a byte string's first two bytes.
codec::DecodeResult<mathlib::UVec2> read_uvec2(codec::ValueDecoder& decoder);
/// Two i32 values x, y ("a sequence of 2 i32 values").
codec::DecodeResult<mathlib::IVec2> read_ivec2(codec::ValueDecoder& decoder);
/// Two f32 values x, y ("a sequence of 2 f32 values"); integers convert.
codec::DecodeResult<mathlib::Vec2> read_vec2(codec::ValueDecoder& decoder);
/// Three f32 values x, y, z ("a sequence of 3 f32 values").
codec::DecodeResult<mathlib::Vec3> read_vec3(codec::ValueDecoder& decoder);
/// Three f32 values as a tuple ("a tuple of size 3"): a colour's hsv and hsl.
codec::DecodeResult<mathlib::Vec3> read_f32_tuple3(codec::ValueDecoder& decoder);

/// A `Color` record ("struct Color", "struct Color with 4 elements"): a map
/// keyed "r", "g", "b", "a" (or 0 to 3), all four required; an array of four
/// numbers; or a byte string whose first four bytes are the channels,
/// unscaled.
codec::DecodeResult<mathlib::color::Color> read_color(codec::ValueDecoder& decoder);

/// A float stored as a number or as an array of exactly one number. With a
/// human-readable decoder (documents, the model and layer-span snapshots)
/// the value is read whole first and both forms are tried, the number first;
/// when neither fits: "data did not match any variant of untagged enum
/// ScalarOrVector". Otherwise only the array form is read ("an array of
/// length 1"). Integers and float 64 convert to the nearest f32.
codec::DecodeResult<float> read_scalar_or_vector(codec::ValueDecoder& decoder);

}  // namespace core::model::document
