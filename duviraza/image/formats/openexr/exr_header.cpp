#include "duviraza/image/formats/openexr/exr_header.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/openexr/exr_dwa_rules.hpp"
#include "support/saturating.hpp"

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

// ---------------------------------------------------------------- DWA's channel schemes

// The channels of each scheme, as a chunk's decompressor counts them.
ExrDwaChannels tally_dwa_schemes(const std::vector<DwaChannel>& channels, const std::vector<DwaScheme>& schemes) {
  ExrDwaChannels out;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::uint64_t bytes = *sample_bytes(channels[i].type);
    if (schemes[i] == DwaScheme::LossyDct) ++out.lossy_channels;
    if (schemes[i] == DwaScheme::Rle) out.rle_sample_bytes += bytes;
    if (schemes[i] == DwaScheme::Unknown) out.other_sample_bytes += bytes;
  }
  return out;
}

// The channels of each scheme that could cost most: every channel counted
// under each scheme, for data whose rules cannot be read here.
ExrDwaChannels costliest_dwa_schemes(const std::vector<DwaChannel>& channels) {
  ExrDwaChannels all;
  for (const DwaChannel& c : channels) {
    ++all.lossy_channels;
    all.rle_sample_bytes += *sample_bytes(c.type);
    all.other_sample_bytes += *sample_bytes(c.type);
  }
  return all;
}

// The channels of each scheme a chunk of `rules` sets up buffers for: none
// for a chunk OpenEXR refuses first, the costliest for rules not read here.
ExrDwaChannels dwa_buffers(const DwaChunkRules& rules, const std::vector<DwaChannel>& channels) {
  const DwaSchemes schemes = dwa_schemes(rules, channels);
  if (schemes.kind == DwaSchemes::Kind::Refused) return {};
  if (schemes.kind == DwaSchemes::Kind::Unreadable) return costliest_dwa_schemes(channels);
  return tally_dwa_schemes(channels, schemes.of_channels);
}

void keep_largest(ExrDwaChannels& most, const ExrDwaChannels& chunk) {
  most.lossy_channels = std::max(most.lossy_channels, chunk.lossy_channels);
  most.rle_sample_bytes = std::max(most.rle_sample_bytes, chunk.rle_sample_bytes);
  most.other_sample_bytes = std::max(most.other_sample_bytes, chunk.other_sample_bytes);
}

// ---------------------------------------------------------------- the table of chunks

// The tiles of the table of chunks of a tiled part, in the table's order:
// level by level (a rip map's levels across within levels down), each
// level's tiles row by row.
class TileWalk {
 public:
  explicit TileWalk(const ExrPicture& p) : p_(p) {
    x_levels_ = p.level_mode == 2 ? level_count(p.width, p.level_round_up)
                : p.level_mode == 1 ? level_count(std::max(p.width, p.height), p.level_round_up)
                                    : 1;
    y_levels_ = p.level_mode == 2 ? level_count(p.height, p.level_round_up) : 1;
    start_level();
  }
  // The tile the walk stands at, as OpenEXR numbers it (its column and row
  // of tiles, and its level across and down) and the pixels it covers.
  std::uint64_t dx = 0, dy = 0, lx = 0, ly = 0;
  ExrChunk tile() const {
    const std::uint64_t x = dx * p_.tile_width, y = dy * p_.tile_height;
    return {{}, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
            std::min<std::uint64_t>(p_.tile_width, width_ - x), std::min<std::uint64_t>(p_.tile_height, height_ - y)};
  }
  void next() {
    if (++dx * p_.tile_width < width_) return;
    dx = 0;
    if (++dy * p_.tile_height < height_) return;
    dy = 0;
    if (p_.level_mode == 1) {
      lx = ly = lx + 1;
    } else if (++lx >= x_levels_) {
      lx = 0;
      ++ly;
    }
    start_level();
  }

 private:
  void start_level() {
    width_ = level_size(p_.width, lx, p_.level_round_up);
    height_ = level_size(p_.height, ly, p_.level_round_up);
  }
  const ExrPicture& p_;
  std::uint64_t x_levels_ = 1, y_levels_ = 1;
  std::uint64_t width_ = 0, height_ = 0;
};

}  // namespace

bool visit_exr_chunks(std::span<const std::uint8_t> b, const ExrPicture& picture,
                      const std::function<bool(const ExrChunk&)>& visit) {
  const bool tiled = picture.tile_width > 0;
  const std::uint64_t chunks = picture.chunk_count;
  if (chunks == 0 || picture.chunk_table > b.size() || chunks > (b.size() - picture.chunk_table) / 8) return false;
  const auto table = static_cast<std::size_t>(picture.chunk_table);
  const std::size_t table_end = table + static_cast<std::size_t>(chunks) * 8;
  // A chunk starts with its part's number (of a file of several parts),
  // its first row (a tile with its place and level, four numbers) and the
  // size of its data.
  const std::size_t part = picture.multi_part ? 4 : 0;
  const std::size_t chunk_header = part + (tiled ? 20 : 8);
  const std::uint64_t lines = exr_chunk_lines(picture.compression);
  std::optional<TileWalk> tiles;
  if (tiled) tiles.emplace(picture);
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const std::uint64_t offset = le64(b, table + static_cast<std::size_t>(i) * 8);
    if (offset < table_end || offset > b.size() || b.size() - offset < chunk_header) return false;
    const auto o = static_cast<std::size_t>(offset);
    if (part != 0 && le32(b, o) != 0) return false;
    const auto data = static_cast<std::int32_t>(le32(b, o + chunk_header - 4));
    if (data <= 0 || static_cast<std::uint64_t>(data) > b.size() - o - chunk_header) return false;
    ExrChunk chunk;
    if (tiled) {
      const std::int64_t at[4] = {static_cast<std::int32_t>(le32(b, o + part)),
                                  static_cast<std::int32_t>(le32(b, o + part + 4)),
                                  static_cast<std::int32_t>(le32(b, o + part + 8)),
                                  static_cast<std::int32_t>(le32(b, o + part + 12))};
      if (at[0] != static_cast<std::int64_t>(tiles->dx) || at[1] != static_cast<std::int64_t>(tiles->dy) ||
          at[2] != static_cast<std::int64_t>(tiles->lx) || at[3] != static_cast<std::int64_t>(tiles->ly))
        return false;
      chunk = tiles->tile();
      tiles->next();
    } else {
      const std::int64_t first = picture.y_min + static_cast<std::int64_t>(i * lines);
      if (static_cast<std::int32_t>(le32(b, o + part)) != first) return false;
      chunk.x = picture.x_min;
      chunk.y = first;
      chunk.width = picture.width;
      chunk.height = std::min(lines, picture.height - i * lines);
    }
    chunk.data = b.subspan(o + chunk_header, static_cast<std::size_t>(data));
    if (!visit(chunk)) return false;
  }
  return true;
}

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
  std::vector<DwaChannel> channels;
  bool has_channels = false, has_window = false, has_compression = false, has_tiles = false;
  bool tiled = (version & kTiledSinglePart) != 0;
  bool deep = (version & kDeepData) != 0;
  const auto take_first = [&](const Attribute& a) {
    if (a.name == "channels" && a.type == "chlist") {
      // name, pixel type, linear flag and 3 reserved bytes, x and y sampling
      has_channels = true;
      picture.channels = 0;
      picture.pixel_bytes = 0;
      picture.subsampled = false;
      picture.channel_list.clear();
      channels.clear();
      std::size_t c = 0;
      while (c < a.value.size() && a.value[c] != 0) {
        const auto channel_name = read_name(a.value, c, most_name);
        const auto bytes = channel_name && a.value.size() - c >= 16 ? sample_bytes(le32(a.value, c))
                                                                    : std::nullopt;
        if (!bytes) {
          has_channels = false;
          return;
        }
        const std::uint32_t type = le32(a.value, c);
        const auto x_sampling = static_cast<std::int32_t>(le32(a.value, c + 8)),
                   y_sampling = static_cast<std::int32_t>(le32(a.value, c + 12));
        ++picture.channels;
        picture.pixel_bytes += *bytes;
        picture.channel_list.push_back({*channel_name, type, *bytes, x_sampling, y_sampling});
        channels.push_back(dwa_channel(*channel_name, type));
        if (x_sampling != 1 || y_sampling != 1) picture.subsampled = true;
        c += 16;
      }
    } else if (a.name == "dataWindow" && a.type == "box2i" && a.value.size() == 16) {
      const auto x_min = static_cast<std::int32_t>(le32(a.value, 0)),
                 y_min = static_cast<std::int32_t>(le32(a.value, 4));
      const auto x_max = static_cast<std::int32_t>(le32(a.value, 8)),
                 y_max = static_cast<std::int32_t>(le32(a.value, 12));
      has_window = x_max >= x_min && y_max >= y_min;
      picture.x_min = x_min;
      picture.y_min = y_min;
      picture.width = static_cast<std::uint64_t>(std::int64_t{x_max} - x_min + 1);
      picture.height = static_cast<std::uint64_t>(std::int64_t{y_max} - y_min + 1);
    } else if (a.name == "compression" && a.type == "compression" && a.value.size() == 1) {
      const auto name = compression_name(a.value[0]);
      has_compression = name.has_value();
      if (name) picture.compression = *name;
    } else if (a.name == "tiles" && a.type == "tiledesc" && a.value.size() == 9) {
      picture.tile_width = le32(a.value, 0);
      picture.tile_height = le32(a.value, 4);
      picture.level_mode = a.value[8] & 0x0f;
      picture.level_round_up = (a.value[8] & 0x10) != 0;
      has_tiles = picture.tile_width > 0 && picture.tile_height > 0;
    } else if (a.name == "chromaticities" && a.type == "chromaticities" && a.value.size() == 32) {
      std::array<float, 8> xy;
      for (std::size_t i = 0; i < xy.size(); ++i) {
        const std::uint32_t bits = le32(a.value, i * 4);
        std::memcpy(&xy[i], &bits, 4);
      }
      picture.chromaticities = xy;
    } else if (a.name == "type" && a.type == "string") {
      const std::string_view part_type(reinterpret_cast<const char*>(a.value.data()),
                                       a.value.size());
      tiled = part_type == "tiledimage";
      deep = part_type.starts_with("deep");
    }
  };
  if (!read_header(take_first)) return std::nullopt;
  // The other parts' headers, up to an empty one.
  picture.multi_part = (version & kMultiPart) != 0;
  if (picture.multi_part) {
    while (true) {
      if (at >= b.size()) return std::nullopt;
      if (b[at] == 0) break;
      if (!read_header([](const Attribute&) {})) return std::nullopt;
    }
    ++at;
  }
  if (deep || !has_channels || picture.channels == 0 || !has_window || !has_compression ||
      (tiled && !has_tiles))
    return std::nullopt;
  if (!tiled) {
    picture.tile_width = picture.tile_height = 0;
    picture.level_mode = 0;
  }
  const bool dwa = picture.compression == "dwaa" || picture.compression == "dwab";
  if (dwa) picture.dwa = costliest_dwa_schemes(channels);

  // The table of chunks follows the headers, the first part's first.
  picture.chunk_table = at;
  picture.chunk_count = chunk_count(picture, tiled, picture.level_mode, picture.level_round_up);
  // Of DWA data, the channels of each scheme at the most any chunk gives
  // (of a file of several parts, the costliest, as counted above). Chunks
  // mostly carry the same rules: a chunk of the rules of the one before is
  // not read again. Reading rules takes a little work for each channel and
  // rule; past a bound (thousands of channels, and chunks whose rules
  // differ), the chunks count the costliest.
  const bool tally = dwa && !picture.multi_part;
  ExrDwaChannels dwa_most, dwa_before;
  std::optional<DwaChunkRules> rules_before;
  std::uint64_t dwa_work = 0;
  constexpr std::uint64_t kMostDwaWork = std::uint64_t{1} << 24;
  const bool chunks_taken = visit_exr_chunks(b, picture, [&](const ExrChunk& chunk) {
    if (!tally || dwa_work > kMostDwaWork) return true;
    const DwaChunkRules rules = dwa_chunk_rules(chunk.data);
    if (!rules_before || !(rules == *rules_before)) {
      dwa_work += channels.size() * (rules.rules.size() + 32);
      dwa_before = dwa_work > kMostDwaWork ? costliest_dwa_schemes(channels) : dwa_buffers(rules, channels);
      rules_before = rules;
    }
    keep_largest(dwa_most, dwa_before);
    return true;
  });
  if (!chunks_taken) return std::nullopt;
  if (tally) picture.dwa = dwa_most;
  return picture;
}

std::uint64_t exr_reader_bytes(const ExrPicture& picture, int threads, bool as_parts) {
  using support::saturating_add;
  using support::saturating_mul;
  const bool tiled = picture.tile_width > 0;
  const std::uint64_t lines = tiled ? picture.tile_height : exr_chunk_lines(picture.compression);
  const std::uint64_t chunk =
      saturating_mul(saturating_mul(tiled ? picture.tile_width : picture.width, lines), picture.pixel_bytes);
  const bool dwa = picture.compression == "dwaa" || picture.compression == "dwab";
  // Beside the chunk as read, its decompressor holds: for run-length data a
  // copy of it and its output (half as large again); for the other
  // compressions but DWA two copies (its output and a working copy, one of
  // them a little larger for data that does not compress).
  std::uint64_t decompressor = 0;
  if (picture.compression == "rle") {
    decompressor = saturating_add(chunk, saturating_mul(chunk, 3) / 2);
  } else if (dwa) {
    // DWA sets up its buffers for the chunk's lines over the whole width of
    // the picture, tiles too: each channel coded by lossy DCT takes 130
    // bytes a block of 8 x 8 pixels (its coefficients, the DC ones and
    // their deflate copy), a run-length one three times its samples, the
    // others the deflate bound of theirs; and the chunk's output.
    const std::uint64_t pixels = saturating_mul(picture.width, lines);
    const std::uint64_t blocks = saturating_mul((picture.width + 7) / 8, (lines + 7) / 8);
    const std::uint64_t other = saturating_mul(pixels, picture.dwa.other_sample_bytes);
    decompressor = saturating_add(
        saturating_add(chunk, saturating_mul(saturating_mul(blocks, 130), picture.dwa.lossy_channels)),
        saturating_add(saturating_mul(saturating_mul(pixels, picture.dwa.rle_sample_bytes), 3),
                       saturating_add(other, (other >> 12) + (other >> 14) + (other >> 25) + 13)));
  } else if (picture.compression != "none") {
    decompressor = saturating_add(saturating_mul(chunk, 2), chunk / 64 + (std::uint64_t{1} << 17));
  }
  // Two chunks in flight for each thread, each with its buffers for as long
  // as the file is open (the chunks take turns, one after another); DWA
  // sets up a decompressor's buffers only once it is given a chunk, so of
  // a picture of fewer chunks, fewer. And each thread's tables while it
  // decodes one (Huffman's, deflate's window; for DWA a row of DCT blocks
  // of three channels, 48 bytes a column).
  const auto buffers = static_cast<std::uint64_t>(std::max(1, 2 * threads));
  const std::uint64_t chunks = tiled ? ((picture.width + picture.tile_width - 1) / picture.tile_width) *
                                           ((picture.height + lines - 1) / lines)
                                     : (picture.height + lines - 1) / lines;
  const std::uint64_t scratch = saturating_add(std::uint64_t{1} << 20, dwa ? saturating_mul(picture.width, 48) : 0);
  // And its tables, for as long as the file is open: the place of every
  // chunk (opened as parts, the part's own copy of them beside); of
  // scanlines, every line's size and its place in its chunk, 16 bytes a
  // row, which a tall picture of few columns feels; of tiles, a list for
  // each row of tiles of each level.
  const std::uint64_t places = saturating_mul(picture.chunk_count, as_parts ? 16 : 8);
  const std::uint64_t tables = saturating_add(
      places, tiled ? saturating_mul(picture.chunk_count, 24) : saturating_mul(picture.height, 16));
  return saturating_add(
      saturating_add(
          saturating_add(saturating_mul(buffers, chunk),
                         saturating_mul(dwa ? std::min(buffers, chunks) : buffers, decompressor)),
          saturating_mul(static_cast<std::uint64_t>(std::max(threads, 1)), scratch)),
      tables);
}

// A chunk handed over to the pool and back costs about as much as decoding
// some tens of KiB of it.
bool exr_chunks_worth_the_pool(const ExrPicture& picture) {
  using support::saturating_mul;
  constexpr std::uint64_t kSmallChunk = 64 * 1024;
  const bool tiled = picture.tile_width > 0;
  const std::uint64_t pixels = tiled ? saturating_mul(picture.tile_width, picture.tile_height)
                                     : saturating_mul(picture.width, exr_chunk_lines(picture.compression));
  return saturating_mul(pixels, picture.pixel_bytes) >= kSmallChunk;
}

std::uint64_t exr_chunk_lines(std::string_view compression) {
  if (compression == "none" || compression == "rle" || compression == "zips") return 1;
  if (compression == "zip" || compression == "pxr24") return 16;
  if (compression == "piz" || compression == "b44" || compression == "b44a" || compression == "dwaa")
    return 32;
  return 256;  // DWAB, and the most of any
}

}  // namespace duviraza::image
