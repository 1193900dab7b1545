#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filesys/persistent_file.hpp"

namespace filesys {

/// What the resource-folder search looks at: the process's working folder
/// (absent when it cannot be read), the running executable's path (absent
/// when unknown), the product slug and the product code name.
struct AssetSearch {
  std::optional<std::filesystem::path> working_dir;
  std::optional<std::filesystem::path> executable;
  std::string slug;
  std::string code_name;
};

/// The candidates for the resource folder, in the order they are tried:
/// exe-folder/slug/assets, (bundle) ../Resources/slug/assets when the exe
/// folder is named "MacOS", exe-parent/share/slug/assets, cwd/slug/assets,
/// cwd/code/assets, cwd-parent/assets, cwd-parent/code/assets, then
/// folder/code/assets for the exe folder and its ancestors (six at most).
/// Empty when there is no working folder. Pure.
std::vector<std::filesystem::path> asset_dir_candidates(const AssetSearch& search);

/// The first candidate that exists and is a folder (links followed). Any thread.
std::optional<std::filesystem::path> find_assets_dir(const AssetSearch& search);

/// The resource folder "assets" for this process (working folder, executable
/// path, `Product::slug` and `code_name`). Recomputed on every call; the
/// product must be stored ("Product not initialized" otherwise). Any thread.
std::optional<std::filesystem::path> find_assets_dir();

/// `relative` ("/"-separated, e.g. "demo/mesh.glb") inside `assets`: a
/// `FileSystem` file when the joined path exists and `relative` has a last
/// component; nothing otherwise. Relative paths that leave the folder
/// (absolute, or with a ".." component) give nothing. Pure but for the
/// existence check.
std::optional<PersistentFile> resolve_resource_in(const std::filesystem::path& assets,
                                                  std::string_view relative);

/// `resolve_resource_in` of this process's resource folder.
std::optional<PersistentFile> resolve_resource(std::string_view relative);

}  // namespace filesys
