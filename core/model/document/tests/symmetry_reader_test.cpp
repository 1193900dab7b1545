/*
 * Checks how a SymmetryConfig is read from MessagePack bytes, first from the writer's own output
 * and then from records assembled by hand. The round-trip test encodes a config, pins the length
 * of the encoding and compares the decoded copy field by field. Two table tests follow: one holds
 * encodings that must decode to a given config, the other encodings that must fail with a given
 * message. Many of their rows are glued together from the same identity matrices and flag arrays,
 * so changing one of those pieces changes many rows at once.
 */
#include "core/model/document/symmetry_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "core/model/document/surface_writer.hpp"
#include "reader_test_support.hpp"

namespace core::model::document {
namespace {

using namespace reader_test;

// Sixteen (or nine) floats of an identity matrix, column by column, each as
// 0xca and four bytes: ca 3f 80 00 00 on the diagonal, ca 00 00 00 00 elsewhere.
Bytes identity_floats(int n) {
  // Each pass appends five bytes, so n = 4 gives 80 bytes and n = 3 gives 45. No array header is
  // written here; the callers put their own in front.
  Bytes out;
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) out = concat({out, c == r ? hex("ca 3f 80 00 00") : hex("ca 00 00 00 00")});
  return out;
}

TEST(SymmetryReader, RoundTripKeepsEveryBitAndFlag) {
  SymmetryConfig s;
  // Entry i lands in column i / 4, row i % 4, so i = 6 puts -2.25 in column 1, row 2. The added
  // 1e-30 is lost to rounding except at i = 0, where it leaves a tiny nonzero number.
  for (int i = 0; i < 16; ++i) s.local_space.cols[i / 4][i % 4] = static_cast<float>(i) * -0.375f + 1e-30f;
  s.local_space.cols[3][3] = std::bit_cast<float>(0x7fc01234u);  // a NaN with a payload
  for (int i = 0; i < 9; ++i) s.uv_local_space.cols[i / 3][i % 3] = static_cast<float>(i * i) / 7.0f;
  s.axis = {false, true, true};
  s.uv_axis = {true, false};
  const Bytes bytes = encode([&](auto& e) { ASSERT_TRUE(write_symmetry_config(e, s)); });
  // One byte of map header, 12 + 83 for local_space, 5 + 4 for axis, 8 + 3 for uv_axis and 15 + 46
  // for uv_local_space make 177.
  ASSERT_EQ(bytes.size(), 177u);
  auto back = decode(bytes, read_symmetry_config);
  ASSERT_TRUE(back) << back.error().to_string();
  // Bit patterns are compared because a NaN never equals itself, and because equality of values
  // would not show a lost payload.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back->local_space.cols[i / 4][i % 4]),
              std::bit_cast<std::uint32_t>(s.local_space.cols[i / 4][i % 4]));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back->uv_local_space.cols[i / 3][i % 3], s.uv_local_space.cols[i / 3][i % 3]);
  EXPECT_EQ(back->axis, s.axis);
  EXPECT_EQ(back->uv_axis, s.uv_axis);
}

// Pieces of records built by hand.
Bytes mat4_identity() { return concat({hex("dc 00 10"), identity_floats(4)}); }
// Nine elements fit the one-byte array header 99; sixteen exceed its limit of fifteen and need dc
// with a two-byte count.
Bytes mat3_identity() { return concat({hex("99"), identity_floats(3)}); }
// An array of three: true, false, false. The expected configs below leave axis untouched, so these
// flags have to match its default.
const Bytes kAxis = hex("93 c3 c2 c2");
const Bytes kUvAxis = hex("92 c2 c3");

// A record may be a map keyed by name, byte-string name or field number, in varying order, or an
// array in field order. Unknown keys are skipped with their whole value: key 9 holds the text abc,
// which must be passed over before key 1 can be found.
TEST(SymmetryReader, AcceptedForms) {
  // With just uv_axis set, the rows expecting this config also pin the defaults of the other
  // fields, including an identity uv_local_space when the input leaves it out.
  SymmetryConfig mirrored_v;
  mirrored_v.uv_axis = {false, true};
  SymmetryConfig ints;
  ints.uv_axis = {false, true};
  // Shared by the integer array and the byte string, where each byte counts as one number.
  for (int i = 0; i < 16; ++i) ints.local_space.cols[i / 4][i % 4] = static_cast<float>(i);
  struct Case {
    const char* name;
    Bytes bytes;
    SymmetryConfig expected;
  } cases[] = {
      {"writer order", concat({hex("84"), str("local_space"), mat4_identity(), str("axis"), kAxis, str("uv_axis"),
                               kUvAxis, str("uv_local_space"), mat3_identity()}),
       mirrored_v},
      {"without uv_local_space: the identity",
       concat({hex("83"), str("local_space"), mat4_identity(), str("axis"), kAxis, str("uv_axis"), kUvAxis}),
       mirrored_v},
      {"other order and an extra key holding a nested map",
       concat({hex("85"), str("uv_axis"), kUvAxis, str("extra"), hex("81 a1 61 92 c0 c3"), str("axis"), kAxis,
               str("uv_local_space"), mat3_identity(), str("local_space"), mat4_identity()}),
       mirrored_v},
      {"field numbers as keys, key 9 skipped",
       concat({hex("85 00"), mat4_identity(), hex("09 a3 61 62 63 01"), kAxis, hex("02"), kUvAxis, hex("03"),
               mat3_identity()}),
       mirrored_v},
      {"byte keys", concat({hex("83 c4 0b"), Bytes{'l', 'o', 'c', 'a', 'l', '_', 's', 'p', 'a', 'c', 'e'},
                            mat4_identity(), hex("c4 04"), Bytes{'a', 'x', 'i', 's'}, kAxis, hex("c4 07"),
                            Bytes{'u', 'v', '_', 'a', 'x', 'i', 's'}, kUvAxis}),
       mirrored_v},
      {"array of three fields", concat({hex("93"), mat4_identity(), kAxis, kUvAxis}), mirrored_v},
      {"local_space as 16 integers",
       concat({hex("83"), str("local_space"), hex("dc 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"),
               str("axis"), kAxis, str("uv_axis"), kUvAxis}),
       ints},
      {"local_space as a byte string of 16 bytes",
       concat({hex("83"), str("local_space"), bin(hex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f")),
               str("axis"), kAxis, str("uv_axis"), kUvAxis}),
       ints},
  };
  for (const auto& c : cases) {
    auto r = decode(c.bytes, read_symmetry_config);
    // The assertion stops the test here because the next line dereferences r.
    ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(*r, c.expected) << c.name;
  }
}

// A byte string counts as a sequence of integers, so c4 01 07 offers 7 as the first field and the
// message concerns the matrix. Key 00 names field 0, yet d0 00, the same zero in signed form, is
// refused. Too few elements report a length, too many a container mismatch.
TEST(SymmetryReader, RefusedForms) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"empty map", hex("80"), "missing field `local_space`"},
      {"key differing in case from axis",
       concat({hex("83"), str("local_space"), mat4_identity(), str("Axis"), kAxis, str("uv_axis"), kUvAxis}),
       "missing field `axis`"},
      {"axis twice with equal values",
       concat({hex("84"), str("local_space"), mat4_identity(), str("axis"), kAxis, str("axis"), kAxis, str("uv_axis"),
               kUvAxis}),
       "duplicate field `axis`"},
      {"array of two fields", concat({hex("92"), mat4_identity(), kAxis}),
       "invalid length 2, expected struct SymmetryConfig with 4 elements"},
      {"array of five fields", concat({hex("95"), mat4_identity(), kAxis, kUvAxis, mat3_identity(), hex("c0")}),
       "container had a different number of elements, expected 4"},
      {"empty byte string", hex("c4 00"), "invalid length 0, expected struct SymmetryConfig with 4 elements"},
      {"byte string", hex("c4 01 07"), "invalid type: integer `7`, expected a sequence of 16 f32values"},
      {"string", str("x"), "invalid type: string \"x\", expected struct SymmetryConfig"},
      {"nil", hex("c0"), "invalid type: unit value, expected struct SymmetryConfig"},
      {"signed key", concat({hex("81 d0 00"), mat4_identity()}),
       "invalid type: integer `0`, expected field identifier"},
      {"local_space of 15 bytes",
       concat({hex("81"), str("local_space"), bin(hex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e"))}),
       "invalid length 15, expected a sequence of 16 f32values"},
      {"local_space with a nil element", concat({hex("81"), str("local_space"), hex("dc 00 10 c0")}),
       "invalid type: unit value, expected f32"},
      {"local_space of 17 numbers",
       concat({hex("81"), str("local_space"), hex("dc 00 11 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10")}),
       "container had a different number of elements, expected 16"},
      {"axis of integers", concat({hex("82"), str("local_space"), mat4_identity(), str("axis"), hex("93 01 00 00")}),
       "invalid type: integer `1`, expected a boolean"},
      {"axis of two flags", concat({hex("82"), str("local_space"), mat4_identity(), str("axis"), hex("92 c3 c2")}),
       "invalid length 2, expected an array of length 3"},
      {"uv_axis as a string", concat({hex("83"), str("local_space"), mat4_identity(), str("axis"), kAxis,
                                      str("uv_axis"), str("no")}),
       "invalid type: string \"no\", expected an array of length 2"},
      {"cut inside a matrix", concat({hex("81"), str("local_space"), hex("dc 00 10 ca 3f 80")}),
       "I/O error while reading data: failed to fill whole buffer"},
      {"reserved marker", hex("c1"), "unexpected marker 0xc1"},
  };
  // The whole message is compared, so rewording an error breaks its rows.
  for (const auto& c : cases) EXPECT_EQ(outcome(decode(c.bytes, read_symmetry_config)), c.error) << c.name;
}

}  // namespace
}  // namespace core::model::document
