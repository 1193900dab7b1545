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

// The number of levels of a mip or rip map along a side of `size`: the
// base-2 logarithm rounded as the file says, plus one.
std::uint64_t level_count(std::uint64_t size, bool round_up) {
  std::uint64_t levels = 0;
  while (levels < 63 && (std::uint64_t{1} << (levels + 1)) <= size) ++levels;
  if (round_up && (std::uint64_t{1} << levels) < size) ++levels;
  return levels + 1;
}

// A side of `size` at `level`, rounded as the file says, at least 1.
std::uint64_t level_size(std::uint64_t size, std::uint64_t level, bool round_up) {
  const std::uint64_t step = std::uint64_t{1} << level;
  return std::max<std::uint64_t>(round_up ? (size + step - 1) / step : size / step, 1);
}

// The chunks of a part of one level, a mip map or a rip map of tiles
// (`mode` 0, 1, 2), or of scanlines (`tiled` false); 0 past any file.
std::uint64_t chunk_count(const ExrPicture& p, bool tiled, std::uint8_t mode, bool round_up) {
  if (!tiled) return (p.height + exr_chunk_lines(p.compression) - 1) / exr_chunk_lines(p.compression);
  const auto tiles = [&](std::uint64_t w, std::uint64_t h) {
    return ((w + p.tile_width - 1) / p.tile_width) * ((h + p.tile_height - 1) / p.tile_height);
  };
  std::uint64_t count = 0;
  if (mode == 0) return tiles(p.width, p.height);
  if (mode == 1) {
    for (std::uint64_t l = 0; l < level_count(std::max(p.width, p.height), round_up); ++l)
      count += tiles(level_size(p.width, l, round_up), level_size(p.height, l, round_up));
    return count;
  }
  if (mode != 2) return 0;
  for (std::uint64_t ly = 0; ly < level_count(p.height, round_up); ++ly)
    for (std::uint64_t lx = 0; lx < level_count(p.width, round_up); ++lx)
      count += tiles(level_size(p.width, lx, round_up), level_size(p.height, ly, round_up));
  return count;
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
  std::uint8_t tile_mode = 0;
  bool round_up = false;
  std::int64_t first_row = 0;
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
      first_row = y_min;
      picture.width = static_cast<std::uint64_t>(std::int64_t{x_max} - x_min + 1);
      picture.height = static_cast<std::uint64_t>(std::int64_t{y_max} - y_min + 1);
    } else if (a.name == "compression" && a.type == "compression" && a.value.size() == 1) {
      const auto name = compression_name(a.value[0]);
      has_compression = name.has_value();
      if (name) picture.compression = *name;
    } else if (a.name == "tiles" && a.type == "tiledesc" && a.value.size() == 9) {
      picture.tile_width = le32(a.value, 0);
      picture.tile_height = le32(a.value, 4);
      tile_mode = a.value[8] & 0x0f;
      round_up = (a.value[8] & 0x10) != 0;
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
  if (version & kMultiPart) return picture;

  // The table of chunk offsets follows the header; a chunk starts with its
  // first row (a tile with its place and level, five numbers) and the size
  // of its data.
  const std::uint64_t chunks = chunk_count(picture, tiled, tile_mode, round_up);
  if (chunks == 0 || chunks > (b.size() - at) / 8) return std::nullopt;
  const std::size_t table_end = at + static_cast<std::size_t>(chunks) * 8;
  const std::size_t chunk_header = tiled ? 20 : 8;
  const std::uint64_t lines = exr_chunk_lines(picture.compression);
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const std::uint64_t offset = le64(b, at + static_cast<std::size_t>(i) * 8);
    if (offset < table_end || offset > b.size() || b.size() - offset < chunk_header) return std::nullopt;
    const auto o = static_cast<std::size_t>(offset);
    const auto data = static_cast<std::int32_t>(le32(b, o + chunk_header - 4));
    if (data <= 0 || static_cast<std::uint64_t>(data) > b.size() - o - chunk_header) return std::nullopt;
    if (!tiled && static_cast<std::int32_t>(le32(b, o)) != first_row + static_cast<std::int64_t>(i * lines))
      return std::nullopt;
  }
  return picture;
}

std::uint64_t exr_chunk_lines(std::string_view compression) {
  if (compression == "none" || compression == "rle" || compression == "zips") return 1;
  if (compression == "zip" || compression == "pxr24") return 16;
  if (compression == "piz" || compression == "b44" || compression == "b44a" || compression == "dwaa")
    return 32;
  return 256;  // DWAB, and the most of any
}

}  // namespace duviraza::image
