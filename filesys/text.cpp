/*
 * Makes raw bytes and native paths printable as UTF-8 through one shared conversion.
 */
#include "filesys/text.hpp"

#include "support/text.hpp"

namespace filesys {

std::string to_text_lossy(std::string_view bytes) { return support::utf8_lossy(bytes); }

std::string path_to_text(const std::filesystem::path& path) { return to_text_lossy(path.native()); }

}  // namespace filesys
