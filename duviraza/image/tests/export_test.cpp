/*
 * Tests the image exporter by encoding small in-memory pictures whose samples are known and
 * checking what comes out. Some tests write a file and read it back through OpenImageIO or
 * OpenEXR, others take the encoded bytes and pick the JPEG segments apart by hand, so the exporter
 * is judged by independent readers. The rest pin down refusals: the kind of error, its exact
 * message, and that a failed export leaves the folder as it was. The fixture gives a test its
 * folder and the reading back; tests that need no file on disk do without it.
 */
#include "duviraza/image/export.hpp"
#include "duviraza/image/load.hpp"
#include "filesys/testing/temp_tree.hpp"

#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfThreading.h>
#include <ImfTiledInputFile.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace duviraza::image {
namespace {

// The exporter takes a PersistentFile rather than a path, so tests wrap their temporary paths
// here.
filesys::PersistentFile fs_file(const std::filesystem::path& p) { return filesys::PersistentFile::file_system(p); }

// Does not check that `pixels` holds w * h entries: the tests of refused input rely on building
// textures that disagree with their own sizes.
IrTexture make_image(std::uint32_t w, std::uint32_t h, std::vector<mathlib::Vec4> pixels) {
  IrTexture t;
  t.width = w;
  t.height = h;
  t.pixels = std::move(pixels);
  return t;
}

class ImageExportTest : public ::testing::Test {
 protected:

  // Reads a written file back with the codec library as float samples.
  std::vector<float> read_back(const std::filesystem::path& path, OIIO::ImageSpec& spec) {
    // Without this hint OpenImageIO multiplies colour by alpha on reading: a stored red of 128/255
    // with alpha 128/255 would come back as about 0.25 and hide what the file holds.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);  // samples as stored
    auto in = OIIO::ImageInput::open(path.string(), &config);
    EXPECT_TRUE(in) << OIIO::geterror();
    // The expectation above does not end the function, so a file that cannot be opened returns no
    // samples and leaves `spec` untouched.
    if (!in) return {};
    spec = in->spec();
    // Samples are interleaved by pixel, row after row: channel c of pixel (x, y) is at (y * width
    // + x) * nchannels + c. Integer formats are scaled to 0..1 by the read as FLOAT.
    std::vector<float> samples(static_cast<std::size_t>(spec.width * spec.height * spec.nchannels));
    EXPECT_TRUE(in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, samples.data()));
    return samples;
  }

  // GoogleTest builds a new fixture for each test, so tests never see each other's files.
  filesys::testing::TempTree dir_;
};

TEST(ImageExportQuantize, ClampsAndRoundsHalfAwayFromZero) {
  struct Row { float in; std::uint32_t max; std::uint16_t out; };
  // 0.5 * 255 = 127.5 must give 128 and 0.5 * 65535 = 32767.5 must give 32768, where truncation
  // would give one less. NaN has to be handled apart from the clamp's ordering, since it compares
  // false with everything; it becomes 0.
  const Row rows[] = {
      {0.5f, 255, 128},   {0.5f, 65535, 32768}, {1.5f, 255, 255},
      {1.5f, 65535, 65535}, {-0.2f, 255, 0},    {std::numeric_limits<float>::quiet_NaN(), 255, 0},
      {std::numeric_limits<float>::infinity(), 65535, 65535}, {0.0f, 255, 0}, {1.0f, 255, 255},
  };
  for (const auto& r : rows) EXPECT_EQ(quantize_channel(r.in, r.max), r.out) << r.in << " max " << r.max;
}

TEST_F(ImageExportTest, EveryFormatReadsBackWithExpectedSamples) {
  // The first pixel carries one value at a rounding half, one above 1, one below 0 and a partial
  // alpha, so a single pixel shows rounding, clamping and the treatment of alpha.
  const auto image = make_image(2, 1, {{0.5f, 1.5f, -0.2f, 0.5f}, {1.0f, 0.0f, 0.25f, 1.0f}});
  struct Row {
    const char* name;
    ImageFormat format;
    bool high_precision;
    int channels;
    OIIO::TypeDesc type;
    std::vector<float> expected;  // first pixel
    float tolerance;
  };
  // Integer formats expect the quantized value divided by the maximum, so 0.5 returns as 128/255
  // and not 0.5. The float TIFF has tolerance 0: values outside 0..1 must survive exactly. JPEG is
  // lossy and gets three steps of 255; its row asks for high precision and still expects 8 bits.
  const Row rows[] = {
      {"png8", ImageFormat::Png, false, 4, OIIO::TypeDesc::UINT8, {128 / 255.f, 1, 0, 128 / 255.f}, 1e-6f},
      {"png16", ImageFormat::Png, true, 4, OIIO::TypeDesc::UINT16, {32768 / 65535.f, 1, 0, 32768 / 65535.f}, 1e-6f},
      {"tiff8", ImageFormat::Tiff, false, 4, OIIO::TypeDesc::UINT8, {128 / 255.f, 1, 0, 128 / 255.f}, 1e-6f},
      {"tiff float keeps values", ImageFormat::Tiff, true, 4, OIIO::TypeDesc::FLOAT, {0.5f, 1.5f, -0.2f, 0.5f}, 0},
      {"jpeg drops alpha", ImageFormat::Jpg, true, 3, OIIO::TypeDesc::UINT8, {128 / 255.f, 1, 0}, 3 / 255.f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir_ / (std::string(r.name) + "." + image_format_extension(r.format));
    ASSERT_TRUE(export_image(image, fs_file(path), r.format, r.high_precision).has_value());
    OIIO::ImageSpec spec;
    auto samples = read_back(path, spec);
    // Fatal, because the loop below indexes `samples` by the expected channels and a failed read
    // may have returned none.
    ASSERT_EQ(spec.nchannels, r.channels);
    EXPECT_EQ(spec.format, r.type);
    for (std::size_t c = 0; c < r.expected.size(); ++c) EXPECT_NEAR(samples[c], r.expected[c], r.tolerance);
  }
}

TEST(ImageExportFlags, JpegAndExrIgnoreHighPrecision) {
  std::vector<mathlib::Vec4> px(8 * 8);
  // Red rises from 0 to 63/64 while green and blue lie outside 0..1, so the picture is neither
  // flat nor limited to the range that 8 bits can hold.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = {static_cast<float>(i) / 64, 2.5f, -1.0f, 0.5f};
  const auto image = make_image(8, 8, px);
  for (ImageFormat format : {ImageFormat::Jpg, ImageFormat::Exr}) {
    const auto low = encode_image(image, format, false), high = encode_image(image, format, true);
    ASSERT_TRUE(low.has_value() && high.has_value());
    // Compares whole files byte for byte, which also requires that encoding the same picture twice
    // gives the same bytes.
    EXPECT_EQ(*low, *high) << image_format_extension(format);
  }
}

TEST_F(ImageExportTest, JpegKeepsColourOfHalfTransparentRed) {
  std::vector<mathlib::Vec4> px(16 * 16, mathlib::Vec4{1, 0, 0, 0.5f});
  const auto path = dir_ / "red.jpg";
  ASSERT_TRUE(export_image(make_image(16, 16, px), fs_file(path), ImageFormat::Jpg, false).has_value());
  OIIO::ImageSpec spec;
  auto samples = read_back(path, spec);
  // Red multiplied by its alpha, or blended over black, would read about 0.5 here; blending over
  // white would raise green and blue to about 0.5 instead.
  EXPECT_NEAR(samples[0], 1.0f, 2 / 255.f);
  EXPECT_NEAR(samples[1], 0.0f, 2 / 255.f);
  EXPECT_NEAR(samples[2], 0.0f, 2 / 255.f);
}

// The segments of a JPEG file up to the start of scan: marker and payload.
std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> jpeg_segments(const std::vector<std::uint8_t>& b) {
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> out;
  EXPECT_TRUE(b.size() > 4 && b[0] == 0xff && b[1] == 0xd8);
  std::size_t i = 2;
  // Four bytes are needed for 0xff, the marker and the length. The walk stops at 0xda because the
  // compressed data after that segment carries no lengths to step by.
  while (i + 4 <= b.size() && b[i] == 0xff && b[i + 1] != 0xda) {
    // The length is big-endian and counts its own two bytes but not the marker. A JFIF block of
    // length 16 therefore has 14 bytes of payload, from i + 4 up to i + 18, where the next segment
    // starts.
    const std::size_t length = std::size_t{b[i + 2]} << 8 | b[i + 3];
    out.push_back({b[i + 1], std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                                       b.begin() + static_cast<std::ptrdiff_t>(i + 2 + length))});
    i += 2 + length;
  }
  return out;
}

TEST(ImageExportJpeg, BaselineJfifQuality90WithoutSubsampling) {
  // The sides differ so that width and height swapped in the frame header would show.
  const auto bytes = encode_image(make_image(3, 2, std::vector<mathlib::Vec4>(6, {0.2f, 0.4f, 0.6f, 1})),
                                  ImageFormat::Jpg, false);
  ASSERT_TRUE(bytes.has_value());
  // ITU-T T.81 Annex K tables in natural order, and the zigzag order of DQT.
  const int luma[64] = {16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57,
                        69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64,
                        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  const int chroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                          99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                          41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                          30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  // Quality 90 scales the tables by 200 - 2 * 90 = 20 percent, rounded in integers: 16 becomes
  // (320 + 50) / 100 = 3 and 99 becomes 2030 / 100 = 20. `zigzag` maps each file position to its
  // natural index, so the third output comes from table[8].
  auto quality90 = [&](const int* table) {
    std::vector<std::uint8_t> out;
    for (int k : zigzag) out.push_back(static_cast<std::uint8_t>(std::clamp((table[k] * 20 + 50) / 100, 1, 255)));
    return out;
  };
  std::vector<std::uint8_t> app0, sof, tables[2];
  std::vector<std::vector<std::uint8_t>> huffman_counts;
  int app1 = 0;
  for (const auto& [marker, data] : jpeg_segments(*bytes)) {
    if (marker == 0xe0) app0 = data;
    if (marker == 0xe1) ++app1;
    if (marker == 0xc0) sof = data;
    EXPECT_FALSE(marker == 0xc1 || marker == 0xc2) << "not baseline";
    // One segment may hold several tables, each an id byte followed by 64 values, hence the steps
    // of 65. The id's low bit picks the slot: 0 for luminance, 1 for chrominance.
    if (marker == 0xdb)
      for (std::size_t i = 0; i + 65 <= data.size(); i += 65)
        tables[data[i] & 1].assign(data.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                   data.begin() + static_cast<std::ptrdiff_t>(i + 65));
    // Huffman tables may share a segment too, but vary in size: a class/id byte, 16 counts, then
    // as many symbols as the counts add up to.
    if (marker == 0xc4)
      for (std::size_t i = 0; i + 17 <= data.size();) {
        std::vector<std::uint8_t> counts(data.begin() + static_cast<std::ptrdiff_t>(i),
                                         data.begin() + static_cast<std::ptrdiff_t>(i + 17));
        std::size_t symbols = 0;
        // Starts at 1 because counts[0] is the class/id byte. For table 0x00 the counts add up to
        // 12, so the next table starts 17 + 12 = 29 bytes on.
        for (std::size_t k = 1; k < 17; ++k) symbols += counts[k];
        huffman_counts.push_back(std::move(counts));
        i += 17 + symbols;
      }
  }
  // JFIF 1.02, density unit 0 (aspect ratio) 1:1, no thumbnail; no Exif block.
  EXPECT_EQ(app0, (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(app1, 0);
  // 8-bit samples, 2 x 3, components Y, Cb, Cr all sampled 1x1.
  EXPECT_EQ(sof, (std::vector<std::uint8_t>{8, 0, 2, 0, 3, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
  EXPECT_EQ(tables[0], quality90(luma));
  EXPECT_EQ(tables[1], quality90(chroma));
  // The standard Huffman tables: class/id, then the code counts per length.
  const std::vector<std::vector<std::uint8_t>> standard = {
      {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
      {0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
      {0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}};
  for (const auto& table : standard)
    EXPECT_NE(std::find(huffman_counts.begin(), huffman_counts.end(), table), huffman_counts.end())
        << "Huffman table " << int(table[0]);
  // With the four found above, this rules out an extra or repeated table.
  EXPECT_EQ(huffman_counts.size(), 4u);

  // Sides above 65535 are refused before encoding.
  const auto wide = encode_image(make_image(65536, 1, std::vector<mathlib::Vec4>(65536)), ImageFormat::Jpg, false);
  ASSERT_FALSE(wide.has_value());
  // The frame header stores each side in 16 bits, so 65536 has no representation there. The pixel
  // count matches the sides, which leaves the width as the only cause.
  EXPECT_EQ(wide.error().kind, ImageExportError::Kind::InvalidInput);
}

TEST_F(ImageExportTest, ExrIsTiledRleFloatAndKeepsValues) {
  // 70 columns need two tiles of 64 across, the second only partly filled. Red holds the pixel's
  // index, so a misplaced tile or row shows up in the values.
  std::vector<mathlib::Vec4> px(70 * 3);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = {static_cast<float>(i), -1.5f, 1e6f, 0.25f};
  px[5].y = std::numeric_limits<float>::quiet_NaN();
  const auto path = dir_ / "out.exr";
  ASSERT_TRUE(export_image(make_image(70, 3, px), fs_file(path), ImageFormat::Exr, false).has_value());

  // Opening as tiled is itself a check: OpenEXR throws for a file stored in scan lines.
  Imf::TiledInputFile file(path.c_str());
  const Imf::Header& header = file.header();
  EXPECT_EQ(header.compression(), Imf::RLE_COMPRESSION);
  EXPECT_EQ(header.tileDescription().xSize, 64u);
  EXPECT_EQ(header.tileDescription().ySize, 64u);
  EXPECT_EQ(header.tileDescription().mode, Imf::ONE_LEVEL);
  std::string names;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    names += it.name();
    EXPECT_EQ(it.channel().type, Imf::FLOAT);
    EXPECT_EQ(it.channel().pLinear, std::string(it.name()) == "A");
  }
  // OpenEXR keeps its channel list sorted by name, so the iteration gives alphabetical order, not
  // RGBA.
  EXPECT_EQ(names, "ABGR");
  EXPECT_EQ(header.lineOrder(), Imf::RANDOM_Y);
  // Window corners are inclusive: 70 x 3 pixels end at (69, 2).
  EXPECT_EQ(header.dataWindow(), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(69, 2)));
  EXPECT_EQ(header.displayWindow(), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(69, 2)));
  EXPECT_EQ(header.pixelAspectRatio(), 1.0f);
  EXPECT_EQ(header.screenWindowCenter(), Imath::V2f(0, 0));
  EXPECT_EQ(header.screenWindowWidth(), 1.0f);

  OIIO::ImageSpec spec;
  auto samples = read_back(path, spec);
  ASSERT_EQ(spec.nchannels, 4);
  // The last pixel of the first row lies in the second, partial tile. The samples come back as
  // RGBA although the file lists ABGR.
  EXPECT_EQ(samples[69 * 4 + 0], 69.0f);
  EXPECT_EQ(samples[4 * 2 + 1], -1.5f);
  EXPECT_EQ(samples[2], 1e6f);
  // NaN is unequal even to itself, so only isnan can show that it survived.
  EXPECT_TRUE(std::isnan(samples[5 * 4 + 1]));
}

// OpenEXR's pool of threads is the process's: an OpenEXR export runs with
// as many threads (more than one) whether or not an OpenEXR file was
// decoded since the program started. Run in a fresh process.
TEST(ImageExportExr, RunsWithTheSameThreadsWhetherOrNotAFileWasDecodedFirst) {
  // The "threadsafe" style starts the binary anew for the child, so no earlier test has touched
  // the thread pool there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reads the thread count once after an export alone and again after a decode and a
  // second export, then reports by its exit code. The printed counts help when the test fails.
  EXPECT_EXIT(
      {
        const IrTexture image = make_image(64, 64, std::vector<mathlib::Vec4>(64 * 64, {0.5f, 2.0f, 0.25f, 1}));
        const auto first = encode_image(image, ImageFormat::Exr, false);
        const int before = Imf::globalThreadCount();
        const bool decoded = first && decode_image_rgba32f(*first, "x.exr", false).has_value();
        const bool second = encode_image(image, ImageFormat::Exr, false).has_value();
        const int after = Imf::globalThreadCount();
        std::fprintf(stderr, "threads of the first export %d, after a decode %d\n", before, after);
        std::_Exit(first && decoded && second && before == after && before > 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ImageExportTest, MismatchedPixelsFailAndLeaveTheOldFile) {
  const auto path = dir_ / "keep.png";
  // The temporary stream closes at the end of this statement, so "old" is on disk before the first
  // export.
  std::ofstream(path) << "old";
  struct Row { const char* name; IrTexture image; ImageFormat format; const char* message; };
  // The zero-width row has 0 * 4 = 0 pixels and so agrees with its count: it must be refused for
  // the empty side. The 4x4 rows hold 16 pixels where 5x3 needs 15, so a surplus is refused as
  // well as a shortage.
  const Row rows[] = {
      {"exr zero width", make_image(0, 4, {}), ImageFormat::Exr, "EXR image dimensions do not match its pixels"},
      {"exr 4x4 pixels as 5x3", make_image(5, 3, std::vector<mathlib::Vec4>(16)), ImageFormat::Exr,
       "EXR image dimensions do not match its pixels"},
      {"png short pixels", make_image(5, 3, std::vector<mathlib::Vec4>(4)), ImageFormat::Png,
       "Image dimensions do not match its pixels"},
      {"tiff extra pixels", make_image(2, 2, std::vector<mathlib::Vec4>(5)), ImageFormat::Tiff,
       "Image dimensions do not match its pixels"},
      {"jpeg 4x4 pixels as 5x3", make_image(5, 3, std::vector<mathlib::Vec4>(16)), ImageFormat::Jpg,
       "Image dimensions do not match its pixels"},
  };
  for (const auto& r : rows) {
    auto result = export_image(r.image, fs_file(path), r.format, false);
    ASSERT_FALSE(result.has_value()) << r.name;
    EXPECT_EQ(result.error().kind, ImageExportError::Kind::InvalidInput) << r.name;
    EXPECT_EQ(result.error().message, r.message) << r.name;
  }
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old");
  // Exactly one entry means that no partial or temporary file was left beside keep.png.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.root()), std::filesystem::directory_iterator()), 1);
}

TEST_F(ImageExportTest, UnwritableFolderIsAnIoError) {
  auto result = export_image(make_image(1, 1, {{0, 0, 0, 1}}), fs_file(dir_ / "no-such-folder" / "x.png"),
                             ImageFormat::Png, false);
  ASSERT_FALSE(result.has_value());
  // The picture itself is valid, so the missing parent folder is what fails, and it must be told
  // apart from InvalidInput.
  EXPECT_EQ(result.error().kind, ImageExportError::Kind::Io);
}

TEST_F(ImageExportTest, EmbeddedFileCannotBeWritten) {
  // The path lies in the same folder that other tests write to, so the refusal comes from the kind
  // of file and not from the location.
  auto result = export_image(make_image(1, 1, {{0, 0, 0, 1}}), filesys::PersistentFile::embedded(dir_ / "x.png"),
                             ImageFormat::Png, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ImageExportError::Kind::Other);
  EXPECT_EQ(result.error().message, "Cannot write to non-filesystem PersistentFile");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));
}

}  // namespace
}  // namespace duviraza::image
