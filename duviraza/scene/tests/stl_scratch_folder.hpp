#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "filesys/testing/temp_tree.hpp"

// A private folder for the files one test writes, removed with everything in
// it when the test ends. Shared by the STL, OBJ and FBX import tests.
class ScratchFolder : public filesys::testing::TempTree {
 public:
  const std::filesystem::path& path() const { return root(); }

  /// Writes `bytes` to `name` below the folder (creating subfolders) and
  /// returns the full path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const { return file(name, bytes); }
};
