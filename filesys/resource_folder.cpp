/*
 * Finds the folder of shipped resources and turns resource names into files below it. The
 * candidate folders are worked out from paths alone; the disk is asked only when that list is
 * walked in order, so an earlier candidate hides the later ones. Nothing is remembered between
 * calls, so each lookup by name alone repeats the whole search.
 */
#include "filesys/resource_folder.hpp"

#include <sys/stat.h>

#include "product/product.hpp"

namespace filesys {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A root (or an empty path) has no parent; every other path has one.
bool has_parent(const fs::path& p) { return !p.empty() && p != p.root_path(); }

}  // namespace

std::vector<fs::path> asset_dir_candidates(const AssetSearch& search) {
  std::vector<fs::path> out;
  if (!search.working_dir) return out;
  const fs::path& w = *search.working_dir;
  const fs::path& f = search.slug;
  const fs::path& c = search.code_name;

  std::optional<fs::path> e;
  if (search.executable && has_parent(*search.executable)) e = search.executable->parent_path();
  if (e) {
    out.push_back(*e / f / "assets");
    if (e->filename() == "MacOS" && has_parent(*e))
      out.push_back(e->parent_path() / "Resources" / f / "assets");
    if (has_parent(*e)) out.push_back(e->parent_path() / "share" / f / "assets");
  }
  out.push_back(w / f / "assets");
  out.push_back(w / c / "assets");
  if (has_parent(w)) {
    out.push_back(w.parent_path() / "assets");
    out.push_back(w.parent_path() / c / "assets");
  }
  // From "/a/b/MacOS" this visits that folder, "/a/b", "/a" and "/", then stops. The parent of a
  // root is the root itself, so without the break the same candidate would be added again until
  // the sixth round.
  if (e) {
    fs::path folder = *e;
    for (int i = 0; i < 6; ++i) {
      out.push_back(folder / c / "assets");
      if (!has_parent(folder)) break;
      folder = folder.parent_path();
    }
  }
  return out;
}

std::optional<fs::path> find_assets_dir(const AssetSearch& search) {
  for (const auto& candidate : asset_dir_candidates(search))
    if (is_folder(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> find_assets_dir() {
  AssetSearch search;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) search.working_dir = std::move(cwd);
  // `ec` can be reused because a successful call clears it. A failure leaves the field absent
  // instead of throwing.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) search.executable = std::move(exe);
  search.slug = product::Product::slug();
  search.code_name = std::string(product::Product::get().code_name);
  return find_assets_dir(search);
}

std::optional<PersistentFile> resolve_resource_in(const fs::path& assets,
                                                  std::string_view relative) {
  const fs::path rel(relative);
  // A resource name never leaves the resource folder, and it must name
  // something below it (a last component other than "." or a separator).
  if (rel.has_root_path()) return std::nullopt;
  // Each part overwrites the flag, so the last one decides: "demo/" ends in an empty part and
  // "demo/." in ".", and both are refused.
  bool has_last = false;
  for (const auto& part : rel) {
    if (part == "..") return std::nullopt;
    has_last = !part.empty() && part != ".";
  }
  if (!has_last) return std::nullopt;
  fs::path joined = assets / rel;
  struct stat st {};
  // Only existence is asked, so a folder such as "demo" is accepted too, while a dangling link is
  // not.
  if (::stat(joined.c_str(), &st) != 0) return std::nullopt;
  return PersistentFile::file_system(std::move(joined));
}

std::optional<PersistentFile> resolve_resource(std::string_view relative) {
  auto assets = find_assets_dir();
  if (!assets) return std::nullopt;
  return resolve_resource_in(*assets, relative);
}

}  // namespace filesys
