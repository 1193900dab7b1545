#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "filesys/persistent_file.hpp"

namespace application::export_folder {

/// Why an export folder could not be prepared or packed. `detail` holds the
/// path or the system's text for diagnostics.
struct ExportError {
  enum class Kind : std::uint8_t {
    PreferredFolderMissing,  // the chosen folder does not exist or is not a folder
    TemporaryFolderFailed,   // the temporary export folder could not be made
    ListingFailed,           // the export folder could not be listed
    NoFiles,                 // nothing to deliver
    ArchiveCreateFailed,     // "export.zip" could not be created
    FileOpenFailed,          // a file of the folder could not be opened
    FileTooLarge,            // a file of 4 GiB or more (no ZIP64 entries)
    EntryRefused,            // the archive refused an entry
    ArchiveWriteFailed,      // compressing or finishing the archive failed
    LinkOutsideFolder,       // a symbolic link in the folder names a file outside it
  };
  Kind kind;
  std::string detail;
};

/// The folder an export writes into. With `preferred`: that folder, unchanged
/// and untouched, when it exists and is a folder (links followed); otherwise
/// `PreferredFolderMissing`: a chosen folder that vanished is reported, never
/// silently replaced. Without: "orx_export" in the process's private
/// temporary folder, emptied first (so the previous export's files are gone)
/// and created anew; `TemporaryFolderFailed` when that fails. Main thread.
std::expected<filesys::SharedPath, ExportError> prepare_export_folder(
    const std::optional<filesys::SharedPath>& preferred);

/// The file name of the archive inside the export folder.
inline constexpr const char* kExportArchiveName = "export.zip";

/// Turns the plain files of `folder` into one deliverable and stores it in
/// `slot`: one file is delivered as itself; two or more are packed, in listing
/// order, into folder/"export.zip" (Deflate level 6, entries dated 1980-01-01
/// 00:00:00, regular files with mode 644, names as UTF-8 with invalid bytes as
/// U+FFFD and flagged UTF-8 when not ASCII; no ZIP64, so a file of 4 GiB or
/// more is refused). Entry names are the file names made safe to unpack
/// anywhere: a backslash or a colon (which unpackers read as a folder
/// separator or a drive) becomes "_", so no name leaves the folder it is
/// unpacked into. A symbolic link in the folder is followed only when it names
/// a file inside the folder; one that leads out stops packing
/// (`LinkOutsideFolder`), so a planted link cannot deliver another file. An
/// "export.zip" already in the folder is not packed into itself. On any
/// failure `slot` is emptied (the deliverable it named may be gone: the
/// archive is rewritten and the temporary folder emptied) and the error is
/// returned; an archive stopped part-way is closed with the entries already
/// complete. Main thread.
std::expected<void, ExportError> pack_export_folder(std::optional<filesys::PersistentFile>& slot,
                                                    const filesys::SharedPath& folder);

}  // namespace application::export_folder
