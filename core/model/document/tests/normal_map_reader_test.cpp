/*
 * Checks that a normal map survives being written and read back, and that the reader accepts the
 * map and the array form of the record while refusing malformed ones with an exact message. The
 * first test cuts the writer's output down to the value and gives it to the reader. The second
 * gives it bytes built by hand, so the reader is also held to the format without the writer's
 * help.
 */
#include "core/model/document/normal_map_reader.hpp"

#include <gtest/gtest.h>

#include "core/model/document/surface_writer.hpp"
#include "reader_test_support.hpp"

namespace core::model::document {
namespace {

using namespace reader_test;

TEST(NormalMapReader, RoundTrip) {
  NormalMapData map;
  std::vector<std::uint8_t> pixels(2 * 300 * 3);
  // The cast keeps the low 8 bits, so the pattern wraps: index 36 gives 252 and index 37 gives 259
  // - 256 = 3.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  map.pixels = SharedArray<std::uint8_t>(std::move(pixels));
  map.resolution = {2, 300};
  const Bytes bytes = encode([&](auto& e) { ASSERT_TRUE(write_normal_map_field(e, map)); });
  // The key is one length byte, aa, and the ten letters of normal_map, which makes 11; the reader
  // starts at the value.
  const Bytes value(bytes.begin() + 11, bytes.end());  // after the key
  auto back = decode(value, read_normal_map_data);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, map);
}

// Pixels fit when their byte count is width x height x 3: 2 by 2 needs 12, so 9 bytes fail, and 0
// by 5 needs none.
TEST(NormalMapReader, ReadForms) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string outcome;
  } cases[] = {
      {"resolution before pixels", concat({hex("82"), str("resolution"), hex("92 01 01"), str("pixels"), bin(hex("01 02 03"))}), "ok"},
      {"array form", concat({hex("92"), bin(hex("01 02 03 04 05 06 07 08 09 0a 0b 0c")), hex("92 02 02")}), "ok"},
      {"no pixels for no width", concat({hex("92"), bin({}), hex("92 00 05")}), "ok"},
      {"fewer pixels than the resolution", concat({hex("92"), bin(hex("01 02 03 04 05 06 07 08 09")), hex("92 02 02")}),
       "normal map pixels do not match its resolution"},
      {"more pixels than the resolution", concat({hex("92"), bin(hex("01 02 03 04 05 06")), hex("92 01 01")}),
       "normal map pixels do not match its resolution"},
      {"no pixels for 4 by 4", concat({hex("92"), bin({}), hex("92 04 04")}), "normal map pixels do not match its resolution"},
      {"without pixels", concat({hex("81"), str("resolution"), hex("92 04 04")}), "missing field `pixels`"},
      {"array of one", concat({hex("91"), bin({})}), "invalid length 1, expected struct NormalMapData with 2 elements"},
      {"pixels not a multiple of 3", concat({hex("92"), bin(hex("01 02 03 04")), hex("92 01 01")}),
       "byte length not aligned to element size"},
      {"pixels as an array", concat({hex("92 93 01 02 03 92 01 01")}), "invalid type: sequence, expected byte array"},
      {"resolution of one", concat({hex("92"), bin({}), hex("91 01")}),
       "invalid length 1, expected a sequence of 2 u32 values"},
      {"resolution of three", concat({hex("92"), bin({}), hex("93 01 02 03")}),
       "container had a different number of elements, expected 2"},
      {"negative width", concat({hex("92"), bin({}), hex("92 ff 05")}), "invalid value: integer `-1`, expected u32"},
      {"width over 32 bits", concat({hex("92"), bin({}), hex("92 cf 00 00 00 01 00 00 00 00 05")}),
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(decode(c.bytes, read_normal_map_data)), c.outcome) << c.name;
}

}  // namespace
}  // namespace core::model::document
