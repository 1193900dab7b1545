#pragma once

#include "core/model/codec/value_encoder.hpp"
#include "core/model/model.hpp"

// The writer of the document format: one MessagePack value per document,
// records as maps keyed by field name in declaration order. The bytes are
// the same whatever the sink (memory, buffered file, Zstandard stream), and
// the same model always gives the same bytes; a document's bytes in memory
// are these writers' output into a `codec::MemorySink`. Writers read the
// model and change nothing in it (a paint-colour cell's borrow count is
// restored). The thread that owns the model.
//
// Per-type writers: domain_writer.hpp, texture_set_writer.hpp,
// surface_writer.hpp, layout_writer.hpp, reference_writer.hpp,
// export_profile_writer.hpp; variant names: variant_names.hpp.
namespace core::model::document {

/// The `Document`: 0x81, the key "model" and the `Model` record. Returns
/// success or the first failure (a sink error, or a refused value such as
/// "already mutably borrowed"); bytes already handed to the sink stay there.
codec::EncodeStatus write_document(codec::ValueEncoder& encoder, const Document& document);
/// The `Document` holding `model` (what a save writes of the open model).
codec::EncodeStatus write_document(codec::ValueEncoder& encoder, const Model& model);

/// The `Model` record: 0x86 and "domains", "texture_sets", "surfaces",
/// "layout", "references", "export_profile" in this order. The "model"
/// snapshot of the undo history is this record alone. Errors as
/// `write_document`.
codec::EncodeStatus write_model(codec::ValueEncoder& encoder, const Model& model);

}  // namespace core::model::document
