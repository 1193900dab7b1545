#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/shared_text.hpp"

// One listed asset file and the path rules of the asset library: how files
// are told apart (their id), which files are listed and how folders compare.
// Pure; any thread.
namespace core::state::asset {

using core::model::SharedText;

/// What a listed file is. Stored as one byte.
enum class AssetKind : std::uint8_t {
  /// An image whose every pixel has R within 8 of G and G within 8 of B.
  Grayscale = 0,
  /// An image with at least one pixel beyond that tolerance.
  Color = 1,
  /// An "exr" or "hdr" file; never decoded while scanning.
  Hdr = 2,
  /// A "toml" file; listed, never decoded as an image.
  Toml = 3,
};

/// One file of a registered folder.
struct AssetEntry {
  /// The path relative to the registered folder, components joined by "/",
  /// as text (invalid sequences replaced by U+FFFD).
  SharedText name;
  /// `asset_id` of the file's full path: the same file has the same id in
  /// every run and under every folder that lists it.
  std::uint64_t id = 0;
  AssetKind kind = AssetKind::Grayscale;

  friend bool operator==(const AssetEntry&, const AssetEntry&) = default;
};

/// The components of a path as the asset library sees them: "/" and "\"
/// both separate, empty and "." components are left out, ".." is kept.
std::vector<std::string_view> path_components(std::string_view path);

/// Whether two folder paths name the same folder for registration: equal
/// components one by one, compared byte for byte (letter case matters).
bool is_same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b);

/// The asset id of a file: SipHash-1-3 with both keys zero over the path's
/// components (`path_components`) in order, each as its bytes and a NUL
/// byte, followed by the total number of component bytes as a little-endian
/// u64. Paths that differ only in separators or "." components get the same
/// id; paths with other components do not share one by running their
/// components together.
std::uint64_t asset_id(const std::filesystem::path& full_path);

/// The display name of a registered folder: its last component as text, or
/// the whole path as text when it has no last component (a root) or the last
/// one is "..".
std::string folder_display_name(const std::filesystem::path& folder);

/// The entry name of `file` under `root`: the components after the root's
/// (split at the system's separator only, so the name joins back onto the
/// folder to the same file), joined by it, as text; the file name alone when
/// the root is not a prefix.
std::string relative_entry_name(const std::filesystem::path& root, const std::filesystem::path& file);

/// How a file name's extension decides listing.
enum class ExtensionClass : std::uint8_t {
  Image,  ///< png, jpg, jpeg, tif, tiff, webp, tga: decoded to classify
  Hdr,    ///< exr, hdr
  Toml,   ///< toml
};

/// The class of a file name by its extension (the part after the last ".",
/// lower-cased; compared in ASCII), or nothing when the file is not listed:
/// no ".", a "." only in first place (".png"), "..", an extension that is
/// not valid UTF-8 or not one of the accepted ones.
std::optional<ExtensionClass> classify_extension(std::string_view file_name);

/// The grey test of a scan, over 8-bit RGBA pixels (4 bytes each): true when
/// in every pixel |R - G| <= 8 and |G - B| <= 8; alpha is not looked at, and
/// no pixels count as grey.
bool is_grayscale_rgba8(const std::uint8_t* rgba, std::size_t pixel_count);

}  // namespace core::state::asset
