#include "duviraza/image/formats/openexr/exr_chunks.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/openexr/exr_dwa_rules.hpp"
#include "duviraza/image/formats/openexr/exr_huffman.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;
using support::saturating_add;
using support::saturating_mul;

// The places from `first` on, `count` of them, that a channel sampled every
// `sampling` places has a sample at: those that are multiples of it.
std::uint64_t samples_in(std::int64_t first, std::uint64_t count, std::int32_t sampling) {
  if (count == 0) return 0;
  const auto floor_div = [&](std::int64_t a) {
    return a >= 0 ? a / sampling : -((-a + sampling - 1) / sampling);
  };
  return static_cast<std::uint64_t>(floor_div(first + static_cast<std::int64_t>(count) - 1) -
                                    floor_div(first - 1));
}

// Inflates data as zlib's own `uncompress` (which OpenEXR calls) does,
// counting the bytes it gives: one stream state for every chunk of a file
// (setting one up costs more than a small chunk's data).
class Inflater {
 public:
  Inflater() { ready_ = inflateInit(&z_) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The bytes `data` inflates to, each piece of them handed to `take`
  // (false stops): nothing when they do not make a whole stream or `take`
  // stopped, more than `most` when they pass it.
  template <typename Take>
  std::optional<std::uint64_t> bytes_of(Bytes data, std::uint64_t most, Take&& take) {
    if (!ready_ || inflateReset(&z_) != Z_OK) return std::nullopt;
    z_.next_in = const_cast<Bytef*>(data.data());
    z_.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK && z_.total_out <= most) {
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      status = inflate(&z_, Z_NO_FLUSH);
      if (!take(Bytes(out_.data(), out_.size() - z_.avail_out))) return std::nullopt;
    }
    if (z_.total_out > most) return z_.total_out;
    if (status != Z_STREAM_END) return std::nullopt;
    return z_.total_out;
  }
  std::optional<std::uint64_t> bytes_of(Bytes data, std::uint64_t most) {
    return bytes_of(data, most, [](Bytes) { return true; });
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  std::array<Bytef, 1 << 15> out_;
};

// The AC coefficients of DWA's blocks coded by lossy DCT, taken as
// OpenEXR's decoder of them takes them: of each block, its 63 after the DC
// one, each value one of them but 0xff00, which ends the block, and 0xffNN,
// NN zeros. Its decoders, one after another, each read on from where the
// one before stopped, but each bounded only by the count of all the values
// from its own start: coefficients that run out before the blocks do are
// read on from whatever its buffer held.
class AcBlocks final : public ExrHuffmanSink {
 public:
  explicit AcBlocks(std::uint64_t blocks) : left_(blocks) {}
  bool take(std::span<const std::uint16_t> values) override {
    for (const std::uint16_t v : values) {
      if (left_ == 0) return false;
      if (v == 0xff00)
        at_ = 64;
      else if ((v >> 8) == 0xff)
        at_ += v & 0xff;
      else
        ++at_;
      if (at_ >= 64) {
        --left_;
        at_ = 1;
      }
    }
    return true;
  }
  // Values stored as they are, two bytes each (a value may lie across two
  // pieces).
  bool take_bytes(Bytes bytes) {
    for (const std::uint8_t b : bytes) {
      if (!half_) {
        low_ = b;
        half_ = true;
        continue;
      }
      half_ = false;
      const auto v = static_cast<std::uint16_t>(low_ | b << 8);
      if (!take(std::span(&v, 1))) return false;
    }
    return true;
  }
  // Whether the values filled every block, the last ending with them.
  bool filled() const { return left_ == 0 && !half_; }

 private:
  std::uint64_t left_;
  std::uint32_t at_ = 1;
  bool half_ = false;
  std::uint8_t low_ = 0;
};

// What a chunk's rows hold of each scheme of DWA: DC coefficients of the
// channels coded by lossy DCT (one a block of 8 x 8 samples), bytes of the
// run-length coded and of the others.
struct DwaRows {
  std::uint64_t dc_values = 0;
  std::uint64_t rle_bytes = 0;
  std::uint64_t other_bytes = 0;
};

// The parts of a DWA chunk's data that only their decode judges: the
// deflated samples of its channels of no scheme and their count of bytes,
// and its AC coefficients (coded by Huffman coding, or by deflate), how
// many they are and the blocks they fill.
struct DwaCoded {
  Bytes other;
  std::uint64_t other_bytes = 0;
  Bytes coefficients;
  std::uint64_t values = 0;
  std::uint64_t blocks = 0;
  bool deflated = false;
};

// Whether the parts of `coded` decode whole: the samples inflated to
// exactly their bytes, and as many coefficients as fill their blocks
// exactly.
bool decode_whole(const DwaCoded& coded, Inflater& inflater, ExrHuffmanDecoder& huffman) {
  if (coded.other_bytes > 0 && inflater.bytes_of(coded.other, coded.other_bytes) != coded.other_bytes) return false;
  if (coded.blocks == 0) return true;
  AcBlocks blocks(coded.blocks);
  if (!coded.deflated) return huffman.decode(coded.coefficients, coded.values, blocks) && blocks.filled();
  const std::uint64_t bytes = coded.values * 2;
  return inflater.bytes_of(coded.coefficients, bytes, [&](Bytes piece) { return blocks.take_bytes(piece); }) ==
             bytes &&
         blocks.filled();
}

// The chunks' DWA rules, read once for each rules that differ from the
// chunk's before.
class DwaChunks {
 public:
  explicit DwaChunks(const ExrPicture& picture) : picture_(picture) {
    for (const ExrChannel& c : picture.channel_list)
      channels_.push_back(dwa_channel(c.name, c.type));
  }

  // The parts of `chunk`'s DWA data that only their decode judges, when
  // the rest holds its rows: OpenEXR reads its eleven sizes, then (from
  // version 2) its rules, then the deflated samples of the channels of no
  // scheme, the coefficients and the run-length coded; it checks what it
  // inflates of all but the first against the sizes, and none of the sizes
  // against the rows.
  std::optional<DwaCoded> coded_parts(const ExrChunk& chunk) {
    constexpr std::size_t kSizes = 11 * 8;
    const Bytes data = chunk.data;
    const DwaChunkRules rules = dwa_chunk_rules(data);
    if (!rules_before_ || !(rules == *rules_before_)) {
      work_ += channels_.size() * (rules.rules.size() + 32);
      // Past the bound, rules that change from chunk to chunk of thousands
      // of channels: no file OpenEXR writes.
      if (work_ > kMostWork) return std::nullopt;
      schemes_ = dwa_schemes(rules, channels_);
      rules_before_ = rules;
    }
    if (schemes_.kind != DwaSchemes::Kind::Read) return std::nullopt;
    const DwaRows needed = rows_of(chunk);
    const auto size = [&](int i) { return le64(data, static_cast<std::size_t>(i) * 8); };
    const std::uint64_t other_bytes = size(1), other_deflated = size(2), ac_coded = size(3), rle_raw = size(7),
                        ac_values = size(8), dc_values = size(9), ac_scheme = size(10);
    if (dc_values != needed.dc_values || rle_raw != needed.rle_bytes || other_bytes != needed.other_bytes)
      return std::nullopt;
    const std::uint64_t start =
        kSizes + (rules.kind == DwaChunkRules::Kind::Stored ? rules.rules.size() + 2 : 0);
    if (!holds_bytes(data, start, other_deflated) ||
        !holds_bytes(data, saturating_add(start, other_deflated), ac_coded))
      return std::nullopt;
    DwaCoded parts;
    parts.other = data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(other_deflated));
    parts.other_bytes = needed.other_bytes;
    // Every block takes one value at least and 63 at most.
    if (needed.dc_values == 0) {
      if (ac_values != 0) return std::nullopt;
      return parts;
    }
    constexpr std::uint64_t kHuffman = 0, kDeflate = 1;
    if (ac_coded == 0 || ac_values < needed.dc_values || ac_values / 63 > needed.dc_values ||
        (ac_scheme != kHuffman && ac_scheme != kDeflate))
      return std::nullopt;
    parts.coefficients =
        data.subspan(static_cast<std::size_t>(start + other_deflated), static_cast<std::size_t>(ac_coded));
    parts.values = ac_values;
    parts.blocks = needed.dc_values;
    parts.deflated = ac_scheme == kDeflate;
    return parts;
  }

 private:
  DwaRows rows_of(const ExrChunk& chunk) const {
    DwaRows rows;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      const ExrChannel& c = picture_.channel_list[i];
      const std::uint64_t across = samples_in(chunk.x, chunk.width, c.x_sampling);
      const std::uint64_t down = samples_in(chunk.y, chunk.height, c.y_sampling);
      const std::uint64_t bytes = saturating_mul(saturating_mul(across, down), c.bytes);
      switch (schemes_.of_channels[i]) {
        case DwaScheme::LossyDct:
          rows.dc_values =
              saturating_add(rows.dc_values, saturating_mul((across + 7) / 8, (down + 7) / 8));
          break;
        case DwaScheme::Rle:
          rows.rle_bytes = saturating_add(rows.rle_bytes, bytes);
          break;
        case DwaScheme::Unknown:
          rows.other_bytes = saturating_add(rows.other_bytes, bytes);
          break;
      }
    }
    return rows;
  }

  static constexpr std::uint64_t kMostWork = std::uint64_t{1} << 24;
  const ExrPicture& picture_;
  std::vector<DwaChannel> channels_;
  std::optional<DwaChunkRules> rules_before_;
  DwaSchemes schemes_;
  std::uint64_t work_ = 0;
};

// The bytes of a chunk's rows once decompressed: of every row, the samples
// of each channel sampled on it. Channels are grouped by their sampling
// down, whose values divide the picture's height (or OpenEXR refuses the
// file): a chunk costs a sum over those.
class RowBytes {
 public:
  // Nothing when a channel's sampling does not divide the data window, or
  // a tiled picture's channel is sampled at fewer than every pixel: files
  // OpenEXR refuses.
  static std::optional<RowBytes> of(const ExrPicture& p) {
    RowBytes rows;
    rows.tiled_ = p.tile_width > 0;
    for (const ExrChannel& c : p.channel_list) {
      if (c.x_sampling < 1 || c.y_sampling < 1 || p.x_min % c.x_sampling != 0 ||
          p.y_min % c.y_sampling != 0 || p.width % static_cast<std::uint64_t>(c.x_sampling) != 0 ||
          p.height % static_cast<std::uint64_t>(c.y_sampling) != 0 ||
          (rows.tiled_ && (c.x_sampling != 1 || c.y_sampling != 1)))
        return std::nullopt;
      const auto same = std::ranges::find(rows.by_sampling_, c.y_sampling, &Down::sampling);
      Down& down = same != rows.by_sampling_.end()
                       ? *same
                       : rows.by_sampling_.emplace_back(Down{c.y_sampling});
      down.row_bytes = saturating_add(
          down.row_bytes, saturating_mul(samples_in(p.x_min, p.width, c.x_sampling), c.bytes));
      down.pixel_bytes += c.bytes;
    }
    return rows;
  }

  // A chunk of scanlines spans the data window's width; a tile its own.
  std::uint64_t of_chunk(const ExrChunk& chunk) const {
    std::uint64_t bytes = 0;
    for (const Down& down : by_sampling_) {
      const std::uint64_t row =
          tiled_ ? saturating_mul(chunk.width, down.pixel_bytes) : down.row_bytes;
      bytes = saturating_add(bytes,
                             saturating_mul(row, samples_in(chunk.y, chunk.height, down.sampling)));
    }
    return bytes;
  }

 private:
  struct Down {
    std::int32_t sampling = 1;
    std::uint64_t row_bytes = 0;    // of a row of the data window sampled down
    std::uint64_t pixel_bytes = 0;  // of a pixel, every channel at every pixel
  };
  bool tiled_ = false;
  std::vector<Down> by_sampling_;
};

}  // namespace

bool exr_chunks_hold_their_rows(std::span<const std::uint8_t> bytes, const ExrPicture& picture,
                                const std::function<bool()>& decode) {
  const std::optional<RowBytes> row_bytes = RowBytes::of(picture);
  if (!row_bytes) return false;
  const std::string_view compression = picture.compression;
  const bool dwa = compression == "dwaa" || compression == "dwab";
  // Every coded DWA chunk's sizes and rules hold its rows, or OpenEXR's
  // C++ reader never sees it; the parts only their decode judges, which
  // costs a share of OpenEXR's own, are judged while it decodes.
  std::optional<DwaChunks> dwa_chunks;
  if (dwa) dwa_chunks.emplace(picture);
  std::vector<DwaCoded> parts;
  std::uint64_t coded_bytes = 0;
  const bool placed = visit_exr_chunks(bytes, picture, [&](const ExrChunk& chunk) {
    const std::uint64_t rows = row_bytes->of_chunk(chunk);
    const std::uint64_t stored = chunk.data.size();
    if (compression == "none") return stored == rows;
    // Compressed data of as many bytes as the rows or more is taken as
    // stored (as OpenEXR writes a chunk that does not compress); the core
    // library judges the rest of the others as it decodes them.
    if (!dwa || stored >= rows) return true;
    const std::optional<DwaCoded> p = dwa_chunks->coded_parts(chunk);
    if (!p) return false;
    if (p->other_bytes > 0 || p->blocks > 0) parts.push_back(*p);
    coded_bytes += stored;
    return true;
  });
  if (!placed) return false;
  // A share of the parts judged by one thread.
  const auto judged = [](std::span<const DwaCoded> share) {
    Inflater inflater;
    ExrHuffmanDecoder huffman;
    return std::ranges::all_of(share, [&](const DwaCoded& c) { return decode_whole(c, inflater, huffman); });
  };
  // A thread started costs more than judging a few chunks.
  constexpr std::uint64_t kBytesWorthThreads = 256 << 10;
  if (coded_bytes < kBytesWorthThreads) return judged(parts) && decode();
  // On as many threads as OpenEXR decodes on.
  const std::size_t shares = std::min<std::size_t>(parts.size(), openexr::kThreads);
  const std::size_t per_share = shares == 0 ? 0 : (parts.size() + shares - 1) / shares;
  const auto share_of = [&](std::size_t i) {
    const std::size_t begin = std::min(parts.size(), i * per_share);
    return std::span<const DwaCoded>(parts).subspan(begin, std::min(per_share, parts.size() - begin));
  };
  std::array<bool, openexr::kThreads> held{};
  std::array<std::exception_ptr, openexr::kThreads> failures;
  bool decoded = false;
  {
    std::vector<std::jthread> judges;
    std::vector<std::size_t> left;  // shares no thread could be had for
    for (std::size_t i = 0; i < shares; ++i) {
      const auto judge = [&judged, &held, &failures, share = share_of(i), i] {
        try {
          held[i] = judged(share);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      };
      try {
        judges.emplace_back(judge);
      } catch (const std::system_error&) {
        left.push_back(i);
      }
    }
    decoded = decode();
    for (const std::size_t i : left) held[i] = judged(share_of(i));
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return decoded && std::all_of(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(shares), [](bool h) { return h; });
}

}  // namespace duviraza::image
