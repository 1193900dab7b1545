#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace core::state::asset {

class AssetLibrary;

/// The kind folders of the user's "Assets" folder, in the order they are
/// prepared.
inline constexpr std::array<std::string_view, 4> kUserAssetKinds = {"Alpha", "Decal", "HDRI", "Stencil"};

/// Writes one line on standard output (the program's diagnostic writer).
using PrintLine = std::function<void(std::string_view)>;

/// Prepares the user's asset folder "Assets" in `data_dir` at start-up: for
/// each of `kUserAssetKinds`, creates "Assets/<kind>" with its missing
/// parents and, when it has no entry (or cannot be listed) and
/// `resource_dir` holds a folder "builtin/<kind>", prints "Copying <n>
/// builtin assets from builtin/<kind>" and copies every non-empty file of it
/// under the same name, each through the file layer's atomic replace. A
/// folder that already has entries is never touched. Every failure (a
/// folder that cannot be made, a file that cannot be read or written) is
/// passed over. Main thread.
void prepare_user_asset_folders(const std::filesystem::path& data_dir,
                                const std::optional<std::filesystem::path>& resource_dir,
                                const PrintLine& print_line);

/// Registers every subfolder of "Assets" in `data_dir`, in listing order,
/// with `AssetLibrary::add_folder` (so the last one ends up selected). Plain
/// files there are not asset folders and are left alone. Nothing happens
/// when "Assets" cannot be listed. Main thread.
void register_user_asset_folders(AssetLibrary& library, const std::filesystem::path& data_dir);

}  // namespace core::state::asset
