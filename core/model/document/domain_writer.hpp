#pragma once

#include "core/model/codec/value_encoder.hpp"
#include "core/model/domain.hpp"

// Writers of the model's "domains" entry: the domain container, each domain
// and its paint colours. Each writes one value through the encoder and
// returns success or the first failure (after which it writes nothing more).
// They only read the model. Main thread (the one that owns the model).
namespace core::model::document {

/// The `DomainContainer` record: 0x83, "mask" and the mask domain, "custom"
/// and the list of custom domains, "display_color_override" and nil or the
/// domain index.
codec::EncodeStatus write_domain_container(codec::ValueEncoder& encoder, const DomainContainer& domains);

/// One `Domain` record of six entries: "name", "format", "usage",
/// "edit_enabled", "paint_color", "stochastic_dithering". The paint colours
/// are read under a shared borrow of their cell; while a writer holds the
/// cell the write stops after the key "paint_color" with the message
/// "already mutably borrowed". The borrow is released on every path.
codec::EncodeStatus write_domain_record(codec::ValueEncoder& encoder, const Domain& domain);

/// One `PickedColor` record: 0x83, "rgba" (colour record), "hsv" and "hsl"
/// (three floats each), as held; nothing is recomputed.
codec::EncodeStatus write_picked_color(codec::ValueEncoder& encoder, const mathlib::color::PickedColor& color);

}  // namespace core::model::document
