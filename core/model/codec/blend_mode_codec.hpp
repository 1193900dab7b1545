#pragma once

#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "mathlib/color/blend_mode.hpp"

// The blend mode as stored in documents and snapshots: written as its name
// (the "blend_mode" field writer is ValueEncoder::write_blend_mode_field),
// read by name (text or bytes), by index or as a one-entry map.
namespace core::model::codec {

/// The reading table of `BlendMode`: "enum BlendMode", the 13 names in index order.
const EnumShape& blend_mode_shape();

/// Reads a blend mode. Errors: "unknown variant `{name}`, expected one of
/// `Mix`, ..., `Exclusion`", "invalid value: integer `{n}`, expected variant
/// index 0 <= i < 13" and the other enum refusals. Any thread.
DecodeResult<mathlib::color::BlendMode> read_blend_mode(ValueDecoder& decoder);

}  // namespace core::model::codec
