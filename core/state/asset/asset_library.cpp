/*
 * Lists registered asset folders on background threads and finds thumbnails and images for the
 * files in them. Adding a folder starts a detached scan and keeps the receiving end of its channel
 * in the folder's state. The per-frame update must run to swap that receiver for the arrived list;
 * until then lookups pass the folder over. Thumbnails and images are then found by entry id, which
 * is resolved to a path and an entry in the first loaded folder that has it.
 */
#include "core/state/asset/asset_library.hpp"

#include <system_error>

#include "core/state/asset/image_loading.hpp"
#include "core/state/asset/spawn.hpp"
#include "filesys/listing.hpp"

namespace core::state::asset {
namespace fs = std::filesystem;

// ---------------------------------------------------------------- scanning

namespace {

// The entry of one file, or none when it is not listed.
std::optional<AssetEntry> scan_file(const fs::path& root, const fs::path& file) {
  const auto extension = classify_extension(file.filename().native());
  if (!extension) return std::nullopt;
  AssetEntry entry;
  entry.id = asset_id(file);
  switch (*extension) {
    case ExtensionClass::Hdr: entry.kind = AssetKind::Hdr; break;
    case ExtensionClass::Toml: entry.kind = AssetKind::Toml; break;
    case ExtensionClass::Image: {
      // Lives to the end of this case, so the share is still held while the decoded pixels are
      // tested for grey.
      DecodeShare share(asset_decode_budget(), 4);
      const auto rgba = load_rgba8(filesys::make_shared_path(file), &share);
      if (!rgba) return std::nullopt;
      // Four bytes make one pixel, so 16 bytes count as 4. One pixel of 100, 109, 100 is enough
      // for Color, while 100, 108, 100 still passes as grey.
      entry.kind = is_grayscale_rgba8(rgba->pixels.data(), rgba->pixels.size() / 4) ? AssetKind::Grayscale
                                                                                   : AssetKind::Color;
      break;
    }
  }
  entry.name = SharedText(relative_entry_name(root, file));
  return entry;
}

// Whether `dir` is one of the folders being walked (a link back up the
// tree): walking it again would never end.
bool is_walked(const fs::path& dir, const std::vector<fs::path>& walking) {
  for (const auto& ancestor : walking) {
    std::error_code ec;
    // Compares the directories on disk, not their spelling, so a link `a/b/up` that leads to `a`
    // is recognised. An error counts as not walked.
    if (fs::equivalent(dir, ancestor, ec)) return true;
  }
  return false;
}

void walk(const fs::path& root, const filesys::SharedPath& dir, std::vector<fs::path>& walking,
          std::vector<AssetEntry>& entries) {
  if (auto files = filesys::list_files(dir)) {
    for (const auto& file : *files) {
      if (auto entry = scan_file(root, file)) entries.push_back(std::move(*entry));
    }
  }
  auto subfolders = filesys::list_directories(dir);
  if (!subfolders) return;
  // Pushed only after the listing succeeded, so the early return above leaves the stack balanced.
  // The stack holds just the chain of folders down to this one; a finished sibling is not on it
  // and does not block a second route to the same folder.
  walking.push_back(*dir);
  for (auto& sub : *subfolders) {
    if (is_walked(sub, walking)) continue;
    walk(root, filesys::make_shared_path(std::move(sub)), walking, entries);
  }
  walking.pop_back();
}

}  // namespace

void walk_folder(const fs::path& root, const filesys::SharedPath& dir, std::vector<AssetEntry>& entries) {
  std::vector<fs::path> walking;
  walk(root, dir, walking, entries);
}

void scan_folder(support::Sender<std::vector<AssetEntry>> result, filesys::SharedPath folder) {
  std::vector<AssetEntry> entries;
  walk_folder(*folder, folder, entries);
  result.send(std::move(entries));
}

// ---------------------------------------------------------------- folders

const std::vector<AssetEntry>* AssetFolder::entries() const {
  // The result points into this folder's state, so it must not be kept across a change of that
  // state or of the folder list.
  const auto* loaded = std::get_if<FolderLoaded>(&state);
  return loaded ? &loaded->entries : nullptr;
}

AssetLibrary AssetLibrary::create() { return AssetLibrary(ThumbnailService::start()); }

AssetLibrary::AssetLibrary(ThumbnailService service) : thumbnails(std::move(service)) {}

void AssetLibrary::add_folder(filesys::SharedPath folder) {
  // The path is dereferenced below for the comparison and the display name.
  if (!folder) return;
  for (const auto& registered : folders) {
    if (is_same_folder_path(*registered.path, *folder)) return;
  }
  auto [tx, rx] = support::make_channel<std::vector<AssetEntry>>();
  // The thread gets its own copy of the path because `folder` is still needed below.
  spawn_detached([tx = std::move(tx), path = folder]() mutable { scan_folder(std::move(tx), std::move(path)); });
  // Braced initialisers run left to right, so the display name is read from `folder` before it is
  // moved away.
  AssetFolder added{FolderScanning{std::move(rx)}, SharedText(folder_display_name(*folder)), std::move(folder)};
  folders.push_back(std::move(added));
  selected_folder = folders.size() - 1;
}

bool AssetLibrary::update_folders() {
  bool changed = false;
  for (auto& folder : folders) {
    auto* scanning = std::get_if<FolderScanning>(&folder.state);
    if (!scanning) continue;
    auto received = scanning->scan.try_recv();
    // Empty means the scan is still running; any other error means no list will come.
    if (!received && received.error() == support::TryRecvError::Empty) continue;
    // A scan that ended without a list leaves the folder loaded and empty.
    std::vector<AssetEntry> entries = received ? std::move(*received) : std::vector<AssetEntry>{};
    // Destroys the receiver that `scanning` points to, so that pointer must not be used after
    // this.
    folder.state = FolderLoaded{std::move(entries)};
    changed = true;
  }
  return changed;
}

std::optional<AssetLibrary::Listed> AssetLibrary::find_listed(std::uint64_t id) const {
  for (const auto& folder : folders) {
    const auto* entries = folder.entries();
    if (!entries) continue;
    for (const auto& entry : *entries) {
      if (entry.id != id) continue;
      // The entry pointer leads into the folder's list and holds only until that list or `folders`
      // changes.
      return Listed{filesys::make_shared_path(*folder.path / fs::path(entry.name.str())), &entry};
    }
  }
  return std::nullopt;
}

std::shared_ptr<const ThumbnailTexture> AssetLibrary::thumbnail(const AssetEntry& entry) {
  // Taken in before the lookup, so a thumbnail that has just finished is returned by this same
  // call.
  thumbnails.take_results();
  if (auto texture = thumbnails.texture(entry.id)) return texture;
  if (thumbnails.is_pending(entry.id)) return nullptr;
  auto listed = find_listed(entry.id);
  if (listed) thumbnails.request(std::move(listed->path), entry.id);
  return nullptr;
}

std::shared_ptr<const CacheImage> AssetLibrary::image(const AssetEntry& entry) {
  auto listed = find_listed(entry.id);
  if (!listed) return nullptr;
  // Passes the listed entry, not the caller's, so kind and path come from the same folder.
  return image_cache.get_or_convert(*listed->entry, listed->path);
}

std::optional<AssetImage> AssetLibrary::image_source(const AssetEntry& entry) {
  auto listed = find_listed(entry.id);
  if (!listed) return std::nullopt;
  auto picture = image_cache.get_or_convert(*listed->entry, listed->path);
  if (!picture) return std::nullopt;
  return AssetImage{std::move(picture), listed->entry->id, listed->entry->kind};
}

void AssetLibrary::rename_folder(std::size_t index, std::string name) {
  if (index >= folders.size()) return;
  folders[index].name = SharedText(std::move(name));
}

void AssetLibrary::reload_folder(std::size_t index) {
  if (index >= folders.size()) return;
  // Copied before the erase destroys the folder. The erase must come before `add_folder`, which
  // would otherwise find the path registered and return. The selection needs no shifting here, as
  // `add_folder` overwrites it.
  filesys::SharedPath path = folders[index].path;
  folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
  add_folder(std::move(path));
}

void AssetLibrary::remove_folder(std::size_t index) {
  if (index >= folders.size()) return;
  folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
  // With 3 selected, removing 1 leaves 2, which is the same folder at its new place. An empty
  // selection equals no index and stays empty.
  if (selected_folder == index) {
    selected_folder.reset();
  } else if (selected_folder && *selected_folder > index) {
    --*selected_folder;
  }
}

}  // namespace core::state::asset
