/*
 * Fills the user's asset folders with builtin files and hands the folders to the asset library.
 * The two entry points share only the disk: registration lists the subfolders it finds there, so
 * preparation must run first for newly created kind folders to be registered. Seeding works kind
 * by kind and leaves a folder with entries alone.
 */
#include "core/state/asset/user_assets.hpp"

#include <string>
#include <system_error>

#include "core/state/asset/asset_library.hpp"
#include "filesys/listing.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::asset {
namespace fs = std::filesystem;

namespace {

// True when the folder lists at least one entry; false when it is empty or
// cannot be listed.
bool has_entries(const fs::path& folder) {
  std::error_code ec;
  // The error code overload reports an unreadable folder through `ec` instead of throwing.
  fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

void seed_from_builtin(const fs::path& target, const fs::path& resource_dir, std::string_view kind,
                       const PrintLine& print_line) {
  const fs::path relative = fs::path("builtin") / kind;
  const fs::path source = resource_dir / relative;
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return;
  auto files = filesys::list_files(filesys::make_shared_path(source));
  if (!files) return;
  // Calling an empty `std::function` would throw, so a missing printer just means no message.
  if (print_line) {
    print_line("Copying " + std::to_string(files->size()) + " builtin assets from " + relative.string());
  }
  for (const auto& file : *files) {
    auto bytes = filesys::PersistentFile::file_system(file).read_bytes();
    if (!bytes || bytes->empty()) continue;
    (void)filesys::PersistentFile::file_system(target / file.filename()).write(*bytes);
  }
}

}  // namespace

void prepare_user_asset_folders(const fs::path& data_dir, const std::optional<fs::path>& resource_dir,
                                const PrintLine& print_line) {
  for (std::string_view kind : kUserAssetKinds) {
    const fs::path folder = data_dir / "Assets" / kind;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // One entry of any sort blocks seeding, so deleted builtins stay away until the folder is
    // completely empty.
    if (has_entries(folder) || !resource_dir) continue;
    seed_from_builtin(folder, *resource_dir, kind, print_line);
  }
}

void register_user_asset_folders(AssetLibrary& library, const fs::path& data_dir) {
  auto subfolders = filesys::list_directories(filesys::make_shared_path(data_dir / "Assets"));
  if (!subfolders) return;
  // Subfolders beyond the four kinds are registered too.
  for (auto& folder : *subfolders) library.add_folder(filesys::make_shared_path(std::move(folder)));
}

}  // namespace core::state::asset
