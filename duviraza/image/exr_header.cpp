#include "duviraza/image/exr_header.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "duviraza/image/byte_order.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kTiledSinglePart = 0x200, kLongNames = 0x400, kDeepData = 0x800,
                        kMultiPart = 0x1000;

// A NUL-terminated name at `at`, of at most `most` characters; moves `at`
// past it. Nothing when it does not end within the bytes or the limit.
std::optional<std::string_view> read_name(Bytes b, std::size_t& at, std::size_t most) {
  const std::size_t start = at;
  while (at < b.size() && b[at] != 0) {
    if (at - start >= most) return std::nullopt;
    ++at;
  }
  if (at >= b.size()) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(b.data() + start), at++ - start);
}

// The bytes of a stored sample, by the channel list's pixel type: unsigned
// int, half, float.
std::optional<std::uint32_t> sample_bytes(std::uint32_t type) {
  switch (type) {
    case 0:
      return 4;
    case 1:
      return 2;
    case 2:
      return 4;
    default:
      return std::nullopt;
  }
}

// The codec library's names of the compressions, by their number.
std::optional<std::string_view> compression_name(std::uint8_t code) {
  constexpr std::string_view kNames[] = {"none",  "rle", "zips", "zip",  "piz",
                                         "pxr24", "b44", "b44a", "dwaa", "dwab"};
  if (code >= std::size(kNames)) return std::nullopt;
  return kNames[code];
}

struct Attribute {
  std::string_view name;
  std::string_view type;
  Bytes value;
};

}  // namespace

std::optional<ExrPicture> read_exr_header(std::span<const std::uint8_t> b) {
  if (b.size() < 8) return std::nullopt;
  const std::uint32_t version = le32(b, 4);
  const std::size_t most_name = (version & kLongNames) ? 255 : 31;
  std::size_t at = 8;
  // The attributes of one header, up to the empty name that ends it.
  const auto read_header = [&](const auto& take) {
    while (true) {
      const auto name = read_name(b, at, most_name);
      if (!name) return false;
      if (name->empty()) return true;
      const auto type = read_name(b, at, most_name);
      if (!type || b.size() - at < 4) return false;
      const std::uint32_t size = le32(b, at);
      at += 4;
      if (size > b.size() - at) return false;
      take(Attribute{*name, *type, b.subspan(at, size)});
      at += size;
    }
  };

  ExrPicture picture;
  bool has_channels = false, has_window = false, has_compression = false, has_tiles = false;
  bool tiled = (version & kTiledSinglePart) != 0;
  bool deep = (version & kDeepData) != 0;
  const auto take_first = [&](const Attribute& a) {
    if (a.name == "channels" && a.type == "chlist") {
      // name, pixel type, linear flag and 3 reserved bytes, x and y sampling
      has_channels = true;
      std::size_t c = 0;
      while (c < a.value.size() && a.value[c] != 0) {
        const auto channel_name = read_name(a.value, c, most_name);
        const auto bytes = channel_name && a.value.size() - c >= 16 ? sample_bytes(le32(a.value, c))
                                                                    : std::nullopt;
        if (!bytes) {
          has_channels = false;
          return;
        }
        ++picture.channels;
        picture.pixel_bytes += *bytes;
        c += 16;
      }
    } else if (a.name == "dataWindow" && a.type == "box2i" && a.value.size() == 16) {
      const auto x_min = static_cast<std::int32_t>(le32(a.value, 0)),
                 y_min = static_cast<std::int32_t>(le32(a.value, 4));
      const auto x_max = static_cast<std::int32_t>(le32(a.value, 8)),
                 y_max = static_cast<std::int32_t>(le32(a.value, 12));
      has_window = x_max >= x_min && y_max >= y_min;
      picture.width = static_cast<std::uint64_t>(std::int64_t{x_max} - x_min + 1);
      picture.height = static_cast<std::uint64_t>(std::int64_t{y_max} - y_min + 1);
    } else if (a.name == "compression" && a.type == "compression" && a.value.size() == 1) {
      const auto name = compression_name(a.value[0]);
      has_compression = name.has_value();
      if (name) picture.compression = *name;
    } else if (a.name == "tiles" && a.type == "tiledesc" && a.value.size() == 9) {
      picture.tile_width = le32(a.value, 0);
      picture.tile_height = le32(a.value, 4);
      has_tiles = picture.tile_width > 0 && picture.tile_height > 0;
    } else if (a.name == "type" && a.type == "string") {
      const std::string_view part_type(reinterpret_cast<const char*>(a.value.data()),
                                       a.value.size());
      tiled = part_type == "tiledimage";
      deep = part_type.starts_with("deep");
    }
  };
  if (!read_header(take_first)) return std::nullopt;
  // The other parts' headers, up to an empty one.
  if (version & kMultiPart) {
    while (true) {
      if (at >= b.size()) return std::nullopt;
      if (b[at] == 0) break;
      if (!read_header([](const Attribute&) {})) return std::nullopt;
    }
  }
  if (deep || !has_channels || picture.channels == 0 || !has_window || !has_compression ||
      (tiled && !has_tiles))
    return std::nullopt;
  if (!tiled) picture.tile_width = picture.tile_height = 0;
  return picture;
}

}  // namespace duviraza::image
