/*
 * Writes a model as nested maps, leaving each field's content to the writer of its type.
 * `write_document` puts a one-entry map around what `write_model` emits, so both forms share the
 * same model bytes.
 */
#include "core/model/document/document_writer.hpp"

#include "core/model/document/domain_writer.hpp"
#include "core/model/document/export_profile_writer.hpp"
#include "core/model/document/layout_writer.hpp"
#include "core/model/document/reference_writer.hpp"
#include "core/model/document/surface_writer.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;

EncodeStatus write_model(ValueEncoder& e, const Model& model) {
  // The count is written before the entries and has to equal the number of keys that follow; a new
  // field means raising it.
  e.write_map_header(6);
  e.write_key("domains");
  if (auto d = write_domain_container(e, model.domains); !d) return d;
  e.write_key("texture_sets");
  if (auto sets = detail::write_list(e, model.texture_sets, write_texture_set_record); !sets) return sets;
  e.write_key("surfaces");
  if (auto s = write_surface_container(e, model.surfaces); !s) return s;
  // From here on no key is written in this function, since these three writers emit their own.
  write_layout(e, model.layout);
  write_references_entry(e, model.references);
  return write_export_profile_entry(e, model.export_profile);
}

EncodeStatus write_document(ValueEncoder& e, const Model& model) {
  e.write_map_header(1);
  e.write_key("model");
  return write_model(e, model);
}

EncodeStatus write_document(ValueEncoder& e, const Document& document) { return write_document(e, document.model); }

}  // namespace core::model::document
