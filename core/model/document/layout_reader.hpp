#pragma once

#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/layout.hpp"

// The readers of the viewport layout: the `PanelLayout` record, its list of
// panels and each `Panel` with its cameras (camera_reader.hpp) and settings
// (panel_settings_reader.hpp). A read panel starts with the run-time state
// of a new one (an empty slot) and keeps its stored `id_hash`; nothing is
// drawn from the panel counter. Any thread that owns the decoder.
namespace core::model::document {

/// "struct PanelLayout" ("... with 4 elements"): "panels", "distribution",
/// "split_direction" and "split_ratio" (a number or an array of one number,
/// stamped once read), all required. The number of panels is not compared
/// with the distribution.
codec::DecodeResult<PanelLayout> read_panel_layout(codec::ValueDecoder& decoder);

/// A list of panels ("a sequence").
codec::DecodeResult<std::vector<Panel>> read_panels(codec::ValueDecoder& decoder);

/// "struct Panel" ("... with 8 elements"): "content", "id_hash" (u64), the
/// three cameras and the three settings records, all required (a settings
/// record may be an empty map, but its key must be there).
codec::DecodeResult<Panel> read_panel(codec::ValueDecoder& decoder);

}  // namespace core::model::document
