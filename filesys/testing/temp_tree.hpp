#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Temporary folders for tests. Each object belongs to the test that made it
// (one thread).
namespace filesys::testing {

/// A fresh folder "quoda-test-XXXXXX" under the system's temporary folder,
/// removed with its content (also content whose permissions were taken
/// away) when dropped.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }

  /// Writes `content` to root/rel, creating parent folders.
  std::filesystem::path file(const std::filesystem::path& rel, std::string_view content) const;
  /// A file of `size` bytes (a repeating pattern).
  std::filesystem::path sized(const std::filesystem::path& rel, std::size_t size) const;
  /// The folder root/rel with its missing parents.
  std::filesystem::path dir(const std::filesystem::path& rel) const;
  /// A symbolic link root/rel to `target`.
  std::filesystem::path link(const std::filesystem::path& target, const std::filesystem::path& rel) const;

 private:
  std::filesystem::path root_;
};

/// Points TMPDIR at a fresh `TempTree` while it lives and puts the old value
/// back after, so that the process's private temporary folder (and every
/// history or export folder inside it) is made in this tree and goes with it.
/// A member of a test fixture gives each test its own.
class TmpdirOverride : public TempTree {
 public:
  TmpdirOverride();
  ~TmpdirOverride();

 private:
  std::optional<std::string> old_;
};

/// The whole content of the file at `p`; empty when it cannot be read.
std::string slurp(const std::filesystem::path& p);

}  // namespace filesys::testing
