// libFuzzer entry for image loading: the bytes decoded as an image file of
// any recognised kind, with and without premultiplication. A decoded image
// has one RGBA pixel per place of its size, every sample finite, and
// premultiplication changes nothing but the colour channels.

#include "codec_leak_suppression.hpp"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "duviraza/image/load.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A picture at the decode's limits takes gigabytes and seconds under the
// sanitizers, past the fuzzer's memory and time for one input: the fuzzer
// keeps to decodes that hold at most 512 MiB with the file, which every
// reader reaches as well.
class FuzzGate final : public duviraza::image::DecodeGate {
 public:
  bool admit(const duviraza::image::DecodeFootprint& footprint) override {
    return footprint.bytes() <= std::uint64_t{512} << 20;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duviraza::image;
  const std::span<const std::uint8_t> bytes(data, size);
  FuzzGate gate;
  auto plain = decode_image_rgba32f(bytes, "input", false, gate);
  auto premultiplied = decode_image_rgba32f(bytes, "input", true, gate);
  check(plain.has_value() == premultiplied.has_value());
  if (!plain) {
    check(plain.error() == ImageLoadError::FormatCorrupt);
    return 0;
  }
  check(plain->pixels.size() == std::uint64_t{plain->width} * plain->height);
  check(plain->width > 0 && plain->height > 0);
  check(premultiplied->pixels.size() == plain->pixels.size());
  for (std::size_t i = 0; i < plain->pixels.size(); ++i) {
    check(same(premultiplied->pixels[i].w, plain->pixels[i].w));
    for (int c = 0; c < 4; ++c) check(std::isfinite(plain->pixels[i][c]) && std::isfinite(premultiplied->pixels[i][c]));
  }
  return 0;
}
