#include "duviraza/image/formats/openexr/exr_header.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "duviraza/image/byte_order.hpp"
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

// ---------------------------------------------------------------- DWA's channel rules

// A channel of the first part: its name's suffix (after its last '.'), as
// it is and lowered, and its pixel type (0 unsigned int, 1 half, 2 float).
struct Channel {
  std::string_view suffix;
  std::string lowered;
  std::uint32_t type = 0;
};

Channel channel_of(std::string_view name, std::uint32_t type) {
  Channel c{name.substr(name.rfind('.') + 1), {}, type};
  c.lowered.assign(c.suffix);
  for (char& ch : c.lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return c;
}

// How DWA compresses a channel, which decides the buffers its decompressor
// sets up for it: lossy DCT, run-length, or deflate ("unknown").
enum class DwaScheme : std::uint8_t { Unknown = 0, LossyDct = 1, Rle = 2 };

// A rule naming the scheme of the channels whose name ends (after its last
// '.') in `suffix`, of pixel type `type`; a rule of any case compares the
// suffix lowered with `suffix` as it is.
struct DwaRule {
  std::string_view suffix;
  DwaScheme scheme = DwaScheme::Unknown;
  std::uint32_t type = 0;
  bool any_case = false;
};

// The rules of chunks of DWA data before version 2, which carry none.
std::vector<DwaRule> legacy_dwa_rules() {
  std::vector<DwaRule> rules;
  for (const std::string_view suffix : {"r", "red", "g", "grn", "green", "b", "blu", "blue", "y", "by", "ry"})
    for (const std::uint32_t type : {1u, 2u}) rules.push_back({suffix, DwaScheme::LossyDct, type, true});
  for (const std::uint32_t type : {0u, 1u, 2u}) rules.push_back({"a", DwaScheme::Rle, type, true});
  return rules;
}

// The channels of each scheme, as a chunk's decompressor counts them.
void tally_dwa_schemes(const std::vector<Channel>& channels, const std::vector<DwaRule>& rules, ExrDwaChannels& out) {
  for (const Channel& c : channels) {
    // The last rule that matches decides.
    DwaScheme scheme = DwaScheme::Unknown;
    for (const DwaRule& r : rules)
      if (r.type == c.type && (r.any_case ? std::string_view(c.lowered) : c.suffix) == r.suffix) scheme = r.scheme;
    const std::uint64_t bytes = *sample_bytes(c.type);
    if (scheme == DwaScheme::LossyDct) ++out.lossy_channels;
    if (scheme == DwaScheme::Rle) out.rle_sample_bytes += bytes;
    if (scheme == DwaScheme::Unknown) out.other_sample_bytes += bytes;
  }
}

// The channels of each scheme that could cost most: every channel counted
// under each scheme, for data whose rules cannot be read here.
ExrDwaChannels costliest_dwa_schemes(const std::vector<Channel>& channels) {
  ExrDwaChannels all;
  for (const Channel& c : channels) {
    ++all.lossy_channels;
    all.rle_sample_bytes += *sample_bytes(c.type);
    all.other_sample_bytes += *sample_bytes(c.type);
  }
  return all;
}

// What decides the schemes the decompressor gives the channels of one
// chunk of DWA data (`data`, after the chunk's own header), read as OpenEXR
// reads it: eleven 64-bit sizes, the first the version; before version 2
// rules of its own, from version 2 on the size of the rules (two bytes,
// counted too) and the rules.
struct DwaChunkRules {
  enum class Kind : std::uint8_t {
    Refused,    // OpenEXR refuses the chunk before it sets up any buffer
    Legacy,     // its own rules
    Stored,     // the rules in `rules`
    Unreadable  // rules not read here exactly as OpenEXR reads them
  };
  Kind kind = Kind::Refused;
  Bytes rules;
  bool operator==(const DwaChunkRules& o) const { return kind == o.kind && std::ranges::equal(rules, o.rules); }
};

DwaChunkRules dwa_chunk_rules(Bytes data) {
  constexpr std::size_t kSizes = 11 * 8;
  using Kind = DwaChunkRules::Kind;
  if (data.size() < kSizes) return {Kind::Refused, {}};
  if (le64(data, 0) < 2) return {Kind::Legacy, {}};
  if (data.size() < kSizes + 2) return {Kind::Unreadable, {}};
  const std::size_t size = le16(data, kSizes);
  if (size < 2) return {Kind::Refused, {}};
  if (size - 2 > data.size() - kSizes - 2) return {Kind::Unreadable, {}};
  return {Kind::Stored, data.subspan(kSizes + 2, size - 2)};
}

// The schemes of the channels of a chunk of `rules`: each rule a suffix
// ended by a zero (of at most 31 characters), a byte of scheme and flags,
// and a byte of pixel type.
ExrDwaChannels dwa_schemes(const DwaChunkRules& chunk, const std::vector<Channel>& channels) {
  using Kind = DwaChunkRules::Kind;
  ExrDwaChannels out;
  if (chunk.kind == Kind::Refused) return out;
  if (chunk.kind == Kind::Unreadable) return costliest_dwa_schemes(channels);
  if (chunk.kind == Kind::Legacy) {
    static const std::vector<DwaRule> kLegacy = legacy_dwa_rules();
    tally_dwa_schemes(channels, kLegacy, out);
    return out;
  }
  const Bytes data = chunk.rules;
  std::vector<DwaRule> rules;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t left = data.size() - at;
    const std::size_t end = at + std::min<std::size_t>(left, 30);
    std::size_t nul = at;
    while (nul <= end && nul < data.size() && data[nul] != 0) ++nul;
    // A suffix that does not end where OpenEXR stops reading it, or a rule
    // past the rules' size, is read otherwise by OpenEXR.
    if (nul > end || left < nul - at + 3) return costliest_dwa_schemes(channels);
    const std::uint8_t flags = data[nul + 1], type = data[nul + 2];
    const unsigned colour_index = flags >> 4, scheme = (flags >> 2) & 3;
    if (colour_index > 3 || scheme > 2 || type > 2) return out;
    rules.push_back({std::string_view(reinterpret_cast<const char*>(data.data() + at), nul - at),
                     static_cast<DwaScheme>(scheme), type, (flags & 1) != 0});
    at = nul + 3;
  }
  tally_dwa_schemes(channels, rules, out);
  return out;
}

void keep_largest(ExrDwaChannels& most, const ExrDwaChannels& chunk) {
  most.lossy_channels = std::max(most.lossy_channels, chunk.lossy_channels);
  most.rle_sample_bytes = std::max(most.rle_sample_bytes, chunk.rle_sample_bytes);
  most.other_sample_bytes = std::max(most.other_sample_bytes, chunk.other_sample_bytes);
}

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
  std::vector<Channel> channels;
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
      picture.channels = 0;
      picture.pixel_bytes = 0;
      picture.subsampled = false;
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
        ++picture.channels;
        picture.pixel_bytes += *bytes;
        channels.push_back(channel_of(*channel_name, le32(a.value, c)));
        if (le32(a.value, c + 8) != 1 || le32(a.value, c + 12) != 1) picture.subsampled = true;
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
  const bool dwa = picture.compression == "dwaa" || picture.compression == "dwab";
  if (dwa) picture.dwa = costliest_dwa_schemes(channels);
  if (version & kMultiPart) return picture;

  // The table of chunk offsets follows the header; a chunk starts with its
  // first row (a tile with its place and level, five numbers) and the size
  // of its data.
  const std::uint64_t chunks = chunk_count(picture, tiled, tile_mode, round_up);
  if (chunks == 0 || chunks > (b.size() - at) / 8) return std::nullopt;
  const std::size_t table_end = at + static_cast<std::size_t>(chunks) * 8;
  const std::size_t chunk_header = tiled ? 20 : 8;
  const std::uint64_t lines = exr_chunk_lines(picture.compression);
  // Of DWA data, the channels of each scheme at the most any chunk gives.
  // Chunks mostly carry the same rules: a chunk of the rules of the one
  // before is not read again. Reading rules takes a little work for each
  // channel and rule; past a bound (thousands of channels, and chunks whose
  // rules differ), the chunks count the costliest.
  ExrDwaChannels dwa_most, dwa_before;
  std::optional<DwaChunkRules> rules_before;
  std::uint64_t dwa_work = 0;
  constexpr std::uint64_t kMostDwaWork = std::uint64_t{1} << 24;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const std::uint64_t offset = le64(b, at + static_cast<std::size_t>(i) * 8);
    if (offset < table_end || offset > b.size() || b.size() - offset < chunk_header) return std::nullopt;
    const auto o = static_cast<std::size_t>(offset);
    const auto data = static_cast<std::int32_t>(le32(b, o + chunk_header - 4));
    if (data <= 0 || static_cast<std::uint64_t>(data) > b.size() - o - chunk_header) return std::nullopt;
    if (!tiled && static_cast<std::int32_t>(le32(b, o)) != first_row + static_cast<std::int64_t>(i * lines))
      return std::nullopt;
    if (!dwa || dwa_work > kMostDwaWork) continue;
    const DwaChunkRules rules = dwa_chunk_rules(b.subspan(o + chunk_header, static_cast<std::size_t>(data)));
    if (!rules_before || !(rules == *rules_before)) {
      dwa_work += channels.size() * (rules.rules.size() + 32);
      dwa_before = dwa_work > kMostDwaWork ? costliest_dwa_schemes(channels) : dwa_schemes(rules, channels);
      rules_before = rules;
    }
    keep_largest(dwa_most, dwa_before);
  }
  if (dwa) picture.dwa = dwa_most;
  return picture;
}

std::uint64_t exr_reader_bytes(const ExrPicture& picture, int threads) {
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
  return saturating_add(
      saturating_add(saturating_mul(buffers, chunk), saturating_mul(dwa ? std::min(buffers, chunks) : buffers, decompressor)),
      saturating_mul(static_cast<std::uint64_t>(std::max(threads, 1)), scratch));
}

std::uint64_t exr_chunk_lines(std::string_view compression) {
  if (compression == "none" || compression == "rle" || compression == "zips") return 1;
  if (compression == "zip" || compression == "pxr24") return 16;
  if (compression == "piz" || compression == "b44" || compression == "b44a" || compression == "dwaa")
    return 32;
  return 256;  // DWAB, and the most of any
}

}  // namespace duviraza::image
