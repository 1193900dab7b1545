#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "duviraza/image/codec_bridge.hpp"
#include "image_files.hpp"

// The bridge to the codec library's reader takes from the samples the
// reader hands back no more than it hands back, whatever a format says.
namespace duviraza::image {
namespace {

class AdmitAll final : public DecodeGate {
 public:
  bool admit(const DecodeFootprint&) override { return true; }
};

// A PNG's reading that names the channels `taken` for colour and alpha.
class PngTaking final : public CodecFormat {
 public:
  explicit PngTaking(ChannelsTaken taken) : CodecFormat({"png", "png"}), taken_(taken) {}
  ChannelsTaken channels_taken(const OIIO::ImageSpec&) const override { return taken_; }

 private:
  ChannelsTaken taken_;
};

// A channel past those the reader hands back (of a grey PNG: one) would be
// the next pixel's sample, and past the last pixel the bridge's buffer: the
// file is refused. The channels it does hand back decode.
TEST(ImageCodecBridge, AChannelTheReaderDoesNotHandBackIsRefused) {
  constexpr std::uint32_t kSide = 5;
  std::vector<std::uint16_t> samples(kSide * kSide);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint16_t>(i * 9);
  const test_files::Bytes png = test_files::make_png(kSide, kSide, {.colour_type = 0}, samples);
  AdmitAll gate;
  struct Row {
    const char* name;
    ChannelsTaken taken;
    bool decodes;
  };
  const Row rows[] = {
      {"grey", {0, 0, 0, -1}, true},
      {"grey and the next pixel's grey for alpha", {0, 0, 0, 1}, false},
      {"red from past the pixel", {3, 0, 0, -1}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PngTaking format(r.taken);
    const auto t = decode_with_codec(png, format, gate, false);
    ASSERT_EQ(t.has_value(), r.decodes);
    if (!t) continue;
    ASSERT_EQ(t->pixels.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_FLOAT_EQ(t->pixels[i].x, static_cast<float>(samples[i]) / 255);
      EXPECT_EQ(t->pixels[i].w, 1.0f);
    }
  }
}

}  // namespace
}  // namespace duviraza::image
