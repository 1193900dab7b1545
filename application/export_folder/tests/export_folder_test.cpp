/*
 * Exercises the choice of an export folder and the packing of its files against real folders,
 * links and archives on disk. Each test fills a folder under the fixture's temporary root, runs
 * the code and inspects both the returned slot or error and what is left on disk. Archives are
 * read back in two ways: through libzip for names and contents, and byte by byte for header fields
 * such as method, date and mode. Expected entry order comes from the same listing function the
 * packer uses, since the tests assume no particular order.
 */
#include "application/export_folder/export_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "filesys/listing.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace application::export_folder {
namespace {
namespace fs = std::filesystem;
using filesys::testing::slurp;

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// Each letter repeats seven times and five letters take turns, so the text repeats every 35 bytes
// and compresses well. With seed 'a', index 0 gives 'a', index 7 gives 'b', index 34 gives 'e' and
// index 35 gives 'a' again.
std::string pattern(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + (i / 7) % 5);
  return s;
}

// ZIP numbers are little-endian. Each byte goes through an unsigned type first, because a signed
// char of 0x80 or more would otherwise spread its sign bit over the upper byte. The caller ensures
// that at + 1 lies within the string.
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}
// The low half comes first: bytes 50 4b 01 02 read as 0x02014b50.
std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// One central-directory record, read straight from the archive's bytes.
struct CentralEntry {
  std::string name;
  // Upper byte of the "version made by" field; it tells how the external attributes are to be
  // read.
  std::uint8_t made_by_os;
  std::uint16_t flags;
  std::uint16_t method;
  std::uint16_t time;
  std::uint16_t date;
  // For entries made on Unix the file mode sits in the upper 16 bits.
  std::uint32_t external;
};

// Returns the records read up to the first one that does not fit or lacks its signature, so a
// caller has to check the count before trusting the loop over the entries.
std::vector<CentralEntry> read_central_directory(const fs::path& zip) {
  const std::string b = slurp(zip);
  std::vector<CentralEntry> out;
  // The end record is 22 bytes long without a comment; a shorter file would make the subtraction
  // below wrap around.
  if (b.size() < 22) return out;
  const std::size_t eocd = b.size() - 22;  // no archive comment
  if (u32(b, eocd) != 0x06054b50u) return out;
  // Within the end record, offset 10 holds the total number of entries and offset 16 the position
  // of the first central record.
  const std::uint16_t count = u16(b, eocd + 10);
  std::size_t at = u32(b, eocd + 16);
  // A central record has 46 fixed bytes before its name, so the bound keeps the fixed-field reads
  // inside the string.
  for (std::uint16_t i = 0; i < count && at + 46 <= b.size(); ++i) {
    if (u32(b, at) != 0x02014b50u) break;
    CentralEntry e;
    e.made_by_os = static_cast<std::uint8_t>(b[at + 5]);
    e.flags = u16(b, at + 8);
    e.method = u16(b, at + 10);
    e.time = u16(b, at + 12);
    e.date = u16(b, at + 14);
    e.external = u32(b, at + 38);
    const std::uint16_t nlen = u16(b, at + 28), xlen = u16(b, at + 30), clen = u16(b, at + 32);
    e.name = b.substr(at + 46, nlen);
    out.push_back(e);
    // Name, extra field and comment vary in length and follow the fixed part, so all three count
    // towards the next record's position.
    at += 46 + nlen + xlen + clen;
  }
  return out;
}

// Names and contents through libzip's reader.
std::vector<std::pair<std::string, std::string>> read_with_libzip(const fs::path& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  int err = 0;
  // ZIP_CHECKCONS adds consistency checks on opening, so a damaged archive is rejected here. A
  // missing or rejected archive gives an empty list.
  zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (za == nullptr) return out;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_int64_t got = f ? zip_fread(f, content.data(), st.size) : -1;
    if (f) zip_fclose(f);
    // A failed or short read leaves a marker in place of the content, so the comparison in the
    // test fails instead of matching zero bytes left in the buffer.
    if (got != static_cast<zip_int64_t>(st.size)) content = "<read failed>";
    out.emplace_back(st.name, content);
  }
  zip_close(za);
  return out;
}

// GoogleTest builds a new fixture for each test, so folder names such as "names" can be reused
// between tests.
class ExportFolderTest : public ::testing::Test {
 protected:
  fs::path dir(const std::string& name) { return tmp_.dir(name); }
  filesys::testing::TmpdirOverride tmp_;
};

TEST_F(ExportFolderTest, PreferredFolderTable) {
  const fs::path chosen = dir("chosen");
  write_file(chosen / "old.png", "keep");
  write_file(tmp_ / "a_file", "x");
  struct Row {
    const char* name;
    fs::path path;
    bool ok;
  };
  const Row rows[] = {
      {"existing folder", chosen, true},
      {"vanished folder", tmp_ / "gone", false},
      {"a file, not a folder", tmp_ / "a_file", false},
  };
  for (const auto& r : rows) {
    auto shared = filesys::make_shared_path(r.path);
    auto got = prepare_export_folder(shared);
    ASSERT_EQ(got.has_value(), r.ok) << r.name;
    if (got) {
      // Comparing addresses shows that the caller's own shared path comes back, not an equal path
      // built anew.
      EXPECT_EQ(got->get(), shared.get()) << "returned unchanged";
    } else {
      EXPECT_EQ(got.error().kind, ExportError::Kind::PreferredFolderMissing) << r.name;
    }
  }
  EXPECT_EQ(slurp(chosen / "old.png"), "keep") << "a chosen folder is never touched";
  // A vanished folder is reported and must not be created as a side effect.
  EXPECT_FALSE(fs::exists(tmp_ / "gone"));
}

TEST_F(ExportFolderTest, TemporaryFolderStartsEmpty) {
  auto first = prepare_export_folder(std::nullopt);
  ASSERT_TRUE(first);
  const fs::path& folder = **first;
  EXPECT_EQ(folder.filename(), "orx_export");
  // Two steps up from the export folder: first the process's private folder, then the temporary
  // root.
  EXPECT_EQ(folder.parent_path().parent_path(), tmp_.root()) << "inside the private folder";
  EXPECT_TRUE(fs::is_empty(folder));
  write_file(folder / "previous.png", "old");
  // A subfolder next to the file shows that emptying works recursively; removing plain files alone
  // would leave it behind.
  fs::create_directory(folder / "sub");

  auto second = prepare_export_folder(std::nullopt);
  ASSERT_TRUE(second);
  // The two results are separate path objects, so the values are compared here and not the
  // addresses.
  EXPECT_EQ(**second, folder);
  EXPECT_TRUE(fs::is_empty(folder)) << "the previous export's files are gone";
}

TEST_F(ExportFolderTest, SingleFileIsDeliveredAsItself) {
  const fs::path folder = dir("one");
  write_file(folder / "color.png", "png");
  std::optional<filesys::PersistentFile> slot;
  ASSERT_TRUE(pack_export_folder(slot, filesys::make_shared_path(folder)));
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->is_file_system());
  EXPECT_EQ(slot->path(), folder / "color.png");
  // The single-file case returns before the archive is opened, so none may appear.
  EXPECT_FALSE(fs::exists(folder / "export.zip"));
}

TEST_F(ExportFolderTest, SeveralFilesArePackedAndReadBack) {
  const fs::path folder = dir("many");
  // The set covers a large compressible file, a name outside ASCII that needs the UTF-8 flag, and
  // an empty file, which must still get an entry.
  const std::map<std::string, std::string> files = {
      {"base_color.png", pattern(50000, 'a')},
      {"roughness.png", pattern(1234, 'k')},
      {"\xC3\xB1ormal.png", pattern(10, 'p')},  // "ñormal.png"
      {"empty.png", ""},
  };
  for (const auto& [name, content] : files) write_file(folder / name, content);
  fs::create_directory(folder / "subfolder");  // not a file: not packed
  // The old archive is not even valid ZIP data. It must be left out of the file list and truncated
  // on opening; otherwise packing would fail or a fifth entry would appear.
  write_file(folder / "export.zip", "stale archive of an earlier pack");

  auto shared = filesys::make_shared_path(folder);
  std::vector<std::string> listing_order;
  // The listing is taken before packing and the archive name is left out, just as the packer does,
  // so position i here matches entry i in the archive.
  const auto listed = filesys::list_files(shared).value();
  for (const auto& p : listed)
    if (p.filename() != "export.zip") listing_order.push_back(p.filename());

  std::optional<filesys::PersistentFile> slot;
  auto packed = pack_export_folder(slot, shared);
  ASSERT_TRUE(packed) << packed.error().detail;
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->path(), folder / "export.zip");

  const auto entries = read_with_libzip(folder / "export.zip");
  ASSERT_EQ(entries.size(), 4u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first, listing_order[i]) << "listing order";
    EXPECT_EQ(entries[i].second, files.at(entries[i].first)) << entries[i].first;
  }

  const auto central = read_central_directory(folder / "export.zip");
  ASSERT_EQ(central.size(), 4u);
  for (const auto& e : central) {
    // Plain ASCII names read the same with or without the UTF-8 flag, so the flag is expected just
    // for names with a byte of 0x80 or more.
    const bool ascii = std::all_of(e.name.begin(), e.name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ(e.method, 8) << e.name << ": Deflate";
    EXPECT_EQ(e.time, 0) << e.name << ": 00:00:00";
    // A DOS date keeps years since 1980 from bit 9, the month from bit 5 and the day below: (0 <<
    // 9) | (1 << 5) | 1 is 0x21.
    EXPECT_EQ(e.date, 0x21) << e.name << ": 1980-01-01";
    EXPECT_EQ(e.made_by_os, 3) << e.name << ": Unix attributes";
    EXPECT_EQ(e.external >> 16, 0100644u) << e.name << ": regular file, 644";
    // Bit 11 of the flags marks the name as UTF-8.
    EXPECT_EQ((e.flags & 0x0800) != 0, !ascii) << e.name << ": UTF-8 flag";
    EXPECT_EQ(e.flags & 0x0001, 0) << e.name << ": not encrypted";
  }

  // An independent reader, when installed, must accept the archive too.
  if (fs::exists("/usr/bin/unzip")) {
    // The option -t tests the entries without unpacking them, and a zero exit status means that
    // they all passed.
    const std::string cmd = "/usr/bin/unzip -tq '" + (folder / "export.zip").native() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST_F(ExportFolderTest, InvalidNameBytesBecomeReplacementCharacters) {
  const fs::path folder = dir("names");
  // A second file is needed: a lone file would be delivered as itself and no archive with entry
  // names would exist.
  write_file(folder / "a.png", "a");
  // The byte FF cannot occur in UTF-8, so it must turn into U+FFFD, which is EF BF BD in the
  // expected name.
  write_file(folder / "bad\xFF.png", "b");
  std::optional<filesys::PersistentFile> slot;
  ASSERT_TRUE(pack_export_folder(slot, filesys::make_shared_path(folder)));
  std::set<std::string> names;
  for (const auto& [name, content] : read_with_libzip(folder / "export.zip")) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "bad\xEF\xBF\xBD.png"}));
}

// A failed pack empties the slot: the deliverable it named may be gone (the
// archive is rewritten, the temporary folder emptied).
TEST_F(ExportFolderTest, FailuresEmptyTheSlotAndReportAnError) {
  // The slot starts out filled, so finding it empty afterwards proves that the failure cleared it.
  const auto previous = filesys::PersistentFile::file_system(fs::path("/previous/export.zip"));
  struct Row {
    const char* name;
    fs::path folder;
    ExportError::Kind kind;
  };
  const fs::path empty = dir("empty");
  // Subfolders are not listed as files, so this folder counts as having nothing to deliver.
  fs::create_directory(empty / "only_a_subfolder");
  const Row rows[] = {
      {"empty folder", empty, ExportError::Kind::NoFiles},
      {"missing folder", tmp_ / "missing", ExportError::Kind::ListingFailed},
  };
  for (const auto& r : rows) {
    std::optional<filesys::PersistentFile> slot = previous;
    auto result = pack_export_folder(slot, filesys::make_shared_path(r.folder));
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error().kind, r.kind) << r.name;
    EXPECT_FALSE(slot) << r.name;
  }
}

// A file of 4 GiB cannot be stored without ZIP64: packing stops there. The
// file is sparse, so it costs no disk space and is never read.
TEST_F(ExportFolderTest, FileOfFourGibibytesStopsPacking) {
  const fs::path folder = dir("huge");
  write_file(folder / "small.png", "small");
  {
    // The stream is a temporary that creates an empty file and closes it at once, before the file
    // is resized.
    std::ofstream(folder / "huge.exr");
  }
  // Exactly 4294967296 bytes, the smallest size that is refused, because the packer compares with
  // "greater than or equal".
  fs::resize_file(folder / "huge.exr", std::uint64_t{1} << 32);
  write_file(folder / "other.png", "other");
  auto shared = filesys::make_shared_path(folder);
  std::vector<std::string> before_huge;
  const auto listed = filesys::list_files(shared).value();
  for (const auto& p : listed) {
    // Files listed before the huge one are added before the stop and files after it are not
    // reached. If the huge file comes first, both this list and the archive's are empty.
    if (p.filename() == "huge.exr") break;
    before_huge.push_back(p.filename());
  }

  const auto previous = filesys::PersistentFile::file_system(fs::path("/previous"));
  std::optional<filesys::PersistentFile> slot = previous;
  auto result = pack_export_folder(slot, shared);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ExportError::Kind::FileTooLarge);
  EXPECT_FALSE(slot);
  std::vector<std::string> packed;
  for (const auto& [name, content] : read_with_libzip(folder / "export.zip")) packed.push_back(name);
  EXPECT_EQ(packed, before_huge) << "only the entries before the stop";
}

// A file that cannot be opened stops packing. Root opens everything, so the
// forked child drops to an unprivileged user; the parent inspects the result.
TEST_F(ExportFolderTest, UnreadableFileStopsPacking) {
  // The modes set below let an unprivileged user enter the root and create the archive in the
  // folder, while b.png stays unreadable. Without the open folder, creating the archive would fail
  // first and give a different error.
  const fs::path folder = dir("locked");
  write_file(folder / "a.png", "aaaa");
  write_file(folder / "b.png", "bbbb");
  write_file(folder / "c.png", "cccc");
  ::chmod((folder / "b.png").c_str(), 0);
  ::chmod(tmp_.root().c_str(), 0755);
  ::chmod(folder.c_str(), 0777);
  auto shared = filesys::make_shared_path(folder);
  std::vector<std::string> before_b;
  const auto listed = filesys::list_files(shared).value();
  for (const auto& p : listed) {
    if (p.filename() == "b.png") break;
    before_b.push_back(p.filename());
  }

  // The "fast" style forks without running the test again from the start, so the child works on
  // the folder and the shared path prepared above.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child reports through its exit code: 0 for the expected error with an emptied slot, 1 for
  // another outcome and 3 when root rights could not be dropped. The group is changed before the
  // user, since an ordinary user may no longer change it.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::exit(3);
        const auto previous = filesys::PersistentFile::file_system(fs::path("/previous"));
        std::optional<filesys::PersistentFile> slot = previous;
        auto result = pack_export_folder(slot, shared);
        const bool ok = !result && result.error().kind == ExportError::Kind::FileOpenFailed && !slot;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The child's slot is gone with its memory, but its archive is on disk, so the parent can check
  // which entries were completed.
  std::vector<std::string> packed;
  for (const auto& [name, content] : read_with_libzip(folder / "export.zip")) packed.push_back(name);
  EXPECT_EQ(packed, before_b);
}

// File names that unpackers would read as folders or drives are stored with
// "_" instead, so no entry lands outside the folder it is unpacked into.
TEST_F(ExportFolderTest, EntryNamesStayInsideTheUnpackFolder) {
  const fs::path folder = dir("names");
  // These are single file names on a POSIX system, where neither backslash nor colon separates
  // folders. The first becomes ".._.._evil.png", the second "C__Windows_x.png" and the third
  // "D_drive-relative.png".
  const std::map<std::string, std::string> files = {
      {"..\\..\\evil.png", "backslashes and dots"},
      {"C:\\Windows\\x.png", "drive and backslashes"},
      {"D:drive-relative.png", "drive"},
      {"plain.png", "plain"},
  };
  for (const auto& [name, content] : files) write_file(folder / name, content);
  std::optional<filesys::PersistentFile> slot;
  ASSERT_TRUE(pack_export_folder(slot, filesys::make_shared_path(folder)));
  // Names change on the way into the archive, so files are recognised by their contents, which
  // differ from one another.
  std::set<std::string> contents;
  for (const auto& [name, content] : read_with_libzip(folder / "export.zip")) {
    EXPECT_EQ(name.find_first_of("\\/:"), std::string::npos) << name;
    EXPECT_NE(name, "..") << name;
    contents.insert(content);
  }
  EXPECT_EQ(contents.size(), files.size()) << "every file packed";
  EXPECT_TRUE(contents.count("plain"));
}

// A link that stays inside the folder is packed as the file it names; one
// that leads out stops packing before anything from outside is read.
TEST_F(ExportFolderTest, LinksLeadingOutOfTheFolderAreRefused) {
  const fs::path outside = dir("private");
  write_file(outside / "secret.txt", "secret");
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name in the folder, target
    bool packs;
  };
  const Row rows[] = {
      {"link inside", {{"copy.png", "color.png"}}, true},
      {"absolute link outside", {{"stolen.png", (outside / "secret.txt").native()}}, false},
      {"relative link outside", {{"stolen.png", "../private/secret.txt"}}, false},
      {"a lone link outside", {}, false},
  };
  // Numbered folders keep the links and archives of one row out of the next.
  int n = 0;
  for (const auto& r : rows) {
    const fs::path folder = dir("links" + std::to_string(n++));
    if (std::string(r.name) != "a lone link outside") {
      write_file(folder / "color.png", "color");
      // A relative target is resolved from the folder that holds the link, so
      // "../private/secret.txt" reaches the secret file beside it.
      for (const auto& [name, target] : r.links) fs::create_symlink(target, folder / name);
    } else {
      // With a single file no archive is needed, so this row shows that the link check comes
      // before the single-file shortcut.
      fs::create_symlink(outside / "secret.txt", folder / "only.png");
    }
    std::optional<filesys::PersistentFile> slot = filesys::PersistentFile::file_system(fs::path("/previous"));
    auto result = pack_export_folder(slot, filesys::make_shared_path(folder));
    ASSERT_EQ(result.has_value(), r.packs) << r.name;
    if (r.packs) {
      // Both color.png and the link copy.png must hold the text of the file itself, which shows
      // that the link was followed.
      for (const auto& [name, content] : read_with_libzip(folder / "export.zip")) EXPECT_EQ(content, "color");
    } else {
      EXPECT_EQ(result.error().kind, ExportError::Kind::LinkOutsideFolder) << r.name;
      EXPECT_FALSE(slot) << r.name;
      // Links are checked before the archive is created, so a refused folder normally has no
      // archive and the loop runs zero times; should one exist, the secret must not be in it.
      for (const auto& [name, content] : read_with_libzip(folder / "export.zip")) EXPECT_NE(content, "secret");
    }
  }
}

}  // namespace
}  // namespace application::export_folder
