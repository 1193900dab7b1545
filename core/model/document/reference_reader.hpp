#pragma once

#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/references.hpp"

// The readers of the reference images: the container, each image and its
// pixels. No field is stamped. An image's pixels must be exactly width x
// height ("reference pixels do not match its resolution"), so that its
// texture never reads past them. A read image has no GPU resources. Any
// thread that owns the decoder.
namespace core::model::document {

/// "struct ReferencesContainer" ("... with 1 element"): "images".
codec::DecodeResult<ReferencesContainer> read_references_container(codec::ValueDecoder& decoder);

/// A list of images ("a sequence"), each "struct ImageReference" ("... with
/// 6 elements"): "name", "pixels" (a list of `U8Color`), "resolution" (two
/// u32), "visible", "position" (two f32) and "scale" (f32), all required.
codec::DecodeResult<std::vector<ImageReference>> read_image_references(codec::ValueDecoder& decoder);

/// One pixel, "struct U8Color" ("... with 4 elements"): "r", "g", "b", "a",
/// each a u8; a map, an array of four, or a byte string's first four bytes.
codec::DecodeResult<U8Color> read_u8_color(codec::ValueDecoder& decoder);

}  // namespace core::model::document
