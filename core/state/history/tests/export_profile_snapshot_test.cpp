/*
 * Checks that export profile snapshots are written, restored and refused correctly. A recorder
 * saves the profile to export_profile.bin in its entry's folder; restoring it puts the texture
 * list back, clears the selection and yields an inverse step holding the profile it found. The
 * tests go from the exact bytes of an empty profile, through undo and redo in a history, to
 * hand-made files and a snapshot that cannot be written. Files are altered after the recorder is
 * made and before it restores, because making it writes the file.
 */
#include "core/state/history/export_profile_snapshot.hpp"

#include <gtest/gtest.h>

#include "application/notification/notifications.hpp"
#include "application/tracked/change_stamp.hpp"
#include "core/model/document/tests/reader_test_support.hpp"
#include "core/state/history/history.hpp"
#include "core/state/history/lz4_block.hpp"
#include "core/state/history/recorded_step.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using core::model::ExportChannel;
using core::model::ExportTexture;
using core::model::Model;
using reader_test::Bytes;
using reader_test::concat;
using reader_test::hex;
using reader_test::str;
using reader_test::to_hex;

// Two textures made from the same arguments compare equal although their change stamps differ,
// which lets the tests compare restored textures with newly made ones.
ExportTexture texture(std::string name, std::size_t set) {
  ExportTexture t;
  t.name_format = core::model::SharedText(std::move(name));
  t.texture_set = set;
  t.channels[0] = ExportChannel{1, 0};
  return t;
}

class ExportProfileRecorderTest : public HistoryFolders {};

TEST_F(ExportProfileRecorderTest, EmptyProfileFileIsSixteenBytes) {
  auto step = ExportProfileRecorder::make(HistoryEntry::make("history.export.create"), {});
  ASSERT_TRUE(step);
  // 0b 00 00 00 is the content length, 11, low byte first. b0 is an LZ4 token for 11 literals and
  // no match. Then come a map of one (81), the eight-letter string "textures" (a8 and its letters)
  // and an empty array (90): 4 + 1 + 11 = 16 bytes.
  EXPECT_EQ(to_hex(read_file(folder_of(**step) / "export_profile.bin")),
            "0b 00 00 00 b0 81 a8 74 65 78 74 75 72 65 73 90");
}

TEST_F(ExportProfileRecorderTest, UndoRedoRestoresTheListWithoutSelectionAndWithNewStamps) {
  Model model;
  model.export_profile.textures = {texture("albedo", 0)};
  HistoryTarget target{model};
  History history;
  // Recorded before the change below, so the snapshot holds the one-texture list.
  auto step = ExportProfileRecorder::make(HistoryEntry::make("history.export.add"), model.export_profile);
  ASSERT_TRUE(step);
  history.push(std::move(*step));
  model.export_profile.textures.push_back(texture("roughness", 1));
  model.export_profile.selected_texture = 1;
  const auto after = model.export_profile.textures;

  // Drawn just before the undo, so a restored field with a greater stamp must have been stamped
  // during the undo. A field that kept an older stamp would not count as changed.
  const std::uint64_t before_undo = application::tracked::ChangeStamp::next();
  ASSERT_TRUE(history.undo(1, target));
  ASSERT_EQ(model.export_profile.textures.size(), 1u);
  EXPECT_EQ(model.export_profile.textures[0], texture("albedo", 0));
  // The selection was 1, which would lie past the end of the restored one-texture list.
  EXPECT_FALSE(model.export_profile.selected_texture);
  for (const auto& t : model.export_profile.textures)
    for (std::uint64_t stamp : {t.file_format.stamp(), t.channel_policy.stamp(), t.layer_policy.stamp(),
                                t.layer_export_index.stamp(), t.resolution_policy.stamp(),
                                t.resolution_override.stamp(), t.active.stamp()})
      EXPECT_GT(stamp, before_undo);

  ASSERT_TRUE(history.redo(1, target));
  // The texture list is compared on its own; the selection made before the undo is not stored and
  // so not expected back.
  EXPECT_EQ(model.export_profile.textures, after);
}

TEST_F(ExportProfileRecorderTest, UnusableSnapshotsChangeNothing) {
  Model model;
  model.export_profile.textures = {texture("current", 2)};
  model.export_profile.selected_texture = 0;
  const auto framed = [](const Bytes& value) { return compress_with_length(value); };
  // One texture map; `skip` leaves a key out.
  auto texture_bytes = [](std::string_view skip) {
    // In the order of the array form too, so the second case below can give the same texture
    // without keys.
    const std::pair<std::string_view, Bytes> entries[] = {
        {"name_format", str("n")},       {"file_format", str("Png")},       {"texture_set", hex("00")},
        {"channel_policy", str("RGBChannels")}, {"layer_policy", str("AllLayers")}, {"layer_export_index", hex("00")},
        {"resolution_policy", str("TextureSet")}, {"resolution_override", hex("92 00 00")}, {"active", hex("c3")},
        {"channels", hex("94 c0 c0 c0 c0")}};
    // Ten entries give the header 0x8a, nine give 0x89. `skip` must therefore be empty or one of
    // the keys above, or the header would not match the entries.
    Bytes out = {static_cast<std::uint8_t>(0x80 + (skip.empty() ? 10 : 9))};
    for (const auto& [key, value] : entries)
      if (key != skip) out = concat({out, str(key), value});
    return out;
  };
  Bytes good = framed(concat({hex("81"), str("textures"), hex("91"), texture_bytes("")}));
  Bytes damaged_block = good;
  // Byte 4 is the first of the LZ4 block, right after the four length bytes. The announced length
  // stays correct while the block no longer unpacks to it.
  damaged_block[4] = 0xff;
  // Without a file, the snapshot is deleted. The array texture gives the channel policy as the
  // number 1 where the map writes "RGBChannels", and both must read the same. The 4 GiB case is
  // the valid empty profile with its length alone set to ff ff ff ff.
  struct Case {
    const char* name;
    std::optional<Bytes> file;
    bool applies;
  } cases[] = {
      {"writer's form", good, true},
      {"extra key, byte keys, array texture",
       framed(concat({hex("82"), str("other"), hex("90 c4 08"), Bytes{'t', 'e', 'x', 't', 'u', 'r', 'e', 's'},
                      hex("91 9a"), str("n"), hex("00 00 01 00 00 00 92 00 00 c3 94 c0 c0 c0 c0")})),
       true},
      {"deleted", std::nullopt, false},
      {"texture without active", framed(concat({hex("81"), str("textures"), hex("91"), texture_bytes("active")})),
       false},
      {"three bytes", hex("0b 00 00"), false},
      {"damaged block", damaged_block, false},
      {"4 GiB announced", hex("ff ff ff ff b0 81 a8 74 65 78 74 75 72 65 73 90"), false},
      {"not compressed", concat({hex("81"), str("textures"), hex("90")}), false},
  };
  for (const auto& c : cases) {
    // Making the step writes a valid file, which the case then overwrites or removes.
    auto step = ExportProfileRecorder::make(HistoryEntry::make("x"), model.export_profile);
    ASSERT_TRUE(step);
    const fs::path file = folder_of(**step) / "export_profile.bin";
    if (c.file) write_file(file, *c.file);
    else fs::remove(file);
    Model target_model;
    target_model.export_profile.textures = {texture("current", 2)};
    target_model.export_profile.selected_texture = 0;
    HistoryTarget target{target_model};
    // Restore is called directly, without a history, so that the inverse step is at hand for the
    // checks below.
    auto inverse = (*step)->restore(HistoryEntry::make("x"), target);
    if (c.applies) {
      ASSERT_EQ(target_model.export_profile.textures.size(), 1u) << c.name;
      EXPECT_EQ(target_model.export_profile.textures[0].name_format.view(), "n") << c.name;
      EXPECT_EQ(*target_model.export_profile.textures[0].channel_policy, core::model::ChannelPolicty::RGBChannels)
          << c.name;
      EXPECT_FALSE(target_model.export_profile.selected_texture) << c.name;
    } else {
      EXPECT_EQ(target_model.export_profile.textures, model.export_profile.textures) << c.name;
      // Without a restored list the old indices still hold, so the selection must not be cleared.
      EXPECT_EQ(target_model.export_profile.selected_texture, 0u) << c.name << ": the selection stays";
    }
    // Checked for both outcomes: the inverse has to hold the replaced profile, or the unchanged
    // one if nothing was applied.
    auto saved = decode_export_profile_snapshot(read_file(folder_of(*inverse) / "export_profile.bin"));
    ASSERT_TRUE(saved) << c.name;
    EXPECT_EQ(saved->textures, model.export_profile.textures) << c.name << ": the inverse holds the profile before";
  }
}

// A profile operation whose snapshot cannot be written pushes no step that
// would restore nothing, and the user is told; the change itself goes on.
TEST_F(ExportProfileRecorderTest, FailedSnapshotPushesNoStepAndTellsTheUser) {
  Model model;
  History history;
  application::notification::Notifications notifications;
  // Blocked before the recorder is made, since that is when the snapshot is written.
  block_history_folder();
  auto entry = HistoryEntry::make("history.export.add");
  // The entry is passed as a copy, so its folder can still be looked up afterwards.
  push_recorded_step(history, ExportProfileRecorder::make(entry, model.export_profile), notifications);
  model.export_profile.textures.push_back(texture("made anyway", 0));
  // Unblocked before the folder check and before the second step, which needs to write its
  // snapshot.
  unblock_history_folder();
  EXPECT_TRUE(history.undo_steps().empty());
  EXPECT_FALSE(fs::exists(folder_of(entry)));
  const auto posted = notifications.snapshot();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, "This change cannot be undone: its undo data could not be saved");
  EXPECT_EQ(posted[0].kind, application::notification::NotificationKind::Error);

  push_recorded_step(history, ExportProfileRecorder::make(HistoryEntry::make("x"), model.export_profile), notifications);
  EXPECT_EQ(history.undo_steps().size(), 1u);
  // Still the one message from the failed step: a step that was saved posts nothing.
  EXPECT_EQ(notifications.snapshot().size(), 1u);
}

}  // namespace
}  // namespace history_test
