#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace filesys {

/// `bytes` as UTF-8 text: every maximal invalid subsequence becomes one
/// U+FFFD, valid sequences are kept. Pure; any thread.
std::string to_text_lossy(std::string_view bytes);

/// A path as display text (its native bytes through `to_text_lossy`).
std::string path_to_text(const std::filesystem::path& path);

}  // namespace filesys
