/*
 * Finds the folder of a scene file and joins names read from inside that file onto it, working on
 * path text alone.
 */
#include "duviraza/scene/named_path.hpp"

#include <algorithm>
#include <string>

namespace duviraza::scene {

std::optional<std::filesystem::path> folder_of(const std::filesystem::path& path) {
  if (!path.has_relative_path()) return std::nullopt;
  return path.parent_path();
}

std::optional<std::filesystem::path> scene_file_folder(const filesys::PersistentFile& file) {
  if (!file.is_file_system()) return std::nullopt;
  return folder_of(file.path());
}

std::filesystem::path resolve_named_path(const std::filesystem::path& folder, std::string_view text,
                                         Backslash backslash) {
  std::string named(text);
  // Must run before the path is built: on POSIX a backslash is an ordinary name character, so
  // "tex\wood.ppm" would stay one component.
  if (backslash == Backslash::Separator) std::replace(named.begin(), named.end(), '\\', '/');
  // `operator/` keeps an absolute right-hand side as it is.
  return folder / std::filesystem::path(named);
}

}  // namespace duviraza::scene
