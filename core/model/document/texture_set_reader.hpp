#pragma once

#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/texture_set.hpp"

// The readers of texture sets, their layers, each layer's domain storages
// and the canvases inside them. No field here is stamped and nothing is
// compared with the rest of the document (an active layer past the last
// layer, a layer resolution that differs from its canvases, a storage count
// that differs from the domains all read as they stand). A read texture set
// has empty display resources and no marked tiles. Any thread that owns the
// decoder.
namespace core::model::document {

/// A list of texture sets ("a sequence"): the model's "texture_sets".
codec::DecodeResult<std::vector<TextureSet>> read_texture_sets(codec::ValueDecoder& decoder);

/// "struct TextureSet" ("... with 9 elements"): "name", the optional
/// "active_layer_idx" (a map may leave it out; an array gives nil),
/// "layers", "reference_resolution" (two u32) and "padding" (u32) are
/// required; "transparent" (false), "interpolation_mode" ("Nearest"),
/// "display_mode" ("CpuDeferred") and "uv_aspect_ratio"
/// ("ReferenceResolution") take their defaults when left out, also from the
/// end of an array.
codec::DecodeResult<TextureSet> read_texture_set(codec::ValueDecoder& decoder);

/// A list of layers ("a sequence"): a texture set's "layers", and the layers
/// of a layer-span snapshot.
codec::DecodeResult<std::vector<layer::CanvasLayer>> read_canvas_layers(codec::ValueDecoder& decoder);

/// "struct CanvasLayer" ("... with 7 elements"): "name", "visible",
/// "blend_factor" (f32), "blend_mode", "resolution" (two i32),
/// "domain_storages" (a list of `DomainStorage`) and "alpha_lock", off when
/// left out.
codec::DecodeResult<layer::CanvasLayer> read_canvas_layer(codec::ValueDecoder& decoder);

/// A `DomainStorage` ("enum DomainStorage"): "Disabled" bare or as
/// {"Disabled": nil}; {"Constant": a `Color`}; {"Canvas": a canvas storage}.
/// A constant colour is made sound as it is read (`layer::held_stored_color`:
/// finite, its alpha within [0, 1]).
codec::DecodeResult<layer::DomainStorage> read_domain_storage(codec::ValueDecoder& decoder);

/// A canvas storage: a one-entry map from the pixel kind ("Rgba8",
/// "Rgba32F", "R8", "R32F") to "struct CanvasData" ("... with 3 elements"):
/// "width" and "height" (usize) and "pages" ("a sequence of byte arrays"),
/// each page a byte string of whole pixels in the little-endian memory
/// layout ("page byte length not aligned to element size" otherwise). The
/// pages must be those of a canvas of that size, every page full but the
/// last ("canvas pages do not match its width and height"); the canvas is
/// made only once they have all arrived, so its size is backed by bytes
/// that were read. A size past the largest canvas fails with "canvas
/// resolution overflow". Float pixels are made sound in place as the pages
/// become the canvas's (`layer::hold_stored_pixels`: every sample finite,
/// every Rgba32F alpha within [0, 1]); sound pixels stay bit for bit.
codec::DecodeResult<layer::CanvasStorage> read_canvas_storage(codec::ValueDecoder& decoder);

}  // namespace core::model::document
