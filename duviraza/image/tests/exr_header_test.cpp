#include "duviraza/image/formats/openexr/exr_header.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image_files.hpp"

namespace duviraza::image {
namespace {

using test_files::Bytes;

// A float RGBA OpenEXR file of 16 x 256 pixels (one chunk) in DWAB, as the
// codec library writes it: its chunk carries the rules OpenEXR writes, one
// for each channel, in the order R, G, B (lossy DCT) and A (run-length).
Bytes dwab_rgba() {
  const std::vector<float> pixels(16 * 256 * 4, 0.5f);
  OIIO::Filesystem::IOVecOutput memory;
  auto out = OIIO::ImageOutput::create("x.exr");
  OIIO::ImageSpec spec(16, 256, 4, OIIO::TypeDesc::FLOAT);
  spec.attribute("compression", "dwab");
  out->set_ioproxy(&memory);
  EXPECT_TRUE(out->open("x.exr", spec));
  EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

// Where the chunk's DWA data starts: after the table of one chunk (the 8
// bytes that point just past themselves), the chunk's first row and size.
std::size_t dwa_data_at(const Bytes& file) {
  for (std::size_t table = 8; table + 16 <= file.size(); ++table) {
    std::uint64_t entry = 0;
    for (int i = 7; i >= 0; --i) entry = entry << 8 | file[table + static_cast<std::size_t>(i)];
    if (entry == table + 8) return table + 16;
  }
  ADD_FAILURE() << "no table of chunks";
  return 0;
}

// The byte at `at` from the start of the rule for `suffix` (0: its first
// character; its flags follow its zero, then its pixel type).
std::size_t rule_at(const Bytes& file, const std::string& suffix) {
  const std::size_t rules = dwa_data_at(file) + 11 * 8 + 2;
  const std::string key = suffix + std::string(1, '\0');
  const auto found = std::search(file.begin() + static_cast<std::ptrdiff_t>(rules), file.end(), key.begin(), key.end());
  EXPECT_NE(found, file.end()) << suffix;
  return static_cast<std::size_t>(found - file.begin());
}

// DWA sets up a chunk's buffers by the scheme the chunk's rules give each
// channel, matching the rule's suffix (of any case, when it says so, to the
// channel's name lowered) and pixel type, the last match deciding, and
// deflate for a channel no rule matches; chunks of DWA data before version
// 2 follow the rules OpenEXR has for them (red, green, blue and their
// names of any case lossy, alpha run-length). The header's reader counts
// them as OpenEXR does; rules it cannot read as OpenEXR does count every
// channel under every scheme.
TEST(ExrHeader, DwaSchemesFollowTheRulesOfTheChunks) {
  const Bytes written = dwab_rgba();
  struct Row {
    const char* name;
    std::function<void(Bytes&)> change;
    ExrDwaChannels expected;  // lossy channels, run-length bytes, other bytes a pixel
  };
  // A rule's flags: colour index + 1 in the top bits, the scheme (1 lossy
  // DCT, 2 run-length) in bits 2 and 3, any case in bit 0.
  const Row rows[] = {
      {"as written", [](Bytes&) {}, {3, 4, 0}},
      {"red's rule run-length",
       [](Bytes& f) {
         const std::size_t r = rule_at(f, "R");
         f[r + 2] = static_cast<std::uint8_t>((f[r + 2] & 0xf3) | 2 << 2);
       },
       {2, 8, 0}},
      {"red's rule for half channels: red matches none",
       [](Bytes& f) { f[rule_at(f, "R") + 3] = 1; }, {2, 4, 4}},
      {"alpha's rule for 'a' of any case",
       [](Bytes& f) {
         const std::size_t a = rule_at(f, "A");
         f[a] = 'a';
         f[a + 2] |= 1;
       },
       {3, 4, 0}},
      {"alpha's rule for 'a' of this case: alpha matches none", [](Bytes& f) { f[rule_at(f, "A")] = 'a'; }, {3, 0, 4}},
      {"data of version 1, without rules", [](Bytes& f) { f[dwa_data_at(f)] = 1; },
       {3, 4, 0}},
      {"a scheme OpenEXR refuses", [](Bytes& f) { f[rule_at(f, "G") + 2] |= 3 << 2; }, {0, 0, 0}},
      {"rules past the chunk's end",
       [](Bytes& f) {
         const std::size_t size = dwa_data_at(f) + 11 * 8;
         f[size] = 0xff, f[size + 1] = 0x7f;
       },
       {4, 16, 16}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Bytes file = written;
    r.change(file);
    const auto header = read_exr_header(file);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->compression, "dwab");
    EXPECT_EQ(header->dwa.lossy_channels, r.expected.lossy_channels);
    EXPECT_EQ(header->dwa.rle_sample_bytes, r.expected.rle_sample_bytes);
    EXPECT_EQ(header->dwa.other_sample_bytes, r.expected.other_sample_bytes);
  }
}

}  // namespace
}  // namespace duviraza::image
