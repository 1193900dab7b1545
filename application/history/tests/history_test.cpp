/*
 * Tests entry naming and the life of the folders on disk. The naming tests call
 * `history_folder_name` with fixed times where exact text matters, and bracket the real clock
 * where it doesn't. The folder tests work on real files under a temporary folder that belongs to
 * the fixture, and look at the disk afterwards as well as at the returned values. The two death
 * tests run their statement in a child process, as one needs an untouched counter and the other
 * ends the program.
 */
#include "application/history/history_entry.hpp"
#include "application/history/history_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "filesys/testing/temp_tree.hpp"

namespace application::history {
namespace {
namespace fs = std::filesystem;

void write_file(const fs::path& p, std::size_t size) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so the file is flushed and closed when the statement ends and a
  // following size check sees all its bytes.
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

// Each test's history folders live in a temporary folder of their own.
class HistoryFolderTest : public ::testing::Test {
 protected:
  // Constructed before each test body and destroyed after it, so the folder functions, which look
  // up the temporary folder on each call, find this one.
  filesys::testing::TmpdirOverride tmp_;
};

TEST(HistoryEntryDeathTest, FirstEntriesOfAProcessNumberFromZero) {
  // This style runs the test binary again for the child, so the counter starts at 0 whatever
  // entries earlier tests made here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(
      {
        const auto a = HistoryEntry::make("Paint");
        const auto b = HistoryEntry::make("Other label");
        const bool ok = a.folder.ends_with("_0") && b.folder.ends_with("_1");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The clock is read before and after `make`, so the time in the name must lie between the two
// readings without the test knowing it exactly.
TEST(HistoryEntry, FieldsAndFolderName) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto e = HistoryEntry::make("");
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_EQ(e.label, "");
  EXPECT_EQ(e.flag, 1);
  EXPECT_EQ(e.size_on_disk, 0u);
  std::smatch m;
  // The pattern also rules out leading zeros: "_0" matches, "_07" does not.
  ASSERT_TRUE(std::regex_match(e.folder, m, std::regex("([1-9][0-9]*)_(0|[1-9][0-9]*)")))
      << e.folder;
  const long long millis = std::stoll(m[1]);
  EXPECT_GE(millis, before);
  EXPECT_LE(millis, after);
}

TEST(HistoryEntry, FolderNameFromClock) {
  using namespace std::chrono;
  struct Row {
    const char* name;
    system_clock::time_point t;
    std::uint64_t n;
    const char* expected;
  };
  // The second row is 123.999 ms past the second and must still give 123, which rounding would
  // turn into 124. The last row is the smallest accepted time, since only counts below 0 stop the
  // program.
  const Row rows[] = {
      {"2026-01-01 00:00:00.123 UTC", system_clock::time_point(milliseconds(1767225600123)), 0,
       "1767225600123_0"},
      {"sub-millisecond part truncated",
       system_clock::time_point(milliseconds(1767225600123) + microseconds(999)), 42,
       "1767225600123_42"},
      {"the epoch itself", system_clock::time_point(), 7, "0_7"},
  };
  for (const auto& r : rows) EXPECT_EQ(history_folder_name(r.t, r.n), r.expected) << r.name;
}

TEST(HistoryEntryDeathTest, ClockBeforeEpochStops) {
  // One millisecond before the epoch gives a negative tick count. The text must open the error
  // output.
  EXPECT_DEATH(history_folder_name(std::chrono::system_clock::time_point(
                                       std::chrono::milliseconds(-1)),
                                   0),
               "^Time went backwards\n");
}

TEST_F(HistoryFolderTest, CreateMeasureRemove) {
  auto entry = HistoryEntry::make("Fill");
  auto folder = HistoryFolder::create(entry);
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_EQ(folder->filename(), entry.folder);
  EXPECT_EQ(folder->parent_path().filename(), "history");
  // Three steps up from the entry's folder: "history", the private folder, then the temporary
  // folder.
  EXPECT_EQ(folder->parent_path().parent_path().parent_path(), tmp_.root())
      << "inside the private folder under the temporary folder";
  EXPECT_TRUE(HistoryFolder::create(entry)) << "an existing folder is success";

  // Expected total: 10 + 20 + 5 = 35, with the 5 found only by entering "sub". The 100000 bytes of
  // big.bin can be reached only through links, so following one would show at once.
  write_file(*folder / "scene.bin", 10);
  write_file(*folder / "surface.bin", 20);
  write_file(*folder / "sub" / "model", 5);
  write_file(tmp_ / "big.bin", 100000);
  fs::create_symlink(tmp_ / "big.bin", *folder / "link_to_big");
  // This link leads back to a parent of the measured folder, so a walk that followed it would come
  // round to the same files again.
  fs::create_directory_symlink(tmp_.root(), *folder / "link_to_tmp");
  fs::create_symlink(tmp_ / "gone", *folder / "broken");

  ASSERT_TRUE(HistoryFolder::disk_size(entry));
  EXPECT_EQ(entry.size_on_disk, 35u);

  HistoryFolder::remove(entry.folder);
  EXPECT_FALSE(fs::exists(*folder));
  EXPECT_TRUE(fs::exists(tmp_ / "big.bin")) << "links inside were removed, not followed";
  HistoryFolder::remove(entry.folder);  // twice: harmless

  // A stale value, to show that the failing call resets it instead of leaving it alone.
  entry.size_on_disk = 99;
  auto gone = HistoryFolder::disk_size(entry);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), HistoryFolderError::Missing);
  EXPECT_EQ(entry.size_on_disk, 0u);
}

TEST_F(HistoryFolderTest, NeverCreatedFolderMeasuresZero) {
  auto entry = HistoryEntry::make("Never created");
  // `make` touches no disk, so the call must fail and still replace this 7 with 0.
  entry.size_on_disk = 7;
  EXPECT_FALSE(HistoryFolder::disk_size(entry));
  EXPECT_EQ(entry.size_on_disk, 0u);
  HistoryFolder::remove(entry.folder);  // missing: nothing happens
}

TEST_F(HistoryFolderTest, FileInPlaceOfTheFolderIsNotADirectory) {
  auto entry = HistoryEntry::make("x");
  auto root = HistoryFolder::root();
  ASSERT_TRUE(root);
  // `root()` only names the folder; `write_file` creates it on the way. The entry's name then
  // belongs to a 3-byte file, which `stat` finds but which is no directory.
  write_file(*root / entry.folder, 3);
  auto r = HistoryFolder::disk_size(entry);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), HistoryFolderError::NotADirectory);
}

TEST_F(HistoryFolderTest, RemoveAcceptsOnlyAPlainName) {
  auto root = HistoryFolder::root();
  ASSERT_TRUE(root);
  // Things a bad name could reach: a sibling of the history folder, the
  // history folder itself and a folder elsewhere in the temporary folder.
  write_file(root->parent_path() / "orx_export" / "keep.png", 1);
  write_file(*root / "victim" / "keep.bin", 1);
  write_file(tmp_ / "outside" / "keep.txt", 1);
  const std::string absolute = (tmp_ / "outside").native();
  // "", "." and "victim/.." lead to the history folder itself, ".." and "../orx_export" to its
  // surroundings, and the absolute path would replace the base when joined. Each must leave the
  // three files in place.
  for (const char* name : {"", ".", "..", "../orx_export", "victim/..", "a/b", "/",
                           absolute.c_str()}) {
    HistoryFolder::remove(name);
  }
  EXPECT_TRUE(fs::exists(root->parent_path() / "orx_export" / "keep.png"));
  EXPECT_TRUE(fs::exists(*root / "victim" / "keep.bin"));
  EXPECT_TRUE(fs::exists(tmp_ / "outside" / "keep.txt"));

  HistoryEntry bad = HistoryEntry::make("bad");
  // Overwrites the generated name, since `create` has to check the field's present value. Joined
  // unchecked, it would make a folder beside "history".
  bad.folder = "../escape";
  EXPECT_FALSE(HistoryFolder::create(bad));
  EXPECT_FALSE(fs::exists(root->parent_path() / "escape"));
}

}  // namespace
}  // namespace application::history
