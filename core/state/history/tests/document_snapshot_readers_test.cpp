// The program's model snapshot readers: whole-model undo steps and layer-span
// steps restored through the document readers, from snapshots the document
// writer made and from hand-made ones in every form the readers take.
#include "core/state/history/document_snapshot_readers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/i18n/translation.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/domain_writer.hpp"
#include "core/model/document/export_profile_writer.hpp"
#include "core/model/document/layout_writer.hpp"
#include "core/model/document/reference_writer.hpp"
#include "core/model/document/snapshot_writer.hpp"
#include "core/model/document/surface_writer.hpp"
#include "core/model/document/tests/document_test_support.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "core/state/history/history.hpp"
#include "core/state/history/layers_recorder.hpp"
#include "core/state/history/model_recorder.hpp"
#include "core/state/history/recorded_step.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

namespace codec = core::model::codec;
namespace document = core::model::document;
using core::model::Model;
using Bytes = std::vector<std::uint8_t>;

// What a snapshot stores: every kind of stored value, canvases of all four
// pixel kinds and a transparent texture set among them.
Model stored_model() { return document_test::make_rich_model(); }

// What the user has when undoing: other domains, texture sets, surfaces,
// references, export profile and layout than the snapshot's.
Model current_model() {
  // The layout values set here matter to the tests: a restore must leave the target's layout
  // alone, so these same panels and split ratio are looked for after an undo.
  Model model = Model::make_empty();
  model.domains.custom.push_back(
      core::model::Domain::make("Current", core::model::CanvasFormat::FloatColor, core::model::DomainUsage::Color));
  model.texture_sets.push_back(texture_set("Current set", {"Current layer"}));
  model.surfaces.surfaces.push_back(surface_named("Current surface"));
  model.references.images.emplace_back();
  model.export_profile.textures.emplace_back();
  model.layout.panels.push_back(core::model::new_panel());
  model.layout.distribution = core::model::PanelDistribution::Split;
  model.layout.split_ratio.set(0.75f);
  return model;
}

// The model's stored parts, the layout aside.
bool same_stored_parts(const Model& a, const Model& b) {
  // Layout is left out because a restore keeps the one in the target. A restored model therefore
  // matches its snapshot in these five members, and the tests compare the layout separately.
  return a.domains == b.domains && a.texture_sets == b.texture_sets && a.surfaces == b.surfaces &&
         a.references == b.references && a.export_profile == b.export_profile;
}

// Runs the callback on an encoder over an in-memory sink and takes the bytes. A failed write is a
// non-fatal expectation, so the test goes on with whatever bytes were gathered.
Bytes encode(const std::function<codec::EncodeStatus(codec::ValueEncoder&)>& write) {
  codec::MemorySink sink;
  codec::ValueEncoder encoder(sink);
  EXPECT_TRUE(write(encoder));
  return sink.take_bytes();
}

// The values of the model's six stored fields, in declaration order, as the
// document writer writes them.
std::array<Bytes, 6> field_values(const Model& m) {
  // The position in this array is the field's number in the tests below: 0 is domains and 5 is the
  // export profile. It has to stay in step with kFieldNames.
  return {encode([&](auto& e) { return document::write_domain_container(e, m.domains); }),
          encode([&](auto& e) -> codec::EncodeStatus {
            (void)e.write_sequence_header(static_cast<std::uint32_t>(m.texture_sets.size()));
            // The sequence header has already announced the count, so exactly that many records
            // must follow. The first failing record ends the loop and its status reaches the
            // expectation in encode.
            for (const auto& set : m.texture_sets)
              if (auto w = document::write_texture_set_record(e, set); !w) return w;
            return {};
          }),
          encode([&](auto& e) { return document::write_surface_container(e, m.surfaces); }),
          encode([&](auto& e) { return document::write_panel_layout(e, m.layout); }),
          encode([&](auto& e) { return document::write_references_container(e, m.references); }),
          encode([&](auto& e) { return document::write_export_profile(e, m.export_profile); })};
}

// Same order as field_values, so one index picks both a key and the value that belongs to it.
constexpr const char* kFieldNames[] = {"domains", "texture_sets", "surfaces", "layout", "references", "export_profile"};

// A MessagePack value by hand: `header`, then the given pieces.
Bytes value(std::initializer_list<Bytes> pieces) { return codec_test::concat(pieces); }
Bytes key(std::string_view name) { return codec_test::mp_str(name); }
// `depth` arrays of one element inside one another around nil.
Bytes nested_arrays(std::size_t depth) {
  // 0x91 is a MessagePack array of one element and 0xc0 is nil, so a depth of 3 gives 91 91 91 c0.
  Bytes out(depth, 0x91);
  out.push_back(0xc0);
  return out;
}

// Holds one model, one history and one set of notifications for a test. HistoryTarget takes the
// model by reference, so undo and redo change the member that the test then inspects.
class ModelSnapshotRestore : public HistoryFolders {
 protected:
  // Pushes a model step whose "model" file holds `file`, undoes it and
  // reports what the readers said of the file ("ok" or the error's text).
  std::string undo_with_file(const Bytes& file) {
    auto entry = HistoryEntry::make("history.texture_set.create");
    EXPECT_TRUE(write_snapshot_file(entry, document::kModelSnapshotFile, file));
    // Has to happen before the entry is moved into the recorder. The reading goes to a scratch
    // model, so the fixture's model is still unchanged when the undo starts.
    const std::string said = read_directly(folder_of(entry) / document::kModelSnapshotFile);
    history.push(std::make_unique<ModelRecorder>(std::move(entry)));
    HistoryTarget target{model, &readers, notifications.get()};
    // Undo succeeds even for a file that cannot be read; whether the snapshot was applied shows in
    // the model and the notifications, not in this result.
    EXPECT_TRUE(history.undo(1, target)) << "the current model is saved first: the step survives";
    return said;
  }

  // The readers' verdict on a file, on a model of its own.
  std::string read_directly(const fs::path& file) {
    Model scratch = current_model();
    auto read = readers.restore_model_snapshot(file, scratch);
    return read ? "ok" : read.error().to_string();
  }

  std::vector<std::string> posted() const {
    std::vector<std::string> out;
    for (const auto& n : notifications->snapshot()) out.push_back(n.message);
    return out;
  }
  // Replaces the object, so a HistoryTarget made earlier holds a dangling pointer afterwards.
  // Build a new target after calling this.
  void forget_notifications() { notifications = std::make_unique<application::notification::Notifications>(); }

  DocumentSnapshotReaders readers;
  std::unique_ptr<application::notification::Notifications> notifications =
      std::make_unique<application::notification::Notifications>();
  History history;
  Model model = current_model();
};

TEST_F(ModelSnapshotRestore, UndoAndRedoSwapTheWholeModelAndKeepTheLayout) {
  model = stored_model();
  // The snapshot is taken from the model as it stands, so the step must be made before the model
  // is replaced below.
  auto step = ModelRecorder::make(HistoryEntry::make("history.texture_set.create"), model);
  ASSERT_TRUE(step);
  history.push(std::move(*step));
  const Model stored = model;
  model = current_model();
  const Model current = model;

  HistoryTarget target{model, &readers, notifications.get()};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_TRUE(same_stored_parts(model, stored)) << "domains, texture sets texel for texel, surfaces, references "
                                                   "and the export profile come back";
  EXPECT_EQ(model.layout, current.layout) << "the layout on screen stays";
  // Runtime and display data are not part of the snapshot, so restored surfaces and texture sets
  // must arrive without them rather than with leftovers of the replaced model.
  for (const auto& surface : model.surfaces.surfaces) EXPECT_FALSE(surface.runtime.has_value()) << "to be rebuilt";
  for (const auto& set : model.texture_sets) EXPECT_FALSE(set.display.has_value()) << "to be rebuilt";

  // Redo is compared with the whole model, layout included, because neither direction may touch
  // the layout.
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(model, current) << "redo puts back what undo replaced";
  // A second undo shows that the redo left a usable step behind it.
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_TRUE(same_stored_parts(model, stored));
  EXPECT_TRUE(posted().empty()) << "steps that restore say nothing";
}

TEST_F(ModelSnapshotRestore, SnapshotFormsAndDamage) {
  const auto f = field_values(stored_model());
  // Builds a map from field numbers plus raw extra pairs. The header 0x80 | count holds at most 15
  // entries: six fields and one extra give 0x87. Extras are appended unchecked, which is how
  // duplicate and malformed keys get in.
  auto named = [&](std::initializer_list<int> order, std::initializer_list<std::pair<Bytes, Bytes>> extra = {}) {
    Bytes out = {static_cast<std::uint8_t>(0x80 | (order.size() + extra.size()))};
    for (int i : order) out = value({out, key(kFieldNames[i]), f[static_cast<std::size_t>(i)]});
    for (const auto& [k, v] : extra) out = value({out, k, v});
    return out;
  };
  // Builds an array with header 0x90 | count. The index wraps at six, so with a count of 7 the
  // last element is the domains value again: well formed in itself, but one too many.
  auto positional = [&](std::size_t count) {
    Bytes out = {static_cast<std::uint8_t>(0x90 | count)};
    for (std::size_t i = 0; i < count; ++i) out = value({out, f[i % 6]});
    return out;
  };
  // The value is already encoded, so write_encoded passes it through as it is and the damage made
  // by hand survives into the compressed stream.
  auto compressed = [](const Bytes& v) { return zstd_value([&](auto& e) { (void)e.write_encoded(v); }); };
  // 0x86 is a map of six. The keys are the single bytes 0 to 5, which MessagePack reads as small
  // integers, each followed by the field of that number.
  Bytes by_index = {0x86};
  for (std::uint8_t i = 0; i < 6; ++i) by_index = value({by_index, {i}, f[i]});
  const Bytes written = compressed(named({0, 1, 2, 3, 4, 5}));
  // Half of the compressed bytes: the frame begins properly and then ends early, so the failure
  // comes from the stream and not from the values.
  const Bytes cut(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(written.size() / 2));

  // An expected text of "?" means the file must fail, whatever the wording. The nesting rows lie
  // on either side of the budget: 1000 arrays are skipped, 1100 are refused. The key d0 00 is also
  // the integer 0, but in its int 8 form, which is refused although the one-byte form is accepted
  // as a position.
  struct Row {
    const char* name;
    Bytes file;
    std::string said;  // "ok": the snapshot is applied
  } rows[] = {
      {"map as written", written, "ok"},
      {"array of the six fields", compressed(positional(6)), "ok"},
      {"keys in reverse order", compressed(named({5, 4, 3, 2, 1, 0})), "ok"},
      {"keys by position", compressed(by_index), "ok"},
      {"extra keys skipped, however nested", compressed(named({0, 1, 2, 3, 4, 5}, {{key("extra"), nested_arrays(1000)},
                                                                                  {{0x06}, nested_arrays(3)}})),
       "ok"},
      {"extra value nested past the budget", compressed(named({0, 1, 2, 3, 4, 5}, {{key("extra"), nested_arrays(1100)}})),
       "nesting limit exceeded"},
      {"array of five", compressed(positional(5)), "invalid length 5, expected struct Model with 6 elements"},
      {"array of seven", compressed(positional(7)), "container had a different number of elements, expected 6"},
      {"no export profile", compressed(named({0, 1, 2, 3, 4})), "missing field `export_profile`"},
      {"domains twice", compressed(named({0, 1, 2, 3, 4, 5}, {{key("domains"), f[0]}})), "duplicate field `domains`"},
      {"key as int 8", compressed(named({0, 1, 2, 3, 4, 5}, {{{0xd0, 0x00}, f[0]}})),
       "invalid type: integer `0`, expected field identifier"},
      {"stream cut in the middle", cut, "I/O error while reading a marker: incomplete frame"},
      {"not compressed", named({0, 1, 2, 3, 4, 5}), "?"},
      {"empty file", {}, "?"},
  };
  for (const auto& row : rows) {
    // Model and notifications start afresh for each row, so an applied snapshot or a posted
    // message cannot leak into the next row's checks.
    model = current_model();
    const Model before = model;
    forget_notifications();
    const std::string said = undo_with_file(row.file);
    if (std::string(row.said) != "?") {
      EXPECT_EQ(said, row.said) << row.name;
    }
    // The verdict comes from the direct reading on the scratch model; the checks below then
    // require the undo to have come to the same result.
    const bool applied = said == "ok";
    EXPECT_EQ(applied, std::string(row.said) == "ok") << row.name << ": " << said;
    EXPECT_EQ(model.layout, before.layout) << row.name;
    if (applied) {
      EXPECT_TRUE(same_stored_parts(model, stored_model())) << row.name;
      EXPECT_TRUE(posted().empty()) << row.name;
    } else {
      EXPECT_EQ(model, before) << row.name << ": a snapshot that does not read changes nothing";
      // Comparing the whole list also fails if the message is posted twice or accompanied by
      // another.
      EXPECT_EQ(posted(), std::vector<std::string>{core::i18n::translate_key(kStepNotRestoredKey)})
          << row.name << ": and says so";
    }
    EXPECT_EQ(history.redo_steps().size(), 1u) << row.name << ": the inverse step was recorded";
    // Drops the inverse step, so that the next row again finds exactly one redo step.
    history.clear();
  }
}

TEST_F(ModelSnapshotRestore, MissingFileOrReadersChangeNothingAndSaySo) {
  // Recorded from the stored model while the fixture holds the current one, so a restore that did
  // happen would show as a difference.
  auto step = ModelRecorder::make(HistoryEntry::make("history.texture_set.create"), stored_model());
  ASSERT_TRUE(step);
  // Removes the file alone and leaves the entry's folder. It must come before the push, which
  // moves the step away.
  fs::remove(folder_of(**step) / document::kModelSnapshotFile);
  history.push(std::move(*step));
  const Model before = model;
  HistoryTarget target{model, &readers, notifications.get()};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model, before);
  EXPECT_EQ(posted().size(), 1u);
  EXPECT_TRUE(fs::exists(folder_of(*history.redo_steps().back()) / document::kModelSnapshotFile))
      << "the inverse step holds the current model";

  forget_notifications();
  // The file of the step being redone exists, as checked above, so the absent readers are what
  // stops this restore.
  HistoryTarget without_readers{model, nullptr, notifications.get()};
  ASSERT_TRUE(history.redo(1, without_readers));
  EXPECT_EQ(model, before);
  EXPECT_EQ(posted().size(), 1u) << "a state without readers restores nothing, and says so";
}

TEST_F(ModelSnapshotRestore, LayerSpansReadTheSameLayersAsTheModelSnapshot) {
  // Deleting the two layers of the stored texture set "Body", then undoing
  // it: the layers come back through the same readers, texel for texel.
  model = stored_model();
  const Model stored = model;
  // The layers are recorded while they are still in the model; clearing them first would leave
  // nothing to bring back.
  auto entry = document::replace_layer_span_result(HistoryEntry::make("history.layer.delete"), model, {1, 0, 2, 0});
  ASSERT_TRUE(entry);
  history.push(std::make_unique<LayersRecorder>(std::move(*entry)));
  model.texture_sets[1].layers.clear();
  // The active index is reset along with the layers, since it would otherwise point into an empty
  // list.
  model.texture_sets[1].active_layer_idx.reset();

  HistoryTarget target{model, &readers, notifications.get()};
  ASSERT_TRUE(history.undo(1, target));
  // Compares the whole list, so the other texture sets must have stayed as they were too.
  EXPECT_EQ(model.texture_sets, stored.texture_sets);
  ASSERT_TRUE(history.redo(1, target));
  // Redo restores the span as it was just before the undo, which is no layers.
  EXPECT_TRUE(model.texture_sets[1].layers.empty());
  EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace history_test
