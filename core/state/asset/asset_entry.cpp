#include "core/state/asset/asset_entry.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "filesys/text.hpp"
#include "support/siphash.hpp"
#include "support/text.hpp"

namespace core::state::asset {

namespace {

// The parts of `path` between any of `separators`, empty and "." ones left out.
std::vector<std::string_view> split_components(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

// The system's own separators only: a backslash is part of a file name
// here, and an entry's name must join back onto its folder to the same file.
constexpr char kNativeSeparators[] = {std::filesystem::path::preferred_separator, '\0'};

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) { return split_components(path, "/\\"); }

bool is_same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a.native()) == path_components(b.native());
}

std::uint64_t asset_id(const std::filesystem::path& full_path) {
  support::SipHasher13 hasher(0, 0);
  std::uint64_t fed = 0;
  for (std::string_view part : path_components(full_path.native())) {
    hasher.write(part);
    // A NUL byte, which no path component holds, closes each component:
    // without it "set1/0.png" and "set10.png" would feed the same bytes and
    // share one id, and with it one thumbnail and one cached image.
    hasher.write_u8(0);
    fed += part.size();
  }
  hasher.write_u64(fed);
  return hasher.finish();
}

std::string folder_display_name(const std::filesystem::path& folder) {
  const auto parts = path_components(folder.native());
  if (parts.empty() || parts.back() == "..") return filesys::path_to_text(folder);
  return filesys::to_text_lossy(parts.back());
}

std::string relative_entry_name(const std::filesystem::path& root, const std::filesystem::path& file) {
  const auto root_parts = split_components(root.native(), kNativeSeparators);
  const auto file_parts = split_components(file.native(), kNativeSeparators);
  const bool prefixed = root_parts.size() < file_parts.size() &&
                        std::equal(root_parts.begin(), root_parts.end(), file_parts.begin());
  if (!prefixed) return filesys::path_to_text(file.filename());
  std::string joined;
  for (std::size_t i = root_parts.size(); i < file_parts.size(); ++i) {
    if (i > root_parts.size()) joined += std::filesystem::path::preferred_separator;
    joined += file_parts[i];
  }
  return filesys::to_text_lossy(joined);
}

std::optional<ExtensionClass> classify_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || file_name == "..") return std::nullopt;
  const std::string_view extension = file_name.substr(dot + 1);
  if (!support::is_valid_utf8(extension)) return std::nullopt;
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 7> kImage = {"png", "jpg", "jpeg", "tif", "tiff", "webp", "tga"};
  if (std::find(kImage.begin(), kImage.end(), lower) != kImage.end()) return ExtensionClass::Image;
  if (lower == "exr" || lower == "hdr") return ExtensionClass::Hdr;
  if (lower == "toml") return ExtensionClass::Toml;
  return std::nullopt;
}

bool is_grayscale_rgba8(const std::uint8_t* rgba, std::size_t pixel_count) {
  for (std::size_t i = 0; i < pixel_count; ++i, rgba += 4) {
    if (std::abs(rgba[0] - rgba[1]) > 8 || std::abs(rgba[1] - rgba[2]) > 8) return false;
  }
  return true;
}

}  // namespace core::state::asset
