/*
 * Compares the old bytes with the new content and rewrites only on a difference; the reader is
 * closed before the file is truncated.
 */
#include "support/generated_file.hpp"

#include <fstream>
#include <sstream>

namespace support {

bool write_generated_file(const std::filesystem::path& path, std::string_view content) {
  {
    std::ifstream old(path, std::ios::binary);
    std::stringstream before;
    before << old.rdbuf();
    if (old && before.view() == content) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

}  // namespace support
