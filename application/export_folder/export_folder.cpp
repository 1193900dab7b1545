#include "application/export_folder/export_folder.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "filesys/listing.hpp"
#include "filesys/temp_folder.hpp"
#include "filesys/text.hpp"

namespace application::export_folder {
namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kDosTimeMidnight = 0;
constexpr std::uint16_t kDosDate1980Jan1 = (0 << 9) | (1 << 5) | 1;  // years since 1980, month, day
constexpr std::uint32_t kUnixRegular644 = (S_IFREG | 0644u) << 16;
constexpr std::uint64_t kZip32Limit = std::uint64_t{1} << 32;

ExportError error(ExportError::Kind kind, std::string detail) { return {kind, std::move(detail)}; }

std::string zip_error_text(zip_t* za) {
  const char* s = zip_strerror(za);
  return s ? s : "unknown archive error";
}

// The entry name: the file's name as UTF-8 text with the characters that
// unpackers take for a folder separator or a drive ("\\", ":") made "_". The
// listing is not recursive, so a file name is all of the path below the
// folder, and "/" cannot occur in it.
std::string entry_name(const fs::path& file) {
  std::string name = filesys::path_to_text(file.filename());
  for (char& c : name)
    if (c == '\\' || c == ':') c = '_';
  return name;
}

// The file that `file` names, when that lies inside `folder` (links
// followed); nothing when it leads out or cannot be resolved.
std::optional<fs::path> resolve_inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(file, ec);
  if (ec) return std::nullopt;
  const fs::path rel = real.lexically_relative(real_folder);
  if (rel.empty() || *rel.begin() == ".." || rel.is_absolute()) return std::nullopt;
  return real;
}

}  // namespace

std::expected<filesys::SharedPath, ExportError> prepare_export_folder(
    const std::optional<filesys::SharedPath>& preferred) {
  if (preferred) {
    struct stat st {};
    const fs::path& p = preferred->get() ? **preferred : fs::path();
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return *preferred;
    return std::unexpected(
        error(ExportError::Kind::PreferredFolderMissing, filesys::path_to_text(p)));
  }
  auto base = filesys::private_temp_dir();
  if (!base) return std::unexpected(error(ExportError::Kind::TemporaryFolderFailed, base.error().message));
  const fs::path folder = *base / "orx_export";
  std::error_code ec;
  fs::remove_all(folder, ec);  // a missing folder is fine
  if (::mkdir(folder.c_str(), 0700) != 0)
    return std::unexpected(
        error(ExportError::Kind::TemporaryFolderFailed, filesys::IoError::from_errno(errno).message));
  return filesys::make_shared_path(folder);
}

namespace {

std::expected<void, ExportError> pack_into_slot(std::optional<filesys::PersistentFile>& slot,
                                                const filesys::SharedPath& folder) {
  auto listed = filesys::list_files(folder);
  if (!listed) return std::unexpected(error(ExportError::Kind::ListingFailed, listed.error().message));
  const fs::path& dir = *folder;
  const fs::path archive_path = dir / kExportArchiveName;
  std::vector<fs::path> files;
  for (auto& f : *listed)
    if (f.filename() != kExportArchiveName) files.push_back(std::move(f));
  if (files.empty()) return std::unexpected(error(ExportError::Kind::NoFiles, filesys::path_to_text(dir)));
  // Every file is checked before anything is written: a link that leads out
  // of the folder is refused whether one file or several are delivered.
  std::vector<fs::path> sources;
  for (const auto& f : files) {
    auto real = resolve_inside(f, dir);
    if (!real) return std::unexpected(error(ExportError::Kind::LinkOutsideFolder, entry_name(f)));
    sources.push_back(std::move(*real));
  }
  if (files.size() == 1) {
    slot = filesys::PersistentFile::file_system(std::move(files.front()));
    return {};
  }

  int zip_err = 0;
  zip_t* za = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zip_err);
  if (za == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, zip_err);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return std::unexpected(error(ExportError::Kind::ArchiveCreateFailed, text));
  }

  // Adds one file; the archive reads (and compresses) it when it is closed.
  auto add_file = [&](const fs::path& file, const fs::path& source) -> std::expected<void, ExportError> {
    const std::string name = entry_name(file);
    FILE* fp = std::fopen(source.c_str(), "rb");
    if (fp == nullptr)
      return std::unexpected(error(ExportError::Kind::FileOpenFailed,
                                   fmt::format("{}: {}", name, std::strerror(errno))));
    struct stat st {};
    if (::fstat(fileno(fp), &st) != 0 || static_cast<std::uint64_t>(st.st_size) >= kZip32Limit) {
      std::fclose(fp);
      return std::unexpected(error(ExportError::Kind::FileTooLarge, name));
    }
    // The source owns `fp` from here on, also when adding fails below.
    zip_source_t* src = zip_source_filep(za, fp, 0, -1);
    if (src == nullptr) {
      std::fclose(fp);
      return std::unexpected(error(ExportError::Kind::EntryRefused, zip_error_text(za)));
    }
    const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      return std::unexpected(error(ExportError::Kind::EntryRefused, zip_error_text(za)));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(za, i, kDosTimeMidnight, kDosDate1980Jan1, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kUnixRegular644) != 0) {
      const std::string text = zip_error_text(za);
      zip_delete(za, i);
      return std::unexpected(error(ExportError::Kind::EntryRefused, text));
    }
    return {};
  };

  std::expected<void, ExportError> result;
  for (std::size_t i = 0; i < files.size(); ++i) {
    result = add_file(files[i], sources[i]);
    if (!result) break;
  }
  // Closing writes every complete entry (also after a stop part-way) and
  // finishes the central directory.
  if (zip_close(za) != 0) {
    const std::string text = zip_error_text(za);
    std::fprintf(stderr, "Failed to finish export archive: %s\n", text.c_str());
    zip_discard(za);
    if (result) result = std::unexpected(error(ExportError::Kind::ArchiveWriteFailed, text));
  }
  if (!result) return result;
  slot = filesys::PersistentFile::file_system(archive_path);
  return {};
}

}  // namespace

std::expected<void, ExportError> pack_export_folder(std::optional<filesys::PersistentFile>& slot,
                                                    const filesys::SharedPath& folder) {
  auto packed = pack_into_slot(slot, folder);
  if (!packed) slot.reset();
  return packed;
}

}  // namespace application::export_folder
