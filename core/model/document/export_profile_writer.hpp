#pragma once

#include "core/model/codec/value_encoder.hpp"
#include "core/model/export_profile.hpp"

// Writers of the model's "export_profile" entry: the texture files an export
// produces. Every entry is written whatever its value (the override size
// under another policy, empty channel slots in their places); tracked values
// are written bare. Each writer returns success or the first failure, after
// which it writes nothing more. The thread that owns the model.
namespace core::model::document {

/// The key "export_profile", then the `ExportProfile` record.
codec::EncodeStatus write_export_profile_entry(codec::ValueEncoder& encoder, const ExportProfile& profile);

/// The `ExportProfile` record: 0x81, "textures" and the list of textures.
/// The export-profile snapshot of the undo history writes the same bytes.
codec::EncodeStatus write_export_profile(codec::ValueEncoder& encoder, const ExportProfile& profile);

/// One `ExportTexture` record of ten entries: "name_format", "file_format",
/// "texture_set", "channel_policy", "layer_policy", "layer_export_index",
/// "resolution_policy", "resolution_override", "active", "channels" (always
/// an array of four: nil or an `ExportChannel` record each).
codec::EncodeStatus write_export_texture(codec::ValueEncoder& encoder, const ExportTexture& texture);

}  // namespace core::model::document
