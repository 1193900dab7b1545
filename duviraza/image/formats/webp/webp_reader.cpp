#include "duviraza/image/formats/webp/webp_reader.hpp"

#include <sys/mman.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/webp/webp_lossless.hpp"
#include "mathlib/vec.hpp"

// Sections: the file and its first frame, what a decode holds, decoding,
// a frame of few colours, the two ways a frame decodes.
namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------- the file and its first frame

// Whether libwebp's decoder reads `bytes` where its demuxer refuses them
// for their RIFF size alone: a size that leaves out the padding byte of the
// last chunk (an odd size, one short of the chunks it holds, each with its
// padding; the byte itself there or not), which some writers give. The
// decoder takes a RIFF that ends inside the file (not past its end) and
// holds the chunks it reads: in the simple format the picture's chunk, its
// padding byte aside; in the extended format every chunk up to the
// picture's, padded, so that a picture's chunk whose padding byte is left
// out there is refused (as its headers are, by `WebPGetFeatures`). Its
// decoder reads no animation, and libwebp's animation decoder reads
// through the demuxer: an animation stays refused. Any thread.
bool leaves_out_its_last_padding_byte(Bytes bytes) {
  constexpr std::uint64_t kChunks = 12, kChunkHeader = 8;
  if (bytes.size() < kChunks) return false;
  const std::uint64_t riff_end = kChunkHeader + le32(bytes, 4);
  if (riff_end % 2 == 0 || riff_end > bytes.size()) return false;
  std::uint64_t at = kChunks;
  while (at + kChunkHeader <= riff_end) {
    const std::uint64_t size = le32(bytes, static_cast<std::size_t>(at) + 4);
    at += kChunkHeader + size + size % 2;
  }
  WebPBitstreamFeatures features;
  return at == riff_end + 1 && WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK &&
         !features.has_animation;
}

// The file as libwebp's demuxer reads it, and its first frame. The
// demuxer refuses a file whose chunks run past its end (or past the
// RIFF's), whose frames lie outside their canvas, or whose still picture
// is not of its canvas's size. A file whose RIFF size leaves out the
// padding byte of its last chunk, which libwebp's decoder reads
// (`leaves_out_its_last_padding_byte`), is read from a copy of it whose
// RIFF size holds the byte (a byte of 0 added where the file ends without
// it): the picture of the file written whole. Its frame's bytes end where
// the file's do, as the decoder reads them.
class Demuxed {
 public:
  explicit Demuxed(Bytes bytes) {
    demux_ = demux(bytes);
    if (!demux_ && leaves_out_its_last_padding_byte(bytes)) {
      const std::size_t riff_end = std::size_t{8} + le32(bytes, 4);
      mended_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(riff_end));
      mended_.push_back(riff_end < bytes.size() ? bytes[riff_end] : 0);
      const std::uint32_t padded = le32(bytes, 4) + 1;
      for (int i = 0; i < 4; ++i) mended_[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(padded >> (8 * i));
      file_end_ = std::min(bytes.size(), riff_end + 1);
      demux_ = demux(mended_);
    }
    has_frame_ = demux_ != nullptr && WebPDemuxGetFrame(demux_, 1, &frame_) != 0;
  }
  Demuxed(const Demuxed&) = delete;
  Demuxed& operator=(const Demuxed&) = delete;
  ~Demuxed() {
    if (has_frame_) WebPDemuxReleaseIterator(&frame_);
    WebPDemuxDelete(demux_);
  }

  bool has_frame() const { return has_frame_; }
  std::uint64_t canvas_width() const { return WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH); }
  std::uint64_t canvas_height() const { return WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT); }
  const WebPIterator& frame() const { return frame_; }
  Bytes fragment() const {
    std::size_t size = frame_.fragment.size;
    if (!mended_.empty())
      size = std::min<std::size_t>(size, file_end_ - static_cast<std::size_t>(frame_.fragment.bytes - mended_.data()));
    return {frame_.fragment.bytes, size};
  }
  /// The bytes of the mended copy, held while the file is read.
  std::uint64_t copied_bytes() const { return mended_.size(); }

 private:
  static WebPDemuxer* demux(Bytes bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    return WebPDemux(&data);
  }

  std::vector<std::uint8_t> mended_;
  std::size_t file_end_ = 0;
  WebPDemuxer* demux_ = nullptr;
  WebPIterator frame_{};
  bool has_frame_ = false;
};

// Where the first frame lies on the canvas, in pixels.
struct Placement {
  std::uint64_t canvas_width = 0, canvas_height = 0;
  std::uint64_t x = 0, y = 0, width = 0, height = 0;
};

// The frame's place, checked again here: a frame past its canvas would
// have its rows written outside the picture.
std::optional<Placement> place(const Demuxed& file) {
  if (!file.has_frame()) return std::nullopt;
  const WebPIterator& f = file.frame();
  if (f.x_offset < 0 || f.y_offset < 0 || f.width <= 0 || f.height <= 0) return std::nullopt;
  const Placement p{file.canvas_width(),
                    file.canvas_height(),
                    static_cast<std::uint64_t>(f.x_offset),
                    static_cast<std::uint64_t>(f.y_offset),
                    static_cast<std::uint64_t>(f.width),
                    static_cast<std::uint64_t>(f.height)};
  if (p.x + p.width > p.canvas_width || p.y + p.height > p.canvas_height) return std::nullopt;
  return p;
}

// The chunks of a frame: its alpha ("ALPH", a lossy frame's) and its
// picture ("VP8 " lossy, "VP8L" lossless), the data of each as far as the
// bytes reach. libwebp reads the alpha's data by its chunk's size, but the
// picture's to the end of the bytes it is given, the frame's: a lossless
// stream has the padding byte of an odd chunk after it, which its last
// symbols may take bits from.
struct FrameChunks {
  Bytes alpha;
  Bytes picture;
  bool lossless = false;
};

std::optional<FrameChunks> frame_chunks(Bytes fragment) {
  constexpr std::size_t kChunkHeader = 8;
  FrameChunks chunks;
  for (std::uint64_t at = 0; at + kChunkHeader <= fragment.size();) {
    const std::string_view tag(reinterpret_cast<const char*>(fragment.data() + at), 4);
    const std::uint64_t size = le32(fragment, static_cast<std::size_t>(at) + 4);
    const std::uint64_t present = std::min<std::uint64_t>(size, fragment.size() - at - kChunkHeader);
    const Bytes data = fragment.subspan(static_cast<std::size_t>(at + kChunkHeader), static_cast<std::size_t>(present));
    if (tag == "ALPH") {
      chunks.alpha = data;
    } else if (tag == "VP8 " || tag == "VP8L") {
      chunks.picture = fragment.subspan(static_cast<std::size_t>(at + kChunkHeader));
      chunks.lossless = tag == "VP8L";
      return chunks;
    } else {
      return std::nullopt;
    }
    at += kChunkHeader + size + size % 2;
  }
  return std::nullopt;
}

// The chunks at the top of the RIFF container, each of which the demuxer
// keeps an entry for (a frame or a chunk of its own).
std::uint64_t count_chunks(Bytes bytes) {
  constexpr std::uint64_t kChunks = 12, kChunkHeader = 8;
  std::uint64_t count = 0;
  for (std::uint64_t at = kChunks; at + kChunkHeader <= bytes.size(); ++count) {
    const std::uint64_t size = le32(bytes, static_cast<std::size_t>(at) + 4);
    at += kChunkHeader + size + size % 2;
  }
  return count;
}

// ---------------------------------------------------------------- what a decode holds

// libwebp's decoders and their fixed tables, the demuxer's object, and the
// entry the demuxer keeps for each chunk at the top of the container (a
// frame's entry takes 80 bytes and the allocator's own). Once a lossless
// frame has decoded, the decoders are gone: what is left of the allowance
// covers the allocator's rounding of the rows and of the float copy.
constexpr std::uint64_t kDecoderBytes = 256 * 1024;
constexpr std::uint64_t kDemuxBytesPerChunk = 96;
// A lossy decode holds, for each column of macroblocks (16 pixels wide),
// the coefficients and modes of a macroblock (800 bytes), the samples above
// it and its filter's strengths, and a cache of 36 rows of its samples
// (1152 bytes): under 128 bytes a column of pixels, with the two rows of
// fancy upsampling. An alpha is decoded into a plane of a byte a pixel,
// made apart from the room the decoder makes for one beside its rows (and
// leaves unused).
constexpr std::uint64_t kLossyBytesPerColumn = 128;
constexpr std::uint64_t kAlphaPlanes = 2;
// A lossless decode holds its ARGB picture (4 bytes a pixel of the width as
// coded), a row above it and a cache of 16 rows of the picture's width;
// the rows it writes are apart (`LosslessRows`).
constexpr std::uint64_t kArgbBytes = 4;
constexpr std::uint64_t kLosslessCacheRows = 17;

// The RGBA rows libwebp decodes a lossless frame into, before the float
// copy is made: a large room written once and read once, made apart from
// the float copy's. Its whole huge pages (2 MiB) are asked for as such,
// which the system gives where it has them: made as they are first
// written, pages of 4 KiB would cost, on some systems, as much as the
// decode itself. Any thread.
class LosslessRows {
 public:
  /// The bytes the rows of a frame of `width` x `height` take.
  static std::uint64_t bytes_for(std::uint64_t width, std::uint64_t height) { return kRgbaBytes * width * height; }

  /// Room for the rows; throws std::bad_alloc when it cannot be had.
  LosslessRows(std::uint64_t width, std::uint64_t height) : stride_(kRgbaBytes * width) {
    const auto bytes = static_cast<std::size_t>(bytes_for(width, height));
    rows_.reset(static_cast<std::uint8_t*>(std::malloc(bytes)));
    if (!rows_) throw std::bad_alloc();
    // A hint, for the huge pages that lie whole inside the room: where they
    // cannot be had, the room keeps pages of 4 KiB.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(rows_.get());
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t end = (start + bytes) / kHugePage * kHugePage;
    if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }

  std::uint8_t* data() const { return rows_.get(); }
  std::uint64_t stride() const { return stride_; }
  /// Gives the room back, once the rows are no longer read.
  void give_back() { rows_.reset(); }

 private:
  static constexpr std::uint64_t kRgbaBytes = 4;
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> rows_;
  std::uint64_t stride_;
};

// What decoding a lossless stream of `width` x `height` holds: its header's
// memory and its pixels, as ARGB or (an alpha of indices alone) a byte each.
std::uint64_t lossless_bytes(const LosslessHeader& header, std::uint64_t width, std::uint64_t height,
                             bool may_use_bytes) {
  if (may_use_bytes && header.indices_alone) return header.held_bytes + header.coded_width * height;
  return header.held_bytes + kArgbBytes * header.coded_width * height + kArgbBytes * kLosslessCacheRows * width;
}

// What decoding a frame holds: libwebp's own memory while it decodes (and
// for a lossless frame the rows it writes, apart), and what a lossless
// frame keeps of its rows beside the float copy, made once libwebp has
// given the rest back: the rows, or their indices (4 bits each) into the
// colours of a picture of 16 at most (`decode_before_the_copy`).
struct FrameMemory {
  std::uint64_t decoding = 0;
  std::uint64_t kept = 0;
};

// What decoding the frame `chunks`, of `width` x `height`, holds; nothing
// when a lossless header (the picture's or the alpha's) is refused.
std::optional<FrameMemory> frame_memory(const FrameChunks& chunks, std::uint64_t width, std::uint64_t height) {
  if (chunks.lossless) {
    const std::optional<LosslessHeader> header = read_lossless_webp_header(chunks.picture);
    if (!header) return std::nullopt;
    const std::uint64_t rows = LosslessRows::bytes_for(width, height);
    return FrameMemory{lossless_bytes(*header, width, height, false) + rows,
                       header->few_colours ? (width * height + 1) / 2 : rows};
  }
  std::uint64_t bytes = kLossyBytesPerColumn * width;
  if (chunks.alpha.empty()) return FrameMemory{bytes};
  bytes += kAlphaPlanes * width * height;
  // The alpha's first byte: its compression in the lowest two bits, 1 for
  // a lossless stream (0 for bytes as they are).
  constexpr int kLossless = 1;
  if ((chunks.alpha[0] & 3) == kLossless) {
    const std::optional<LosslessHeader> header = read_lossless_alpha_header(
        chunks.alpha.subspan(1), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!header) return std::nullopt;
    bytes += lossless_bytes(*header, width, height, true);
  }
  return FrameMemory{bytes};
}

// ---------------------------------------------------------------- decoding

// A byte's value over 255, as a float.
constexpr std::array<float, 256> kByteValues = [] {
  std::array<float, 256> values{};
  for (int i = 0; i < 256; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
  return values;
}();

// The frame's pixels written into the canvas's floats `pixels`, pixel by
// pixel from the first, by `write_row(y, px)`, which writes the frame's
// row `y` from `px` on and returns where it ends; pixels outside the frame
// become transparent black.
template <class WriteRow>
void spread_frame(std::span<mathlib::Vec4> pixels, const Placement& at, WriteRow write_row) {
  constexpr mathlib::Vec4 kNothing{0, 0, 0, 0};
  mathlib::Vec4* px = pixels.data();
  for (std::uint64_t y = 0; y < at.canvas_height; ++y) {
    if (y < at.y || y >= at.y + at.height) {
      px = std::fill_n(px, at.canvas_width, kNothing);
      continue;
    }
    px = write_row(y - at.y, std::fill_n(px, at.x, kNothing));
    px = std::fill_n(px, at.canvas_width - at.x - at.width, kNothing);
  }
}

// Writes the frame's 8-bit samples, `channels` a pixel, rows `stride`
// bytes apart from `samples` on, into the canvas's floats `pixels`. The
// samples may lie packed at the end of `pixels`' own room (stride c times
// the frame's width): with N the canvas's pixels, M the frame's and c the
// channels, the samples of the frame's pixel q then start at byte
// 16N - cM + cq of the room, and the canvas pixel p it lands on lies no
// later than N - M + q (the frame's M - q - 1 later pixels all come after
// it): p's floats end at 16(N - M + q + 1) at most, no later than where
// the samples of the frame's next pixel start, 16N - cM + c(q + 1), as
// 16 > c. So every pixel's samples are read before any float reaches them.
void spread_samples(std::span<mathlib::Vec4> pixels, const unsigned char* samples, std::uint64_t stride,
                    const Placement& at, int channels) {
  spread_frame(pixels, at, [&](std::uint64_t y, mathlib::Vec4* px) {
    const unsigned char* s = samples + y * stride;
    for (std::uint64_t x = 0; x < at.width; ++x, s += channels) {
      const float alpha = channels == 4 ? kByteValues[s[3]] : 1.0f;
      *px++ = {kByteValues[s[0]], kByteValues[s[1]], kByteValues[s[2]], alpha};
    }
    return px;
  });
}

// The canvas's room for the float copy, of transparent black.
DecodedRgba canvas_of(const Placement& at) {
  DecodedRgba out{static_cast<std::uint32_t>(at.canvas_width), static_cast<std::uint32_t>(at.canvas_height), {}};
  out.pixels.resize(static_cast<std::size_t>(at.canvas_width * at.canvas_height));
  return out;
}

// ---------------------------------------------------------------- a frame of few colours

// A frame's pixels as indices of 4 bits into its colours (16 at most), two
// a byte, the first of each two in the lower bits.
struct IndexedFrame {
  std::array<mathlib::Vec4, 16> colours{};
  std::vector<std::uint8_t> indices;

  const mathlib::Vec4& operator[](std::uint64_t pixel) const {
    return colours[indices[static_cast<std::size_t>(pixel / 2)] >> (pixel % 2 * 4) & 15];
  }
};

// The frame's RGBA rows (`stride` bytes apart) as indices into its colours;
// nothing for a frame of more than 16, given up at the 17th. A run of one
// colour is looked up once.
std::optional<IndexedFrame> index_colours(const std::uint8_t* rows, std::uint64_t stride, const Placement& at) {
  std::array<std::uint32_t, 16> found{};  // RGBA, a byte each, as one number
  std::size_t count = 0;
  std::uint32_t last = 0;
  std::memcpy(&last, rows, sizeof last);
  found[count++] = last;
  std::uint8_t index = 0;
  IndexedFrame frame;
  // Room taken as the indices come: a frame of many colours gives up soon.
  frame.indices.reserve(static_cast<std::size_t>((at.width * at.height + 1) / 2));
  std::uint8_t pair = 0;
  for (std::uint64_t y = 0, pixel = 0; y < at.height; ++y) {
    const std::uint8_t* row = rows + y * stride;
    for (std::uint64_t x = 0; x < at.width; ++x, ++pixel) {
      std::uint32_t colour = 0;
      std::memcpy(&colour, row + 4 * x, sizeof colour);
      if (colour != last) {
        index = static_cast<std::uint8_t>(std::find(found.begin(), found.begin() + count, colour) - found.begin());
        if (index == count) {
          if (count == found.size()) return std::nullopt;
          found[count++] = colour;
        }
        last = colour;
      }
      if (pixel % 2 == 0)
        pair = index;
      else
        frame.indices.push_back(static_cast<std::uint8_t>(pair | index << 4));
    }
  }
  if (at.width * at.height % 2 == 1) frame.indices.push_back(pair);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 4> rgba;
    std::memcpy(rgba.data(), &found[i], sizeof found[i]);
    frame.colours[i] = {kByteValues[rgba[0]], kByteValues[rgba[1]], kByteValues[rgba[2]], kByteValues[rgba[3]]};
  }
  return frame;
}

// ---------------------------------------------------------------- the two ways a frame decodes

// A lossy frame: libwebp holds a few rows of macroblocks (and an alpha's
// planes) while it decodes, so its rows go straight into the last bytes of
// the float copy's room, as it writes them, and become floats in place.
std::optional<DecodedRgba> decode_into_the_copy(Bytes fragment, WebPDecoderConfig& config, const Placement& at,
                                                int channels) {
  const std::uint64_t stride = at.width * static_cast<std::uint64_t>(channels);
  DecodedRgba out = canvas_of(at);
  const std::span<mathlib::Vec4> pixels(out.pixels);
  unsigned char* rows = reinterpret_cast<unsigned char*>(pixels.data()) + pixels.size_bytes() - stride * at.height;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rows;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = static_cast<std::size_t>(stride * at.height);
  const VP8StatusCode status = WebPDecode(fragment.data(), fragment.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::nullopt;
  spread_samples(pixels, rows, stride, at, channels);
  return out;
}

// A lossless frame: libwebp holds its ARGB picture while it decodes, and
// reads every pixel (a copy takes 4096 at most) however few bits a stream
// holds, refusing it at their end: a few bytes can declare a picture whose
// pixels run out at its first rows. So it decodes into RGBA rows apart
// first (`LosslessRows`, room filled only as far as it decodes), and the
// float copy is made once it has decoded the frame whole and given back
// its ARGB picture: a stream that ends early or is damaged is refused
// before any room is made for the float copy. A frame of 16 colours at
// most keeps its pixels as indices into them (4 bits each) beside the
// float copy instead of its rows: a picture of a colour map of 16 colours
// at most, undone last, has its pixels coded as indices packed 2 to 8 in
// one ARGB pixel, and libwebp's ARGB picture of them took no less.
std::optional<DecodedRgba> decode_before_the_copy(Bytes fragment, WebPDecoderConfig& config, const Placement& at) {
  LosslessRows rows(at.width, at.height);
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rows.data();
  config.output.u.RGBA.stride = static_cast<int>(rows.stride());
  config.output.u.RGBA.size = static_cast<std::size_t>(rows.stride() * at.height);
  const VP8StatusCode status = WebPDecode(fragment.data(), fragment.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::nullopt;
  if (std::optional<IndexedFrame> indexed = index_colours(rows.data(), rows.stride(), at)) {
    rows.give_back();
    DecodedRgba out = canvas_of(at);
    spread_frame(out.pixels, at, [&](std::uint64_t y, mathlib::Vec4* px) {
      for (std::uint64_t x = 0, pixel = y * at.width; x < at.width; ++x, ++pixel) *px++ = (*indexed)[pixel];
      return px;
    });
    return out;
  }
  DecodedRgba out = canvas_of(at);
  spread_samples(out.pixels, rows.data(), rows.stride(), at, 4);
  return out;
}

}  // namespace

// A lossy frame's rows are written into the float copy's room as they
// come: libwebp's memory is held beside the whole float copy. A lossless
// frame is decoded whole into rows apart first, and the float
// copy made once libwebp has given back the rest of its memory: what is
// kept of the rows is held beside the float copy.
std::optional<WebpFrame> read_webp_frame(std::span<const std::uint8_t> bytes) {
  const Demuxed file(bytes);
  const std::optional<Placement> at = place(file);
  if (!at) return std::nullopt;
  const std::optional<FrameChunks> chunks = frame_chunks(file.fragment());
  if (!chunks) return std::nullopt;
  const std::optional<FrameMemory> frame = frame_memory(*chunks, at->width, at->height);
  if (!frame) return std::nullopt;
  std::uint64_t held = kDemuxBytesPerChunk * count_chunks(bytes) + file.copied_bytes() + kDecoderBytes;
  if (chunks->lossless) {
    const std::uint64_t floats = sizeof(mathlib::Vec4) * at->canvas_width * at->canvas_height;
    held += std::max(frame->decoding, floats + frame->kept) - floats;
  } else {
    held += frame->decoding;
  }
  return WebpFrame{static_cast<std::uint32_t>(at->canvas_width), static_cast<std::uint32_t>(at->canvas_height),
                   held};
}

std::optional<DecodedRgba> decode_webp(std::span<const std::uint8_t> bytes) {
  const Demuxed file(bytes);
  const std::optional<Placement> at = place(file);
  if (!at) return std::nullopt;
  const Bytes fragment = file.fragment();
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(fragment.data(), fragment.size(), &config.input) != VP8_STATUS_OK ||
      static_cast<std::uint64_t>(config.input.width) != at->width ||
      static_cast<std::uint64_t>(config.input.height) != at->height || config.input.has_animation)
    return std::nullopt;
  // A lossless frame is decoded with its alpha whatever its header's hint
  // says: the hint must not change the decode, and a frame that says it
  // uses none may still hold transparent pixels (indices past its colour
  // map among them). A lossy frame has one only with its ALPH chunk.
  // Colours come as stored, not multiplied by alpha (libwebp's modes of
  // capital "A").
  constexpr int kLossless = 2;
  const bool lossless = config.input.format == kLossless;
  const int channels = config.input.has_alpha || lossless ? 4 : 3;
  config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
  return lossless ? decode_before_the_copy(fragment, config, *at)
                  : decode_into_the_copy(fragment, config, *at, channels);
}

}  // namespace duviraza::image
