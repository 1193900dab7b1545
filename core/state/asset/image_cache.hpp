#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/state/asset/asset_entry.hpp"
#include "core/state/asset/cache_image.hpp"
#include "filesys/persistent_file.hpp"
#include "support/borrow_cell.hpp"

namespace core::state::asset {

/// The GPU texture of a cached image, with its view, sampler and bind group
/// (labelled "asset_cache_entry_texture", "asset_cache_entry_sampler",
/// "asset_cache_entry_bind_group"). Declared here, defined by the GPU
/// preparation that makes it.
struct AssetCacheTexture;

/// One cached image.
struct ImageCacheEntry {
  /// None until the GPU preparation makes it, and again after the GPU
  /// resources are released. Guarded on its own: the preparation holds it
  /// while it fills the texture, users while they copy the handle.
  support::BorrowCell<std::shared_ptr<const AssetCacheTexture>> texture;
  std::shared_ptr<const CacheImage> image;
  std::uint64_t id = 0;
  /// 0 for every entry; lookups match only variant 0.
  std::uint8_t variant = 0;
};

/// Full-size decoded asset images, each converted once into the pixel form
/// its kind calls for and shared by everyone who uses it. Holds at most 32
/// images and evicts the oldest inserted (a hit does not refresh an entry);
/// an evicted image lives on with its holders. Removing or reloading a folder
/// does not touch the cache. Main thread only: the list sits behind a guard
/// that makes re-entrant use safe (a lookup that finds the list being
/// changed skips the cache; an insertion that finds it in use returns the
/// image uncached).
class ImageCache {
 public:
  static constexpr std::size_t kCapacity = 32;

  /// The image of `entry` (whose file is at `path`): the cached one when an
  /// entry with its id is held, else the file decoded by its content and
  /// converted for its kind (Color: premultiplied RGBA8; Grayscale: luma
  /// 0.299 R + 0.587 G + 0.114 B, truncated; Hdr: RGB floats with alpha 1),
  /// then cached. Nothing, and nothing cached, for a Toml entry, a missing
  /// path, or a file that cannot be read, is empty, does not decode or
  /// cannot be held in memory.
  std::shared_ptr<const CacheImage> get_or_convert(const AssetEntry& entry, const filesys::SharedPath& path);

  /// The texture of the cached image of `id`, or none (not cached, not made
  /// yet, or the list is being changed).
  std::shared_ptr<const AssetCacheTexture> texture(std::uint64_t id) const;

  /// Makes the texture of one image from its `cache_image_rgba8` bytes;
  /// returns none when the device refuses it.
  using MakeTexture =
      std::function<std::shared_ptr<const AssetCacheTexture>(const CacheImage&, std::span<const std::uint8_t>)>;

  /// The GPU preparation's image-cache step: every entry without a texture
  /// gets one from `make`, oldest first. Skipped while the list is being
  /// changed.
  void make_textures(const MakeTexture& make);

  /// Sets every entry's texture to none; the images stay.
  void release_textures();

  /// The number of cached images.
  std::size_t size() const { return entries_.borrow()->size(); }
  /// The ids of the cached images, oldest first.
  std::vector<std::uint64_t> ids() const;

 private:
  support::BorrowCell<std::vector<ImageCacheEntry>> entries_;
};

/// The image of `entry` converted for its kind, uncached (the conversions of
/// `ImageCache::get_or_convert`). Any thread.
std::shared_ptr<const CacheImage> convert_asset_image(const AssetEntry& entry, const filesys::SharedPath& path);

}  // namespace core::state::asset
