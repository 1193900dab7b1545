#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/state/asset/asset_entry.hpp"
#include "core/state/asset/image_cache.hpp"
#include "core/state/asset/thumbnail_service.hpp"
#include "filesys/persistent_file.hpp"
#include "support/channel.hpp"

namespace core::state::asset {

/// A folder whose scan thread has not delivered its list yet: the receiving
/// end of its scan channel. Dropping it makes the scan drop its list.
struct FolderScanning {
  support::Receiver<std::vector<AssetEntry>> scan;
};

/// A folder whose list arrived: its entries in scan order. Files added or
/// removed on disk afterwards are not noticed.
struct FolderLoaded {
  std::vector<AssetEntry> entries;
};

using FolderState = std::variant<FolderScanning, FolderLoaded>;

/// A registered asset folder.
struct AssetFolder {
  FolderState state;
  /// The display name: the folder's last component as text, until renamed.
  SharedText name;
  /// The folder as registered.
  filesys::SharedPath path;

  /// The entries once loaded; none while scanning.
  const std::vector<AssetEntry>* entries() const;
  bool is_loaded() const { return std::holds_alternative<FolderLoaded>(state); }
};

/// A cached image with the id and kind of the entry it was made from.
struct AssetImage {
  std::shared_ptr<const CacheImage> image;
  std::uint64_t id = 0;
  AssetKind kind = AssetKind::Grayscale;
};

/// The user's asset folders with their listed files, the thumbnail service
/// and the image cache. Owned by the core state and used by the main thread
/// only; the file work runs on threads of its own that talk to it through
/// channels (one scan thread per folder registration, which sends its list
/// once and ends; the thumbnail service thread, which lives as long as the
/// library). The main thread never waits for them, and nothing joins them:
/// dropping the library drops its channel ends and the threads end by
/// themselves.
///
/// The fields are read and written directly by the editor (selection, search
/// text, folder names), the per-frame update, the GPU preparation and the
/// asset browser.
class AssetLibrary {
 public:
  /// An empty library with a running thumbnail service thread (the program
  /// ends with "failed to spawn thread" when it cannot start).
  static AssetLibrary create();
  /// An empty library over the given service (tests).
  explicit AssetLibrary(ThumbnailService thumbnails);

  /// The folder the asset browser shows; with none, or an index outside the
  /// list, the browser shows every folder's entries.
  std::optional<std::size_t> selected_folder;
  ThumbnailService thumbnails;
  /// Registered folders in registration order.
  std::vector<AssetFolder> folders;
  /// The asset browser's search text.
  std::string search_text;
  ImageCache image_cache;

  /// Registers `folder`: unless a registered folder has the same path (by
  /// `is_same_folder_path`; then nothing changes), starts its scan thread,
  /// appends it as scanning and selects it.
  void add_folder(filesys::SharedPath folder);

  /// The per-frame step of the folders: each scanning folder whose list has
  /// arrived becomes loaded with it; one whose scan ended without a list
  /// becomes loaded and empty. Never waits. True when a folder changed.
  bool update_folders();

  /// The thumbnail texture of `entry`, or none: finished thumbnails are taken
  /// in first; without a texture, the thumbnail is requested once (from the
  /// first loaded folder that lists the entry's id), unless no loaded folder
  /// lists it.
  std::shared_ptr<const ThumbnailTexture> thumbnail(const AssetEntry& entry);

  /// The image of the file listed under `entry.id`, through the image cache:
  /// the file is the first loaded folder's (in list order) that lists that
  /// id, under the name and kind that folder lists for it (never a name
  /// from elsewhere, so the path stays inside the folder). None when no
  /// loaded folder lists the id or the file gives no image (Toml entries
  /// never do). Used for the tools' asset slots.
  std::shared_ptr<const CacheImage> image(const AssetEntry& entry);

  /// `image` with the listed entry's id and kind, for the asset usage
  /// operation.
  std::optional<AssetImage> image_source(const AssetEntry& entry);

  /// The full path and the entry of the file listed under `id` by the first
  /// loaded folder, in list order, that lists it.
  struct Listed {
    filesys::SharedPath path;
    const AssetEntry* entry = nullptr;
  };
  std::optional<Listed> find_listed(std::uint64_t id) const;

  /// Replaces a folder's display name; nothing on disk changes. An index
  /// outside the list does nothing.
  void rename_folder(std::size_t index, std::string name);
  /// Takes a folder out of the list (its entries, or its scan receiver, are
  /// dropped) and registers its path again: it is scanned anew, moves to the
  /// end of the list and becomes the selection (a custom name is lost). An
  /// index outside the list does nothing.
  void reload_folder(std::size_t index);
  /// Takes a folder out of the list; a selection equal to the index becomes
  /// none, a greater one moves down by one. Thumbnails, textures and cached
  /// images of its files stay. An index outside the list does nothing.
  void remove_folder(std::size_t index);
};

/// The scan thread's body: walks `folder` (files of a folder before its
/// subfolders, depth first, in listing order) and sends the list of its
/// asset files once; a list whose receiver is gone is dropped. Any thread.
void scan_folder(support::Sender<std::vector<AssetEntry>> result, filesys::SharedPath folder);

/// Appends to `entries` the asset files of `dir` and, after them, of its
/// subfolders (recursively), named relative to `root`. A folder that cannot
/// be listed and files whose metadata cannot be read are passed over; a file
/// with an image extension that cannot be read, is empty or does not decode
/// is not listed. Any thread.
void walk_folder(const std::filesystem::path& root, const filesys::SharedPath& dir, std::vector<AssetEntry>& entries);

}  // namespace core::state::asset
