#include "duviraza/image/formats/openexr/exr_core_chunks.hpp"

#include <IlmThreadPool.h>
#include <ImfConvert.h>
#include <ImfWav.h>
#include <half.h>
#include <openexr.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/openexr/exr_huffman.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "support/saturating.hpp"

// Sections: the file in memory, converting samples, decompressing and
// laying out a chunk (PIZ, PXR24 and B44 as strictly as OpenEXR's C++
// reader, or more), the chunks of a band.
namespace duviraza::image {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are laid out as the file stores them");

using support::saturating_add;
using support::saturating_mul;

// ---------------------------------------------------------------- the file in memory

struct Memory {
  std::span<const std::uint8_t> bytes;
};

// A read past the end gives what there is: the core library refuses a
// short read of anything it must read whole.
std::int64_t read_memory(exr_const_context_t, void* user, void* buffer, std::uint64_t size, std::uint64_t offset,
                         exr_stream_error_func_ptr_t) {
  const std::span<const std::uint8_t> bytes = static_cast<const Memory*>(user)->bytes;
  if (offset >= bytes.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(size, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, static_cast<std::size_t>(n));
  return static_cast<std::int64_t>(n);
}

std::int64_t size_of_memory(exr_const_context_t, void* user) {
  return static_cast<std::int64_t>(static_cast<const Memory*>(user)->bytes.size());
}

// The core library's messages say nothing the result does not.
void quiet(exr_const_context_t, exr_result_t, const char*) {}

exr_compression_t compression_of(std::string_view name) {
  constexpr std::string_view kNames[] = {"none",  "rle", "zips", "zip",  "piz",
                                         "pxr24", "b44", "b44a", "dwaa", "dwab"};
  const auto at = std::ranges::find(kNames, name);
  return at == std::end(kNames) ? EXR_COMPRESSION_LAST_TYPE
                                : static_cast<exr_compression_t>(at - std::begin(kNames));
}

// Whether the core library's first part of `context` is `picture`, as
// this module's reader of headers read it.
bool same_part(exr_const_context_t context, const ExrPicture& picture) {
  int parts = 0;
  exr_storage_t storage{};
  exr_compression_t compression{};
  exr_attr_box2i_t window{};
  const exr_attr_chlist_t* channels = nullptr;
  if (exr_get_count(context, &parts) != EXR_ERR_SUCCESS || parts < 1 ||
      exr_get_storage(context, 0, &storage) != EXR_ERR_SUCCESS ||
      exr_get_compression(context, 0, &compression) != EXR_ERR_SUCCESS ||
      exr_get_data_window(context, 0, &window) != EXR_ERR_SUCCESS ||
      exr_get_channels(context, 0, &channels) != EXR_ERR_SUCCESS || !channels)
    return false;
  const bool tiled = picture.tile_width > 0;
  if (storage != (tiled ? EXR_STORAGE_TILED : EXR_STORAGE_SCANLINE) ||
      compression != compression_of(picture.compression) || window.min.x != picture.x_min ||
      window.min.y != picture.y_min ||
      std::int64_t{window.max.x} - window.min.x + 1 != static_cast<std::int64_t>(picture.width) ||
      std::int64_t{window.max.y} - window.min.y + 1 != static_cast<std::int64_t>(picture.height) ||
      channels->num_channels < 0 || static_cast<std::size_t>(channels->num_channels) != picture.channel_list.size())
    return false;
  for (std::size_t i = 0; i < picture.channel_list.size(); ++i) {
    const exr_attr_chlist_entry_t& e = channels->entries[i];
    const ExrChannel& c = picture.channel_list[i];
    if (std::string_view(e.name.str, static_cast<std::size_t>(e.name.length)) != c.name ||
        static_cast<std::uint32_t>(e.pixel_type) != c.type || e.x_sampling != c.x_sampling ||
        e.y_sampling != c.y_sampling)
      return false;
  }
  if (!tiled) return true;
  std::uint32_t x_size = 0, y_size = 0;
  exr_tile_level_mode_t levels{};
  exr_tile_round_mode_t rounding{};
  return exr_get_tile_descriptor(context, 0, &x_size, &y_size, &levels, &rounding) == EXR_ERR_SUCCESS &&
         x_size == picture.tile_width && y_size == picture.tile_height &&
         static_cast<std::uint8_t>(levels) == picture.level_mode &&
         (rounding == EXR_TILE_ROUND_UP) == picture.level_round_up;
}

// The place of `v` in steps of `s`, rounded down: rows and columns may
// be negative.
std::int64_t modulo(std::int64_t v, std::int64_t s) { return ((v % s) + s) % s; }

std::uint32_t bytes_of(std::uint32_t type) { return type == 1 ? 2 : 4; }

// ---------------------------------------------------------------- converting samples

// Copies `count` samples of `from` type, as the file stores them, to
// `to` type `stride` bytes apart, converting as OpenEXR's reader converts
// a file's samples into a frame buffer of another type.
void copy_samples(const std::uint8_t* in, std::uint32_t from, std::uint8_t* out, std::uint32_t to,
                  std::size_t stride, std::uint64_t count) {
  const std::uint32_t size = bytes_of(from);
  if (from == to) {
    if (stride == size) {
      std::memcpy(out, in, static_cast<std::size_t>(count * size));
      return;
    }
    // A sample of a size known here is a move, not a call.
    if (size == 2)
      for (std::uint64_t i = 0; i < count; ++i, in += 2, out += stride) std::memcpy(out, in, 2);
    else
      for (std::uint64_t i = 0; i < count; ++i, in += 4, out += stride) std::memcpy(out, in, 4);
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i, in += size, out += stride) {
    std::uint32_t u = 0;
    float f = 0;
    half h(half::FromBits, 0);
    switch (from) {
      case 0:
        std::memcpy(&u, in, 4);
        break;
      case 1: {
        std::uint16_t bits = 0;
        std::memcpy(&bits, in, 2);
        h.setBits(bits);
        break;
      }
      default:
        std::memcpy(&f, in, 4);
        break;
    }
    switch (to) {
      case 0:
        u = from == 1 ? Imf::halfToUint(h) : Imf::floatToUint(f);
        std::memcpy(out, &u, 4);
        break;
      case 1: {
        h = from == 0 ? Imf::uintToHalf(u) : Imf::floatToHalf(f);
        const std::uint16_t bits = h.bits();
        std::memcpy(out, &bits, 2);
        break;
      }
      default:
        f = from == 0 ? static_cast<float>(u) : static_cast<float>(h);
        std::memcpy(out, &f, 4);
        break;
    }
  }
}

}  // namespace

struct ExrCoreChunks::State {
  // The chunk a slot decodes, and where its rows go.
  struct Slot {
    exr_decode_pipeline_t pipeline{};
    bool ready = false;
    exr_result_t (*decompress)(exr_decode_pipeline_t*) = nullptr;  // the core library's
    const State* state = nullptr;
    // Of the chunk being decoded: its first row and column, from the data
    // window's top left, and of its band.
    std::int64_t row = 0;
    std::int64_t column = 0;
    std::int64_t band_row = 0;
    bool failed = false;
    std::vector<std::uint8_t> inflated;  // PXR24's data inflated
    std::vector<std::uint16_t> words;    // PIZ's data decoded
    std::vector<std::uint16_t> values;   // PIZ's values by their words
    ExrHuffmanDecoder huffman;
  };

  Memory memory;
  ExrPicture picture;
  exr_context_t context = nullptr;
  std::uint64_t lines = 1;  // of a chunk, or a row of tiles
  std::array<Slot, openexr::kThreads> slots;
  // For each channel of the picture, the samples it is laid out into, if
  // any (in the band being decoded).
  std::vector<const ExrSamples*> targets;

  ~State() {
    for (Slot& s : slots)
      if (s.ready) exr_decoding_destroy(context, &s.pipeline);
    if (context) exr_finish(&context);
  }
};

namespace {

using Slot = ExrCoreChunks::State::Slot;

// ---------------------------------------------------------------- decompressing and laying out a chunk

// Whether B44 data of the chunk `decode` is read to its last byte: of each
// half channel, blocks of 4 x 4 samples of 14 bytes, or 3 for a block of one
// value (its third byte 52 or more); of the others, their samples as they
// are. OpenEXR's C++ decompressor refuses data left over, which the core
// library's leaves unread.
bool b44_read_whole(const exr_decode_pipeline_t& decode) {
  const auto* in = static_cast<const std::uint8_t*>(decode.packed_buffer);
  std::uint64_t left = decode.chunk.packed_size;
  for (int c = 0; c < decode.channel_count; ++c) {
    const exr_coding_channel_info_t& channel = decode.channels[c];
    const auto nx = static_cast<std::uint64_t>(std::max(channel.width, 0));
    const auto ny = static_cast<std::uint64_t>(std::max(channel.height, 0));
    if (channel.data_type != EXR_PIXEL_HALF) {
      const std::uint64_t bytes = nx * ny * static_cast<std::uint64_t>(channel.bytes_per_element);
      if (bytes > left) return false;
      in += bytes;
      left -= bytes;
      continue;
    }
    for (std::uint64_t blocks = ((nx + 3) / 4) * ((ny + 3) / 4); blocks > 0; --blocks) {
      if (left < 3) return false;
      const std::uint64_t bytes = in[2] >= (13 << 2) ? 3 : 14;
      if (bytes > left) return false;
      in += bytes;
      left -= bytes;
    }
  }
  return left == 0;
}

// PXR24 data inflated, and laid out as the chunk's rows: of each row, each
// channel's samples as differences from the one before, byte planes apart
// (unsigned ints of 4, halves of 2, floats of their 3 highest bytes).
// OpenEXR's C++ decompressor refuses data that inflates to more than the
// rows take, which the core library's leaves unread.
exr_result_t undo_pxr24(exr_decode_pipeline_t& decode, std::vector<std::uint8_t>& inflated) {
  const auto plane_bytes = [](std::uint16_t type) -> std::uint64_t { return type == EXR_PIXEL_HALF ? 2 : type == EXR_PIXEL_FLOAT ? 3 : 4; };
  const std::int64_t first = decode.chunk.start_y;
  const auto sampled = [&](const exr_coding_channel_info_t& c, std::int64_t y) {
    return c.height > 0 && modulo(y, c.y_samples) == 0;
  };
  std::uint64_t expected = 0;
  for (std::int64_t r = 0; r < decode.chunk.height; ++r)
    for (int c = 0; c < decode.channel_count; ++c)
      if (sampled(decode.channels[c], first + r))
        expected += static_cast<std::uint64_t>(decode.channels[c].width) * plane_bytes(decode.channels[c].data_type);
  if (expected > decode.chunk.unpacked_size) return EXR_ERR_CORRUPT_CHUNK;
  inflated.resize(static_cast<std::size_t>(expected));
  uLongf size = static_cast<uLongf>(expected);
  if (::uncompress(inflated.data(), &size, static_cast<const Bytef*>(decode.packed_buffer),
                   static_cast<uLong>(decode.chunk.packed_size)) != Z_OK ||
      size != expected)
    return EXR_ERR_CORRUPT_CHUNK;
  const std::uint8_t* in = inflated.data();
  auto* out = static_cast<std::uint8_t*>(decode.unpacked_buffer);
  std::uint64_t written = 0;
  for (std::int64_t r = 0; r < decode.chunk.height; ++r)
    for (int c = 0; c < decode.channel_count; ++c) {
      const exr_coding_channel_info_t& channel = decode.channels[c];
      if (!sampled(channel, first + r)) continue;
      const auto w = static_cast<std::size_t>(channel.width);
      const std::uint64_t planes = plane_bytes(channel.data_type);
      const std::size_t size_out = channel.data_type == EXR_PIXEL_HALF ? 2 : 4;
      if (written + w * size_out > decode.chunk.unpacked_size) return EXR_ERR_CORRUPT_CHUNK;
      // Each sample the one before plus its difference, whose bytes lie a
      // plane apart, highest first.
      std::uint32_t pixel = 0;
      const std::uint8_t* p0 = in;
      const std::uint8_t* p1 = in + w;
      const std::uint8_t* p2 = in + 2 * w;
      const std::uint8_t* p3 = in + 3 * w;
      switch (channel.data_type) {
        case EXR_PIXEL_HALF:
          for (std::size_t x = 0; x < w; ++x) {
            pixel += std::uint32_t{p0[x]} << 8 | p1[x];
            const auto h = static_cast<std::uint16_t>(pixel);
            std::memcpy(out + x * 2, &h, 2);
          }
          break;
        case EXR_PIXEL_FLOAT:
          for (std::size_t x = 0; x < w; ++x) {
            pixel += std::uint32_t{p0[x]} << 24 | std::uint32_t{p1[x]} << 16 | std::uint32_t{p2[x]} << 8;
            std::memcpy(out + x * 4, &pixel, 4);
          }
          break;
        default:
          for (std::size_t x = 0; x < w; ++x) {
            pixel += std::uint32_t{p0[x]} << 24 | std::uint32_t{p1[x]} << 16 | std::uint32_t{p2[x]} << 8 | p3[x];
            std::memcpy(out + x * 4, &pixel, 4);
          }
          break;
      }
      in += planes * w;
      out += w * size_out;
      written += w * size_out;
    }
  return written == decode.chunk.unpacked_size ? EXR_ERR_SUCCESS : EXR_ERR_CORRUPT_CHUNK;
}

// Values a decode gives, one after another into `out`.
class IntoWords final : public ExrHuffmanSink {
 public:
  explicit IntoWords(std::uint16_t* out) : out_(out) {}
  bool take(std::span<const std::uint16_t> values) override {
    std::memcpy(out_, values.data(), values.size_bytes());
    out_ += values.size();
    return true;
  }

 private:
  std::uint16_t* out_;
};

// PIZ data as OpenEXR's decompressors read it: the range of the values it
// holds (a bitmap of those present, from its least to its greatest byte),
// then Huffman data of the samples as 16-bit words (halves one, floats and
// unsigned ints two), channel after channel, each channel a wavelet of
// them (OpenEXR's own, `Imf::wav2Decode`), and the values each word stands
// for in that range. Its Huffman data is decoded strictly, every code
// whole and as many values as the rows hold (`exr_huffman.hpp`): the core
// library's decoder is of a slower kind, and OpenEXR's C++ one pads data
// that runs short with zeros.
exr_result_t undo_piz(exr_decode_pipeline_t& decode, Slot& slot) {
  constexpr std::size_t kRange = 1 << 16, kBitmap = kRange / 8;
  const std::span<const std::uint8_t> in(static_cast<const std::uint8_t*>(decode.packed_buffer),
                                         static_cast<std::size_t>(decode.chunk.packed_size));
  if (in.size() < 4) return EXR_ERR_CORRUPT_CHUNK;
  const std::uint32_t least = le16(in, 0), greatest = le16(in, 2);
  if (greatest >= kBitmap) return EXR_ERR_CORRUPT_CHUNK;
  std::array<std::uint8_t, kBitmap> bitmap{};
  std::size_t at = 4;
  if (least <= greatest) {
    const std::size_t n = greatest - least + 1;
    if (!holds_bytes(in, at, n)) return EXR_ERR_CORRUPT_CHUNK;
    std::memcpy(bitmap.data() + least, in.data() + at, n);
    at += n;
  }
  std::vector<std::uint16_t>& lut = slot.values;
  lut.assign(kRange, 0);
  std::size_t k = 0;
  for (std::size_t i = 0; i < kRange; ++i)
    if (i == 0 || (bitmap[i >> 3] & (1u << (i & 7))) != 0) lut[k++] = static_cast<std::uint16_t>(i);
  const auto most = static_cast<std::uint16_t>(k - 1);
  if (!holds_bytes(in, at, 4)) return EXR_ERR_CORRUPT_CHUNK;
  const std::uint32_t length = le32(in, at);
  at += 4;
  if (length > INT32_MAX || !holds_bytes(in, at, length)) return EXR_ERR_CORRUPT_CHUNK;
  const std::uint64_t words = decode.chunk.unpacked_size / 2;
  slot.words.resize(static_cast<std::size_t>(words));
  IntoWords into(slot.words.data());
  if (decode.chunk.unpacked_size % 2 != 0 || !slot.huffman.decode(in.subspan(at, length), words, into))
    return EXR_ERR_CORRUPT_CHUNK;
  // The wavelet of each channel, then the values.
  std::vector<std::uint16_t*> starts;
  std::uint64_t placed = 0;
  for (int c = 0; c < decode.channel_count; ++c) {
    const exr_coding_channel_info_t& channel = decode.channels[c];
    const int nx = std::max(channel.width, 0), ny = std::max(channel.height, 0);
    const int size = channel.bytes_per_element / 2;
    const std::uint64_t n = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * static_cast<std::uint64_t>(size);
    if (n > words - placed) return EXR_ERR_CORRUPT_CHUNK;
    std::uint16_t* start = slot.words.data() + placed;
    starts.push_back(start);
    for (int j = 0; j < size; ++j) Imf::wav2Decode(start + j, nx, size, ny, nx * size, most);
    placed += n;
  }
  if (placed != words) return EXR_ERR_CORRUPT_CHUNK;
  for (std::uint16_t& w : slot.words) w = lut[w];
  // Rows of the chunk, each channel's samples of each row in turn.
  auto* out = static_cast<std::uint8_t*>(decode.unpacked_buffer);
  for (int r = 0; r < decode.chunk.height; ++r)
    for (int c = 0; c < decode.channel_count; ++c) {
      const exr_coding_channel_info_t& channel = decode.channels[c];
      if (channel.height <= 0 || modulo(decode.chunk.start_y + r, channel.y_samples) != 0) continue;
      const std::size_t n = static_cast<std::size_t>(channel.width) * static_cast<std::size_t>(channel.bytes_per_element / 2);
      std::memcpy(out, starts[static_cast<std::size_t>(c)], n * 2);
      starts[static_cast<std::size_t>(c)] += n;
      out += n * 2;
    }
  return out == static_cast<std::uint8_t*>(decode.unpacked_buffer) + decode.chunk.unpacked_size ? EXR_ERR_SUCCESS
                                                                                                  : EXR_ERR_CORRUPT_CHUNK;
}

// Chunks of as many bytes as their rows or more are stored as they are
// (OpenEXR's writer stores data that does not compress so, and its reader
// takes such data so, of every compression); uncompressed ones are exactly
// their rows. The others are decompressed by the core library, which
// refuses data that does not give exactly the chunk's rows, and, where its
// decompressors take less than OpenEXR's C++ ones, here.
exr_result_t decompress_chunk(exr_decode_pipeline_t* decode) {
  Slot& slot = *static_cast<Slot*>(decode->decoding_user_data);
  const exr_chunk_info_t& chunk = decode->chunk;
  if (chunk.packed_size == chunk.unpacked_size) return EXR_ERR_SUCCESS;
  if (chunk.compression == EXR_COMPRESSION_NONE) return EXR_ERR_CORRUPT_CHUNK;
  if (chunk.packed_size > chunk.unpacked_size) {
    std::memcpy(decode->unpacked_buffer, decode->packed_buffer, static_cast<std::size_t>(chunk.unpacked_size));
    return EXR_ERR_SUCCESS;
  }
  if (chunk.compression == EXR_COMPRESSION_PXR24) return undo_pxr24(*decode, slot.inflated);
  if (chunk.compression == EXR_COMPRESSION_PIZ) return undo_piz(*decode, slot);
  if ((chunk.compression == EXR_COMPRESSION_B44 || chunk.compression == EXR_COMPRESSION_B44A) &&
      !b44_read_whole(*decode))
    return EXR_ERR_CORRUPT_CHUNK;
  if (!slot.decompress) return EXR_ERR_CORRUPT_CHUNK;
  return slot.decompress(decode);
}

// Lays the decompressed rows of a chunk out into the band's samples: of
// each row, the samples of each channel sampled on it, in the channel
// list's order; every byte of the rows is theirs.
exr_result_t lay_out_chunk(exr_decode_pipeline_t* decode) {
  const Slot& slot = *static_cast<const Slot*>(decode->decoding_user_data);
  const ExrCoreChunks::State& state = *slot.state;
  const ExrPicture& p = state.picture;
  const auto* in = static_cast<const std::uint8_t*>(decode->unpacked_buffer);
  std::uint64_t left = decode->chunk.unpacked_size;
  const auto height = static_cast<std::int64_t>(decode->chunk.height);
  const auto width = static_cast<std::uint64_t>(decode->chunk.width);
  for (std::int64_t r = 0; r < height; ++r) {
    const std::int64_t y = p.y_min + slot.row + r;
    for (std::size_t c = 0; c < p.channel_list.size(); ++c) {
      const ExrChannel& channel = p.channel_list[c];
      if (modulo(y, channel.y_sampling) != 0) continue;
      // Columns of a chunk of scanlines span the data window, whose origin
      // the channel's sampling divides; tiles sample every pixel.
      const std::uint64_t across = width / static_cast<std::uint64_t>(channel.x_sampling);
      const std::uint64_t bytes = across * channel.bytes;
      if (bytes > left) return EXR_ERR_CORRUPT_CHUNK;
      if (const ExrSamples* s = state.targets[c]) {
        const auto row = static_cast<std::size_t>((slot.row + r - slot.band_row) / channel.y_sampling);
        std::uint8_t* out = s->first + row * s->row_stride +
                            static_cast<std::size_t>(slot.column / channel.x_sampling) * s->pixel_stride;
        copy_samples(in, channel.type, out, s->type, s->pixel_stride, across);
      }
      in += bytes;
      left -= bytes;
    }
  }
  return left == 0 ? EXR_ERR_SUCCESS : EXR_ERR_CORRUPT_CHUNK;
}

// ---------------------------------------------------------------- the chunks of a band

// A chunk of a band: its first row and column from the data window's top
// left, and for tiles its place among them.
struct ChunkAt {
  std::int64_t row = 0;
  std::int64_t column = 0;
  int tile_x = 0;
  int tile_y = 0;
};

// The chunks of the band of rows from `first` on, in order, without a list
// of them (a band of a tall picture of few columns holds tens of thousands).
struct BandChunks {
  std::uint64_t first = 0;
  std::uint64_t count = 0;   // chunks
  std::uint64_t lines = 1;   // of a chunk, or a row of tiles
  std::uint64_t across = 1;  // chunks of a row of tiles
  std::uint64_t tile_width = 0;

  ChunkAt at(std::uint64_t i) const {
    const std::uint64_t row = first + i / across * lines;
    if (tile_width == 0) return {static_cast<std::int64_t>(row), 0, 0, 0};
    const std::uint64_t column = i % across * tile_width;
    return {static_cast<std::int64_t>(row), static_cast<std::int64_t>(column), static_cast<int>(i % across),
            static_cast<int>(row / lines)};
  }
};

bool decode_chunk(ExrCoreChunks::State& state, Slot& slot, const ChunkAt& at) {
  exr_chunk_info_t info{};
  const bool tiled = state.picture.tile_width > 0;
  exr_result_t rv =
      tiled ? exr_read_tile_chunk_info(state.context, 0, at.tile_x, at.tile_y, 0, 0, &info)
            : exr_read_scanline_chunk_info(state.context, 0, static_cast<int>(state.picture.y_min + at.row), &info);
  if (rv != EXR_ERR_SUCCESS) return false;
  if (!slot.ready) {
    if (exr_decoding_initialize(state.context, 0, &info, &slot.pipeline) != EXR_ERR_SUCCESS) return false;
    slot.ready = true;
    if (exr_decoding_choose_default_routines(state.context, 0, &slot.pipeline) != EXR_ERR_SUCCESS) return false;
    slot.decompress = slot.pipeline.decompress_fn;
    slot.pipeline.decompress_fn = &decompress_chunk;
    slot.pipeline.unpack_and_convert_fn = &lay_out_chunk;
    slot.pipeline.decoding_user_data = &slot;
  } else if (exr_decoding_update(state.context, 0, &info, &slot.pipeline) != EXR_ERR_SUCCESS) {
    return false;
  }
  slot.row = at.row;
  slot.column = at.column;
  return exr_decoding_run(state.context, 0, &slot.pipeline) == EXR_ERR_SUCCESS;
}

// Decodes the chunks `begin` to `end` of `band` in `slot`.
void decode_chunks(ExrCoreChunks::State& state, Slot& slot, const BandChunks& band, std::uint64_t begin,
                   std::uint64_t end) {
  for (std::uint64_t i = begin; i < end; ++i)
    if (!decode_chunk(state, slot, band.at(i))) {
      slot.failed = true;
      return;
    }
}

// A slot's share of a band's chunks, decoded on a thread of OpenEXR's
// pool (or where it is handed over, within `openexr::OnCallingThread`).
class ChunksTask final : public IlmThread::Task {
 public:
  ChunksTask(IlmThread::TaskGroup* group, ExrCoreChunks::State& state, Slot& slot, const BandChunks& band,
             std::uint64_t begin, std::uint64_t end)
      : Task(group), state_(state), slot_(slot), band_(band), begin_(begin), end_(end) {}
  void execute() override { decode_chunks(state_, slot_, band_, begin_, end_); }

 private:
  ExrCoreChunks::State& state_;
  Slot& slot_;
  const BandChunks& band_;
  std::uint64_t begin_;
  std::uint64_t end_;
};

}  // namespace

bool ExrCoreChunks::decodes(std::string_view compression) {
  const exr_compression_t c = compression_of(compression);
  return c != EXR_COMPRESSION_LAST_TYPE && c != EXR_COMPRESSION_DWAA && c != EXR_COMPRESSION_DWAB;
}

std::unique_ptr<ExrCoreChunks> ExrCoreChunks::open(std::span<const std::uint8_t> bytes, const ExrPicture& picture) {
  if (!decodes(picture.compression)) return nullptr;
  auto state = std::make_unique<State>();
  state->memory.bytes = bytes;
  state->picture = picture;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.user_data = &state->memory;
  init.read_fn = &read_memory;
  init.size_fn = &size_of_memory;
  init.error_handler_fn = &quiet;
  // The table of chunks has been checked whole (`visit_exr_chunks`): one
  // the library would have to make up is damage.
  init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE | EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
  if (exr_start_read(&state->context, "memory.exr", &init) != EXR_ERR_SUCCESS) {
    state->context = nullptr;
    return nullptr;
  }
  if (!same_part(state->context, picture)) return nullptr;
  state->lines = picture.tile_width > 0 ? picture.tile_height : exr_chunk_lines(picture.compression);
  state->targets.assign(picture.channel_list.size(), nullptr);
  for (Slot& s : state->slots) s.state = state.get();
  return std::unique_ptr<ExrCoreChunks>(new ExrCoreChunks(std::move(state)));
}

std::uint64_t ExrCoreChunks::buffer_bytes(const ExrPicture& picture, std::uint64_t chunks_at_once) {
  const bool tiled = picture.tile_width > 0;
  const std::uint64_t lines = tiled ? picture.tile_height : exr_chunk_lines(picture.compression);
  const std::uint64_t chunk =
      saturating_mul(saturating_mul(tiled ? picture.tile_width : picture.width, lines), picture.pixel_bytes);
  // Each slot in use holds its chunk as read; compressed, the chunk
  // decompressed and a working copy of it besides, and for PIZ its Huffman
  // and range tables (under 1 MiB).
  std::uint64_t slot = chunk;
  if (picture.compression != "none")
    slot = saturating_add(saturating_mul(chunk, 3), picture.compression == "piz" ? std::uint64_t{1} << 20 : 0);
  const std::uint64_t slots = std::clamp<std::uint64_t>(chunks_at_once, 1, openexr::kThreads);
  // And its copy of the header (within the header's bytes, and some
  // bookkeeping) and of the table of chunks.
  const std::uint64_t context = saturating_add(picture.chunk_table, std::uint64_t{64} << 10);
  return saturating_add(saturating_add(saturating_mul(slot, slots), saturating_mul(picture.chunk_count, 8)), context);
}

ExrCoreChunks::ExrCoreChunks(std::unique_ptr<State> state) : state_(std::move(state)) {}

ExrCoreChunks::~ExrCoreChunks() = default;

bool ExrCoreChunks::decode_rows(std::uint64_t first, std::uint64_t count, std::span<const ExrSamples> samples) {
  State& state = *state_;
  const ExrPicture& p = state.picture;
  if (count == 0 || first >= p.height || count > p.height - first || first % state.lines != 0) return false;
  std::ranges::fill(state.targets, nullptr);
  for (const ExrSamples& s : samples) {
    if (s.channel >= p.channel_list.size() ||
        modulo(p.y_min + static_cast<std::int64_t>(first), p.channel_list[s.channel].y_sampling) != 0)
      return false;
    state.targets[s.channel] = &s;
  }
  const bool tiled = p.tile_width > 0;
  BandChunks band{first, 0, state.lines, tiled ? (p.width + p.tile_width - 1) / p.tile_width : 1,
                  tiled ? p.tile_width : 0};
  band.count = (count + state.lines - 1) / state.lines * band.across;
  for (Slot& s : state.slots) {
    s.band_row = static_cast<std::int64_t>(first);
    s.failed = false;
  }
  // The calling thread decodes the first share, the pool the others.
  const std::uint64_t shares = std::min<std::uint64_t>(band.count, state.slots.size());
  const std::uint64_t per_share = (band.count + shares - 1) / shares;
  {
    IlmThread::TaskGroup group;
    for (std::uint64_t i = 1; i < shares; ++i)
      IlmThread::ThreadPool::addGlobalTask(new ChunksTask(&group, state, state.slots[i], band, i * per_share,
                                                          std::min(band.count, (i + 1) * per_share)));
    decode_chunks(state, state.slots[0], band, 0, std::min(band.count, per_share));
  }
  return std::ranges::none_of(state.slots, &Slot::failed);
}

}  // namespace duviraza::image
