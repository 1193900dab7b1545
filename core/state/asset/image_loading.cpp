#include "core/state/asset/image_loading.hpp"

#include <cmath>
#include <new>

#include "duviraza/image/load.hpp"
#include "filesys/text.hpp"

namespace core::state::asset {

std::optional<scene_ir::scene::IrTexture> load_rgba32f(const filesys::SharedPath& path, DecodeShare* share,
                                                       bool premultiply) {
  if (!path) return std::nullopt;
  try {
    auto bytes = filesys::PersistentFile::file_system(path).read_bytes();
    if (!bytes || bytes->empty()) return std::nullopt;
    const std::string name = filesys::path_to_text(path->filename());
    auto decoded = share ? duviraza::image::decode_image_rgba32f(*bytes, name, premultiply, *share)
                         : duviraza::image::decode_image_rgba32f(*bytes, name, premultiply);
    // Decoders refuse empty images; a picture without pixels has no
    // thumbnail, aspect ratio or texel to sample, so it never leaves here.
    if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
    return std::move(*decoded);
  } catch (const std::bad_alloc&) {
    // A file too large to hold in memory is a file without picture.
    return std::nullopt;
  }
}

std::uint8_t channel_to_u8(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

std::optional<Rgba8Image> load_rgba8(const filesys::SharedPath& path, DecodeShare* share) {
  auto decoded = load_rgba32f(path, share, false);
  if (!decoded) return std::nullopt;
  try {
    Rgba8Image out{decoded->width, decoded->height, {}};
    out.pixels.resize(decoded->pixels.size() * 4);
    std::uint8_t* px = out.pixels.data();
    for (const auto& p : decoded->pixels) {
      px[0] = channel_to_u8(p.x);
      px[1] = channel_to_u8(p.y);
      px[2] = channel_to_u8(p.z);
      px[3] = channel_to_u8(p.w);
      px += 4;
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace core::state::asset
