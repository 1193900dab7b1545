/*
 * Checks the two occasions on which history folders are deleted: a sweep over the private folders
 * in the temporary directory, and the removal when a run quits. The sweep spares a folder whose
 * "lock" file is locked, so the folders are laid down by hand and one lock is held here.
 * Everything takes place under the fixture's own temporary directory.
 */
#include "core/state/history/history_folders.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>

#include "core/state/history/scene_snapshot.hpp"
#include "filesys/temp_folder.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

class HistoryFoldersTest : public HistoryFolders {};

// A private folder as an earlier run leaves it: "quoda-" and six characters,
// mode 0700, a "lock" file, and a history folder with a snapshot.
fs::path earlier_run(const fs::path& tmp, const std::string& suffix) {
  const fs::path folder = tmp / ("quoda-" + suffix);
  fs::create_directories(folder / "history" / "1_0");
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  write_file(folder / "lock", {});
  write_file(folder / "history" / "1_0" / "scene.bin", {0x90});
  return folder;
}

TEST_F(HistoryFoldersTest, StartUpRemovesOnlyFoldersOfEndedRuns) {
  const fs::path crashed = earlier_run(tmp_.root(), "abc123");
  const fs::path running = earlier_run(tmp_.root(), "def456");
  // An flock lock belongs to the open file description, so a separate open of the same file
  // conflicts with it even within this process. The descriptor has to stay open until the checks
  // are done.
  const int held = ::open((running / "lock").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "as a running instance holds its lock";
  const fs::path foreign = tmp_ / "other-folder";
  fs::create_directories(foreign / "history");

  ASSERT_TRUE(sweep_stale_history_folders());
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_TRUE(fs::exists(running / "history" / "1_0" / "scene.bin"));
  EXPECT_TRUE(fs::exists(foreign / "history"));
  ::close(held);
}

TEST_F(HistoryFoldersTest, QuitRemovesThisRunsSnapshots) {
  core::model::Model model;
  // The recorder is never pushed and is still alive at the removal, so its destructor cannot be
  // what deletes the folder.
  auto left = SceneRecorder::make(HistoryEntry::make("a stroke interrupted"), model);
  ASSERT_TRUE(left);
  const fs::path folder = folder_of(**left);
  ASSERT_TRUE(fs::exists(folder));
  remove_history_folders();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(filesys::private_temp_dir().value())) << "the private folder itself stays until the run ends";
}

}  // namespace
}  // namespace history_test
