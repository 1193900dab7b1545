#pragma once

#include "core/model/codec/value_encoder.hpp"
#include "core/model/references.hpp"

// Writers of the model's "references" entry: the reference images of the
// board. A reference image's pixels are written one keyed map per pixel,
// not as a byte string. Nothing is checked (a pixel count that differs from
// the resolution is written as it is). Each writer returns success or the
// first failure, after which it writes nothing more. The thread that owns
// the model.
namespace core::model::document {

/// The key "references", then the `ReferencesContainer` record.
codec::EncodeStatus write_references_entry(codec::ValueEncoder& encoder, const ReferencesContainer& references);

/// The `ReferencesContainer` record: 0x81, "images" and the list of images.
codec::EncodeStatus write_references_container(codec::ValueEncoder& encoder, const ReferencesContainer& references);

/// One `ImageReference` record of six entries: "name", "pixels" (a list of
/// `U8Color` records), "resolution", "visible", "position", "scale".
codec::EncodeStatus write_image_reference(codec::ValueEncoder& encoder, const ImageReference& image);

/// One `U8Color` record: 0x84, "r", "g", "b", "a", each an unsigned integer
/// (13 to 17 bytes).
codec::EncodeStatus write_u8_color(codec::ValueEncoder& encoder, U8Color color);

}  // namespace core::model::document
