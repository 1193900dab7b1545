#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filesys/buffered_reader.hpp"
#include "filesys/file_error.hpp"

namespace filesys {

/// An immutable path shared by reference count: copies never copy the text.
using SharedPath = std::shared_ptr<const std::filesystem::path>;

/// A new shared path holding `path`.
SharedPath make_shared_path(std::filesystem::path path);

/// How a replace makes the new content last.
enum class Durability : std::uint8_t {
  /// The temporary file is flushed to disk before the rename and the folder
  /// synced after it: once the replace succeeds, the new content survives a
  /// crash or a power cut. Documents, settings and every other user file.
  Durable,
  /// Still a temporary file renamed over the target, so that a reader never
  /// sees a half-written file, but nothing is flushed to disk: a crash may
  /// lose it. Only for scratch files whose folder never outlives the run
  /// (a history step's snapshots in the private temporary folder, removed
  /// at quit and swept at the next start-up); for the same reason the
  /// folder is not searched for the temporary files of dead writers.
  Scratch,
};

/// Streams bytes into a temporary file beside the target and, on `commit`,
/// renames it over the target, so a crash or a failure mid-write never leaves
/// a half-written file. Dropping it without a successful `commit` deletes the
/// temporary file and leaves the target untouched. Owned by one thread.
class AtomicFileWriter {
 public:
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  /// Opens a temporary file ".<name>.<pid>-<n>.tmp" in the target's folder
  /// (the target of a symbolic link is replaced, not the link) with the
  /// target's permissions when it exists. A durable writer first removes the
  /// temporary files of ours in that folder whose writing process is gone
  /// (a write killed half-way). Errors: the OS error of creating it.
  static std::expected<AtomicFileWriter, IoError> create(const std::filesystem::path& target,
                                                         Durability durability = Durability::Durable);

  /// Writes all of `bytes`. A durable writer starts writing back to disk
  /// every few MiB as they arrive, so that `commit` waits only for the
  /// last of them. Errors: the OS write error.
  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes);
  /// Durable: flushes to disk, renames over the target and syncs the folder.
  /// Scratch: renames only. Errors: the OS error; the target is then
  /// unchanged (except for an I/O error of the folder sync, reported after
  /// the rename). Calling it twice fails.
  std::expected<void, IoError> commit();

 private:
  AtomicFileWriter(int fd, std::filesystem::path temp, std::filesystem::path target, Durability durability);
  void discard();

  int fd_ = -1;
  std::filesystem::path temp_;
  std::filesystem::path target_;
  Durability durability_ = Durability::Durable;
  std::uint64_t written_ = 0;      // bytes written so far
  std::uint64_t written_back_ = 0;  // bytes whose write-back was started
};

/// A file the application reads or writes as a whole: either in the user's
/// file system or shipped with the program (`Embedded`; no store of embedded
/// files exists, so it always exists, reads as empty and cannot be written).
/// Copies share the path. Any thread; readers and writers belong to the
/// thread that uses them.
class PersistentFile {
 public:
  enum class Source : std::uint8_t { Embedded = 0, FileSystem = 1 };

  static PersistentFile embedded(std::filesystem::path path);
  static PersistentFile file_system(std::filesystem::path path);
  static PersistentFile file_system(SharedPath path);

  Source source() const { return source_; }
  bool is_file_system() const { return source_ == Source::FileSystem; }
  const std::filesystem::path& path() const { return *path_; }
  const SharedPath& shared_path() const { return path_; }

  /// Replaces the file's content with `bytes` atomically (temporary file in
  /// the same folder, then rename), made to last as `durability` says.
  /// Errors: the OS error; for an embedded file "Cannot write to
  /// non-filesystem PersistentFile" and nothing is touched.
  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes,
                                     Durability durability = Durability::Durable) const;

  /// A writer that replaces the file when committed, made to last as
  /// `durability` says. Errors: the OS error of creating the temporary file;
  /// for an embedded file "Cannot get file writer for non-filesystem
  /// PersistentFile" and nothing is created.
  std::expected<AtomicFileWriter, IoError> file_writer(Durability durability = Durability::Durable) const;

  /// The buffer size of file readers: 64 KiB.
  static constexpr std::size_t kReadBufferSize = 65536;

  /// A buffered reader (`capacity` bytes of buffer) over the file. An
  /// embedded file reads as empty. Errors: `FileNotFound` when the file is
  /// missing or is not a regular file, `FileSystemPermissionDenied` when it
  /// may not be read.
  std::expected<std::unique_ptr<BufferedReader>, FileError> reader(std::size_t capacity = kReadBufferSize) const;

  /// The whole content of a file-system file; empty for an embedded file.
  /// The list is sized from the file first and the file read straight into
  /// it, so large files are neither moved nor copied twice while read. Errors: the OS error of opening or reading ("Is a
  /// directory" for a folder, "not a regular file" for a device or a pipe),
  /// so that a file that cannot be read is never taken for an empty one.
  std::expected<std::vector<std::uint8_t>, IoError> read_bytes() const;

  /// The whole content of a file-system file, or an empty list when it cannot
  /// be read (missing, forbidden, a folder, a read failing part-way) or the
  /// file is embedded. For optional companions of a file (a material library,
  /// a texture) whose absence is not an error; the caller cannot tell a
  /// missing file from an empty one.
  std::vector<std::uint8_t> read_bytes_or_empty() const;

  /// Embedded: always true. File system: true when the path names an
  /// existing file or folder whose attributes can be read (links followed).
  bool exists() const;

  /// The last path component without its final extension, as text (invalid
  /// sequences become U+FFFD): "mesh" for "demo/mesh.glb", "archive.tar" for
  /// "archive.tar.gz", ".profile" for ".profile", ".." for "..", "" for a root.
  std::string file_stem() const;

  /// "PersistentFile { source: FileSystem(\"path\") }" (or Embedded(...)).
  std::string debug_string() const;

  /// Same variant and equal path text.
  friend bool operator==(const PersistentFile& a, const PersistentFile& b) {
    return a.source_ == b.source_ && *a.path_ == *b.path_;
  }

 private:
  PersistentFile(Source source, SharedPath path) : source_(source), path_(std::move(path)) {}

  Source source_;
  SharedPath path_;
};

/// The stem rule of `PersistentFile::file_stem` for any path. Pure.
std::string file_stem_of(const std::filesystem::path& path);

}  // namespace filesys
