/*
 * Tests the steps that keep model data in files: a span of one texture set's layers, or the whole
 * model. A snapshot is written before the model is changed; undo first saves the current state
 * into the inverse step and then reads the stored file through the readers in the target. The
 * readers here rebuild names only, so the tests compare names, active layers, tile marks and which
 * steps the history keeps. Hand-written span files cover the forms that are accepted and those
 * that are refused.
 */
#include "core/state/history/layers_recorder.hpp"
#include "core/state/history/model_recorder.hpp"

#include <gtest/gtest.h>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/codec/snapshot_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/tests/reader_test_support.hpp"
#include "core/state/history/history.hpp"
#include "core/i18n/translation.hpp"
#include "core/state/history/model_snapshot_readers.hpp"
#include "core/state/history/recorded_step.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using core::model::Model;
using core::model::layer::CanvasLayer;
using reader_test::Bytes;
using reader_test::concat;
using reader_test::hex;
using reader_test::str;

namespace codec = core::model::codec;

// Reads one record of which only "name" is kept (other keys skipped).
codec::DecodeResult<std::string> read_name_only(codec::ValueDecoder& d, std::string_view type) {
  // The shape knows a single field, so the callback ignores the field index it is given: it can
  // only be called for "name".
  static constexpr codec::FieldSpec kFields[] = {{"name"}};
  const codec::RecordShape shape{type, type, kFields};
  std::string name;
  auto read = d.read_record(shape, [&](codec::ValueDecoder& inner, std::size_t) -> codec::DecodeStatus {
    auto v = inner.read_string();
    if (!v) return std::unexpected(v.error());
    name = std::move(*v);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return name;
}

// The model snapshot readers as these tests need them: layers and texture
// sets are read back by name only, from the files the document writer made.
class NameReaders final : public ModelSnapshotReaders {
 public:
  codec::DecodeStatus restore_model_snapshot(const std::filesystem::path& file, Model& model) override {
    // Counted before the file is opened, so a read that fails counts as well.
    ++model_reads;
    auto decoder = codec::SnapshotDecoder::open(filesys::PersistentFile::file_system(file));
    if (!decoder) return std::unexpected(codec::MessagePackDecodeError::custom("no file"));
    static constexpr codec::FieldSpec kFields[] = {{"texture_sets"}};
    const codec::RecordShape shape{"struct Model", "struct Model", kFields};
    // The sets are gathered here and moved into the model only after the whole record was read, so
    // a decoding error halfway leaves the model as it was.
    std::vector<core::model::TextureSet> sets;
    auto read = decoder->decoder().read_record(shape, [&](codec::ValueDecoder& d, std::size_t) {
      return d.read_list("a sequence", 1, [&](codec::ValueDecoder& inner) -> codec::DecodeStatus {
        auto name = read_name_only(inner, "struct TextureSet");
        if (!name) return std::unexpected(name.error());
        sets.push_back(texture_set(*name, {}));
        return {};
      });
    });
    if (!read) return read;
    model.texture_sets = std::move(sets);
    return {};
  }
  // Unlike the model reader, this one opens no file: it gets a decoder already standing at the
  // list of layers, and the fields around that list are the caller's to read. Everything but the
  // name takes the defaults of layer_named.
  codec::DecodeResult<std::vector<CanvasLayer>> read_canvas_layers(codec::ValueDecoder& decoder) override {
    std::vector<CanvasLayer> layers;
    auto read = decoder.read_list("a sequence", sizeof(CanvasLayer), [&](codec::ValueDecoder& d) -> codec::DecodeStatus {
      auto name = read_name_only(d, "struct CanvasLayer");
      if (!name) return std::unexpected(name.error());
      layers.push_back(layer_named(*name));
      return {};
    });
    if (!read) return std::unexpected(read.error());
    return layers;
  }

  int model_reads = 0;
};

std::vector<std::string> names(const core::model::TextureSet& t) {
  std::vector<std::string> out;
  for (const auto& l : t.layers) out.push_back(l.name);
  return out;
}

class LayersRecorderTest : public HistoryFolders {
 protected:
  // A layer step over texture set 0 recorded as the layer operations do.
  static std::unique_ptr<LayersRecorder> record(Model& model, std::size_t start, std::size_t count,
                                                std::size_t inserted) {
    // Has to run before the operation changes the layers, because it saves `count` layers from
    // `start` as they are now. `inserted` is the number of layers the operation will leave in
    // their place, and so the number that undo takes out before it puts the saved ones back.
    auto entry = core::model::document::replace_layer_span_result(HistoryEntry::make("history.layer.op"), model,
                                                                  {0, start, count, inserted});
    EXPECT_TRUE(entry);
    return std::make_unique<LayersRecorder>(std::move(*entry));
  }
  NameReaders io;
};

TEST_F(LayersRecorderTest, UndoOfADeletionPutsTheLayersBack) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {"a", "b", "c", "d"}));
  model.texture_sets[0].active_layer_idx = 2;
  HistoryTarget target{model, &io};
  History history;
  // Saves b and c at start 1 with nothing inserted, along with active layer 2. Undo therefore
  // removes no layer and inserts the two at 1, and redo has to take the same two out again.
  history.push(record(model, 1, 2, 0));  // deleting b and c
  auto& layers = model.texture_sets[0].layers;
  layers.erase(layers.begin() + 1, layers.begin() + 3);
  model.texture_sets[0].active_layer_idx = 0;
  // The tiles are sized and their marks taken before the undo, so the marks checked afterwards are
  // those that the undo itself sets.
  model.texture_sets[0].display_tiles.resize({256, 256});
  (void)model.texture_sets[0].display_tiles.take();

  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(names(model.texture_sets[0]), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 2u);
  const auto marks = model.texture_sets[0].display_tiles.marks();
  for (std::size_t i = 0; i < marks.bit_len(); ++i) EXPECT_TRUE(marks.get(i)) << "every display tile is marked: " << i;

  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(names(model.texture_sets[0]), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 0u);
}

TEST_F(LayersRecorderTest, UndoOfAnAdditionRemovesTheLayer) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {"a", "b"}));
  HistoryTarget target{model, &io};
  History history;
  // Start 2 with no saved layers and one inserted: undo removes the layer at 2 and puts nothing
  // back. The inverse must save "new" before it is removed, or redo would have nothing to insert.
  history.push(record(model, 2, 0, 1));  // adding a layer at the end
  model.texture_sets[0].layers.push_back(layer_named("new"));
  model.texture_sets[0].active_layer_idx = 2;
  // The set had no active layer when the step was recorded, so undo must clear the current 2
  // instead of leaving an index past the two remaining layers.
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(names(model.texture_sets[0]), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(model.texture_sets[0].active_layer_idx) << "a stored nil active layer";
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(names(model.texture_sets[0]), (std::vector<std::string>{"a", "b", "new"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 2u);
}

// Stored spans written by hand, applied to a texture set of layers a, b.
TEST_F(LayersRecorderTest, StoredSpans) {
  // Builds a span file from keys and already encoded values, in exactly the order given, so that a
  // case can reorder, add or leave out keys, which a regular writer would not do.
  auto span = [](std::vector<std::pair<std::string, Bytes>> entries) {
    return zstd_value([&](auto& e) {
      (void)e.write_map_header(static_cast<std::uint32_t>(entries.size()));
      for (const auto& [key, value] : entries) {
        (void)e.write_key(key);
        (void)e.write_encoded(value);
      }
    });
  };
  const Bytes two_layers = concat({hex("92 81"), str("name"), str("x"), hex("81"), str("name"), str("y")});
  // The accepted cases replace `inserted_count` layers from `start` with the stored ones: start 2
  // and count 0 append to a, b; start 0 and count 1 replace a; the array form, with start 1 and
  // count 1, replaces b. "active_layer_idx" may be absent, "start" may not.
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> expected;
    // False for files that must be refused as a whole. A span from 1 with count 2 ends at 3, past
    // two layers. A start of 2^64 - 1 plus 2 wraps round to 1, which would pass a plain comparison
    // of the end with the layer count. An active layer of 5 is checked against the two layers that
    // would result.
    bool step_kept;
  } cases[] = {
      {"append at the end", span({{"texture_set_idx", hex("00")}, {"start", hex("02")}, {"inserted_count", hex("00")},
                                  {"active_layer_idx", hex("c0")}, {"layers", two_layers}}),
       {"a", "b", "x", "y"}, true},
      {"keys in another order and an extra key",
       span({{"layers", two_layers}, {"extra", hex("93 01 02 03")}, {"inserted_count", hex("01")},
             {"start", hex("00")}, {"texture_set_idx", hex("00")}}),
       {"x", "y", "b"}, true},
      {"array form", zstd_value([&](auto& e) { (void)e.write_encoded(concat({hex("95 00 01 01 00"), two_layers})); }),
       {"a", "x", "y"}, true},
      {"span one past the layers", span({{"texture_set_idx", hex("00")}, {"start", hex("01")},
                                         {"inserted_count", hex("02")}, {"layers", hex("90")}}),
       {"a", "b"}, false},
      {"span end overflowing", span({{"texture_set_idx", hex("00")}, {"start", hex("cf ff ff ff ff ff ff ff ff")},
                                     {"inserted_count", hex("02")}, {"layers", hex("90")}}),
       {"a", "b"}, false},
      {"no such texture set", span({{"texture_set_idx", hex("01")}, {"start", hex("00")}, {"inserted_count", hex("00")},
                                    {"layers", hex("90")}}),
       {"a", "b"}, false},
      {"active layer past the result", span({{"texture_set_idx", hex("00")}, {"start", hex("00")},
                                             {"inserted_count", hex("00")}, {"active_layer_idx", hex("05")},
                                             {"layers", hex("90")}}),
       {"a", "b"}, false},
      {"missing start", span({{"texture_set_idx", hex("00")}, {"inserted_count", hex("00")}, {"layers", hex("90")}}),
       {"a", "b"}, false},
      {"not compressed", concat({hex("85"), str("texture_set_idx"), hex("00")}), {"a", "b"}, false},
  };
  for (const auto& c : cases) {
    Model model;
    model.texture_sets.push_back(texture_set("T", {"a", "b"}));
    model.texture_sets[0].active_layer_idx = 1;
    application::notification::Notifications notifications;
    HistoryTarget target{model, &io, &notifications};
    History history;
    auto entry = HistoryEntry::make("x");
    // The file goes straight into the entry's folder under the name "layers", the one the recorder
    // reads, so no recording step has a chance to reject the bytes first.
    ASSERT_TRUE(write_snapshot_file(entry, "layers", c.file));
    history.push(std::make_unique<LayersRecorder>(std::move(entry)));
    // The result is kept instead of asserted, because refused files make the undo fail. The model
    // must then be untouched, no redo step may appear, and exactly one notification is listed.
    auto undone = history.undo(1, target);
    EXPECT_EQ(names(model.texture_sets[0]), c.expected) << c.name;
    EXPECT_EQ(bool(undone), c.step_kept) << c.name;
    EXPECT_EQ(history.redo_steps().size(), c.step_kept ? 1u : 0u) << c.name;
    // Only refused files are held to the old active layer; the accepted ones may store another, or
    // none.
    if (!c.step_kept) {
      EXPECT_EQ(model.texture_sets[0].active_layer_idx, 1u) << c.name;
    }
    // A span that could not be used says so; one that was used says nothing.
    const auto listed = notifications.snapshot();
    EXPECT_EQ(listed.size(), c.step_kept ? 0u : 1u) << c.name;
    if (!listed.empty()) {
      EXPECT_EQ(listed[0].message, core::i18n::translate_key(kStepNotRestoredKey)) << c.name;
      EXPECT_EQ(listed[0].kind, application::notification::NotificationKind::Error) << c.name;
    }
  }
}

TEST_F(LayersRecorderTest, FailedCaptureAppliesNothing) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {"a", "b"}));
  HistoryTarget target{model, &io};
  auto step = record(model, 0, 1, 0);  // deleting a
  model.texture_sets[0].layers.erase(model.texture_sets[0].layers.begin());
  // Something that is no folder stands where the inverse step's folder goes.
  auto entry = HistoryEntry::make("x");
  // The entry's folder name is already fixed here, and restore gets a copy of the same entry, so
  // it runs into this plain file when it tries to save the current layers.
  write_file(folder_of(entry), {1});
  auto inverse = step->restore(entry, target);
  // Layer a was not put back: the current state is captured before anything is applied, and a
  // failed capture ends the restore. Otherwise the model would change with no way to return.
  EXPECT_EQ(names(model.texture_sets[0]), (std::vector<std::string>{"b"}));
  // The inverse is still a recorder and not null; the failure shows only when its size is
  // measured.
  EXPECT_FALSE(inverse->disk_size()) << "the history discards such a step";
}

TEST_F(LayersRecorderTest, ModelStepsSaveTheCurrentModelFirst) {
  Model model;
  model.texture_sets.push_back(texture_set("before", {}));
  HistoryTarget target{model, &io};
  History history;
  // The snapshot holds the single set "before", since the second set is added only after the
  // recorder was made and pushed.
  auto step = ModelRecorder::make(HistoryEntry::make("history.texture_set.create"), model);
  ASSERT_TRUE(step);
  history.push(std::move(*step));
  model.texture_sets.push_back(texture_set("added", {}));

  ASSERT_TRUE(history.undo(1, target));
  ASSERT_EQ(model.texture_sets.size(), 1u);
  EXPECT_EQ(model.texture_sets[0].name, "before");
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(model.texture_sets.size(), 2u);

  // After the redo this is the inverse step, whose file holds the model with one set. Without that
  // file the undo cannot go back to it, but it still writes the two current sets into a new redo
  // step.
  fs::remove(folder_of(*history.undo_steps()[0]) / "model");
  ASSERT_TRUE(history.undo(1, target)) << "the current model was saved first: the step survives";
  EXPECT_EQ(model.texture_sets.size(), 2u) << "nothing to read, nothing changed";

  HistoryTarget without_readers{model};
  // Read only now, because earlier restores have raised the counter; the redo below must not raise
  // it further.
  const int reads = io.model_reads;
  ASSERT_TRUE(history.redo(1, without_readers)) << "the current model is saved all the same";
  EXPECT_EQ(io.model_reads, reads);
  EXPECT_EQ(model.texture_sets.size(), 2u) << "without readers nothing is read";
}

}  // namespace
}  // namespace history_test
