/*
 * Turns the paths of linked files and package folders into components with a name, a version and a
 * licence. A linked path goes first to the package index, then to a licence folder under the
 * library's own prefix, and ends as a NOASSERTION entry when both give nothing. Package folders
 * are looked up in the index alone. A component is kept at its first appearance, with name and
 * version together as its identity.
 */
#include "tools/make_notices/components.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace tools::make_notices {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// `path` below the root.
fs::path under(const fs::path& root, const std::string& path) { return root / fs::path(path).relative_path(); }

// The installed form of `path` after its links, as an absolute path without the root.
std::string resolved(const fs::path& root, const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(under(root, path), ec);
  if (ec) return path;
  // The root is made canonical as well, or a root reached through a link would not be a prefix of
  // the canonical file. With the root /sysroot and libz.so linking to libz.so.1.3,
  // "/usr/lib/libz.so" becomes "/usr/lib/libz.so.1.3". A target outside the root gives a path
  // starting with "..", and the given path is returned instead.
  const fs::path rel = real.lexically_relative(fs::weakly_canonical(root, ec));
  if (ec || rel.empty() || rel.native().starts_with("..")) return path;
  return "/" + rel.generic_string();
}

// "libSDL3.so.0.2.10" -> "SDL3"; "libz.so" -> "z".
std::string library_stem(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (const auto so = name.find(".so"); so != std::string::npos) name = name.substr(0, so);
  else if (const auto a = name.find(".a"); a != std::string::npos) name = name.substr(0, a);
  if (name.starts_with("lib")) name = name.substr(3);
  return name;
}

std::optional<Component> from_package(const std::string& path, const LicenceSources& src,
                                      const CommonLicenceReader& common) {
  if (src.index == nullptr) return std::nullopt;
  // The link's target is asked first, so the package that holds the real library wins over one
  // that installed just the link.
  auto owner = src.index->owner(resolved(src.root, path));
  if (!owner) owner = src.index->owner(path);
  if (!owner) return std::nullopt;
  const PackageInfo* info = src.index->package(*owner);
  Component c;
  c.name = info ? info->source : *owner;
  c.version = info ? upstream_version(info->source_version) : std::string();
  const auto copyright = read_file(src.root / "usr/share/doc" / *owner / "copyright");
  if (!copyright) return std::nullopt;
  Licence l = read_copyright(*copyright, c.name, common);
  c.licence_id = std::move(l.id);
  c.licence_text = std::move(l.text);
  return c;
}

std::optional<Component> from_local_install(const std::string& path, const CommonLicenceReader& common,
                                            const fs::path& root) {
  const fs::path file = under(root, path);
  // Two levels up: "/usr/local/lib/libSDL3.so.0" gives the prefix "/usr/local".
  const fs::path prefix = file.parent_path().parent_path();
  const std::string stem = lower(library_stem(path));
  std::error_code ec;
  for (fs::directory_iterator it(prefix / "share/licenses", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory() || lower(it->path().filename().string()) != stem) continue;
    std::vector<fs::path> texts;
    for (fs::directory_iterator f(it->path(), ec), fend; !ec && f != fend; f.increment(ec))
      if (f->is_regular_file()) texts.push_back(f->path());
    // Directory order is unspecified, so sorting keeps the joined text the same from run to run.
    std::sort(texts.begin(), texts.end());
    std::string all;
    for (const fs::path& t : texts) {
      if (auto content = read_file(t)) all += (all.empty() ? "" : "\n\n") + *content;
    }
    if (all.empty()) return std::nullopt;
    Component c;
    c.name = it->path().filename().string();
    for (const char* dir : {"lib/pkgconfig", "share/pkgconfig"}) {
      // The stem is in lower case here, so "libSDL3.so.0" looks for "sdl3.pc". The first folder
      // that has the file settles the version.
      const auto pc = read_file(prefix / dir / (stem + ".pc"));
      if (!pc) continue;
      std::istringstream lines(*pc);
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Version:")) {
          c.version = line.substr(8);
          c.version.erase(0, c.version.find_first_not_of(" \t"));
          c.version.erase(c.version.find_last_not_of(" \t\r") + 1);
        }
      break;
    }
    Licence l = read_copyright(all, c.name, common);
    c.licence_id = std::move(l.id);
    c.licence_text = std::move(l.text);
    return c;
  }
  return std::nullopt;
}

}  // namespace

std::vector<Component> components_of(const std::vector<std::string>& linked, const std::vector<std::string>& package_dirs,
                                     const LicenceSources& sources, const std::function<void(std::string_view)>& warn) {
  const CommonLicenceReader common = [root = sources.root](std::string_view name) {
    return read_file(root / "usr/share/common-licenses" / std::string(name));
  };
  std::vector<Component> out;
  std::set<std::pair<std::string, std::string>> seen;
  // A second component with the same name and version is dropped, so several libraries of one
  // source package give one entry.
  auto add = [&](Component c) {
    if (seen.emplace(c.name, c.version).second) out.push_back(std::move(c));
  };
  for (const std::string& f : linked) {
    std::optional<Component> c = from_package(f, sources, common);
    if (!c) c = from_local_install(f, common, sources.root);
    if (!c) {
      if (warn) warn("make_notices: no licence found for " + f);
      c = Component{library_stem(f), "", "NOASSERTION", "No licence text was found for this component."};
    }
    add(std::move(*c));
  }
  for (const std::string& d : package_dirs)
    if (auto c = from_package(d, sources, common)) add(std::move(*c));
  return out;
}

}  // namespace tools::make_notices
