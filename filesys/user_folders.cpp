/*
 * Works out the user's configuration and data folders from environment variables, with the
 * password database as a second source for the home folder. Both getters gather the slug and
 * environment anew and pass them to `user_folders_from`, which holds the rules and sees variables
 * only through its `env` argument.
 */
#include "filesys/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "product/product.hpp"

namespace filesys {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> process_env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// `pw_dir` points into `buf`, so it is copied before the buffer goes. An unknown user is no error
// code but a null `result`.
std::optional<std::string> passwd_home() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr ||
      pw.pw_dir == nullptr || pw.pw_dir[0] == '\0')
    return std::nullopt;
  return std::string(pw.pw_dir);
}

std::optional<UserFolders> folders_of_process() {
  const std::string slug = product::Product::slug();
  auto env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") {
      auto home = process_env("HOME");
      // Only an unset or empty HOME leads to the password entry; a relative one is passed on and
      // dropped later.
      if (home && !home->empty()) return home;
      return passwd_home();
    }
    return process_env(name);
  };
  return user_folders_from(env, slug);
}

}  // namespace

std::optional<UserFolders> user_folders_from(const EnvLookup& env, std::string_view slug) {
  auto absolute_var = [&](std::string_view name) -> std::optional<fs::path> {
    auto v = env(name);
    if (!v || v->empty()) return std::nullopt;
    fs::path p(*v);
    if (!p.is_absolute()) return std::nullopt;  // the XDG rule: relative values are ignored
    return p;
  };
  std::optional<fs::path> home = absolute_var("HOME");
  auto config_base = absolute_var("XDG_CONFIG_HOME");
  auto data_base = absolute_var("XDG_DATA_HOME");
  // With HOME=/home/u, XDG_DATA_HOME=/data and slug "demo" this gives /home/u/.config/demo and
  // /data/demo. Without a home, both variables must be absolute.
  if (!config_base && home) config_base = *home / ".config";
  if (!data_base && home) data_base = *home / ".local" / "share";
  if (!config_base || !data_base) return std::nullopt;
  return UserFolders{make_shared_path(*config_base / std::string(slug)),
                     make_shared_path(*data_base / std::string(slug))};
}

std::optional<SharedPath> user_config_dir() {
  auto f = folders_of_process();
  if (!f) return std::nullopt;
  return f->config;
}

std::optional<SharedPath> user_data_dir() {
  auto f = folders_of_process();
  if (!f) return std::nullopt;
  return f->data;
}

}  // namespace filesys
