/*
 * Tests how a model's layer, texture set and surface settings are captured, written as
 * MessagePack, read back and used as an undo step. The first tests pin the written bytes;
 * hand-built records then fix which departures from that form `decode_scene_snapshot` accepts and
 * the exact error text for the others. The recorder tests make a step from the model before
 * editing it, so that its `scene.bin` holds the old values, then restore it directly or through
 * `History`. A restore first saves the current values in an inverse step with a folder of its own,
 * which is what makes redo possible.
 */
#include "core/state/history/scene_snapshot.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/model/document/surface_writer.hpp"
#include "core/model/document/tests/reader_test_support.hpp"
#include "core/state/history/history.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using core::model::Model;
using mathlib::color::BlendMode;
using reader_test::Bytes;
using reader_test::concat;
using reader_test::hex;
using reader_test::str;
using reader_test::to_hex;

// The assertion sits in a lambda returning nothing, as gtest's fatal assertions require. A failed
// write therefore ends only the lambda: the test is marked as failed, but the caller still goes on
// with whatever `encode` returns.
Bytes encode_scene(const Model& model) {
  return reader_test::encode([&](auto& e) { ASSERT_TRUE(write_scene_recorder_data(e, capture_scene(model))); });
}

// The sum is 1 byte for the map of three (83), 15 + 1 for `active_surface` and nil (c0), 9 + 1 for
// `surfaces` and an empty list (90), and 13 + 1 for `texture_sets` and its empty list. An unset
// index is written as nil and an empty list as a list, so no key is left out.
TEST(SceneSnapshot, EmptyModelIsFortyOneBytes) {
  EXPECT_EQ(to_hex(encode_scene(Model{})),
            "83 ae 61 63 74 69 76 65 5f 73 75 72 66 61 63 65 c0 a8 73 75 72 66 61 63 65 73 90 ac 74 65 78 74 75 72 65 "
            "5f 73 65 74 73 90");
}

TEST(SceneSnapshot, LayerRecordsAsTheStoredFormGivesThem) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {}));
  model.texture_sets[0].layers.push_back(layer_named("Base"));
  // Has the same name as the layer before it: layers are recorded in list order, so equal names
  // must still give two records.
  model.texture_sets[0].layers.push_back(layer_named("Base", 0.5f, true, BlendMode::Multiply));
  model.texture_sets[0].active_layer_idx = 0;
  const std::string bytes = to_hex(encode_scene(model));
  // A layer is a map of four (84). Its factor is a big-endian float behind the marker ca: 3f 80 00
  // 00 is 1.0 here, and 3f 00 00 00 in the next record is 0.5.
  const std::string base_mix =
      "84 a4 6e 61 6d 65 a4 42 61 73 65 ac 62 6c 65 6e 64 5f 66 61 63 74 6f 72 ca 3f 80 00 00 a7 76 69 73 69 62 6c 65 "
      "c3 aa 62 6c 65 6e 64 5f 6d 6f 64 65 a3 4d 69 78";
  const std::string base_multiply =
      "84 a4 6e 61 6d 65 a4 42 61 73 65 ac 62 6c 65 6e 64 5f 66 61 63 74 6f 72 ca 3f 00 00 00 a7 76 69 73 69 62 6c 65 "
      "c3 aa 62 6c 65 6e 64 5f 6d 6f 64 65 a8 4d 75 6c 74 69 70 6c 79";
  // Guards the hand-typed hex before it is compared with anything. The second record is five bytes
  // longer because `Multiply` has five letters more than `Mix`.
  ASSERT_EQ(hex(base_mix).size(), 53u);
  ASSERT_EQ(hex(base_multiply).size(), 58u);
  // The texture set: its name, active layer 0 as the single byte 00, then
  // the two layer records.
  const std::string expected_tail =
      to_hex(concat({hex("ac"), Bytes{'t', 'e', 'x', 't', 'u', 'r', 'e', '_', 's', 'e', 't', 's'}, hex("91 83"),
                     str("name"), str("T"), str("active_layer_idx"), hex("00"), str("layers"), hex("92"),
                     hex(base_mix), hex(base_multiply)}));
  // Comparing only the end keeps the test to the texture sets, which are written last; the keys
  // before them are pinned by the other byte tests.
  EXPECT_TRUE(bytes.ends_with(expected_tail)) << bytes;

  // Without an active layer the key stays and nil (c0) follows it, which a reader can tell apart
  // from layer 0, stored as 00.
  model.texture_sets[0].active_layer_idx.reset();
  EXPECT_NE(to_hex(encode_scene(model)).find(to_hex(concat({str("active_layer_idx"), hex("c0")}))), std::string::npos);
}

// A layer's opacity outside [0, 1] (or NaN) in a snapshot file comes back
// held within, as the document reader holds it.
TEST(SceneSnapshot, OpacitiesReadBackWithinUnit) {
  // NaN compares unequal to everything, itself included, so the first row passes only if reading
  // has turned it into a real 0. Infinity goes to the nearer bound, and a value already in range
  // comes back unchanged.
  const struct {
    float stored, read;
  } rows[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, {2.0f, 1.0f}, {-0.5f, 0.0f},
              {std::numeric_limits<float>::infinity(), 1.0f}, {0.25f, 0.25f}};
  for (const auto& row : rows) {
    Model model;
    model.texture_sets.push_back(texture_set("T", {}));
    model.texture_sets[0].layers.push_back(layer_named("L", row.stored));
    const auto decoded = decode_scene_snapshot(encode_scene(model));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->texture_sets[0].layers[0].blend_factor, row.read) << row.stored;
  }
}

TEST(SceneSnapshot, SurfaceRecordsCarryTheWholeSymmetryRecord) {
  Model model;
  model.surfaces.surfaces.push_back(surface_named("Body"));
  model.surfaces.surfaces[0].visibility_solo = true;
  // Points past the empty list of texture sets. Capturing and writing take the index as it stands;
  // links are checked when a snapshot is restored, as `UnusableFilesChangeNothing` shows.
  model.surfaces.surfaces[0].texture_set_idx = 3;
  model.surfaces.surfaces[0].symmetry.axis = {false, false, true};
  model.surfaces.active_surface_idx = 0;
  // The expected symmetry bytes come from the document's own writer, so the test ties the snapshot
  // to that format instead of repeating it. A change to the document's record changes stored
  // snapshots as well.
  const Bytes symmetry = reader_test::encode(
      [&](auto& e) { (void)core::model::document::write_symmetry_config(e, model.surfaces.surfaces[0].symmetry); });
  const Bytes expected = concat({hex("83"), str("active_surface"), hex("00"), str("surfaces"), hex("91 85"),
                                 str("name"), str("Body"), str("visibility_mute"), hex("c2"), str("visibility_solo"),
                                 hex("c3"), str("texture_set_idx"), hex("03"), str("symm_config"), symmetry,
                                 str("texture_sets"), hex("90")});
  EXPECT_EQ(to_hex(encode_scene(model)), to_hex(expected));
}

// Stored records, built by hand, for the reading rules.
const Bytes kSymmetry = reader_test::encode([](auto& e) { (void)core::model::document::write_symmetry_config(e, {}); });

// The factor and the mode arrive already encoded, so that a case can put a value of the wrong type
// or in another notation in their place.
Bytes layer_map(std::string_view name, const Bytes& blend_factor, const Bytes& blend_mode) {
  return concat({hex("84"), str("name"), str(name), str("blend_factor"), blend_factor, str("visible"), hex("c3"),
                 str("blend_mode"), blend_mode});
}

// The layer goes in last and unwrapped, so its final bytes are also the final bytes of the file.
// The case that cuts the file inside the last layer depends on this.
Bytes scene_with_layer(const Bytes& layer) {
  return concat({hex("83"), str("active_surface"), hex("c0"), str("surfaces"), hex("90"), str("texture_sets"),
                 hex("91 83"), str("name"), str("T"), str("active_layer_idx"), hex("c0"), str("layers"), hex("91"),
                 layer});
}

TEST(SceneSnapshot, ReadingRules) {
  // The two surfaces each lack one key. The texture set link is optional and reads as none, while
  // `visibility_solo` is required and its absence is an error.
  const Bytes surface_without_set = concat({hex("84"), str("name"), str("S"), str("visibility_mute"), hex("c2"),
                                            str("visibility_solo"), hex("c3"), str("symm_config"), kSymmetry});
  const Bytes surface_without_solo = concat({hex("84"), str("name"), str("S"), str("visibility_mute"), hex("c2"),
                                             str("texture_set_idx"), hex("c0"), str("symm_config"), kSymmetry});
  // Puts `active_surface` last, unlike the writer, to show that key order is free. Its value 1 is
  // past the single surface, and decoding still accepts it.
  auto scene_with_surface = [](const Bytes& s) {
    return concat({hex("83"), str("surfaces"), hex("91"), s, str("texture_sets"), hex("90"), str("active_surface"),
                   hex("01")});
  };
  // Leaves out `active_surface` altogether, which reads as unset, so each outcome depends on the
  // texture set alone.
  auto with_set = [](const Bytes& set) {
    return concat({hex("82"), str("surfaces"), hex("90"), str("texture_sets"), hex("91"), set});
  };
  // Records may be maps or arrays, and map keys may be names or field positions. Unknown keys are
  // skipped with their whole value, even a nested one, and bytes after the snapshot are ignored. A
  // byte string counts as a list of integers: an empty one passes as an empty list, while the
  // single byte 05 fails because 5 is not a surface.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string outcome;
  } cases[] = {
      {"surface without texture_set_idx", scene_with_surface(surface_without_set), "ok"},
      {"surface without visibility_solo", scene_with_surface(surface_without_solo),
       "missing field `visibility_solo`"},
      {"texture set with an extra key",
       with_set(concat({hex("84"), str("padding"), hex("81 a1 61 92 01 02"), str("name"), str("T"), str("layers"),
                        hex("90"), str("active_layer_idx"), hex("00")})),
       "ok"},
      {"texture set as an array of 3", with_set(concat({hex("93"), str("T"), hex("c0 90")})), "ok"},
      {"texture set as an array of 2", with_set(concat({hex("92"), str("T"), hex("c0")})),
       "invalid length 2, expected struct SceneRecorderTextureSetData with 3 elements"},
      {"layer keys as numbers, key 7 skipped",
       scene_with_layer(concat({hex("85 00"), str("L"), hex("07 93 01 02 03 01 01 02 c3 03"), str("SoftLight")})), "ok"},
      {"blend_factor as integer 1", scene_with_layer(layer_map("L", hex("01"), str("Mix"))), "ok"},
      {"blend_factor as text", scene_with_layer(layer_map("L", str("1"), str("Mix"))),
       "unexpected marker 0xa1"},
      {"blend mode by index", scene_with_layer(layer_map("L", hex("01"), hex("0a"))), "ok"},
      {"blend mode as a one-entry map", scene_with_layer(layer_map("L", hex("01"), concat({hex("81"), str("SoftLight"), hex("c0")}))), "ok"},
      {"blend mode in lower case", scene_with_layer(layer_map("L", hex("01"), str("softlight"))),
       "unknown variant `softlight`, expected one of `Mix`, `Interpolate`, `Multiply`, `Screen`, `Overlay`, "
       "`Darken`, `Lighten`, `ColorDodge`, `ColorBurn`, `HardLight`, `SoftLight`, `Difference`, `Exclusion`"},
      {"surfaces as an empty byte string",
       concat({hex("83"), str("active_surface"), hex("c0"), str("surfaces"), hex("c4 00"), str("texture_sets"), hex("90")}),
       "ok"},
      {"surfaces as a byte string of one byte",
       concat({hex("82"), str("surfaces"), hex("c4 01 05"), str("texture_sets"), hex("90")}),
       "invalid type: integer `5`, expected struct SceneRecorderSurfaceData"},
      {"top level as an array of nil and two empty lists", hex("93 c0 90 90"), "ok"},
      {"negative active surface", hex("83 00 ff 01 90 02 90"), "invalid value: integer `-1`, expected usize"},
      {"float active surface", hex("83 00 ca 3f 80 00 00 01 90 02 90"),
       "invalid type: floating point `1.0`, expected usize"},
      {"map without texture_sets", concat({hex("81"), str("surfaces"), hex("90")}), "missing field `texture_sets`"},
      {"valid snapshot followed by other bytes", concat({hex("93 c0 90 90"), hex("ff ff c1")}), "ok"},
      {"cut inside the last layer", [] {
         // Taking two bytes off the end leaves the mode as a3 4d: a string announced as three
         // bytes long with only the `M` of `Mix` present.
         Bytes b = scene_with_layer(layer_map("L", hex("01"), str("Mix")));
         b.resize(b.size() - 2);
         return b;
       }(),
       "I/O error while reading data: failed to fill whole buffer"},
  };
  for (const auto& c : cases) EXPECT_EQ(reader_test::outcome(decode_scene_snapshot(c.bytes)), c.outcome) << c.name;

  // The table compares only success or error text, so the values of some accepted cases are
  // checked here. Index 0a is 10, and counting from 0 in the variant list above gives `SoftLight`.
  auto soft = decode_scene_snapshot(scene_with_layer(layer_map("L", hex("01"), hex("0a"))));
  ASSERT_TRUE(soft);
  EXPECT_EQ(soft->texture_sets[0].layers[0].blend_mode, BlendMode::SoftLight);
  EXPECT_EQ(soft->texture_sets[0].layers[0].blend_factor, 1.0f);
  // Keys 0 to 3 stand for name, factor, visibility and mode. Key 7 and its list of three are
  // skipped, and the integer 1 becomes the factor 1.0.
  auto numbered = decode_scene_snapshot(
      scene_with_layer(concat({hex("85 00"), str("L"), hex("07 93 01 02 03 01 01 02 c3 03"), str("SoftLight")})));
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->texture_sets[0].layers[0], (SceneRecorderLayerData{"L", 1.0f, true, BlendMode::SoftLight}));
  auto no_set = decode_scene_snapshot(scene_with_surface(surface_without_set));
  ASSERT_TRUE(no_set);
  EXPECT_FALSE(no_set->surfaces[0].texture_set_idx);
  EXPECT_EQ(no_set->active_surface, 1u);
}

class SceneRecorderTest : public HistoryFolders {};

TEST_F(SceneRecorderTest, RenameUndoRedo) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {"Base", "Top"}));
  HistoryTarget target{model};
  History history;
  // Must come before the rename: the step stores the model as it is at this moment, and undo
  // brings back exactly that.
  auto step = SceneRecorder::make(HistoryEntry::make("history.layer.rename"), model);
  ASSERT_TRUE(step);
  // Taken now because the push below moves the step out of `step`.
  const fs::path undo_folder = folder_of(**step);
  model.texture_sets[0].layers[1].name = "Renamed";
  history.push(std::move(*step));

  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[1].name, "Top");
  // Undo has replaced the step by its inverse, which needs a different folder so that writing the
  // current values does not overwrite the file being restored.
  const fs::path redo_folder = folder_of(*history.redo_steps()[0]);
  EXPECT_NE(redo_folder, undo_folder);
  EXPECT_TRUE(fs::exists(redo_folder / "scene.bin"));
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[1].name, "Renamed");
  EXPECT_TRUE(fs::exists(folder_of(*history.undo_steps()[0]) / "scene.bin"));
}

// Stored and current items are paired by index, not by name. Layers 0 and 1 take over `a` and `b`,
// the stored third layer has no counterpart and is dropped, and the second texture set and
// surface, which were not stored, stay as they are.
TEST_F(SceneRecorderTest, RestoreByPosition) {
  Model before;
  before.texture_sets.push_back(texture_set("T", {"a", "b", "c"}));
  before.texture_sets[0].layers[2].blend_mode = BlendMode::Screen;
  before.surfaces.surfaces.push_back(surface_named("first"));
  before.surfaces.surfaces[0].symmetry.uv_axis = {true, true};
  auto step = SceneRecorder::make(HistoryEntry::make("x"), before);
  ASSERT_TRUE(step);

  Model now;
  now.texture_sets.push_back(texture_set("T2", {"A", "B"}));
  now.texture_sets[0].layers[1].blend_factor = 0.25f;
  now.texture_sets.push_back(texture_set("extra set", {"keep"}));
  now.surfaces.surfaces.push_back(surface_named("FIRST"));
  now.surfaces.surfaces.push_back(surface_named("second, not stored"));
  HistoryTarget target{now};
  // The entry passed in is for the inverse, not for the step being restored.
  auto inverse = (*step)->restore(HistoryEntry::make("x"), target);
  EXPECT_EQ(now.texture_sets[0].name, "T");
  EXPECT_EQ(now.texture_sets[0].layers.size(), 2u) << "restores no list structure";
  EXPECT_EQ(now.texture_sets[0].layers[0].name, "a");
  EXPECT_EQ(now.texture_sets[0].layers[1].name, "b");
  EXPECT_EQ(now.texture_sets[0].layers[1].blend_factor, 1.0f);
  EXPECT_EQ(now.texture_sets[1].name, "extra set");
  EXPECT_EQ(now.surfaces.surfaces[0].name, "first");
  EXPECT_EQ(now.surfaces.surfaces[0].symmetry.uv_axis, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(now.surfaces.surfaces[1].name, "second, not stored");

  // Reading the inverse's file shows that it was captured before the restore changed the model: it
  // has `T2` and 0.25, not `T` and 1.0.
  auto saved = decode_scene_snapshot(read_file(folder_of(*inverse) / "scene.bin"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->texture_sets[0].name, "T2") << "the inverse holds the values before the restore";
  EXPECT_EQ(saved->texture_sets[0].layers[1].blend_factor, 0.25f);
}

TEST_F(SceneRecorderTest, UnusableFilesChangeNothing) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {"a", "b"}));
  model.surfaces.surfaces.push_back(surface_named("s"));
  auto stored = capture_scene(model);
  // The new names act as markers: if a restore applies even part of one of these files, `changed`
  // turns up in the model.
  stored.texture_sets[0].name = "changed";
  stored.texture_sets[0].layers[0].name = "changed";
  const Bytes good = reader_test::encode([&](auto& e) { (void)write_scene_recorder_data(e, stored); });
  // Each of the three variants is well-formed but has one index exactly one past the end: layer 2
  // of two, texture set 1 of one, and surface 1 of one. They decode, so the restore has to check
  // them against the lists before it writes anything.
  auto out_of_range = stored;
  out_of_range.texture_sets[0].active_layer_idx = 2;
  auto bad_surface_link = stored;
  bad_surface_link.surfaces[0].texture_set_idx = 1;
  auto bad_active_surface = stored;
  bad_active_surface.active_surface = 1;
  struct Case {
    const char* name;
    std::optional<Bytes> file;  // none: the file is deleted
  } cases[] = {
      {"deleted", std::nullopt},
      {"cut in the middle of a record", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 3))},
      {"active layer past the layers", reader_test::encode([&](auto& e) { (void)write_scene_recorder_data(e, out_of_range); })},
      {"texture set link past the sets", reader_test::encode([&](auto& e) { (void)write_scene_recorder_data(e, bad_surface_link); })},
      {"active surface past the surfaces", reader_test::encode([&](auto& e) { (void)write_scene_recorder_data(e, bad_active_surface); })},
  };
  for (const auto& c : cases) {
    // Each round makes a new step and then replaces or deletes its file, so the damage is met only
    // at restore time.
    auto step = SceneRecorder::make(HistoryEntry::make("x"), model);
    ASSERT_TRUE(step);
    const fs::path file = folder_of(**step) / "scene.bin";
    if (c.file) write_file(file, *c.file);
    else fs::remove(file);
    HistoryTarget target{model};
    auto inverse = (*step)->restore(HistoryEntry::make("x"), target);
    EXPECT_EQ(model.texture_sets[0].name, "T") << c.name;
    EXPECT_EQ(model.texture_sets[0].layers[0].name, "a") << c.name << ": not even the fields before the damage";
    EXPECT_FALSE(model.texture_sets[0].active_layer_idx) << c.name;
    // An unusable file still yields an inverse with a readable file, equal to the unchanged model.
    auto saved = decode_scene_snapshot(read_file(folder_of(*inverse) / "scene.bin"));
    ASSERT_TRUE(saved) << c.name;
    EXPECT_EQ(*saved, capture_scene(model)) << c.name << ": the inverse holds the current values";
  }
}

TEST_F(SceneRecorderTest, FailedCaptureGivesNoStep) {
  Model model;
  block_history_folder();
  // Kept in a variable because a failed `make` returns no step from which to ask for the folder
  // afterwards.
  auto entry = HistoryEntry::make("x");
  auto step = SceneRecorder::make(entry, model);
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error(), FileError::Kind::FileSystemPermissionDenied);
  // Lifted before the check below, so that looking for the folder is not itself hindered by the
  // block.
  unblock_history_folder();
  EXPECT_FALSE(fs::exists(folder_of(entry)));
}

}  // namespace
}  // namespace history_test
