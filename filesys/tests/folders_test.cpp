/*
 * Tests folder listing, the resource search, the per-user folders and the private temporary
 * folder. Wherever the disk matters, a fresh tree is built first and removed afterwards, while the
 * candidate order and the user folders are checked on paths and values alone. The private-folder
 * tests redirect TMPDIR before anything else, because the code under test records one folder per
 * temporary folder for the whole process and sweeps old ones from it.
 */
#include "filesys/listing.hpp"
#include "filesys/resource_folder.hpp"
#include "filesys/temp_folder.hpp"
#include "filesys/user_folders.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "filesys/testing/temp_tree.hpp"

namespace filesys {
namespace {
namespace fs = std::filesystem;
using testing::TempTree;

// Folder entries arrive in no fixed order, so the names are sorted before they are compared.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Listing, FilesFoldersAndLinks) {
  TempTree t;
  t.sized("a.png", 10);
  t.sized("b.png", 20);
  t.sized("sub/inner.png", 5);
  t.dir("other");
  t.link(t / "sub", "link_to_sub");
  t.link(t / "a.png", "link_to_a");
  t.link(t / "gone", "broken");
  ::mkfifo((t / "fifo").c_str(), 0600);

  const auto folder = make_shared_path(t.root());
  auto files = list_files(folder);
  ASSERT_TRUE(files);
  // Links are judged by what they lead to. The nested "inner.png" is absent because the listing
  // does not descend, and the broken link and the pipe appear in neither list.
  EXPECT_EQ(names(*files), (std::vector<std::string>{"a.png", "b.png", "link_to_a"}));
  for (const auto& f : *files) EXPECT_EQ(f.parent_path(), t.root());
  auto dirs = list_directories(folder);
  ASSERT_TRUE(dirs);
  EXPECT_EQ(names(*dirs), (std::vector<std::string>{"link_to_sub", "other", "sub"}));

  auto missing = list_files(make_shared_path(t / "nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  // Listing a plain file is an error, not an empty result.
  EXPECT_FALSE(list_directories(make_shared_path(t / "a.png")));
}

TEST(ResourceFolder, CandidateOrder) {
  // The slug and the code name differ so that each expected path shows which of them it was built
  // from.
  AssetSearch s{fs::path("/w/cwd"), fs::path("/a/b/MacOS/quoda"), "quoda", "tovlin"};
  // The last four entries climb from the executable's folder to the root, which ends the climb
  // before its limit of six.
  const std::vector<fs::path> expected = {
      "/a/b/MacOS/quoda/assets",   "/a/b/Resources/quoda/assets", "/a/b/share/quoda/assets",
      "/w/cwd/quoda/assets",       "/w/cwd/tovlin/assets",        "/w/assets",
      "/w/tovlin/assets",          "/a/b/MacOS/tovlin/assets",    "/a/b/tovlin/assets",
      "/a/tovlin/assets",          "/tovlin/assets",
  };
  EXPECT_EQ(asset_dir_candidates(s), expected);
  // The executable is still set, but its candidates also depend on a working folder being known.
  s.working_dir.reset();
  EXPECT_TRUE(asset_dir_candidates(s).empty()) << "no working folder, no answer";
}

TEST(ResourceFolder, FindTable) {
  struct Row {
    const char* name;
    std::vector<const char*> folders;  // created below the tree
    std::vector<const char*> files;    // created as plain files
    const char* exe;                   // relative to the tree
    const char* cwd;
    const char* expected;  // relative to the tree; nullptr for none
  };
  // In the "five levels" row the executable's folder is l5, and the six folders visited are l5
  // down to l0, so l0 is just reached. One level deeper the visit ends at l1. The last row's climb
  // from "bin" goes on above the tree, so it relies on no "tovlin/assets" existing there.
  const Row rows[] = {
      {"beside the executable wins over the working folder",
       {"bin/quoda/assets", "work/quoda/assets"}, {}, "bin/quoda-exe", "work",
       "bin/quoda/assets"},
      {"a file named assets is skipped", {"work/quoda/assets"}, {"bin/quoda/assets"},
       "bin/quoda-exe", "work", "work/quoda/assets"},
      {"bundle resources", {"App/Contents/Resources/quoda/assets", "work/quoda/assets"}, {},
       "App/Contents/MacOS/quoda-exe", "work", "App/Contents/Resources/quoda/assets"},
      {"share prefix", {"usr/share/quoda/assets"}, {}, "usr/bin/quoda-exe", "work",
       "usr/share/quoda/assets"},
      {"code name under the working folder", {"work/tovlin/assets"}, {}, "bin/x", "work",
       "work/tovlin/assets"},
      {"parent of the working folder, directly",
       {"proj/assets", "proj/tovlin/assets"}, {}, "bin/x", "proj/work", "proj/assets"},
      {"five levels above the executable", {"l0/tovlin/assets"}, {}, "l0/l1/l2/l3/l4/l5/x",
       "work", "l0/tovlin/assets"},
      {"six levels above is too far", {"l0/tovlin/assets"}, {}, "l0/l1/l2/l3/l4/l5/l6/x",
       "work", nullptr},
      {"nothing anywhere", {}, {}, "bin/x", "work", nullptr},
  };
  for (const auto& r : rows) {
    // A new tree for each row keeps one row's folders from satisfying another.
    TempTree t;
    t.dir("work");
    for (const char* f : r.folders) t.dir(f);
    for (const char* f : r.files) t.file(f, "not a folder");
    // The search only takes this path apart and never opens it, so an empty file is enough.
    t.file(r.exe, "");
    t.dir(r.cwd);
    AssetSearch s{t / r.cwd, t / r.exe, "quoda", "tovlin"};
    auto found = find_assets_dir(s);
    if (r.expected == nullptr) {
      EXPECT_FALSE(found) << r.name << ": " << found.value_or("");
    } else {
      EXPECT_EQ(found, std::optional<fs::path>(t / r.expected)) << r.name;
    }
  }
}

TEST(ResourceFolder, LinkToAFolderIsAccepted) {
  TempTree t;
  t.dir("real_assets");
  t.dir("work/quoda");
  t.link(t / "real_assets", "work/quoda/assets");
  // Without an executable only the working folder and its parent supply candidates.
  AssetSearch s{t / "work", std::nullopt, "quoda", "tovlin"};
  // The answer is the path of the link, not of the folder it leads to.
  EXPECT_EQ(find_assets_dir(s), std::optional<fs::path>(t / "work/quoda/assets"));
}

TEST(ResourceFolder, ResolveTable) {
  TempTree t;
  t.file("assets/demo/mesh.glb", "glb");
  // This file exists, so "../secret.txt" can only fail because of its ".." part, not because
  // nothing is there.
  t.file("secret.txt", "outside");
  const auto assets = t / "assets";
  struct Row {
    const char* relative;
    bool found;
  };
  // "demo/.." would name the existing assets folder itself and is still refused, while "demo"
  // shows that a folder counts as found.
  const Row rows[] = {
      {"demo/mesh.glb", true},   {"demo/missing.glb", false}, {"", false},
      {"demo/..", false},        {"../secret.txt", false},    {"/etc/passwd", false},
      {"demo", true},
  };
  for (const auto& r : rows) {
    auto f = resolve_resource_in(assets, r.relative);
    EXPECT_EQ(f.has_value(), r.found) << r.relative;
    if (f) {
      EXPECT_TRUE(f->is_file_system());
      EXPECT_EQ(f->path(), assets / r.relative);
    }
  }
}

TEST(UserFolders, XdgTable) {
  using Env = std::map<std::string, std::string>;
  struct Row {
    const char* name;
    Env env;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  // With XDG_CONFIG_HOME alone there is nothing to derive the data folder from, so the whole
  // result is absent rather than half filled.
  const Row rows[] = {
      {"XDG variables", {{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}},
       std::pair<std::string, std::string>{"/c/quoda", "/d/quoda"}},
      {"home fallback", {{"HOME", "/h"}},
       std::pair<std::string, std::string>{"/h/.config/quoda", "/h/.local/share/quoda"}},
      {"empty and relative values are ignored",
       {{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
       std::pair<std::string, std::string>{"/h/.config/quoda", "/h/.local/share/quoda"}},
      {"no home and one variable only", {{"XDG_CONFIG_HOME", "/c"}}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& r : rows) {
    // Stands in for the environment, so the rows never change the variables of the test process.
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto it = r.env.find(std::string(name));
      if (it == r.env.end()) return std::nullopt;
      return it->second;
    };
    auto f = user_folders_from(lookup, "quoda");
    // An assertion rather than an expectation, because the lines below dereference `r.expected`
    // whenever `f` has a value.
    ASSERT_EQ(f.has_value(), r.expected.has_value()) << r.name;
    if (f) {
      EXPECT_EQ(f->config->native(), r.expected->first) << r.name;
      EXPECT_EQ(f->data->native(), r.expected->second) << r.name;
    }
  }
}

TEST(PrivateTempDir, PrivateStableAndPerTemporaryFolder) {
  // Must come before the first `private_temp_dir` call, which reads TMPDIR each time; otherwise
  // the folder would be made in the real temporary folder.
  testing::TmpdirOverride t;

  auto a = private_temp_dir();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->parent_path(), t.root());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(a->filename().native().rfind("quoda-", 0), 0u);
  struct stat st {};
  // lstat does not follow links, so a link to a folder would fail the next check.
  ASSERT_EQ(::lstat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  // The second call finds the recorded folder, checks that it is still ours and returns it.
  EXPECT_EQ(private_temp_dir().value(), *a) << "stable within the process";

  // The record now points at nothing, so the next call drops it and makes a folder with a new
  // random suffix.
  fs::remove_all(*a);
  auto b = private_temp_dir();
  ASSERT_TRUE(b);
  EXPECT_TRUE(fs::is_directory(*b)) << "made again after it vanished";

  // Someone replaced it with a link: refused, never followed.
  fs::remove_all(*b);
  fs::create_directory(t / "elsewhere");
  fs::create_directory_symlink(t / "elsewhere", *b);
  // The recorded path is now a link and not a folder, so it counts as foreign and the call fails
  // with EPERM instead of making another folder.
  EXPECT_FALSE(private_temp_dir());
}

TEST(PrivateTempDir, StaleFoldersOfEndedRunsAreRemoved) {
  testing::TmpdirOverride t;

  // Imitates the folder of an earlier run. Mode 0700 matters because the sweep passes over folders
  // that grant rights to group or others, and the nested file makes the removal a recursive one.
  auto make_private = [&](const char* name, bool with_lock) {
    const auto p = t.dir(name);
    ::chmod(p.c_str(), 0700);
    t.file(fs::path(name) / "history" / "1_0" / "scene.bin", "x");
    if (with_lock) t.file(fs::path(name) / "lock", "");
    return p;
  };
  const auto ended = make_private("quoda-AAAAAA", true);
  const auto running = make_private("quoda-BBBBBB", true);
  const auto unlocked = make_private("quoda-CCCCCC", false);
  // The sweep wants "quoda-" plus six characters, 12 in all. This name has the prefix but 17
  // characters, so it is skipped even though its lock is free.
  const auto other_name = make_private("quoda-test-DDDDDD", true);
  // Another live process holds the lock of "running".
  const int held = ::open((running / "lock").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // flock locks belong to the open file, not to the process, so the sweep's own open of the same
  // file is refused just as it would be by another process.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  // The first call under this TMPDIR finds no recorded folder and therefore sweeps; a later call
  // that returned the recorded one would not.
  auto mine = private_temp_dir();
  ASSERT_TRUE(mine);
  EXPECT_FALSE(fs::exists(ended)) << "its process has ended";
  EXPECT_TRUE(fs::exists(running / "history" / "1_0" / "scene.bin")) << "still locked";
  EXPECT_TRUE(fs::exists(unlocked)) << "not ours to judge without a lock file";
  EXPECT_TRUE(fs::exists(other_name));
  EXPECT_TRUE(fs::exists(*mine / "lock"));

  // A later instance's sweep cannot take our lock, so it keeps our folder.
  const int probe = ::open((*mine / "lock").c_str(), O_RDONLY);
  // The descriptor that `lock_folder` leaves open holds the lock, so this separate open cannot
  // take it.
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the process holds its own lock";
  ::close(probe);
  ::close(held);
}

}  // namespace
}  // namespace filesys
