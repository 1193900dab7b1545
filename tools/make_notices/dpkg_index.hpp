#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tools::make_notices {

/// An installed package as the package database describes it.
struct PackageInfo {
  std::string package;
  std::string version;
  std::string source;          ///< the source package; the package's own name when not given
  std::string source_version;  ///< the source's version; the package's when not given
};

/// What the package database under a root says about installed files: which
/// package owns a path and each package's version and source. Read once; any
/// thread afterwards.
class DpkgIndex {
 public:
  /// Reads `<root>/var/lib/dpkg/info/*.list` and `<root>/var/lib/dpkg/status`; a
  /// missing database gives an empty index.
  static DpkgIndex load(const std::filesystem::path& root);

  /// The package that installed `path` (absolute, as installed): tried as given and
  /// in its other form on a system whose /lib is /usr/lib ("/lib/x" and "/usr/lib/x").
  std::optional<std::string> owner(const std::string& path) const;
  /// The installed package `name` (without an architecture suffix), or null.
  const PackageInfo* package(std::string_view name) const;

  /// Adds what one list file and the status file say (for `load` and tests).
  void add_list(std::string_view package, std::string_view list);
  void add_status(std::string_view status);

 private:
  std::unordered_map<std::string, std::string> owners_;
  std::unordered_map<std::string, PackageInfo> packages_;
};

}  // namespace tools::make_notices
