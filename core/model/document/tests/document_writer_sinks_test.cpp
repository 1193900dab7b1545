// The whole document written into every sink, written twice, and cut short by
// failing sinks.

#include <gtest/gtest.h>

#include <cstring>

#include "core/model/codec/compressed_sink.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "core/model/document/writer_support.hpp"
#include "document_test_support.hpp"

namespace {

using namespace document_test;
using namespace core::model::document;
using core::model::codec::EncodeErrorKind;
using core::model::codec::IoError;
using core::model::codec::IoErrorKind;
using core::model::codec::MemorySink;

// The in-memory bytes serve as the reference, and each block writes the same document through
// another sink and compares. Sink and encoder are built anew per block, so no state carries over
// from one path to the next.
TEST(DocumentWriter, EverySinkReceivesTheSameBytes) {
  const Document document{make_rich_model()};
  const Bytes expected = document_bytes(document.model);
  ASSERT_FALSE(expected.empty());

  {
    // The document is far longer than seven bytes, so the buffer must be emptied into the file
    // many times and the boundaries fall inside values.
    SCOPED_TRACE("buffered file, 7-byte buffer");
    codec_test::TempFile file;
    auto sink = core::model::codec::BufferedFileSink::create(file.file(), 7);
    ASSERT_TRUE(sink);
    ValueEncoder encoder(*sink);
    ASSERT_TRUE(write_document(encoder, document));
    // The end of the document may still sit in the buffer after the last write, so finish has to
    // come before the file is read.
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(file.read(), expected);
  }
  {
    SCOPED_TRACE("zstd stream into memory");
    MemorySink memory;
    core::model::codec::ZstdSink zstd(memory);
    ValueEncoder encoder(zstd);
    ASSERT_TRUE(write_document(encoder, document));
    // Finishing ends the frame. Without it frame_content would run out of input and report "not
    // one complete frame".
    ASSERT_TRUE(zstd.finish());
    // The decompressed content is compared, not the compressed bytes. frame_content also checks
    // that nothing follows the frame.
    EXPECT_EQ(frame_content(memory.take_bytes()), expected);
  }
  {
    SCOPED_TRACE("zstd stream into a file");
    codec_test::TempFile file;
    auto sink = core::model::codec::CompressedFileSink::create(file.file());
    ASSERT_TRUE(sink);
    ValueEncoder encoder(*sink);
    ASSERT_TRUE(write_document(encoder, document));
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(frame_content(file.read()), expected);
  }
}

// Writing must depend on the model's stored values alone: neither an earlier write nor the
// identity of the model object may show in the bytes.
TEST(DocumentWriter, TheSameModelGivesTheSameBytes) {
  const Model model = make_rich_model();
  const Bytes first = document_bytes(model);
  const Bytes second = document_bytes(model);
  // A copy draws fresh change stamps for every tracked value; stamps are not
  // part of the document.
  const Model copy = model;
  const Bytes of_copy = document_bytes(copy);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, of_copy);
  // Guards the comparison with the copy: were the stamps equal, identical bytes would not show
  // that stamps stay out of the document.
  ASSERT_NE(model.export_profile.textures[0].file_format.stamp(), copy.export_profile.textures[0].file_format.stamp());

  // The "model" record alone is the document after its seven-byte wrapper.
  const Bytes alone = model_bytes(model);
  // The wrapper is 0x81 (a map of one entry), 0xa5 (a string of five bytes) and the five letters
  // of the key: 1 + 1 + 5 = 7 bytes.
  EXPECT_EQ(to_hex(Bytes(first.begin(), first.begin() + 7)), to_hex(hex("81 a5 'model'")));
  EXPECT_EQ(alone, Bytes(first.begin() + 7, first.end()));
}

// ---- failures --------------------------------------------------------------

TEST(DocumentWriter, AFailingSinkEndsTheWriteAtThatByte) {
  // The loop below starts a new write for each byte of the document, so its cost grows with the
  // square of the length. Keep this model small when adding to it.
  Model model = Model::make_empty();
  model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  // This set has a layer with canvases of all four pixel kinds, so some of the limits cut a write
  // off inside page data.
  model.texture_sets.push_back(make_rich_model().texture_sets[1]);
  model.surfaces = make_rich_model().surfaces;
  const Document document{std::move(model)};
  const Bytes full = document_bytes(document.model);
  ASSERT_FALSE(full.empty());
  const IoError error{IoErrorKind::Other, "No space left on device"};
  // The limit stops one short of the full size, because a sink that takes full.size() bytes would
  // hold the whole document and the write would succeed.
  for (std::size_t limit = 0; limit < full.size(); ++limit) {
    core::model::codec::FailingSink sink(limit, error);
    ValueEncoder encoder(sink);
    auto written = write_document(encoder, document);
    ASSERT_FALSE(written) << "limit " << limit;
    // Message is the kind of a refusal by the writer itself, as in the two tests below. A sink's
    // failure must arrive as a marker or data failure that carries the sink's own error.
    ASSERT_NE(written.error().kind, EncodeErrorKind::Message) << "limit " << limit;
    ASSERT_EQ(written.error().io, error);
    // What reached the sink is the document's beginning, and nothing after
    // the failure.
    ASSERT_EQ(sink.bytes(), Bytes(full.begin(), full.begin() + static_cast<long>(limit))) << "limit " << limit;
    // The paint colours' borrow is released on the failure path as well.
    ASSERT_TRUE(document.model.domains.mask.paint_color.try_borrow_mut()) << "limit " << limit;
  }
  // The first byte of the document is a marker (0x81); the next write is the
  // key's marker 0xa5; its five letters are data.
  const std::pair<std::size_t, EncodeErrorKind> kinds[] = {{0, EncodeErrorKind::MarkerWriteFailed},
                                                           {1, EncodeErrorKind::MarkerWriteFailed},
                                                           {2, EncodeErrorKind::DataWriteFailed},
                                                           {6, EncodeErrorKind::DataWriteFailed},
                                                           {7, EncodeErrorKind::MarkerWriteFailed}};
  // Offset 0 holds 0x81 and offset 1 holds 0xa5; offsets 2 and 6 are the first and last letters of
  // "model"; offset 7 is the marker that opens the model's own map.
  for (auto [limit, kind] : kinds) {
    core::model::codec::FailingSink sink(limit, error);
    ValueEncoder encoder(sink);
    EXPECT_EQ(write_document(encoder, document).error().kind, kind) << "limit " << limit;
  }
}

// Writing a domain has to read its paint colours, which fails while someone holds them mutably.
// The write must then return an error and leave the holder's borrow alone.
TEST(DocumentWriter, PaintColoursHeldForWritingRefuseTheSave) {
  Document document = Document::make_empty();
  document.model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  // This refers to an element of the vector, so no domain may be added to it while the reference
  // is in use.
  const Domain& color = document.model.domains.custom[0];
  {
    // The borrow lasts as long as this variable, so the closing brace of the block is what
    // releases the cell.
    auto held = color.paint_color.try_borrow_mut();
    ASSERT_TRUE(held);
    MemorySink sink;
    ValueEncoder encoder(sink);
    auto written = write_document(encoder, document);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, EncodeErrorKind::Message);
    EXPECT_EQ(written.error().text, "already mutably borrowed");
    // The key is the last thing written.
    const Bytes tail = hex("a6'format' a9'ByteColor' a5'usage' a5'Color' ac'edit_enabled' c2 ab'paint_color'");
    // Checked first because the next line steps back from the end by the tail's length. A refused
    // write does not take back what it already wrote, so the sink holds a partial document.
    ASSERT_GE(sink.bytes().size(), tail.size());
    EXPECT_EQ(Bytes(sink.bytes().end() - static_cast<long>(tail.size()), sink.bytes().end()), tail);
    // The failed write must not release a borrow it never obtained.
    EXPECT_TRUE(color.paint_color.is_borrowed_mut());
  }
  // Released by its holder, the cell is free again and the save goes through.
  EXPECT_TRUE(color.paint_color.try_borrow_mut());
  // The borrow tried on the line above was a temporary and has already ended, so this write finds
  // the cell free.
  EXPECT_TRUE(written_document(document.model));
  EXPECT_TRUE(color.paint_color.try_borrow_mut()) << "a successful write leaves no borrow behind";
}

TEST(DocumentWriter, AListTooLongForItsHeaderIsRefusedUnwritten) {
  MemorySink sink;
  ValueEncoder encoder(sink);
  // A count past 32 bits cannot be written without truncating it.
  auto written = detail::write_list_header(encoder, std::size_t{1} << 32);
  // Cut to 32 bits, 2^32 would become 0 and the header would announce an empty list.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, EncodeErrorKind::Message);
  // The count is checked before the marker goes out, so a refusal leaves no stray header byte.
  EXPECT_TRUE(sink.bytes().empty());
  // 0xffffffff would fit the header, yet the same error comes back: an encoder that has failed
  // stays failed, so a new write needs a new encoder.
  EXPECT_TRUE(detail::write_list_header(encoder, 0xffffffffu).error() == written.error()) << "the failure is kept";
}

// ---- pages of large canvases -------------------------------------------------

TEST(DocumentWriter, LargeCanvasesAreWrittenPageByPage) {
  using layer::PixelKind;
  struct Row {
    std::string name;
    PixelKind kind;
    std::int64_t width, height;
    std::string headers;  // the kept bytes after "width"
    std::vector<std::size_t> pages;
  };
  // A full page is 2^30 bytes. For 16384 x 8192 Rgba32F at 16 bytes a pixel, 2^14 * 2^13 * 2^4 =
  // 2^31 bytes, hence two pages; 32768 x 32768 R8 at one byte a pixel fills exactly one.
  const std::size_t gib = std::size_t{1} << 30;
  const std::vector<Row> rows = {
      {"4096 x 4096 Rgba32F: one page", PixelKind::Rgba32F, 4096, 4096,
       "a5'width' cd1000 a6'height' cd1000 a5'pages' 91 c6 10000000 '<>'", {std::size_t{1} << 28}},
      {"8192 x 8192 Rgba32F: one full page", PixelKind::Rgba32F, 8192, 8192,
       "a5'width' cd2000 a6'height' cd2000 a5'pages' 91 c6 40000000 '<>'", {gib}},
      {"16384 x 8192 Rgba32F: two full pages", PixelKind::Rgba32F, 16384, 8192,
       "a5'width' cd4000 a6'height' cd2000 a5'pages' 92 c6 40000000 '<>' c6 40000000 '<>'", {gib, gib}},
      {"32768 x 32768 R8: one full page", PixelKind::R8, 32768, 32768,
       "a5'width' cd8000 a6'height' cd8000 a5'pages' 91 c6 40000000 '<>'", {gib}},
      {"32768 x 32768 Rgba8: four full pages", PixelKind::Rgba8, 32768, 32768,
       "a5'width' cd8000 a6'height' cd8000 a5'pages' 94 c6 40000000 '<>' c6 40000000 '<>' c6 40000000 '<>'"
       " c6 40000000 '<>'",
       {gib, gib, gib, gib}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Zero pages are mapped lazily and the sink never reads them, so these
    // canvases cost address space only.
    auto canvas = layer::Canvas::create(row.kind, row.width, row.height);
    // The skip leaves the whole test, so the rows after this one are not run either.
    if (!canvas) GTEST_SKIP() << "no address space for a canvas of this size";
    HeaderSink sink;
    ValueEncoder encoder(sink);
    ASSERT_TRUE(write_canvas_storage(encoder, *canvas));
    const Bytes& kept = sink.kept();
    const Bytes width_key = hex("a5'width'");
    auto start = std::search(kept.begin(), kept.end(), width_key.begin(), width_key.end());
    // The search drops whatever is written before the width key. If the key were absent, start
    // would equal the end and the empty remainder would fail against the expected headers.
    EXPECT_EQ(to_hex(Bytes(start, kept.end())), to_hex(hex(row.headers)));
    // HeaderSink records one length per write call, so this also demands that each page is handed
    // over in a single write.
    EXPECT_EQ(sink.large_writes(), row.pages);
  }
}

}  // namespace
