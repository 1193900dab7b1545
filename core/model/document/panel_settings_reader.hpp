#pragma once

#include "core/model/codec/value_decoder.hpp"
#include "core/model/layout.hpp"

// The readers of a panel's three settings records. Unlike other records
// they start from the settings of a new panel: every field is stamped, and
// the stamps of all fields are drawn in field order as soon as the value is
// known to be a record, before any key or element is read, whichever keys
// follow (a failed read has still drawn them). In a map any key may be left
// out and keeps its default (an empty map is the defaults); an array must
// give every field ("invalid length {k}, expected Scene3dPanelSettings").
// The texts name the bare type. Float fields are read as a number or an
// array of one number (`read_scalar_or_vector`); enums by name, index or
// one-entry map. Any thread that owns the decoder.
namespace core::model::document {

/// "Scene3dPanelSettings", 12 fields.
codec::DecodeResult<Scene3dPanelSettings> read_scene3d_panel_settings(codec::ValueDecoder& decoder);
/// "Scene2dPanelSettings", 6 fields.
codec::DecodeResult<Scene2dPanelSettings> read_scene2d_panel_settings(codec::ValueDecoder& decoder);
/// "ReferenceBoardPanelSettings", 2 fields.
codec::DecodeResult<ReferenceBoardPanelSettings> read_reference_board_panel_settings(codec::ValueDecoder& decoder);

}  // namespace core::model::document
