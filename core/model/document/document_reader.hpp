#pragma once

#include "core/model/codec/value_decoder.hpp"
#include "core/model/model.hpp"

// The reader of the document body: the `Document` record around the model
// and the `Model` itself, which hands each of its six fields to the reader
// of that field's type (domain_reader.hpp, texture_set_reader.hpp,
// surface_reader.hpp, layout_reader.hpp, reference_reader.hpp,
// export_profile_reader.hpp). The readers only ever see a `ValueDecoder`:
// the same reader serves a Zstandard-compressed document, an uncompressed
// one and the "model" snapshot of the undo history, whatever byte source
// their decoder reads (see the README).
//
// Each reads exactly one value and stops behind it (bytes after it are not
// looked at). The first failure ends the read and comes back unchanged;
// nothing read so far is kept. Any thread that owns the decoder; the only
// shared state touched is the change-stamp counter.
namespace core::model::document {

/// "struct Model" ("... with 6 elements"): "domains", "texture_sets",
/// "surfaces", "layout", "references" and "export_profile", all required,
/// as a map (keys by name as text or bytes, or by position 0 to 5; other
/// keys skipped with their values), an array of the six in this order, or
/// a byte string (which no model can be: it fails on its first byte, or
/// with "invalid length 0, ..." when empty).
codec::DecodeResult<Model> read_model(codec::ValueDecoder& decoder);

/// "struct Document" ("... with 1 element"): the record around the model, a
/// map whose key "model" (or 0) holds it, or an array of the model alone.
/// The result has no undo history (the history is built for it later).
codec::DecodeResult<Document> read_document(codec::ValueDecoder& decoder);

}  // namespace core::model::document
