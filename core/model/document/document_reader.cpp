/*
 * Rebuilds a document from its encoded value. `read_document` opens the outer record and calls
 * `read_model`, which passes each of the six fields to the reader of its type. A failure in a
 * field ends its record and travels back through both levels by move.
 */
#include "core/model/document/document_reader.hpp"

#include <optional>

#include "core/model/document/domain_reader.hpp"
#include "core/model/document/export_profile_reader.hpp"
#include "core/model/document/layout_reader.hpp"
#include "core/model/document/reader_support.hpp"
#include "core/model/document/reference_reader.hpp"
#include "core/model/document/surface_reader.hpp"
#include "core/model/document/texture_set_reader.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;

namespace {

// The order here fixes the `case` numbers in `read_model` and also the meaning of a model stored
// as an array, where position alone tells the fields apart.
constexpr FieldSpec kModelFields[] = {{"domains"}, {"texture_sets"}, {"surfaces"},
                                      {"layout"},  {"references"},   {"export_profile"}};
constexpr RecordShape kModelShape{"struct Model", "struct Model with 6 elements", kModelFields};
constexpr FieldSpec kDocumentFields[] = {{"model"}};
constexpr RecordShape kDocumentShape{"struct Document", "struct Document with 1 element", kDocumentFields};

}  // namespace

DecodeResult<Model> read_model(ValueDecoder& d) {
  // Each field is read into its own slot; the model is put together only
  // when all six are there.
  std::optional<DomainContainer> domains;
  std::optional<std::vector<TextureSet>> texture_sets;
  std::optional<SurfaceContainer> surfaces;
  std::optional<PanelLayout> layout;
  std::optional<ReferencesContainer> references;
  std::optional<ExportProfile> export_profile;
  auto read = d.read_record(kModelShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return store(read_domain_container(inner), domains);
      case 1: return store(read_texture_sets(inner), texture_sets);
      case 2: return store(read_surface_container(inner), surfaces);
      case 3: return store(read_panel_layout(inner), layout);
      case 4: return store(read_references_container(inner), references);
      default: return store(read_export_profile(inner), export_profile);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // Dereferencing is sound because no entry of `kModelFields` is marked as optional or defaulted:
  // a successful record read has filled every slot. A field that may be left out would need a
  // fallback value before this line. The values are passed by position, so their order matters
  // too.
  return Model{std::move(*domains),  std::move(*texture_sets), std::move(*surfaces),
               std::move(*layout),   std::move(*references),   std::move(*export_profile)};
}

DecodeResult<Document> read_document(ValueDecoder& d) {
  std::optional<Model> model;
  auto read = d.read_record(kDocumentShape, [&](ValueDecoder& inner, std::size_t) -> DecodeStatus {
    return store(read_model(inner), model);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // "model" is a required field, so the slot is filled whenever the read succeeded.
  return Document{std::move(*model)};
}

}  // namespace core::model::document
