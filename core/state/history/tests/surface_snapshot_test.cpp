/*
 * Tests the snapshot of a single surface: its index, normal map, symmetry and triangle states,
 * stored as `surface.bin` in an undo step's folder. Byte comparisons pin the written form, and a
 * table of hand-built records fixes what `decode_surface_snapshot` accepts and how it words its
 * errors. The recorder tests make a step before editing the surface and then restore it, directly
 * or through `History`. They check that derived data is marked for rebuilding and that a step
 * whose surface has gone is discarded together with its files.
 */
#include "core/state/history/surface_snapshot.hpp"

#include <gtest/gtest.h>

#include "core/model/document/surface_writer.hpp"
#include "core/model/document/tests/reader_test_support.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/history/history.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using core::model::Model;
using core::model::TriangleState;
using reader_test::Bytes;
using reader_test::concat;
using reader_test::hex;
using reader_test::str;
using reader_test::to_hex;

// A default symmetry record, used both as the expected bytes of an untouched surface and as
// readable input for the decoder.
const Bytes kSymmetry = reader_test::encode([](auto& e) { (void)core::model::document::write_symmetry_config(e, {}); });

class SurfaceRecorderTest : public HistoryFolders {
 protected:
  // The "surface.bin" that the recorder's snapshot of `surface` at
  // `surface_idx` leaves in a new entry's folder.
  Bytes snapshot_file(const core::model::MeshSurface& surface, std::size_t surface_idx) {
    // Uses a non-fatal check because gtest's fatal ones cannot stand in a function that returns a
    // value. If the write fails, the read below is still attempted.
    const HistoryEntry entry = HistoryEntry::make("x");
    EXPECT_TRUE(write_surface_snapshot(entry, surface, surface_idx));
    return read_file(folder_of(entry) / "surface.bin");
  }
};

// Triangle states are one byte string with two bytes per triangle, so two triangles give c4 04: 01
// 01 for the untouched one and 00 01 for the one set to {0, 1}.
TEST_F(SurfaceRecorderTest, WrittenFileBytes) {
  auto surface = surface_named("s", 2);
  surface.source_triangle_states[1] = TriangleState{0, 1};
  EXPECT_EQ(to_hex(snapshot_file(surface, 3)),
            to_hex(concat({hex("84 ab"), Bytes{'s', 'u', 'r', 'f', 'a', 'c', 'e', '_', 'i', 'd', 'x'}, hex("03 aa"),
                           Bytes{'n', 'o', 'r', 'm', 'a', 'l', '_', 'm', 'a', 'p'}, hex("c0 a8"),
                           Bytes{'s', 'y', 'm', 'm', 'e', 't', 'r', 'y'}, kSymmetry, hex("af"),
                           Bytes{'t', 'r', 'i', 'a', 'n', 'g', 'l', 'e', '_', 's', 't', 'a', 't', 'e', 's'},
                           hex("c4 04 01 01 00 01")})));

  // Index 300 no longer fits in one byte and is written as cd 01 2c, that is 1 * 256 + 44. The
  // normal map's record has just two entries, pixels and resolution; its single pixel takes three
  // bytes.
  auto empty = surface_named("no triangles");
  empty.normal_map = core::model::NormalMapData{core::model::SharedArray<std::uint8_t>({9, 8, 7}), {1, 1}, {}};
  const std::string bytes = to_hex(snapshot_file(empty, 300));
  EXPECT_TRUE(bytes.starts_with("84 ab 73 75 72 66 61 63 65 5f 69 64 78 cd 01 2c")) << bytes;
  EXPECT_NE(bytes.find(to_hex(concat({str("normal_map"), hex("82"), str("pixels"), hex("c4 03 09 08 07"),
                                      str("resolution"), hex("92 01 01")}))),
            std::string::npos);
  EXPECT_TRUE(bytes.ends_with("c4 00")) << "no triangles: an empty byte string";
}

// As a map, a record needs `surface_idx` and `triangle_states`, though the latter may be nil; the
// other two keys may be missing, unknown keys are skipped and a repeated key is an error. As an
// array it must have exactly four elements, in the order index, normal map, symmetry, states. Byte
// strings must divide evenly: three state bytes fail at two per triangle, and two pixel bytes fail
// at three per pixel.
TEST(SurfaceSnapshot, ReadingRules) {
  const Bytes states = hex("c4 04 01 01 00 01");
  struct Case {
    const char* name;
    Bytes bytes;
    std::string outcome;
  } cases[] = {
      {"symmetry before surface_idx, an extra key",
       concat({hex("85"), str("symmetry"), kSymmetry, str("visibility_mute"), hex("c3"), str("surface_idx"), hex("01"),
               str("triangle_states"), states, str("normal_map"), hex("c0")}),
       "ok"},
      {"only the required keys", concat({hex("82"), str("surface_idx"), hex("00"), str("triangle_states"), hex("c0")}),
       "ok"},
      {"array of four", concat({hex("94 00 c0 c0"), states}), "ok"},
      {"array of three", hex("93 00 c0 c0"), "invalid length 3, expected struct SurfaceRecorderData with 4 elements"},
      {"array of five", concat({hex("95 00 c0 c0"), states, hex("c0")}),
       "container had a different number of elements, expected 4"},
      {"without triangle_states", concat({hex("81"), str("surface_idx"), hex("00")}),
       "missing field `triangle_states`"},
      {"surface_idx twice", concat({hex("83"), str("surface_idx"), hex("00"), str("surface_idx"), hex("00"),
                                    str("triangle_states"), states}),
       "duplicate field `surface_idx`"},
      {"negative surface_idx", concat({hex("82"), str("surface_idx"), hex("ff"), str("triangle_states"), states}),
       "invalid value: integer `-1`, expected usize"},
      {"odd triangle bytes", concat({hex("82"), str("surface_idx"), hex("00"), str("triangle_states"), hex("c4 03 01 01 00")}),
       "byte length not aligned to element size"},
      {"triangle states as an array",
       concat({hex("82"), str("surface_idx"), hex("00"), str("triangle_states"), hex("92 01 01")}),
       "invalid type: sequence, expected byte array"},
      {"pixels not a multiple of 3",
       concat({hex("83"), str("surface_idx"), hex("00"), str("triangle_states"), states, str("normal_map"), hex("92"),
               reader_test::bin(hex("01 02")), hex("92 01 01")}),
       "byte length not aligned to element size"},
  };
  for (const auto& c : cases) EXPECT_EQ(reader_test::outcome(decode_surface_snapshot(c.bytes)), c.outcome) << c.name;

  // The checks below pick rows by position, so the first two cases have to stay at the top of the
  // table.
  auto extra = decode_surface_snapshot(cases[0].bytes);
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->surface_idx, 1u);
  EXPECT_TRUE(extra->symmetry);
  EXPECT_FALSE(extra->normal_map);
  ASSERT_TRUE(extra->triangle_states);
  EXPECT_EQ(*extra->triangle_states, (std::vector<TriangleState>{{1, 1}, {0, 1}}));
  auto bare = decode_surface_snapshot(cases[1].bytes);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->triangle_states) << "nil: no states stored";
  EXPECT_FALSE(bare->symmetry);
}

TEST_F(SurfaceRecorderTest, SelectionUndoRedo) {
  Model model;
  // The two surfaces differ in triangle count, and the step is for the second, so a restore that
  // went to the wrong index would show.
  model.surfaces.surfaces.push_back(surface_named("a", 1));
  model.surfaces.surfaces.push_back(surface_named("b", 3));
  auto& surface = model.surfaces.surfaces[1];
  const auto before = surface.source_triangle_states;
  auto& runtime = core::model::surface::surface_runtime(surface);
  // Cleared by hand so that finding the flags set after the undo proves that the restore set them.
  runtime.needs_source_rebuild = runtime.needs_query_rebuild = runtime.needs_gpu_refresh = false;
  HistoryTarget target{model};
  History history;
  // Captured before the two edits below; made after them, the step would restore the edited
  // states.
  auto step = SurfaceRecorder::make(HistoryEntry::make("history.tool.triangle_selection"), surface, 1);
  ASSERT_TRUE(step);
  history.push(std::move(*step));
  surface.source_triangle_states[0].selected = 0;
  surface.source_triangle_states[2].visible = 0;
  const auto after = surface.source_triangle_states;

  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(surface.source_triangle_states, before);
  // Looked up again instead of going through `runtime`, so the test does not rely on the undo
  // keeping the same runtime object.
  const auto* rebuilt = core::model::surface::find_surface_runtime(surface);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(rebuilt->needs_source_rebuild && rebuilt->needs_query_rebuild && rebuilt->needs_gpu_refresh)
      << "what derives from the states is rebuilt";
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(surface.source_triangle_states, after);
  EXPECT_EQ(model.surfaces.surfaces[0].source_triangle_states.size(), 1u) << "the other surface is untouched";
}

TEST_F(SurfaceRecorderTest, NormalMapAndSymmetry) {
  Model model;
  model.surfaces.surfaces.push_back(surface_named("s", 0));
  auto& surface = model.surfaces.surfaces[0];
  // Stores the surface without a normal map and with the default symmetry axis, the state that the
  // first restore must bring back.
  auto step = SurfaceRecorder::make(HistoryEntry::make("history.surface.import_normal_map"), surface, 0);
  ASSERT_TRUE(step);
  surface.normal_map = core::model::NormalMapData{core::model::SharedArray<std::uint8_t>({1, 2, 3}), {1, 1}, {}};
  surface.symmetry.axis = {false, true, false};
  HistoryTarget target{model};
  auto inverse = (*step)->restore(HistoryEntry::make("x"), target);
  EXPECT_FALSE(surface.normal_map) << "a normal map added since is removed";
  EXPECT_EQ(surface.symmetry.axis, (std::array<bool, 3>{true, false, false}));
  EXPECT_TRUE(surface.source_triangle_states.empty());

  // A stored file without symmetry keeps the surface's.
  surface.symmetry.axis = {false, false, true};
  // Replaces the inverse's file with one that has nil for both optional parts. The two mean
  // different things: nil for the normal map stands for having none, so a restore removes the
  // current one, while nil for the symmetry leaves the current setting alone.
  write_file(folder_of(*inverse) / "surface.bin",
             concat({hex("84"), str("surface_idx"), hex("00"), str("normal_map"), hex("c0"), str("symmetry"), hex("c0"),
                     str("triangle_states"), hex("c0")}));
  auto again = inverse->restore(HistoryEntry::make("x"), target);
  EXPECT_EQ(surface.symmetry.axis, (std::array<bool, 3>{false, false, true}));
}

TEST_F(SurfaceRecorderTest, StoredSurfaceGoneDiscardsTheStep) {
  Model model;
  model.surfaces.surfaces.push_back(surface_named("a", 1));
  model.surfaces.surfaces.push_back(surface_named("b", 1));
  HistoryTarget target{model};
  History history;
  auto step = SurfaceRecorder::make(HistoryEntry::make("x"), model.surfaces.surfaces[1], 1);
  ASSERT_TRUE(step);
  history.push(std::move(*step));
  // Index 1 is now past the end of the list, so the step has nothing left to be restored to.
  model.surfaces.surfaces.pop_back();
  // Differs from the selected state that a new triangle starts with, so a restore that landed on
  // the remaining surface by mistake would be noticed.
  model.surfaces.surfaces[0].source_triangle_states[0].selected = 0;
  auto undone = history.undo(1, target);
  ASSERT_FALSE(undone);
  EXPECT_EQ(history_message_error(undone.error()), "History message error: FileWriteFailed");
  EXPECT_EQ(model.surfaces.surfaces[0].source_triangle_states[0].selected, 0) << "nothing changed";
  // A failed undo drops the step instead of keeping it for another try or moving it to the redo
  // list. The history folder ends up empty, so neither the step nor an inverse leaves files
  // behind.
  EXPECT_TRUE(history.undo_steps().empty());
  EXPECT_TRUE(history.redo_steps().empty());
  EXPECT_TRUE(fs::is_empty(application::history::HistoryFolder::root().value()));
}

}  // namespace
}  // namespace history_test
