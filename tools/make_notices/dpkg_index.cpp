/*
 * Builds two in-memory tables from the dpkg database: which package owns a path, and the version
 * and source of each installed package. Loading feeds the list files and then the status file into
 * them, and the lookups read them without changing them. Both tables use package names without an
 * architecture, so an owner found by path can be passed straight on to the package lookup.
 */
#include "tools/make_notices/dpkg_index.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace tools::make_notices {

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "libc6:amd64" -> "libc6".
std::string_view without_arch(std::string_view name) { return name.substr(0, name.find(':')); }

}  // namespace

DpkgIndex DpkgIndex::load(const std::filesystem::path& root) {
  DpkgIndex index;
  const std::filesystem::path info = root / "var/lib/dpkg/info";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(info, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (p.extension() != ".list") continue;
    index.add_list(p.stem().string(), read_file(p));
  }
  index.add_status(read_file(root / "var/lib/dpkg/status"));
  return index;
}

void DpkgIndex::add_list(std::string_view package, std::string_view list) {
  const std::string name(without_arch(package));
  std::size_t at = 0;
  while (at < list.size()) {
    auto nl = list.find('\n', at);
    if (nl == std::string_view::npos) nl = list.size();
    const std::string_view line = trim(list.substr(at, nl - at));
    // emplace keeps the first owner, so a path listed by several packages, such as the folder
    // "/usr", stays with whichever list was read first.
    if (!line.empty()) owners_.emplace(std::string(line), name);
    at = nl + 1;
  }
}

void DpkgIndex::add_status(std::string_view status) {
  PackageInfo current;
  bool installed = false;
  // Runs at the end of each paragraph. It stores a named, installed package with its missing
  // source fields filled in, then resets the state so that nothing leaks into the next paragraph.
  auto flush = [&] {
    if (!current.package.empty() && installed) {
      if (current.source.empty()) current.source = current.package;
      if (current.source_version.empty()) current.source_version = current.version;
      packages_[current.package] = current;
    }
    current = PackageInfo{};
    installed = false;
  };
  std::size_t at = 0;
  while (at <= status.size()) {
    auto nl = status.find('\n', at);
    if (nl == std::string_view::npos) nl = status.size();
    const std::string_view line = status.substr(at, nl - at);
    at = nl + 1;
    if (trim(line).empty()) {
      flush();
      if (nl == status.size()) break;
      continue;
    }
    // Continuation lines are skipped because a description may contain a colon and would otherwise
    // be read as a field.
    if (line.front() == ' ' || line.front() == '\t') continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    // The space before "installed" in the status test matters: "install ok installed" passes,
    // "unknown ok not-installed" does not.
    if (key == "Package") current.package = value;
    else if (key == "Version") current.version = value;
    else if (key == "Status") installed = value.ends_with(" installed");
    else if (key == "Source") {
      // "name" or "name (version)".
      const auto paren = value.find('(');
      current.source = trim(value.substr(0, paren));
      if (paren != std::string_view::npos) {
        const auto close = value.find(')', paren);
        // "glibc (2.36-9)" gives the source "glibc" and the version "2.36-9". Without a closing
        // bracket the rest of the value is taken.
        current.source_version = trim(value.substr(paren + 1, close == std::string_view::npos ? close : close - paren - 1));
      }
    }
  }
  flush();
}

std::optional<std::string> DpkgIndex::owner(const std::string& path) const {
  if (auto it = owners_.find(path); it != owners_.end()) return it->second;
  std::string other;
  // Dropping four characters turns "/usr/lib/x" into "/lib/x".
  if (path.starts_with("/usr/lib/")) other = path.substr(4);
  else if (path.starts_with("/lib/")) other = "/usr" + path;
  if (!other.empty())
    if (auto it = owners_.find(other); it != owners_.end()) return it->second;
  return std::nullopt;
}

const PackageInfo* DpkgIndex::package(std::string_view name) const {
  auto it = packages_.find(std::string(without_arch(name)));
  // The pointer leads into the table, so it must not outlive the index.
  return it == packages_.end() ? nullptr : &it->second;
}

}  // namespace tools::make_notices
