/*
 * Checks lossy text conversion, error strings and the reading and writing of `PersistentFile`
 * against real files. A test that needs the disk builds its own `TempTree`, acts on a file through
 * the library, then looks at the result with plain means such as `slurp`, `stat` or a folder
 * listing, so that a fault in the library cannot hide itself. Many cases are rows of a table whose
 * name is printed when a row fails. The write tests also list the folder, because a leftover
 * temporary file is as much a failure as wrong content.
 */
#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"
#include "filesys/read_into.hpp"
#include "filesys/text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iomanip>
#include <string>
#include <vector>

#include "filesys/testing/temp_tree.hpp"

namespace filesys {
namespace {
namespace fs = std::filesystem;
using testing::slurp;
using testing::TempTree;

// The span points into the caller's string and copies nothing, so the string must outlive it; the
// literals passed here last as long as the program.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The order of a directory iterator is unspecified, so the names are sorted to be comparable with
// `==`. Names with a leading dot are listed too, which is what lets the tests see temporary files;
// subfolders are not entered.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// How many replacements come out depends on where a sequence stops being possible. E2 82 is a
// correct start of three bytes, so together they give one. C0 can never start a sequence, so C0
// and AF give one each. ED allows only 80 to 9F as its second byte and F4 only 80 to 8F, so the
// surrogate breaks into three and the value above the range into four.
TEST(TextLossy, Table) {
  struct Row {
    const char* name;
    std::string_view in;
    std::string_view out;
  };
  // A hex escape swallows every hex digit after it, so the letter following one must not be a to
  // f; `z` ends the escape where `b` would become part of it.
  const Row rows[] = {
      {"ascii", "abc", "abc"},
      {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated three-byte is one replacement", "\xE2\x82z", "\xEF\xBF\xBDz"},
      {"overlong two-byte", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated at end", "ok\xF0\x9F\x98", "ok\xEF\xBF\xBD"},
  };
  for (const auto& r : rows) EXPECT_EQ(to_text_lossy(r.in), r.out) << r.name;
}

TEST(FileError, DebugStrings) {
  EXPECT_EQ(FileError(FileError::Kind::FileNotFound).debug_string(), "FileNotFound");
  EXPECT_EQ(FileError(FileError::Kind::FileSystemPermissionDenied).debug_string(),
            "FileSystemPermissionDenied");
  EXPECT_EQ(FileError::invalid_file_extension("txt").debug_string(),
            "InvalidFileExtension(\"txt\")");
  EXPECT_EQ(FileError::invalid_file_extension("a\"b\\").debug_string(),
            "InvalidFileExtension(\"a\\\"b\\\\\")");
}

// The stem differs from `std::filesystem::path::stem` in two rows: "dir/" gives "dir" and "x/.."
// gives nothing, though ".." alone is kept. Only the last extension is cut, and a leading dot does
// not start one. Both kinds of file must agree, and bytes that are not UTF-8 come out replaced.
TEST(PersistentFile, FileStemTable) {
  struct Row {
    const char* path;
    const char* stem;
  };
  const Row rows[] = {
      {"demo/mesh.glb", "mesh"},   {"archive.tar.gz", "archive.tar"},
      {".profile", ".profile"},    {"..", ".."},
      {"noext", "noext"},          {"/", ""},
      {"", ""},                    {"dir/", "dir"},
      {"a/b/.hidden.txt", ".hidden"}, {"x/..", ""},
      {"trailing.", "trailing"},   {"bad\xFF.glb", "bad\xEF\xBF\xBD"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(PersistentFile::file_system(fs::path(r.path)).file_stem(), r.stem) << r.path;
    EXPECT_EQ(PersistentFile::embedded(fs::path(r.path)).file_stem(), r.stem) << r.path;
  }
}

TEST(PersistentFile, CopiesShareThePath) {
  const auto a = PersistentFile::file_system(fs::path("some/file.qdx"));
  const auto b = a;
  EXPECT_EQ(a.shared_path().get(), b.shared_path().get());
  // Exactly two owners, `a` and `b`: `shared_path` has to hand out a reference, since a returned
  // copy would count as a third.
  EXPECT_EQ(a.shared_path().use_count(), 2);
  EXPECT_EQ(a, b);
}

TEST(PersistentFile, DebugString) {
  EXPECT_EQ(PersistentFile::file_system(fs::path("/tmp/a \"b\".qdx")).debug_string(),
            "PersistentFile { source: FileSystem(\"/tmp/a \\\"b\\\".qdx\") }");
  EXPECT_EQ(PersistentFile::embedded(fs::path("demo/x")).debug_string(),
            "PersistentFile { source: Embedded(\"demo/x\") }");
}

TEST(PersistentFile, ExistsTable) {
  TempTree t;
  t.file("file.txt", "x");
  t.dir("folder");
  // A relative target is resolved from the folder of the link, so this one reaches the file made
  // above while the next one leads nowhere.
  t.link("file.txt", "link");
  t.link("missing", "broken");
  struct Row {
    const char* name;
    PersistentFile file;
    bool exists;
  };
  // Links are followed, so a broken one counts as missing. An embedded file claims to exist
  // without a look at the disk, even when its path names nothing.
  const Row rows[] = {
      {"file", PersistentFile::file_system(t / "file.txt"), true},
      {"folder", PersistentFile::file_system(t / "folder"), true},
      {"link to file", PersistentFile::file_system(t / "link"), true},
      {"broken link", PersistentFile::file_system(t / "broken"), false},
      {"missing", PersistentFile::file_system(t / "nothing"), false},
      {"embedded naming nothing", PersistentFile::embedded("no/such/thing"), true},
  };
  for (const auto& r : rows) EXPECT_EQ(r.file.exists(), r.exists) << r.name;
}

// Opening a folder read-only succeeds on POSIX systems and only the later read fails, so the
// reader has to refuse it at the start. A path below a plain file fails with a different system
// error than a missing one, yet is reported as the same kind.
TEST(PersistentFile, ReaderErrorsInsteadOfEmptyStreams) {
  TempTree t;
  t.dir("folder");
  t.file("plain", "x");
  struct Row {
    const char* name;
    fs::path path;
    FileError::Kind kind;
  };
  const Row rows[] = {
      {"missing", t / "nothing", FileError::Kind::FileNotFound},
      {"folder", t / "folder", FileError::Kind::FileNotFound},
      {"below a file", t / "plain" / "x", FileError::Kind::FileNotFound},
  };
  for (const auto& r : rows) {
    auto reader = PersistentFile::file_system(r.path).reader();
    ASSERT_FALSE(reader) << r.name;
    EXPECT_EQ(reader.error().kind, r.kind) << r.name;
  }
}

// A file that cannot be read reports why: an importer must not take it for
// an empty (and so damaged) file.
TEST(PersistentFile, ReadBytesGivesTheContentOrTheError) {
  TempTree t;
  t.dir("folder");
  t.file("plain", "content");
  t.file("empty", "");
  struct Row {
    const char* name;
    PersistentFile file;
    // Either the content or "error: " and the message, so an empty file and a failed read, which
    // `read_bytes_or_empty` makes equal, stay apart in this column.
    std::string outcome;
    std::string or_empty;  ///< what `read_bytes_or_empty` gives
  };
  // The embedded row names a file that does exist on disk and still reads as empty: an embedded
  // path never falls back to the file system.
  const Row rows[] = {
      {"plain file", PersistentFile::file_system(t / "plain"), "content", "content"},
      {"empty file", PersistentFile::file_system(t / "empty"), "", ""},
      {"missing", PersistentFile::file_system(t / "nothing"), "error: No such file or directory", ""},
      {"folder", PersistentFile::file_system(t / "folder"), "error: Is a directory", ""},
      {"device", PersistentFile::file_system(fs::path("/dev/null")), "error: not a regular file", ""},
      {"embedded", PersistentFile::embedded(t / "plain"), "", ""},
  };
  for (const auto& r : rows) {
    const auto bytes = r.file.read_bytes();
    const std::string outcome = bytes ? std::string(bytes->begin(), bytes->end()) : "error: " + bytes.error().message;
    EXPECT_EQ(outcome, r.outcome) << r.name;
    const auto lenient = r.file.read_bytes_or_empty();
    EXPECT_EQ(std::string(lenient.begin(), lenient.end()), r.or_empty) << r.name;
  }
}

// Reading into a list kept from read to read gives what `read_bytes` gives,
// whatever the list held before: a longer file grows it, a shorter one
// leaves it as long as it was.
TEST(PersistentFile, ReadIntoGivesWhatReadBytesGives) {
  TempTree t;
  t.dir("folder");
  t.file("plain", "content");
  t.file("empty", "");
  const std::string large(200000, 'x');
  t.file("large", large);
  // The order matters. The large file comes first so that the shorter ones are read into a list
  // full of old bytes, failures follow successes, and the large file comes again once the list
  // already has room for it.
  const PersistentFile files[] = {
      PersistentFile::file_system(t / "large"),   PersistentFile::file_system(t / "plain"),
      PersistentFile::file_system(t / "empty"),   PersistentFile::file_system(t / "nothing"),
      PersistentFile::file_system(t / "folder"),  PersistentFile::file_system(fs::path("/dev/null")),
      PersistentFile::embedded(t / "plain"),      PersistentFile::file_system(t / "large"),
  };
  // Three filler bytes make the first read both grow the list and overwrite what it held.
  std::vector<std::uint8_t> buffer(3, 0xee);
  for (const auto& file : files) {
    const auto whole = file.read_bytes();
    const auto n = filesys::read_into(file, buffer);
    ASSERT_EQ(n.has_value(), whole.has_value()) << file.debug_string();
    // A failed read has no count to compare, only its message, which must be the one `read_bytes`
    // gives.
    if (!n) {
      EXPECT_EQ(n.error().message, whole.error().message) << file.debug_string();
      continue;
    }
    ASSERT_LE(*n, buffer.size());
    // Only the first `*n` bytes belong to this file; those after them may be left from an earlier
    // read.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n)), *whole)
        << file.debug_string();
  }
  // Strictly greater: the list ends up longer than the 200000 bytes read, so its size must never
  // be taken for the length of a file.
  EXPECT_GT(buffer.size(), large.size()) << "the list keeps the room of the largest file";
}

// A file the user may not read gives FileSystemPermissionDenied. Root reads
// everything, so the child process drops to an unprivileged user first.
TEST(PersistentFileDeathTest, ForbiddenFileIsPermissionDenied) {
  TempTree t;
  const auto p = t.file("secret", "data");
  ::chmod(p.c_str(), 0);
  // Forked child: it shares the parent's tree, which the parent removes.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The statement below runs in the child and reports by exit code: 0 for the expected error, 1
  // for any other outcome, 3 when the privileges could not be dropped. The group is changed before
  // the user, because a process that has given up root may no longer change its group. `std::exit`
  // does not destroy local objects, so the child leaves the tree in place.
  const std::string path = p.native();
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::exit(3);
        auto r = PersistentFile::file_system(fs::path(path)).reader();
        std::exit(!r && r.error().kind == FileError::Kind::FileSystemPermissionDenied ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PersistentFile, EmbeddedReadsEmptyAndCannotBeWritten) {
  TempTree t;
  const auto target = t / "embedded.bin";
  const auto file = PersistentFile::embedded(target);
  auto reader = file.reader();
  ASSERT_TRUE(reader);
  std::vector<std::uint8_t> all;
  // An embedded reader is a successful, empty stream and not an error. Its buffer of 8192 bytes is
  // smaller than the 65536 of a reader over a file.
  EXPECT_EQ(reader.value()->read_to_end(all).value(), 0u);
  EXPECT_EQ((*reader)->capacity(), 8192u);

  auto w = file.write(bytes_of("data"));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message, "Cannot write to non-filesystem PersistentFile");
  auto fw = file.file_writer();
  ASSERT_FALSE(fw);
  EXPECT_EQ(fw.error().message, "Cannot get file writer for non-filesystem PersistentFile");
  EXPECT_FALSE(fs::exists(target));
  // The refusal comes before anything touches the disk: neither the target nor a temporary file
  // was made.
  EXPECT_TRUE(folder_names(t.root()).empty());
}

// Both kinds of replace: a durable one and one for scratch files, which
// differ only in what a crash would keep.
constexpr Durability kBothDurabilities[] = {Durability::Durable, Durability::Scratch};

TEST(PersistentFile, WriteReplacesAtomicallyAndKeepsMode) {
  for (const Durability durability : kBothDurabilities) {
    SCOPED_TRACE(durability == Durability::Durable ? "durable" : "scratch");
    TempTree t;
    // The old content is longer than the new, so writing over it without cutting it off would
    // leave a visible tail.
    const auto p = t.file("doc.qdx", "a much longer old content");
    ::chmod(p.c_str(), 0640);
    const auto file = PersistentFile::file_system(p);
    ASSERT_TRUE(file.write(bytes_of("new"), durability));
    EXPECT_EQ(slurp(p), "new");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // `st_mode` also carries the file type; the mask keeps only the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_names(t.root()), std::vector<std::string>{"doc.qdx"}) << "no temporary left";

    // A new file is created.
    ASSERT_TRUE(PersistentFile::file_system(t / "fresh.bin").write(bytes_of(""), durability));
    // Writing zero bytes must still create the file.
    EXPECT_TRUE(fs::is_regular_file(t / "fresh.bin"));
    EXPECT_EQ(fs::file_size(t / "fresh.bin"), 0u);
  }
}

// The permissions of a replaced file stay as they were, also those the
// umask would take away from a new file.
TEST(PersistentFile, WriteKeepsEveryMode) {
  TempTree t;
  // Under this umask a file newly created with 0666 gets 0666 & ~022 = 0644, so the 0666 round
  // passes only if the mode is set explicitly afterwards. The umask belongs to the whole process,
  // hence the saved value.
  const mode_t old_umask = ::umask(022);
  // Each mode keeps the owner's write bit, since the next round opens the same file again to put
  // the old content back.
  for (const mode_t mode : {0600u, 0640u, 0644u, 0666u, 0755u}) {
    const auto p = t.file("doc.qdx", "old");
    ::chmod(p.c_str(), mode);
    ASSERT_TRUE(PersistentFile::file_system(p).write(bytes_of("new")));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
  }
  ::umask(old_umask);
}

// A write killed half-way leaves its temporary file; the next write into the
// folder removes it, but not the temporary file of a process still running
// (another instance may be writing) nor files that only look alike.
TEST(PersistentFile, NextWriteRemovesTheTemporaryFilesOfDeadWriters) {
  TempTree t;
  const auto doc = t.file("doc.qdx", "saved");
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child must leave through `_exit`: a normal return would run the destructors, removing the
  // temporary file this test needs and the tree the parent still uses.
  if (writer == 0) {
    auto w = PersistentFile::file_system(doc).file_writer();
    if (w) (void)w->write(bytes_of("half a docu"));
    ::_exit(0);  // killed half-way: no commit, no clean-up
  }
  // Waiting also reaps the child. Until then its process id still exists, and it could pass for a
  // running writer.
  int status = 0;
  ::waitpid(writer, &status, 0);
  // The temporary name holds the target's name and the writer's process id: for process 4321 it
  // starts with ".doc.qdx.4321-".
  const std::string dead_prefix = ".doc.qdx." + std::to_string(writer) + "-";
  const auto left = folder_names(t.root());
  ASSERT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& n) { return n.starts_with(dead_prefix); }))
      << "the killed write left its temporary file";
  // The parent of the test process stands in for another instance, as an id that is in use but is
  // not our own.
  const std::string running = ".other.png." + std::to_string(::getppid()) + "-3.tmp";
  t.file(running, "another instance writing");
  t.file(".notes.tmp", "mine");
  t.file("x." + std::to_string(writer) + "-1.tmp", "no leading dot");

  // A scratch write leaves the folder as it is: scratch folders go whole.
  ASSERT_TRUE(PersistentFile::file_system(t / "scratch.bin").write(bytes_of("s"), Durability::Scratch));
  const auto after_scratch = folder_names(t.root());
  EXPECT_TRUE(std::any_of(after_scratch.begin(), after_scratch.end(),
                          [&](const std::string& n) { return n.starts_with(dead_prefix); }));

  // This write goes to a different file, yet the leftover of "doc.qdx" must go: the clean-up
  // covers the folder, not just the name being written.
  ASSERT_TRUE(PersistentFile::file_system(t / "other.bin").write(bytes_of("x")));
  std::vector<std::string> kept{running, ".notes.tmp", "doc.qdx", "other.bin", "scratch.bin",
                                "x." + std::to_string(writer) + "-1.tmp"};
  // Sorted as `folder_names` sorts, so the comparison checks both that nothing else remains and
  // that nothing was lost.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(folder_names(t.root()), kept);
  EXPECT_EQ(slurp(doc), "saved");
}

// Renaming a new file onto the link's own path would replace the link and leave the real file old.
// The two checks together demand that the target is replaced instead.
TEST(PersistentFile, WriteThroughALinkKeepsTheLink) {
  TempTree t;
  t.file("real/settings.toml", "old");
  const auto link = t.link(t / "real/settings.toml", "settings.toml");
  ASSERT_TRUE(PersistentFile::file_system(link).write(bytes_of("new")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(t / "real/settings.toml"), "new");
}

// Missing parent folders are not created; the system's error code reaches the caller.
TEST(PersistentFile, WriteIntoMissingFolderFails) {
  TempTree t;
  auto w = PersistentFile::file_system(t / "no/such/folder/file").write(bytes_of("x"));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().code, std::errc::no_such_file_or_directory);
}

TEST(PersistentFile, UncommittedWriterLeavesTheFileUntouched) {
  for (const Durability durability : kBothDurabilities) {
    SCOPED_TRACE(durability == Durability::Durable ? "durable" : "scratch");
    TempTree t;
    const auto p = t.file("doc.qdx", "original");
    const auto file = PersistentFile::file_system(p);
    {
      // The inner block ends this writer's life without a commit. Its destructor has to remove the
      // temporary file, as the folder listing after the block confirms.
      auto writer = file.file_writer(durability);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(writer->write(bytes_of("half a docu")));
      EXPECT_EQ(slurp(p), "original") << "nothing shows before commit";
    }  // dropped: a failed save
    EXPECT_EQ(slurp(p), "original");
    EXPECT_EQ(folder_names(t.root()), std::vector<std::string>{"doc.qdx"});

    auto writer = file.file_writer(durability);
    ASSERT_TRUE(writer);
    // Successive writes append to the same pending content, and one commit publishes them
    // together.
    ASSERT_TRUE(writer->write(bytes_of("first ")));
    ASSERT_TRUE(writer->write(bytes_of("second")));
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(slurp(p), "first second");
    EXPECT_FALSE(writer->commit()) << "a writer commits once";
    EXPECT_EQ(folder_names(t.root()), std::vector<std::string>{"doc.qdx"});
  }
}

// The calls share one read position, so each count depends on those before it: 11 bytes of the
// first line, 6 for "second", 1 for the semicolon, 5 for "part" and its newline, 3 skipped and 2
// left, 28 in all. Changing one step shifts the rest.
TEST(BufferedReader, OperationsOverAFile) {
  TempTree t;
  const auto p = t.file("lines.txt", "first line\nsecond;part\nthird");
  auto r = PersistentFile::file_system(p).reader();
  ASSERT_TRUE(r);
  BufferedReader& in = **r;
  EXPECT_EQ(in.capacity(), 65536u);

  std::string line;
  EXPECT_EQ(in.read_line(line).value(), 11u);
  EXPECT_EQ(line, "first line\n");
  std::uint8_t six[6];
  ASSERT_TRUE(in.read_exact(six));
  EXPECT_EQ(std::string(six, six + 6), "second");
  // `fill_buf` only shows the buffered bytes; the position moves with `consume`, so without that
  // call the semicolon would be read again.
  auto buffered = in.fill_buf();
  ASSERT_TRUE(buffered);
  EXPECT_EQ(buffered->front(), ';');
  in.consume(1);
  std::vector<std::uint8_t> part;
  EXPECT_EQ(in.read_until('\n', part).value(), 5u);
  EXPECT_EQ(std::string(part.begin(), part.end()), "part\n");
  EXPECT_EQ(in.skip_until('i').value(), 3u);  // "thi"
  EXPECT_TRUE(in.has_data_left().value());
  std::string rest;
  EXPECT_EQ(in.read_to_string(rest).value(), 2u);
  EXPECT_EQ(rest, "rd");
  // At the end a plain `read` succeeds with 0 bytes, while `read_exact` must fail because it
  // cannot fill its one byte.
  EXPECT_FALSE(in.has_data_left().value());
  std::uint8_t one[1];
  EXPECT_EQ(in.read(one).value(), 0u);
  auto short_read = in.read_exact(one);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.error().message, "failed to fill whole buffer");
}

TEST(BufferedReader, LargeFileAndScatteredRead) {
  TempTree t;
  // 200000 bytes are more than three times the reader's 65536-byte buffer, so reading them all
  // crosses several refills.
  const auto p = t.sized("big.bin", 200000);
  const std::string expected = slurp(p);
  {
    auto r = PersistentFile::file_system(p).reader();
    ASSERT_TRUE(r);
    std::vector<std::uint8_t> all;
    EXPECT_EQ(r.value()->read_to_end(all).value(), 200000u);
    EXPECT_EQ(std::string(all.begin(), all.end()), expected);
  }
  // A new reader is needed, as the first one stands at the end. One scattered read fills the
  // 3-byte part and then carries on in the second at offset 3, giving 3 + 100000 bytes.
  auto r = PersistentFile::file_system(p).reader();
  std::vector<std::uint8_t> a(3), b(100000);
  const std::span<std::uint8_t> parts[] = {a, b};
  EXPECT_EQ(r.value()->read_vectored(parts).value(), 100003u);
  EXPECT_EQ(std::string(a.begin(), a.end()), "abc");
  EXPECT_EQ(std::string(b.begin(), b.end()), expected.substr(3, 100000));
}

TEST(BufferedReader, InvalidUtf8IsAnErrorForText) {
  TempTree t;
  const auto p = t.file("bad.txt", "ok\xFF");
  auto r = PersistentFile::file_system(p).reader();
  std::string s;
  EXPECT_FALSE(r.value()->read_to_string(s));
  // Not even the valid "ok" before the bad byte is handed over: on failure the string stays as it
  // was.
  EXPECT_TRUE(s.empty());
}

}  // namespace
}  // namespace filesys
