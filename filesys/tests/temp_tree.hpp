/*
 * Gives a test a private folder, fills it on request and removes it at the end of the object's
 * life. The helpers take paths relative to the root and return the full path, ready to pass to the
 * code under test.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with its
// content when the fixture object goes away.
class TempTree {
 public:
  TempTree() {
    // `mkdtemp` overwrites the six X in place, so it needs a writable string.
    std::string templ = (std::filesystem::temp_directory_path() / "quoda-test-XXXXXX").native();
    root_ = ::mkdtemp(templ.data());
  }
  ~TempTree() {
    // Errors go into `ec` because a destructor must not throw. The owner's rights are added first,
    // in case a test took them from the root.
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // An absolute `rel` replaces the root instead of extending it.
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }

  // Writes `content` to root/rel, creating parent folders.
  std::filesystem::path file(const std::filesystem::path& rel, std::string_view content) const {
    const auto p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return p;
  }
  // A file of `size` bytes (a repeating pattern).
  std::filesystem::path sized(const std::filesystem::path& rel, std::size_t size) const {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
    return file(rel, content);
  }
  std::filesystem::path dir(const std::filesystem::path& rel) const {
    std::filesystem::create_directories(root_ / rel);
    return root_ / rel;
  }
  std::filesystem::path link(const std::filesystem::path& target,
                             const std::filesystem::path& rel) const {
    std::filesystem::create_symlink(target, root_ / rel);
    return root_ / rel;
  }

 private:
  std::filesystem::path root_;
};

// A file that cannot be opened reads as an empty string.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
