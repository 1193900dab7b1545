#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "filesys/persistent_file.hpp"

namespace filesys {

/// The per-user folders of the application: configuration (it holds
/// "settings.toml") and data (the user's asset folders).
struct UserFolders {
  SharedPath config;
  SharedPath data;
};

/// Reads one environment variable; absent when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

/// The XDG folders for `slug`: $XDG_CONFIG_HOME/slug and $XDG_DATA_HOME/slug,
/// falling back to $HOME/.config/slug and $HOME/.local/share/slug when a
/// variable is unset, empty or not absolute. Nothing when no home folder is
/// known. Creates nothing. Pure (reads only `env`).
std::optional<UserFolders> user_folders_from(const EnvLookup& env, std::string_view slug);

/// The per-user configuration folder of this process (`Product::slug` names
/// it; the product must be stored). Recomputed on every call; the folder is
/// not created. Nothing when no home folder is known. Any thread.
std::optional<SharedPath> user_config_dir();

/// The per-user data folder; as `user_config_dir`.
std::optional<SharedPath> user_data_dir();

}  // namespace filesys
