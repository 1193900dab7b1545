#pragma once

#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/domain.hpp"

// The readers of the document's domains and their paint colours. Any thread
// that owns the decoder (stamps come from the process-wide atomic counter).
namespace core::model::document {

/// "struct DomainContainer" ("... with 3 elements"): "mask" (a `Domain`),
/// "custom" (a list of them) and the optional "display_color_override"
/// (nil, or an index not compared with the domains).
codec::DecodeResult<DomainContainer> read_domain_container(codec::ValueDecoder& decoder);

/// "struct Domain" ("... with 6 elements"): "name", "format" (`CanvasFormat`),
/// "usage" (`DomainUsage`), "edit_enabled", "paint_color" and
/// "stochastic_dithering", which is on when left out (the only field that
/// may be, in a map or at the end of an array).
codec::DecodeResult<Domain> read_domain(codec::ValueDecoder& decoder);

/// "struct PaintColor" ("... with 2 elements"): "primary" and "secondary",
/// each a `PickedColor` stamped once read.
codec::DecodeResult<PaintColor> read_paint_color(codec::ValueDecoder& decoder);

/// "struct PickedColor" ("... with 3 elements"): "rgba" (a `Color`), "hsv"
/// and "hsl" (each "a tuple of size 3" of f32), taken as stored but for
/// "rgba", the colour a brush paints, which is made sound as a canvas's
/// stored colour is (`layer::held_stored_color`: finite, its alpha within
/// [0, 1]).
codec::DecodeResult<mathlib::color::PickedColor> read_picked_color(codec::ValueDecoder& decoder);

}  // namespace core::model::document
