#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make_notices/dpkg_index.hpp"
#include "tools/make_notices/notices.hpp"

namespace tools::make_notices {

/// Where the licences of linked files are looked up: the system root (the
/// package database, the packages' copyright files, the shared licence texts) and
/// its package index.
struct LicenceSources {
  std::filesystem::path root = "/";
  const DpkgIndex* index = nullptr;
};

/// The components behind `linked` (the libraries the program is linked from) and
/// `package_dirs` (folders of the packages whose headers it compiles in, such as
/// a package's CMake folder), each once, absolute paths as installed under the root.
///
/// A file a package installed (itself, or the file it links to) is that package's
/// source package at its upstream version, under the licence of the package's
/// copyright file. A linked file of a local installation (a prefix such as
/// /usr/local with the library under "lib") is the component whose folder under
/// "<prefix>/share/licenses" matches the library's name ("libSDL3.so.0" → "SDL3"),
/// with all the texts in that folder and the version from
/// "<prefix>/lib/pkgconfig/<name>.pc". A linked file neither explains is reported
/// to `warn` and listed under "NOASSERTION"; a package folder no package installed
/// adds nothing (its library, if any, is among the linked files).
std::vector<Component> components_of(const std::vector<std::string>& linked, const std::vector<std::string>& package_dirs,
                                     const LicenceSources& sources, const std::function<void(std::string_view)>& warn);

}  // namespace tools::make_notices
