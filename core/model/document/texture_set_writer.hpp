#pragma once

#include <span>

#include "core/model/codec/value_encoder.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/texture_set.hpp"

// Writers of the model's "texture_sets" entry: texture sets, their layers,
// each layer's storage per domain and the pages of layer canvases. Canvas
// pages go to the sink straight from their memory, one write per page. Each
// writer returns success or the first failure, after which it writes nothing
// more. They only read the model. The thread that owns the model.
namespace core::model::document {

/// One `TextureSet` record of eight entries: "name", "active_layer_idx",
/// "layers", "reference_resolution", "padding", "interpolation_mode",
/// "display_mode", "uv_aspect_ratio"; a transparent set has a ninth,
/// "transparent": true, after "padding" (an opaque set has none, so its
/// record is the same as before sets could be transparent).
codec::EncodeStatus write_texture_set_record(codec::ValueEncoder& encoder, const TextureSet& set);

/// A list of layers: the array header for their count, then each layer. The
/// "layers" value of a texture set and of a layer-span snapshot.
codec::EncodeStatus write_canvas_layers(codec::ValueEncoder& encoder, std::span<const layer::CanvasLayer> layers);

/// One `CanvasLayer` record of seven entries: "name", "visible",
/// "blend_factor", "blend_mode", "resolution" (two signed integers),
/// "domain_storages", "alpha_lock".
codec::EncodeStatus write_canvas_layer(codec::ValueEncoder& encoder, const layer::CanvasLayer& layer);

/// One `DomainStorage` value: the string "Disabled", or a one-entry map
/// "Constant" with the colour record, or "Canvas" with the canvas storage.
codec::EncodeStatus write_domain_storage(codec::ValueEncoder& encoder, const layer::DomainStorage& storage);

/// One `CanvasStorage` value: a one-entry map keyed by the pixel kind
/// ("Rgba8", "Rgba32F", "R8", "R32F") holding the canvas data record 0x83
/// "width", "height", "pages" (one byte string per page, the page's pixels
/// in their in-memory little-endian layout). The pages are written as the
/// canvas holds them.
codec::EncodeStatus write_canvas_storage(codec::ValueEncoder& encoder, const layer::CanvasStorage& canvas);

}  // namespace core::model::document
