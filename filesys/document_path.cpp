/*
 * Works out the names documents are saved under. extension_dot is the one rule for where an
 * extension starts, and reading, replacing and versioning all use it, so they agree on names such
 * as ".qdx". next_version_file first gives the path the wanted extension, then tries numbered
 * names beside it until one is free. It creates nothing: the result is a name that was free when
 * looked up.
 */
#include "filesys/document_path.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace filesys {
namespace fs = std::filesystem;

namespace {

// The native text of `path` with trailing separators and "/." removed, so
// that its `filename()` is its last component ("dir/cat/." gives "dir/cat").
std::string trimmed(const fs::path& path) {
  std::string s = path.native();
  // Removing one ending can uncover the other: "dir/cat/./" becomes "dir/cat/." and then
  // "dir/cat". The size checks leave the root "/" whole.
  for (;;) {
    if (s.size() > 1 && s.back() == '/') {
      s.pop_back();
    } else if (s.size() > 2 && s.ends_with("/.")) {
      s.resize(s.size() - 2);
    } else {
      return s;
    }
  }
}

// Where the extension of a final component starts (the position of its
// last "."), or npos when it has none.
std::size_t extension_dot(std::string_view name) {
  // The last dot of ".." is at 1, so without this test it would pass for a name with an empty
  // extension.
  if (name == "..") return std::string_view::npos;
  const auto dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::optional<std::string> final_component(const fs::path& path) {
  std::optional<std::string> last;
  for (const auto& part : path) {
    const std::string& s = part.native();
    // Iterating a path yields "/" for the root and an empty part after a trailing separator;
    // neither is a name.
    if (s.empty() || s == "." || s == "/") continue;
    if (s == "..") {
      // Forgets the name before it, so "a/.." has none while "a/../b" gives "b".
      last.reset();
      continue;
    }
    last = s;
  }
  return last;
}

std::optional<std::string> path_extension(const fs::path& path) {
  const auto name = final_component(path);
  if (!name) return std::nullopt;
  const auto dot = extension_dot(*name);
  if (dot == std::string::npos) return std::nullopt;
  return name->substr(dot + 1);
}

bool has_extension(const fs::path& path, std::string_view extension) {
  const auto found = path_extension(path);
  // No extension differs from an empty one: for an empty `extension`, "cat." matches and "cat"
  // does not.
  return found && *found == extension;
}

fs::path with_extension(const fs::path& path, std::string_view extension) {
  if (!final_component(path)) return path;
  // Trimmed first because filename() of "dir/cat/" is empty.
  fs::path base(trimmed(path));
  std::string name = base.filename().native();
  const auto dot = extension_dot(name);
  // Only the last extension goes: "cat.tar.gz" with "qdx" becomes "cat.tar.qdx".
  if (dot != std::string::npos) name.resize(dot);
  name += '.';
  name += extension;
  return base.replace_filename(name);
}

std::expected<PersistentFile, FileError> document_target(const PersistentFile& file, std::string_view extension) {
  if (has_extension(file.path(), extension)) return file;
  if (!file.is_file_system()) return std::unexpected(FileError::Kind::FileExtensionError);
  return PersistentFile::file_system(with_extension(file.path(), extension));
}

std::expected<PersistentFile, FileError> next_version_file(const PersistentFile& current, std::string_view extension) {
  if (!current.is_file_system()) {
    return std::unexpected(has_extension(current.path(), extension) ? FileError::Kind::FileVersioningError
                                                                    : FileError::Kind::FileExtensionError);
  }
  const fs::path path = has_extension(current.path(), extension) ? fs::path(trimmed(current.path()))
                                                                 : with_extension(current.path(), extension);
  const auto name = final_component(path);
  if (!name) return std::unexpected(FileError::Kind::FileVersioningError);
  const fs::path folder = path.parent_path();
  const auto dot = extension_dot(*name);
  const std::string stem = dot == std::string::npos ? *name : name->substr(0, dot);
  if (stem.empty()) return std::unexpected(FileError::Kind::FileVersioningError);

  // "cat_007" continues at 8; any other stem starts at 1.
  std::string base = stem;
  unsigned number = 1;
  const auto underscore = stem.rfind('_');
  // The length 4 is the underscore and exactly three characters. "cat_1000" does not fit, so its
  // whole stem is kept and its next version is "cat_1000_001".
  if (underscore != std::string::npos && support::is_valid_utf8(stem) && stem.size() - underscore == 4) {
    const std::string_view digits = std::string_view(stem).substr(underscore + 1);
    if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
      base = stem.substr(0, underscore);
      number = static_cast<unsigned>((digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0')) + 1;
    }
  }
  for (;;) {
    const fs::path candidate = folder / fmt::format("{}_{:03}.{}", base, number, extension);
    // Any entry counts as taken, a link to nothing included: a save never
    // writes through it.
    std::error_code ec;
    // An entry whose status cannot be read has another type than not_found, so it counts as taken.
    if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) {
      return PersistentFile::file_system(candidate);
    }
    // Tested after the try, so 1000, reached from "cat_999", is looked up once before giving up.
    if (++number > 999) return std::unexpected(FileError::Kind::FileVersioningError);
  }
}

}  // namespace filesys
