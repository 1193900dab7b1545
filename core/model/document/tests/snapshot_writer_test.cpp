// The "model" and "layers" undo snapshots: where they go, what they hold,
// what is refused before the disk is touched, and that every failure reaches
// the caller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "application/history/history_folder.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/document/snapshot_writer.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "document_test_support.hpp"

namespace {

using namespace document_test;
using namespace core::model::document;
using application::history::HistoryEntry;
using application::history::HistoryFolder;
namespace fs = std::filesystem;

// An entry whose folder is removed when the test ends.
struct ScopedEntry {
  HistoryEntry entry = HistoryEntry::make("history.test");
  // Runs on an early return from a failed ASSERT too, so a failing test leaves no folder behind
  // for later runs.
  ~ScopedEntry() { HistoryFolder::remove(entry.folder); }
  // Builds the path anew from entry.folder at each call and does not create anything, so tests can
  // use it to check that the folder does not exist.
  fs::path folder() const { return *HistoryFolder::root() / entry.folder; }
};

Bytes read_file(const fs::path& path) {
  // Binary mode keeps the compressed bytes as they are on platforms that translate line ends. A
  // file that cannot be opened reads as no bytes.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The content of a file holding exactly one Zstandard frame.
Bytes frame_content(const fs::path& path) { return document_test::frame_content(read_file(path)); }

// The expected layers come from write_canvas_layers itself, so the rows that use this check which
// layers were chosen and the record around them, not how a layer is encoded.
Bytes layers_bytes(std::span<const layer::CanvasLayer> layers) {
  return encode([&](ValueEncoder& e) { return write_canvas_layers(e, layers); });
}

TEST(ModelSnapshot, HoldsTheModelRecordInOneFrame) {
  const Model model = make_rich_model();
  ScopedEntry scoped;
  ASSERT_TRUE(write_model_snapshot(scoped.entry, model));
  const Bytes document = document_bytes(model);
  // The comparison below skips 7 bytes, 1 for the map header, 1 for the string header and 5 for
  // the letters of "model", so an empty document has to stop the test first.
  ASSERT_FALSE(document.empty());
  // The document's content after its wrapper 0x81 0xa5 "model".
  EXPECT_EQ(frame_content(scoped.folder() / "model"), Bytes(document.begin() + 7, document.end()));
}

// A span gives, in order, the texture set, the first layer, the number of layers to save and the
// inserted_count to record. Its end may equal the layer count but not pass it: with two layers, 0
// + 2 is accepted and 1 + 2 is refused. A start of 3 is refused even when no layers are to be
// saved.
TEST(LayerSpanSnapshot, WritesTheSpanOrRefusesItBeforeTouchingTheDisk) {
  const Model model = make_rich_model();  // texture set 1 holds two layers, layer 1 active
  const auto& layers = model.texture_sets[1].layers;
  struct Row {
    std::string name;
    LayerSpan span;
    std::optional<SnapshotError::Kind> refused;
    Bytes expected;
  };
  // Added to a start of 1 this wraps round to 0, which a plain comparison of the sum with the
  // layer count would accept.
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  // In the expected bytes, 85 opens a map of five entries, 90 is an empty array and c0 is nil,
  // stored where the texture set has no active layer. The active layer comes from the model, not
  // from the span.
  const std::vector<Row> rows = {
      {"adding a layer saves none", {1, 1, 0, 1}, std::nullopt,
       hex("85 af'texture_set_idx' 01 a5'start' 01 ae'inserted_count' 01 b0'active_layer_idx' 01 a6'layers' 90")},
      {"a changed layer", {1, 1, 1, 1}, std::nullopt,
       concat({hex("85 af'texture_set_idx' 01 a5'start' 01 ae'inserted_count' 01 b0'active_layer_idx' 01 a6'layers'"),
               layers_bytes(std::span(layers).subspan(1, 1))})},
      {"merging down: the span ends at the last layer", {1, 0, 2, 1}, std::nullopt,
       concat({hex("85 af'texture_set_idx' 01 a5'start' 00 ae'inserted_count' 01 b0'active_layer_idx' 01 a6'layers'"),
               layers_bytes(layers)})},
      {"a texture set without an active layer", {0, 0, 0, 1}, std::nullopt,
       hex("85 af'texture_set_idx' 00 a5'start' 00 ae'inserted_count' 01 b0'active_layer_idx' c0 a6'layers' 90")},
      {"one layer past the end", {1, 1, 2, 1}, SnapshotError::Kind::SpanOutOfRange, {}},
      {"a start past the end", {1, 3, 0, 1}, SnapshotError::Kind::SpanOutOfRange, {}},
      {"a span whose end overflows", {1, 1, max, 1}, SnapshotError::Kind::SpanOutOfRange, {}},
      {"no such texture set", {2, 0, 0, 1}, SnapshotError::Kind::TextureSetOutOfRange, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh entry for each row, so that a folder found after a refusal can only have been made
    // by that row.
    ScopedEntry scoped;
    auto written = write_layer_span_snapshot(scoped.entry, model, row.span);
    if (row.refused) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().kind, *row.refused);
      EXPECT_FALSE(fs::exists(scoped.folder())) << "refused before the folder is made";
      continue;
    }
    ASSERT_TRUE(written) << written.error().to_string();
    // Compared as hex so that a mismatch prints as readable text.
    EXPECT_EQ(to_hex(frame_content(scoped.folder() / "layers")), to_hex(row.expected));
  }
}

TEST(LayerSpanSnapshot, TheRecordWriterMatchesTheSnapshot) {
  const Model model = make_rich_model();
  ScopedEntry scoped;
  // The inserted count of 3 differs from the 2 saved layers and from the active layer 1, so a
  // mix-up of these numbers would change the bytes.
  ASSERT_TRUE(write_layer_span_snapshot(scoped.entry, model, {1, 0, 2, 3}));
  // The third value here is the inserted count and the fourth the active layer, whereas the third
  // value of the span above is the number of layers to save.
  LayerSpanData data{1, 0, 3, 1, model.texture_sets[1].layers};
  EXPECT_EQ(frame_content(scoped.folder() / "layers"),
            encode([&](ValueEncoder& e) { return write_layer_span_data(e, data); }));
}

TEST(LayerSpanSnapshot, ReplacesAFileOfTheSameName) {
  const Model model = make_rich_model();
  ScopedEntry scoped;
  ASSERT_TRUE(HistoryFolder::create(scoped.entry));
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the snapshot is written over it.
  std::ofstream(scoped.folder() / "layers") << "an older snapshot";
  // Start 2 with no layers is the furthest valid span for two layers, as when a layer is added on
  // top.
  ASSERT_TRUE(write_layer_span_snapshot(scoped.entry, model, {1, 2, 0, 1}));
  EXPECT_EQ(to_hex(frame_content(scoped.folder() / "layers")),
            to_hex(hex("85 af'texture_set_idx' 01 a5'start' 02 ae'inserted_count' 01 b0'active_layer_idx' 01"
                       " a6'layers' 90")));
}

// A folder with something inside where the snapshot file should go: the
// file layer writes the whole file beside it and fails only when it puts the
// file in place, after every byte was handed over.
void block_file_name(const ScopedEntry& scoped, std::string_view name) {
  ASSERT_TRUE(HistoryFolder::create(scoped.entry));
  // The inner directory keeps the blocking one from being empty, so it cannot be cleared away or
  // replaced as an empty directory could.
  fs::create_directories(scoped.folder() / name / "inside");
}

TEST(LayerSpanSnapshot, ReplaceResultHandsTheEntryOverOrLeavesNothing) {
  const Model model = make_rich_model();
  {
    SCOPED_TRACE("written");
    ScopedEntry scoped;
    // Copied before the call, so the returned entry is compared with the folder name that went in.
    const std::string folder = scoped.entry.folder;
    auto result = replace_layer_span_result(scoped.entry, model, {1, 0, 1, 1});
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->folder, folder);
    EXPECT_TRUE(fs::exists(scoped.folder() / "layers"));
  }
  {
    SCOPED_TRACE("refused span");
    ScopedEntry scoped;
    auto result = replace_layer_span_result(scoped.entry, model, {1, 0, 3, 1});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SnapshotError::Kind::SpanOutOfRange);
    EXPECT_FALSE(fs::exists(scoped.folder()));
  }
  {
    SCOPED_TRACE("failed after the file was begun");
    ScopedEntry scoped;
    block_file_name(scoped, "layers");
    auto result = replace_layer_span_result(scoped.entry, model, {1, 0, 1, 1});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SnapshotError::Kind::Write);
    // The folder already existed before the call, made by block_file_name, and is still expected
    // to be gone: cleaning up covers the whole folder, not just the file.
    EXPECT_FALSE(fs::exists(scoped.folder())) << "the folder goes with the failed snapshot";
  }
}

TEST(ModelSnapshot, EveryFailureReachesTheCaller) {
  // Each of these used to leave an undo step that restores nothing when its
  // error was not reported.
  {
    SCOPED_TRACE("the file cannot take its place when the frame is finished");
    const Model model = Model::make_empty();  // small enough to sit in the buffers until the end
    ScopedEntry scoped;
    block_file_name(scoped, "model");
    auto written = write_model_snapshot(scoped.entry, model);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, SnapshotError::Kind::Write);
  }
  {
    SCOPED_TRACE("a value that cannot be read");
    Model model = Model::make_empty();
    // The mutable borrow lasts until the end of this block. While it is held, the writer cannot
    // read the mask's paint colour, so the failure comes from the model's data and not from the
    // disk.
    auto held = model.domains.mask.paint_color.try_borrow_mut();
    ScopedEntry scoped;
    auto written = write_model_snapshot(scoped.entry, model);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, SnapshotError::Kind::Write);
    EXPECT_EQ(written.error().detail, "already mutably borrowed");
    EXPECT_FALSE(fs::exists(scoped.folder() / "model")) << "no partial snapshot under the file's name";
  }
  {
    SCOPED_TRACE("no folder");
    // A plain entry rather than a ScopedEntry, because its folder name is replaced by one that is
    // refused and no folder is expected to exist afterwards.
    HistoryEntry entry = HistoryEntry::make("history.test");
    entry.folder = "not/a plain name";
    auto written = write_model_snapshot(entry, Model::make_empty());
    ASSERT_FALSE(written);
    // The kind separates a folder that could not be made from a file that could not be written,
    // which the blocks above report as Write.
    EXPECT_EQ(written.error().kind, SnapshotError::Kind::Folder);
  }
}

}  // namespace
