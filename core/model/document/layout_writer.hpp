#pragma once

#include "core/model/codec/value_encoder.hpp"
#include "core/model/layout.hpp"

// Writers of the model's "layout" entry: the panel layout, its panels with
// their cameras and the three settings records of each panel. Tracked
// values are written bare; the split ratio and the float settings take the
// compact stamped-number form (an array of one float). Nothing is checked or
// refused: the only failure is the sink's. Each writer returns success or
// the first failure, after which it writes nothing more. The thread that
// owns the model.
namespace core::model::document {

/// The key "layout", then the `PanelLayout` record.
codec::EncodeStatus write_layout(codec::ValueEncoder& encoder, const PanelLayout& layout);

/// The `PanelLayout` record: 0x84, "panels", "distribution",
/// "split_direction", "split_ratio".
codec::EncodeStatus write_panel_layout(codec::ValueEncoder& encoder, const PanelLayout& layout);

/// One `Panel` record of eight entries: "content", "id_hash", "camera_3d",
/// "camera_2d", "camera_reference_board", "settings_3d", "settings_2d",
/// "settings_reference_board". Every panel writes all three cameras and
/// settings records, whatever it shows; its run-time state is not written.
codec::EncodeStatus write_panel(codec::ValueEncoder& encoder, const Panel& panel);

}  // namespace core::model::document
