#pragma once

// A document written into memory, for the tests, the fuzz targets and the
// benchmarks of documents alike: it needs nothing beyond the writer (no test
// framework), so a fuzz target or a benchmark can take it as a test can.

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/model.hpp"

namespace document_test {

/// The bytes of the `Document` holding `model`, as every sink receives them
/// (a document file's content before compression), or the writer's refusal
/// (a value held for writing elsewhere; memory takes every byte). Any
/// thread that may read `model`.
inline std::expected<std::vector<std::uint8_t>, core::model::codec::MessagePackEncodeError> written_document(
    const core::model::Model& model) {
  core::model::codec::MemorySink sink;
  core::model::codec::ValueEncoder encoder(sink);
  if (auto written = core::model::document::write_document(encoder, model); !written)
    return std::unexpected(std::move(written.error()));
  return sink.take_bytes();
}

}  // namespace document_test
