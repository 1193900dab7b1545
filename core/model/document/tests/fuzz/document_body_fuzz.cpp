// libFuzzer entry for the document body readers: hostile bytes are read as a
// Document from plain bytes and, when they start like a Zstandard frame,
// through the Zstandard stream. A body that reads holds only finite samples,
// every colour alpha within [0, 1], and must write back and read again to
// the same bytes. Any crash, hang, sanitizer report or broken
// invariant is a finding.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/zstd_source.hpp"
#include "core/model/document/document_reader.hpp"
#include "core/model/document/tests/sound_samples.hpp"
#include "core/model/document/tests/written_document.hpp"

namespace {

using namespace core::model;
using namespace core::model::codec;

void check(bool condition) {
  if (!condition) std::abort();
}

// What a document is written as.
std::vector<std::uint8_t> written(const Document& document) {
  auto bytes = document_test::written_document(document.model);
  check(bytes.has_value());
  return std::move(*bytes);
}

void read_from(ByteSource& source) {
  ValueDecoder decoder(source);
  auto read = document::read_document(decoder);
  if (!read) {
    if (read.error().kind == DecodeErrorKind::InvalidData) check(!read.error().text.empty());
    return;
  }
  // The reader hands on finite samples only, every colour alpha within
  // [0, 1], whatever the bytes held.
  check(document_test::has_sound_samples(read->model));
  // What was read writes out and reads back to the same bytes (floats are
  // compared as bytes, so NaNs compare too).
  const auto first = written(*read);
  MemorySource again_source(first);
  ValueDecoder again(again_source);
  auto reread = document::read_document(again);
  check(reread.has_value());
  check(written(*reread) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  MemorySource plain(bytes);
  read_from(plain);
  if (is_zstandard_start(bytes)) {
    MemorySource raw(bytes);
    auto stream = ZstdSource::create(raw);
    if (stream) read_from(*stream);
  }
  return 0;
}
