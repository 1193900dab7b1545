#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// What libtiff says while it reads a TIFF's directory: a tag that decides
// how the samples decode, whose count, type or value it cannot use, refuses
// the file (libtiff would go on with the tag's default, and the picture
// decode wrong); the rest of what it says there (a tag it does not know,
// tags out of order, text without its end) leaves the file as it is. The
// fixtures are valid files written through libtiff whose first directory's
// entry is then changed in the bytes, classic TIFF and BigTIFF, in either
// byte order.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;
using test_files::TiffSample;

constexpr std::uint32_t kWidth = 40, kHeight = 24;

// Samples of little order, which LZW and the horizontal predictor must
// code closely (a difference never added up again shows).
std::uint32_t busy(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return (x * 3 + y * 5 + c * 60 + x * y % 7) % 256;
}
// Floats from 0 to 1, as their bits.
std::uint32_t float_bits(std::uint32_t x, std::uint32_t y, std::uint32_t) {
  return std::bit_cast<std::uint32_t>(static_cast<float>(x + y) / (kWidth + kHeight));
}

// The form of the file whose entry is changed: the width of an entry's
// count and value field, and its byte order.
struct Form {
  bool big_tiff;
  bool big_endian;
};

// Writes `value` into the `bytes` bytes at `at`, in the file's byte order.
void put(std::uint8_t* at, std::uint64_t value, int bytes, bool big_endian) {
  for (int i = 0; i < bytes; ++i)
    at[big_endian ? bytes - 1 - i : i] = static_cast<std::uint8_t>(value >> 8 * i);
}

// A change of one directory entry: tag (2 bytes), type (2), count (4, or 8
// in a BigTIFF), value or where the values lie (4, or 8).
using EntryChange = std::function<void(std::uint8_t* entry, const Form& form)>;

Bytes with_entry(const Bytes& file, std::uint16_t tag, const EntryChange& change) {
  const bool big_tiff = file.at(2) == 43 || file.at(3) == 43;
  return test_files::with_entry_changed(file, tag, [&](std::uint8_t* entry, bool big_endian) {
    change(entry, {big_tiff, big_endian});
  });
}

std::uint8_t* count_field(std::uint8_t* entry) { return entry + 4; }
std::uint8_t* value_field(std::uint8_t* entry, const Form& form) {
  return entry + (form.big_tiff ? 12 : 8);
}
int field_bytes(const Form& form) { return form.big_tiff ? 8 : 4; }

// The entry's count made `count`, its type and field kept.
EntryChange count_of(std::uint64_t count) {
  return [count](std::uint8_t* entry, const Form& form) {
    put(count_field(entry), count, field_bytes(form), form.big_endian);
  };
}
// The entry's type made `type`, its count and field kept.
EntryChange type_of(std::uint16_t type) {
  return
      [type](std::uint8_t* entry, const Form& form) { put(entry + 2, type, 2, form.big_endian); };
}
// The entry made one LONG of `value`.
EntryChange long_of(std::uint32_t value) {
  return [value](std::uint8_t* entry, const Form& form) {
    put(entry + 2, TIFF_LONG, 2, form.big_endian);
    put(count_field(entry), 1, field_bytes(form), form.big_endian);
    std::memset(value_field(entry, form), 0, static_cast<std::size_t>(field_bytes(form)));
    put(value_field(entry, form), value, 4, form.big_endian);
  };
}
// The entry made one of `tag`, its type, count and value kept.
EntryChange tag_of(std::uint16_t tag) {
  return [tag](std::uint8_t* entry, const Form& form) { put(entry, tag, 2, form.big_endian); };
}
// The entry made text of `tag`: `text`, four bytes or fewer, held in the
// entry itself, counted as they are (a text's end is a zero byte).
EntryChange text_of(std::uint16_t tag, std::string text) {
  return [tag, text](std::uint8_t* entry, const Form& form) {
    put(entry, tag, 2, form.big_endian);
    put(entry + 2, TIFF_ASCII, 2, form.big_endian);
    put(count_field(entry), text.size(), field_bytes(form), form.big_endian);
    std::memset(value_field(entry, form), 0, static_cast<std::size_t>(field_bytes(form)));
    std::memcpy(value_field(entry, form), text.data(), text.size());
  };
}

TiffPicture in_form(TiffPicture p, const Form& form) {
  p.width = kWidth;
  p.height = kHeight;
  p.rows_per_strip = 8;
  p.big_tiff = form.big_tiff;
  p.big_endian = form.big_endian;
  return p;
}

constexpr Form kForms[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string form_name(const Form& form) {
  return std::string(form.big_tiff ? ", BigTIFF" : ", classic") +
         (form.big_endian ? ", Motorola's order" : "");
}

// Counts what the decode asked before making room for its picture.
class CountingGate final : public DecodeGate {
 public:
  bool admit(const DecodeFootprint&) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

// Expects `t` to be the picture of `p` (8-bit RGB or grey, no alpha) from
// `sample`.
void expect_samples(const IrTexture& t, const TiffPicture& p, const TiffSample& sample) {
  ASSERT_EQ(t.width, p.width);
  ASSERT_EQ(t.height, p.height);
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const auto v = [&](std::uint32_t c) {
        const float f = static_cast<float>(sample(x, y, c)) / 255.0f;
        return p.photometric == PHOTOMETRIC_MINISWHITE ? 1 - f : f;
      };
      const mathlib::Vec4 e =
          p.channels == 1 ? mathlib::Vec4{v(0), v(0), v(0), 1} : mathlib::Vec4{v(0), v(1), v(2), 1};
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(t.pixels[std::size_t{y} * p.width + x][c], e[c], 1e-6f)
            << x << ", " << y << " channel " << c;
    }
}

const TiffPicture kRgbLzw{.compression = COMPRESSION_LZW};
const TiffPicture kRgbPredicted{.compression = COMPRESSION_LZW, .predictor = PREDICTOR_HORIZONTAL};
const TiffPicture kWhiteAtZero{
    .channels = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_LZW};

// 8-bit indices into a palette of 256 colours none of which is a grey.
std::vector<std::array<std::uint16_t, 3>> coloured_palette() {
  std::vector<std::array<std::uint16_t, 3>> palette(256);
  for (std::uint16_t i = 0; i < 256; ++i)
    palette[i] = {static_cast<std::uint16_t>(i * 257), static_cast<std::uint16_t>((255 - i) * 257),
                  static_cast<std::uint16_t>((i * 7 + 40) % 256 * 257)};
  return palette;
}
const TiffPicture kPalette{.channels = 1,
                           .photometric = PHOTOMETRIC_PALETTE,
                           .compression = COMPRESSION_LZW,
                           .palette = coloured_palette()};

// A tag deciding how the samples decode that libtiff ignores or cannot use
// as it reads the directory refuses the file, before any room is made for
// its picture. libtiff goes on past a Predictor, a
// PhotometricInterpretation or a ColorMap it ignores, and those files
// decoded, wrong (the differences of the horizontal predictor never added
// up again, grey stored white at zero inverted, a palette's indices taken
// for grey), also where the file is opened twice (CMYK, read again as
// stored); at the others it stops, and those files stay refused. Each file
// intact decodes.
TEST(ImageLoadTiff, DirectoryTagDecidingTheDecodeThatLibtiffCannotUseIsFormatCorrupt) {
  struct Row {
    const char* name;
    TiffPicture picture;
    TiffSample sample;
    std::uint16_t tag;
    EntryChange change;
  };
  const Row rows[] = {
      {"Predictor of two values", kRgbPredicted, busy, TIFFTAG_PREDICTOR, count_of(2)},
      {"Predictor of no value", kRgbPredicted, busy, TIFFTAG_PREDICTOR, count_of(0)},
      {"Predictor of a type of text", kRgbPredicted, busy, TIFFTAG_PREDICTOR, type_of(TIFF_ASCII)},
      {"Predictor of a value past a SHORT's", kRgbPredicted, busy, TIFFTAG_PREDICTOR,
       long_of(0x10002)},
      {"CMYK whose Predictor is of two values",
       {.channels = 4,
        .photometric = PHOTOMETRIC_SEPARATED,
        .compression = COMPRESSION_LZW,
        .predictor = PREDICTOR_HORIZONTAL},
       busy,
       TIFFTAG_PREDICTOR,
       count_of(2)},
      {"PhotometricInterpretation of two values", kWhiteAtZero, busy, TIFFTAG_PHOTOMETRIC,
       count_of(2)},
      {"PhotometricInterpretation of a type of floats", kWhiteAtZero, busy, TIFFTAG_PHOTOMETRIC,
       type_of(TIFF_FLOAT)},
      {"ColorMap of two values", kPalette, busy, TIFFTAG_COLORMAP, count_of(2)},
      {"ColorMap of a type of text", kPalette, busy, TIFFTAG_COLORMAP, type_of(TIFF_ASCII)},
      {"Compression of a type of text", kRgbLzw, busy, TIFFTAG_COMPRESSION, type_of(TIFF_ASCII)},
      {"Compression of two values", kRgbLzw, busy, TIFFTAG_COMPRESSION, count_of(2)},
      {"BitsPerSample of two values for three samples", kRgbLzw, busy, TIFFTAG_BITSPERSAMPLE,
       count_of(2)},
      {"SampleFormat of a type of text",
       {.channels = 1,
        .bits = 32,
        .sample_format = SAMPLEFORMAT_IEEEFP,
        .photometric = PHOTOMETRIC_MINISBLACK},
       float_bits,
       TIFFTAG_SAMPLEFORMAT,
       type_of(TIFF_ASCII)},
      {"SamplesPerPixel of two values", kRgbLzw, busy, TIFFTAG_SAMPLESPERPIXEL, count_of(2)},
      {"PlanarConfiguration of a type of text", kRgbLzw, busy, TIFFTAG_PLANARCONFIG,
       type_of(TIFF_ASCII)},
      {"ExtraSamples of a type of text",
       {.channels = 4, .compression = COMPRESSION_LZW, .extra_samples = {EXTRASAMPLE_UNASSALPHA}},
       busy,
       TIFFTAG_EXTRASAMPLES,
       type_of(TIFF_ASCII)},
  };
  for (const Row& r : rows)
    for (const Form& form : kForms) {
      SCOPED_TRACE(r.name + form_name(form));
      const TiffPicture picture = in_form(r.picture, form);
      const Bytes intact = test_files::write_tiff(picture, r.sample);
      ASSERT_FALSE(intact.empty());
      const Bytes damaged = with_entry(intact, r.tag, r.change);
      ASSERT_NE(damaged, intact);
      const auto whole = decode_image_rgba32f(intact, "x", false);
      ASSERT_TRUE(whole.has_value());
      if (picture.photometric != PHOTOMETRIC_SEPARATED && picture.photometric != PHOTOMETRIC_PALETTE &&
          picture.sample_format == SAMPLEFORMAT_UINT && picture.extra_samples.empty())
        expect_samples(*whole, picture, r.sample);
      CountingGate gate;
      const auto t = decode_image_rgba32f(damaged, "x", false, gate);
      EXPECT_FALSE(t.has_value());
      if (!t) {
        EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      }
      EXPECT_EQ(gate.asked, 0);
    }
}

// What else libtiff says of a directory leaves its pixels as the file
// means them, and such a file decodes to its samples: a tag it does not
// know, tags out of order, text without its end or with a zero byte before
// it. Four samples of RGB without ExtraSamples, of which libtiff takes the
// fourth for an extra sample of no kind with a warning that names those
// tags, decode with the fourth for alpha.
TEST(ImageLoadTiff, OtherDirectoryWarningsKeepTheFile) {
  // PlanarConfiguration (284) holds the default, planes together; it is
  // made the entry that warns, between StripByteCounts (279) and Predictor
  // (317).
  struct Row {
    const char* name;
    EntryChange change;
  };
  const Row rows[] = {
      {"a tag libtiff does not know", tag_of(299)},
      {"tags out of order", tag_of(TIFFTAG_ORIENTATION)},  // 274, of 1, the default
      {"text without its end", text_of(TIFFTAG_SOFTWARE, "Quod")},
      {"text with a zero byte before its end", text_of(TIFFTAG_SOFTWARE, std::string("Q\0d", 3))},
  };
  for (const Row& r : rows)
    for (const Form& form : kForms) {
      SCOPED_TRACE(r.name + form_name(form));
      const TiffPicture picture = in_form(kRgbPredicted, form);
      const Bytes file =
          with_entry(test_files::write_tiff(picture, busy), TIFFTAG_PLANARCONFIG, r.change);
      ASSERT_FALSE(file.empty());
      const auto t = decode_image_rgba32f(file, "x", false);
      ASSERT_TRUE(t.has_value());
      expect_samples(*t, picture, busy);
    }
  for (const Form& form : kForms) {
    SCOPED_TRACE("four samples of RGB without ExtraSamples" + form_name(form));
    const TiffPicture picture = in_form({.channels = 4, .compression = COMPRESSION_LZW}, form);
    const auto t = decode_image_rgba32f(test_files::write_tiff(picture, busy), "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, kWidth);
    ASSERT_EQ(t->height, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x)
        ASSERT_NEAR(t->pixels[std::size_t{y} * kWidth + x].w,
                    static_cast<float>(busy(x, y, 3)) / 255.0f, 1e-6f)
            << x << ", " << y;
  }
}

}  // namespace
}  // namespace duviraza::image
