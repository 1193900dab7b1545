// Image loading against the codec library's own readers of the same bytes,
// timed in turn within each iteration (one thread's CPU time), with the
// ratio printed at the end:
// - a JPEG of a photograph-like picture (a smooth gradient under fine
//   noise), baseline and progressive, read into RGBA floats; the peer reads
//   it into floats through its JPEG reader;
// - an icon of 32,767 directory entries that all point at one 256 x 256
//   bitmap of 8 bits a pixel: our decode judges its structure first; the
//   peer opens it and reads its first image;
// - a narrow, tall JPEG, whose rows come a few at a time;
// - a BMP of 32 bits a pixel, read by a decoder of our own (the peer's
//   reader shows the unused fourth byte as alpha), into floats both;
// - a WebP of a photograph-like picture with a varied alpha, lossy (its
//   alpha compressed losslessly) and lossless, and a lossless one of four
//   colours (coded as indices into a colour map, four to a pixel), encoded
//   by libwebp: ours decodes it through libwebp into floats, colours as
//   stored; the peer reads it into floats through its WebP reader (which
//   multiplies the colours by alpha);
// - a tall OpenEXR of luminance and chroma a few pixels wide, as OpenEXR's
//   writer of RGBA stores colour (Y at every pixel, chroma once for every
//   2 x 2): the peer is OpenEXR's own reader of RGBA with no threads but
//   the reading one, into half RGBA. Timed by the clock on the wall, in
//   turn: work handed to threads of a pool and waited for is the cost;
// - a 4096 x 4096 OpenEXR of half RGBA of a photograph-like picture in each
//   compression, written by OpenEXR's writer of RGBA (of luminance and
//   chroma too, for ZIP and DWAA), beside OpenEXR's own reader of RGBA
//   alone, as above.

#include <Iex.h>
#include <ImfCompression.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "duviraza/image/load.hpp"
#include "duviraza/image/tests/webp_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode_jpeg(int width, int height, bool progressive) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const int value = (x * (c + 1) * 255 / width + y * 255 / height) / (c + 2) + static_cast<int>(noise >> 29);
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(value & 255);
      }
    }
  }
  OIIO::Filesystem::IOVecOutput memory;
  auto out = OIIO::ImageOutput::create("bench.jpg");
  OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
  spec.attribute("jpeg:progressive", progressive ? 1 : 0);
  spec.attribute("Compression", "jpeg:90");
  out->set_ioproxy(&memory);
  out->open("bench.jpg", spec);
  out->write_image(OIIO::TypeDesc::UINT8, rgb.data());
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

// Reads the first image of `bytes` into floats with the codec library's
// reader of that format; whether it read.
bool read_with_codec_library(const Bytes& bytes, const char* name) {
  OIIO::Filesystem::IOMemReader memory(bytes.data(), bytes.size());
  auto input = OIIO::ImageInput::open(name, nullptr, &memory);
  if (!input) {
    (void)OIIO::geterror();
    return false;
  }
  const OIIO::ImageSpec& spec = input->spec();
  std::vector<float> floats(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
  const bool read = input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, floats.data());
  (void)input->geterror();
  return read;
}

void BM_JpegLoad(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const Bytes file = encode_jpeg(side, side, state.range(1) != 0);
  if (!duviraza::image::decode_image_rgba32f(file, "bench.jpg", false)) {
    state.SkipWithError("refused (the decoded-size limit)");
    return;
  }
  quoda_bench::time_in_turn(
      state, [&] { benchmark::DoNotOptimize(duviraza::image::decode_image_rgba32f(file, "bench.jpg", false)); },
      [&] { benchmark::DoNotOptimize(read_with_codec_library(file, "bench.jpg")); }, "ours_ms", "codec_library_ms");
}
BENCHMARK(BM_JpegLoad)->Args({4096, 0})->Args({4096, 1})->Args({8192, 0})->Unit(benchmark::kMillisecond);

// A narrow, tall JPEG: its rows come a few at a time, each few a short run
// of pixels to convert.
void BM_NarrowJpegLoad(benchmark::State& state) {
  const Bytes file = encode_jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
  quoda_bench::time_in_turn(
      state, [&] { benchmark::DoNotOptimize(duviraza::image::decode_image_rgba32f(file, "bench.jpg", false)); },
      [&] { benchmark::DoNotOptimize(read_with_codec_library(file, "bench.jpg")); }, "ours_ms", "codec_library_ms");
}
BENCHMARK(BM_NarrowJpegLoad)->Args({64, 65000})->Unit(benchmark::kMillisecond);

Bytes icon_of_one_bitmap(std::uint32_t entries) {
  constexpr std::uint32_t kSide = 256, kPalette = 256;
  const std::uint32_t at = 6 + 16 * entries;
  Bytes bitmap;
  const auto le = [&](Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  for (std::uint32_t v : {40u, kSide, 2 * kSide}) le(bitmap, v, 4);
  le(bitmap, 1, 2);
  le(bitmap, 8, 2);
  for (int i = 0; i < 6; ++i) le(bitmap, 0, 4);
  bitmap.resize(bitmap.size() + 4 * kPalette + kSide * kSide + kSide * kSide / 8, 0);
  Bytes b = {0, 0, 1, 0};
  le(b, entries, 2);
  for (std::uint32_t i = 0; i < entries; ++i) {
    b.insert(b.end(), {0, 0, 0, 0});
    le(b, 1, 2);
    le(b, 8, 2);
    le(b, static_cast<std::uint32_t>(bitmap.size()), 4);
    le(b, at, 4);
  }
  b.insert(b.end(), bitmap.begin(), bitmap.end());
  return b;
}

void BM_IconOfAFullDirectory(benchmark::State& state) {
  const Bytes file = icon_of_one_bitmap(static_cast<std::uint32_t>(state.range(0)));
  quoda_bench::time_in_turn(
      state, [&] { benchmark::DoNotOptimize(duviraza::image::decode_image_rgba32f(file, "bench.ico", false)); },
      [&] { benchmark::DoNotOptimize(read_with_codec_library(file, "bench.ico")); }, "ours_ms", "codec_library_ms");
}
BENCHMARK(BM_IconOfAFullDirectory)->Arg(32767)->Unit(benchmark::kMillisecond);

// An uncompressed BMP of `side` x `side` pixels of 32 bits (a 40-byte
// header, the fourth byte unused), of a pattern of the place.
Bytes bmp_of_32_bits(std::uint32_t side) {
  const auto le = [](Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  Bytes b = {'B', 'M'};
  const std::uint32_t pixels = side * side * 4;
  le(b, 54 + pixels, 4);
  le(b, 0, 4);
  le(b, 54, 4);
  for (std::uint32_t v : {40u, side, side}) le(b, v, 4);
  le(b, 1, 2);
  le(b, 32, 2);
  for (std::uint32_t v : {0u, pixels, 2835u, 2835u, 0u, 0u}) le(b, v, 4);
  b.resize(b.size() + pixels);
  for (std::size_t i = 54; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 4093) % 251);
  return b;
}

void BM_Bmp32Load(benchmark::State& state) {
  const Bytes file = bmp_of_32_bits(static_cast<std::uint32_t>(state.range(0)));
  quoda_bench::time_in_turn(
      state, [&] { benchmark::DoNotOptimize(duviraza::image::decode_image_rgba32f(file, "bench.bmp", false)); },
      [&] { benchmark::DoNotOptimize(read_with_codec_library(file, "bench.bmp")); }, "ours_ms", "codec_library_ms");
}
BENCHMARK(BM_Bmp32Load)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

// How a WebP of the benchmark is coded.
enum class WebpKind { kLossy = 0, kLossless = 1, kLosslessOfFourColours = 2 };

// A `side` x `side` picture of a smooth gradient under fine noise, with an
// alpha that varies across it, encoded by libwebp (lossless at its fastest
// effort); or a picture of four colours in blocks of a few pixels.
Bytes encode_webp(int side, WebpKind kind) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const std::size_t x = i / 4 % static_cast<std::size_t>(side), y = i / 4 / static_cast<std::size_t>(side);
    if (kind == WebpKind::kLosslessOfFourColours) {
      constexpr std::uint8_t kColours[4][4] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 128}, {0, 0, 0, 0}};
      rgba[i] = kColours[((x / 5) ^ (y / 3)) * 2654435761u >> 9 & 3][i % 4];
      continue;
    }
    rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? x * 255 / static_cast<std::size_t>(side)
                                                   : (x + y * (i % 4 + 1)) * 255 / static_cast<std::size_t>(side) / 2 +
                                                         (noise >> 29));
  }
  const bool lossless = kind != WebpKind::kLossy;
  return duviraza::image::test_files::libwebp_encode(
      side, side, rgba, {.lossless = lossless, .quality = lossless ? 0 : 90, .method = lossless ? 0 : 4});
}

void BM_WebpLoad(benchmark::State& state) {
  const Bytes file = encode_webp(static_cast<int>(state.range(0)), static_cast<WebpKind>(state.range(1)));
  if (!duviraza::image::decode_image_rgba32f(file, "bench.webp", false)) {
    state.SkipWithError("refused");
    return;
  }
  quoda_bench::time_in_turn(
      state, [&] { benchmark::DoNotOptimize(duviraza::image::decode_image_rgba32f(file, "bench.webp", false)); },
      [&] { benchmark::DoNotOptimize(read_with_codec_library(file, "bench.webp")); }, "ours_ms", "codec_library_ms");
}
BENCHMARK(BM_WebpLoad)->Args({4096, 0})->Args({4096, 1})->Args({4096, 2})->Unit(benchmark::kMillisecond);

// An OpenEXR file written or read by OpenEXR in memory.
class ExrMemory final : public Imf::OStream, public Imf::IStream {
 public:
  ExrMemory() : Imf::OStream("bench.exr"), Imf::IStream("bench.exr") {}
  explicit ExrMemory(const Bytes& bytes) : ExrMemory() { bytes_ = bytes; }
  void write(const char c[], int n) override {
    if (at_ + static_cast<std::size_t>(n) > bytes_.size()) bytes_.resize(at_ + static_cast<std::size_t>(n));
    std::memcpy(bytes_.data() + at_, c, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
  }
  std::uint64_t tellp() override { return at_; }
  void seekp(std::uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }
  bool read(char c[], int n) override {
    if (at_ + static_cast<std::size_t>(n) > bytes_.size()) throw Iex::InputExc("Unexpected end of file.");
    std::memcpy(c, bytes_.data() + at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return at_ < bytes_.size();
  }
  std::uint64_t tellg() override { return at_; }
  void seekg(std::uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }
  void clear() override {}
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

// Luminance and chroma without alpha of `width` x `height`, compressed by
// ZIP, as OpenEXR's writer of RGBA stores a picture of soft colour.
Bytes tall_luminance_chroma(int width, int height) {
  std::vector<Imf::Rgba> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.emplace_back(0.2f + 0.1f * static_cast<float>(x % 3), 0.5f + 0.4f * static_cast<float>(y % 97) / 97,
                          0.3f);
  Imf::Header header(width, height);
  header.compression() = Imf::ZIP_COMPRESSION;
  ExrMemory out;
  {
    Imf::RgbaOutputFile file(out, header, Imf::WRITE_YC);
    file.setFrameBuffer(pixels.data(), 1, static_cast<std::size_t>(width));
    file.writePixels(height);
  }
  return out.bytes();
}

// OpenEXR's own reader of RGBA with no threads but this one (its work runs
// where it is handed over, as in a pool of no threads).
bool read_with_openexr(const Bytes& bytes) {
  const duviraza::image::openexr::OnCallingThread alone;
  ExrMemory in(bytes);
  Imf::RgbaInputFile file(in, 0);
  const Imath::Box2i window = file.dataWindow();
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  file.setFrameBuffer(pixels.data() - window.min.x - std::ptrdiff_t{window.min.y} * width, 1,
                      static_cast<std::size_t>(width));
  file.readPixels(window.min.y, window.max.y);
  return pixels.back().a == 1.0f;
}

// Our decode and OpenEXR's reader of RGBA alone of `file`, in turn, timed
// by the clock on the wall.
void time_beside_openexr(benchmark::State& state, const Bytes& file) {
  if (!duviraza::image::decode_image_rgba32f(file, "bench.exr", false)) {
    state.SkipWithError("refused");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(duviraza::image::decode_image_rgba32f(file, "bench.exr", false));
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(read_with_openexr(file));
    ours += std::chrono::duration<double>(middle - start).count();
    peer += std::chrono::duration<double>(Clock::now() - middle).count();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / iterations;
  state.counters["openexr_ms"] = 1e3 * peer / iterations;
  state.counters[quoda_bench::kPairedRatio] = ours / peer;
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024;
}

void BM_TallLuminanceChromaLoad(benchmark::State& state) {
  time_beside_openexr(state,
                      tall_luminance_chroma(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_TallLuminanceChromaLoad)
    ->Args({2, 400000})
    ->Args({4, 1000000})
    ->Args({4, 2000000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A `side` x `side` picture of half RGBA in `compression`, a smooth light
// under fine noise and an alpha that varies, as OpenEXR's writer of RGBA
// stores it: as RGBA, or as luminance and chroma (`yca`).
Bytes photo_like_exr(int side, Imf::Compression compression, bool yca) {
  std::vector<Imf::Rgba> pixels;
  pixels.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  std::uint32_t noise = 12345;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const float grain = static_cast<float>(noise >> 24) / 2560.0f;
      const float u = static_cast<float>(x) / static_cast<float>(side), v = static_cast<float>(y) / static_cast<float>(side);
      pixels.emplace_back(2.0f * u * v + grain, 0.5f + 0.4f * u - 0.3f * v + grain, 0.2f + 0.6f * v * v + grain,
                          0.25f + 0.75f * u);
    }
  Imf::Header header(side, side);
  header.compression() = compression;
  ExrMemory out;
  {
    Imf::RgbaOutputFile file(out, header, yca ? Imf::WRITE_YCA : Imf::WRITE_RGBA);
    file.setFrameBuffer(pixels.data(), 1, static_cast<std::size_t>(side));
    file.writePixels(side);
  }
  return out.bytes();
}

void BM_ExrLoad(benchmark::State& state) {
  time_beside_openexr(state, photo_like_exr(static_cast<int>(state.range(0)),
                                            static_cast<Imf::Compression>(state.range(1)), state.range(2) != 0));
}
BENCHMARK(BM_ExrLoad)
    ->Args({4096, Imf::ZIP_COMPRESSION, 0})
    ->Args({4096, Imf::ZIPS_COMPRESSION, 0})
    ->Args({4096, Imf::PIZ_COMPRESSION, 0})
    ->Args({4096, Imf::DWAA_COMPRESSION, 0})
    ->Args({4096, Imf::DWAB_COMPRESSION, 0})
    ->Args({4096, Imf::PXR24_COMPRESSION, 0})
    ->Args({4096, Imf::B44_COMPRESSION, 0})
    ->Args({4096, Imf::RLE_COMPRESSION, 0})
    ->Args({4096, Imf::NO_COMPRESSION, 0})
    ->Args({4096, Imf::ZIP_COMPRESSION, 1})
    ->Args({4096, Imf::DWAA_COMPRESSION, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_JpegLoad/4096/0", "", "4096 x 4096 baseline JPEG into RGBA floats / the codec library's reader"},
       {"BM_JpegLoad/4096/1", "", "4096 x 4096 progressive JPEG / the codec library's reader"},
       {"BM_JpegLoad/8192/0", "", "8192 x 8192 baseline JPEG / the codec library's reader"},
       {"BM_NarrowJpegLoad/64/65000", "", "64 x 65000 baseline JPEG / the codec library's reader"},
       {"BM_IconOfAFullDirectory/32767", "",
        "icon of 32,767 entries of one 256 x 256 bitmap / the codec library's reader"},
       {"BM_Bmp32Load/4096", "", "4096 x 4096 BMP of 32 bits into RGBA floats / the codec library's reader"},
       {"BM_Bmp32Load/8192", "", "8192 x 8192 BMP of 32 bits / the codec library's reader"},
       {"BM_WebpLoad/4096/0", "", "4096 x 4096 lossy WebP with alpha into RGBA floats / the codec library's reader"},
       {"BM_WebpLoad/4096/1", "", "4096 x 4096 lossless WebP with alpha / the codec library's reader"},
       {"BM_WebpLoad/4096/2", "", "4096 x 4096 lossless WebP of four colours / the codec library's reader"},
       {"BM_TallLuminanceChromaLoad/2/400000/real_time", "",
        "2 x 400,000 OpenEXR of luminance and chroma / OpenEXR's reader of RGBA alone"},
       {"BM_TallLuminanceChromaLoad/4/1000000/real_time", "",
        "4 x 1,000,000 OpenEXR of luminance and chroma / OpenEXR's reader of RGBA alone"},
       {"BM_TallLuminanceChromaLoad/4/2000000/real_time", "",
        "4 x 2,000,000 OpenEXR of luminance and chroma / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/3/0/real_time", "", "4096 x 4096 OpenEXR, ZIP / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/2/0/real_time", "", "4096 x 4096 OpenEXR, ZIPS / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/4/0/real_time", "", "4096 x 4096 OpenEXR, PIZ / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/8/0/real_time", "", "4096 x 4096 OpenEXR, DWAA / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/9/0/real_time", "", "4096 x 4096 OpenEXR, DWAB / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/5/0/real_time", "", "4096 x 4096 OpenEXR, PXR24 / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/6/0/real_time", "", "4096 x 4096 OpenEXR, B44 / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/1/0/real_time", "", "4096 x 4096 OpenEXR, run-length / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/0/0/real_time", "", "4096 x 4096 OpenEXR, uncompressed / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/3/1/real_time", "",
        "4096 x 4096 OpenEXR of luminance and chroma, ZIP / OpenEXR's reader of RGBA alone"},
       {"BM_ExrLoad/4096/8/1/real_time", "",
        "4096 x 4096 OpenEXR of luminance and chroma, DWAA / OpenEXR's reader of RGBA alone"}});
}
