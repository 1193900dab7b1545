#pragma once

#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/export_profile.hpp"

// The one reader of the export profile and its textures, for documents, the
// model snapshot and the export profile snapshot alike (the writer is
// `write_export_profile`). Enums are read by name, index or one-entry map;
// stamps are never stored, and each tracked field takes a fresh stamp as soon
// as its value has been read. Any thread (the stamps come from the
// process-wide atomic counter).
namespace core::model::document {

/// Reads the list of textures ("a sequence"; a byte string gives byte-sized
/// elements, so only an empty one reads). Each record ("struct
/// ExportTexture", "struct ExportTexture with 10 elements") needs all ten
/// fields; "channels" is exactly four slots ("an array of length 4"), each
/// nil or an `ExportChannel` ("struct ExportChannel with 2 elements").
/// Errors: the codec's decode errors; on an error nothing read is kept.
codec::DecodeResult<std::vector<ExportTexture>> read_export_textures(codec::ValueDecoder& decoder);

/// Reads a profile record ("struct ExportProfile", "struct ExportProfile
/// with 1 element"): a map keyed "textures" (or 0), or an array of that one
/// field. The result selects no texture.
codec::DecodeResult<ExportProfile> read_export_profile(codec::ValueDecoder& decoder);

}  // namespace core::model::document
