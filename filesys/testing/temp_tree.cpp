/*
 * Builds throwaway folder trees for tests: construction makes the folder on disk, the helpers fill
 * it and return full paths, and destruction deletes it. The override creates its tree under the
 * old TMPDIR before redirecting the variable, and restores it before the base class removes the
 * tree.
 */
#include "filesys/testing/temp_tree.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace filesys::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string templ = (fs::temp_directory_path() / "quoda-test-XXXXXX").native();
  // mkdtemp writes the chosen suffix over the X's, so `templ` must be writable.
  root_ = ::mkdtemp(templ.data());
}

TempTree::~TempTree() {
  // A test may have taken the owner's rights away to provoke an error.
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

fs::path TempTree::file(const fs::path& rel, std::string_view content) const {
  const auto p = root_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

fs::path TempTree::sized(const fs::path& rel, std::size_t size) const {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
  return file(rel, content);
}

fs::path TempTree::dir(const fs::path& rel) const {
  fs::create_directories(root_ / rel);
  return root_ / rel;
}

fs::path TempTree::link(const fs::path& target, const fs::path& rel) const {
  // `target` is stored as given and need not exist, which lets tests make dangling links.
  fs::create_symlink(target, root_ / rel);
  return root_ / rel;
}

TmpdirOverride::TmpdirOverride() {
  // Copied before setenv can invalidate the pointer. An unset variable leaves `old_` empty, so the
  // destructor unsets it again.
  if (const char* old = std::getenv("TMPDIR")) old_ = old;
  ::setenv("TMPDIR", root().c_str(), 1);
}

TmpdirOverride::~TmpdirOverride() {
  if (old_) {
    ::setenv("TMPDIR", old_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace filesys::testing
