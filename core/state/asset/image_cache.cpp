#include "core/state/asset/image_cache.hpp"

#include <algorithm>
#include <new>

#include "core/state/asset/image_loading.hpp"

namespace core::state::asset {
namespace {

std::shared_ptr<const CacheImage> make_color(const std::shared_ptr<const AssetEntry>& entry, Rgba8Image rgba) {
  std::vector<std::array<std::uint8_t, 4>> pixels(static_cast<std::size_t>(rgba.width) * rgba.height);
  const std::uint8_t* src = rgba.pixels.data();
  for (auto& p : pixels) {
    const unsigned a = src[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((src[c] * a + 127) / 255);
    p[3] = src[3];
    src += 4;
  }
  rgba.pixels = {};  // the straight copy goes before the image is shared
  return std::make_shared<const ColorImage>(std::move(pixels), entry, rgba.width, rgba.height);
}

std::shared_ptr<const CacheImage> make_grayscale(const std::shared_ptr<const AssetEntry>& entry,
                                                 Rgba8Image rgba) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rgba.width) * rgba.height);
  const std::uint8_t* src = rgba.pixels.data();
  for (auto& p : pixels) {
    // Red and green products first, then blue, in single precision.
    float luma = 0.299f * src[0] + 0.587f * src[1];
    luma += 0.114f * src[2];
    p = static_cast<std::uint8_t>(std::clamp(luma, 0.0f, 255.0f));
    src += 4;
  }
  rgba.pixels = {};
  return std::make_shared<const GrayscaleImage>(std::move(pixels), entry, rgba.width, rgba.height);
}

std::shared_ptr<const CacheImage> make_hdr(const std::shared_ptr<const AssetEntry>& entry,
                                           const filesys::SharedPath& path) {
  // The light a pixel gives is its colour over black: multiplied by its
  // alpha, as an OpenEXR file stores it (and as that reader hands such
  // samples back unchanged). Colour apart from alpha would brighten every
  // partly transparent pixel by its alpha's inverse.
  auto decoded = load_rgba32f(path, nullptr, true);
  if (!decoded) return nullptr;
  // The pixels are already RGB floats with integer samples scaled to 0..1;
  // the alpha channel is dropped.
  for (auto& p : decoded->pixels) p.w = 1.0f;
  return std::make_shared<const HdrImage>(std::move(decoded->pixels), entry, decoded->width, decoded->height);
}

}  // namespace

std::shared_ptr<const CacheImage> convert_asset_image(const AssetEntry& entry, const filesys::SharedPath& path) {
  if (!path || entry.kind == AssetKind::Toml) return nullptr;
  try {
    auto shared_entry = std::make_shared<const AssetEntry>(entry);
    // The cache decodes on the main thread, which never waits on the
    // library's threads: its decodes take no share of theirs.
    if (entry.kind == AssetKind::Hdr) return make_hdr(shared_entry, path);
    auto rgba = load_rgba8(path, nullptr);
    if (!rgba) return nullptr;
    if (entry.kind == AssetKind::Color) return make_color(shared_entry, std::move(*rgba));
    return make_grayscale(shared_entry, std::move(*rgba));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<const CacheImage> ImageCache::get_or_convert(const AssetEntry& entry,
                                                             const filesys::SharedPath& path) {
  if (auto entries = entries_.try_borrow()) {
    for (const auto& cached : **entries) {
      if (cached.id == entry.id && cached.variant == 0) return cached.image;
    }
  }
  auto image = convert_asset_image(entry, path);
  if (!image) return nullptr;
  auto entries = entries_.try_borrow_mut();
  if (!entries) return image;
  if ((*entries)->size() >= kCapacity) (*entries)->erase((*entries)->begin());
  ImageCacheEntry added;
  added.image = image;
  added.id = entry.id;
  (*entries)->push_back(std::move(added));
  return image;
}

std::shared_ptr<const AssetCacheTexture> ImageCache::texture(std::uint64_t id) const {
  auto entries = entries_.try_borrow();
  if (!entries) return nullptr;
  for (const auto& cached : **entries) {
    if (cached.id != id || cached.variant != 0) continue;
    auto texture = cached.texture.try_borrow();
    return texture ? **texture : nullptr;
  }
  return nullptr;
}

void ImageCache::make_textures(const MakeTexture& make) {
  auto entries = entries_.try_borrow();
  if (!entries) return;
  for (const auto& cached : **entries) {
    auto texture = cached.texture.borrow_mut();
    if (*texture) continue;
    try {
      const auto bytes = cache_image_rgba8(*cached.image);
      *texture = make(*cached.image, bytes);
    } catch (const std::bad_alloc&) {
      // Tried again at the next preparation.
    }
  }
}

void ImageCache::release_textures() {
  const auto entries = entries_.borrow();
  for (const auto& cached : *entries) *cached.texture.borrow_mut() = nullptr;
}

std::vector<std::uint64_t> ImageCache::ids() const {
  const auto entries = entries_.borrow();
  std::vector<std::uint64_t> out;
  for (const auto& cached : *entries) out.push_back(cached.id);
  return out;
}

}  // namespace core::state::asset
