#include "duviraza/image/formats/webp/webp_reader.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/webp/webp_lossless.hpp"
#include "mathlib/vec.hpp"

// Sections: the file and its first frame, what a decode holds, decoding.
namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------- the file and its first frame

// The file as libwebp's demuxer reads it, and its first frame. The
// demuxer refuses a file whose chunks run past its end (or past the
// RIFF's), whose frames lie outside their canvas, or whose still picture
// is not of its canvas's size.
class Demuxed {
 public:
  explicit Demuxed(Bytes bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    demux_ = WebPDemux(&data);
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
  Bytes fragment() const { return {frame_.fragment.bytes, frame_.fragment.size}; }

 private:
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
// frame's entry takes 80 bytes and the allocator's own).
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
// coded), a row above it and a cache of 16 rows of the picture's width.
constexpr std::uint64_t kArgbBytes = 4;
constexpr std::uint64_t kLosslessCacheRows = 17;

// What decoding a lossless stream of `width` x `height` holds: its header's
// memory and its pixels, as ARGB or (an alpha of indices alone) a byte each.
std::uint64_t lossless_bytes(const LosslessHeader& header, std::uint64_t width, std::uint64_t height,
                             bool may_use_bytes) {
  if (may_use_bytes && header.indices_alone) return header.held_bytes + header.coded_width * height;
  return header.held_bytes + kArgbBytes * header.coded_width * height + kArgbBytes * kLosslessCacheRows * width;
}

// What decoding the frame `chunks`, of `width` x `height`, holds; nothing
// when a lossless header (the picture's or the alpha's) is refused.
std::optional<std::uint64_t> frame_bytes(const FrameChunks& chunks, std::uint64_t width, std::uint64_t height) {
  if (chunks.lossless) {
    const std::optional<LosslessHeader> header = read_lossless_webp_header(chunks.picture);
    if (!header) return std::nullopt;
    return lossless_bytes(*header, width, height, false);
  }
  std::uint64_t bytes = kLossyBytesPerColumn * width;
  if (chunks.alpha.empty()) return bytes;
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
  return bytes;
}

// ---------------------------------------------------------------- decoding

// A byte's value over 255, as a float.
constexpr std::array<float, 256> kByteValues = [] {
  std::array<float, 256> values{};
  for (int i = 0; i < 256; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
  return values;
}();

// Turns the frame's 8-bit samples, `channels` a pixel, packed at the end of
// the canvas's room `pixels`, into the canvas's floats, pixel by pixel
// from the first; pixels outside the frame become transparent black. With
// N the canvas's pixels, M the frame's and c the channels, the samples of
// the frame's pixel q start at byte 16N - cM + cq of the room, and the
// canvas pixel p it lands on lies no later than N - M + q (the frame's
// M - q - 1 later pixels all come after it): p's floats end at
// 16(N - M + q + 1) at most, no later than where the samples of the frame's
// next pixel start, 16N - cM + c(q + 1), as 16 > c. So every pixel's
// samples are read before any float reaches them.
void spread_frame(std::span<mathlib::Vec4> pixels, const Placement& at, int channels) {
  const std::uint64_t frame_bytes = at.width * at.height * static_cast<std::uint64_t>(channels);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(pixels.data()) + pixels.size_bytes() - frame_bytes;
  constexpr mathlib::Vec4 kNothing{0, 0, 0, 0};
  mathlib::Vec4* px = pixels.data();
  for (std::uint64_t y = 0; y < at.canvas_height; ++y) {
    if (y < at.y || y >= at.y + at.height) {
      px = std::fill_n(px, at.canvas_width, kNothing);
      continue;
    }
    px = std::fill_n(px, at.x, kNothing);
    for (std::uint64_t x = 0; x < at.width; ++x, s += channels) {
      const float alpha = channels == 4 ? kByteValues[s[3]] : 1.0f;
      *px++ = {kByteValues[s[0]], kByteValues[s[1]], kByteValues[s[2]], alpha};
    }
    px = std::fill_n(px, at.canvas_width - at.x - at.width, kNothing);
  }
}

}  // namespace

std::optional<WebpFrame> read_webp_frame(std::span<const std::uint8_t> bytes) {
  const Demuxed file(bytes);
  const std::optional<Placement> at = place(file);
  if (!at) return std::nullopt;
  const std::optional<FrameChunks> chunks = frame_chunks(file.fragment());
  if (!chunks) return std::nullopt;
  const std::optional<std::uint64_t> frame = frame_bytes(*chunks, at->width, at->height);
  if (!frame) return std::nullopt;
  return WebpFrame{static_cast<std::uint32_t>(at->canvas_width), static_cast<std::uint32_t>(at->canvas_height),
                   *frame + kDecoderBytes + kDemuxBytesPerChunk * count_chunks(bytes)};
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
  constexpr int kLossless = 2;
  const int channels = config.input.has_alpha || config.input.format == kLossless ? 4 : 3;
  const std::uint64_t stride = at->width * static_cast<std::uint64_t>(channels);

  DecodedRgba out{static_cast<std::uint32_t>(at->canvas_width), static_cast<std::uint32_t>(at->canvas_height), {}};
  out.pixels.resize(static_cast<std::size_t>(at->canvas_width * at->canvas_height));
  const std::span<mathlib::Vec4> pixels(out.pixels);
  // libwebp's rows go into the last bytes of the room, as it writes them:
  // colours as stored, not multiplied by alpha (its modes of capital "A").
  config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba =
      reinterpret_cast<std::uint8_t*>(pixels.data()) + pixels.size_bytes() - stride * at->height;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = static_cast<std::size_t>(stride * at->height);
  const VP8StatusCode status = WebPDecode(fragment.data(), fragment.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::nullopt;
  spread_frame(pixels, *at, channels);
  return out;
}

}  // namespace duviraza::image
