#include <ImfHuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "duviraza/image/formats/openexr/exr_huffman.hpp"

// OpenEXR's Huffman data (PIZ's samples, DWA's coefficients) decodes to
// what OpenEXR's own encoder coded, or, where its bits are not whole codes
// giving exactly the values asked, to nothing: OpenEXR's fast decoder pads
// data that runs short with zero bits.
namespace duviraza::image {
namespace {

using Values = std::vector<std::uint16_t>;
using Bytes = std::vector<std::uint8_t>;

// The values in the pieces a decode hands on, one after another.
class Collect final : public ExrHuffmanSink {
 public:
  bool take(std::span<const std::uint16_t> values) override {
    got.insert(got.end(), values.begin(), values.end());
    return true;
  }
  Values got;
};

// `values` coded by OpenEXR's encoder.
Bytes encoded(const Values& values) {
  std::vector<char> out(values.size() * 3 + 65536 * 8 + 64);
  const int n = Imf::hufCompress(values.data(), static_cast<int>(values.size()), out.data());
  return Bytes(out.begin(), out.begin() + n);
}

std::optional<Values> decoded(const Bytes& data, std::uint64_t count) {
  ExrHuffmanDecoder decoder;
  Collect collect;
  if (!decoder.decode(data, count, collect)) return std::nullopt;
  return collect.got;
}

// A stream of values of a few kinds: spread wide (codes past the table
// looked up at once), runs of one (coded as a run of the value before), the
// greatest value.
Values values_of(std::size_t n, std::uint32_t spread, std::uint32_t seed) {
  Values out;
  std::uint32_t s = seed;
  while (out.size() < n) {
    s = s * 1664525u + 1013904223u;
    const auto v = static_cast<std::uint16_t>(32768 + static_cast<int>((s >> 8) % (2 * spread + 1)) -
                                              static_cast<int>(spread));
    const std::size_t run = (s >> 29) == 0 ? 40 : 1;
    for (std::size_t i = 0; i < run && out.size() < n; ++i) out.push_back(v);
  }
  return out;
}

TEST(ImageExrHuffman, DecodesWhatOpenExrCoded) {
  struct Row {
    const char* name;
    Values values;
  };
  const Row rows[] = {
      {"one value", {7}},
      {"a few values, 128 bits of codes or fewer", {1, 2, 3, 2, 1, 1, 1, 1, 9}},
      {"one value 1000 times", Values(1000, 65535)},
      {"values of a narrow spread, with runs", values_of(100000, 6, 1)},
      {"values spread wide, with runs", values_of(300000, 20000, 2)},
      {"0 and the greatest value", {0, 65535, 65535, 0, 0, 65535}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(decoded(encoded(r.values), r.values.size()), r.values);
  }
}

TEST(ImageExrHuffman, DataNotGivingItsValuesWhollyIsRefused) {
  const Values values = values_of(20000, 300, 3);
  const Bytes data = encoded(values);
  const auto changed = [&](const std::function<void(Bytes&)>& change) {
    Bytes d = data;
    change(d);
    return d;
  };
  struct Row {
    const char* name;
    Bytes data;
    std::uint64_t count;
  };
  const Row rows[] = {
      {"a value more asked than coded", data, values.size() + 1},
      {"a value fewer asked than coded", data, values.size() - 1},
      {"no values asked", data, 0},
      {"the last byte of codes cut", Bytes(data.begin(), data.end() - 1), values.size()},
      {"its count of bits a byte's fewer",
       changed([](Bytes& d) { d[12] = static_cast<std::uint8_t>(d[12] - 8); }), values.size()},
      {"its count of bits past its data",
       changed([](Bytes& d) { d[13] = static_cast<std::uint8_t>(d[13] + 1); }), values.size()},
      {"its greatest symbol past 65536", changed([](Bytes& d) { d[6] = 2; }), values.size()},
      {"its table cut to its header", Bytes(data.begin(), data.begin() + 20), values.size()},
      {"shorter than its header", Bytes(data.begin(), data.begin() + 12), values.size()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(decoded(r.data, r.count).has_value());
  }
  EXPECT_EQ(decoded(Bytes(data.begin(), data.begin() + 12), 0), Values{});
}

}  // namespace
}  // namespace duviraza::image
