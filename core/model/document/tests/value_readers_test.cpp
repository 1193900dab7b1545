/*
 * Checks the small readers that larger records are built from: integer and float vectors, colours,
 * a scalar that may be wrapped in an array, optional indices and shared text. Each run function
 * binds one reader to a formatter, and a single table pairs encoded input with the formatted value
 * or the exact error message. Two further tests cover what such a table shows badly: the sign of a
 * NaN, and where the decoder stands after a refused value.
 */
#include "core/model/document/value_readers.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "body_test_support.hpp"

namespace core::model::document {
namespace {

using namespace body_test;

// How each reader's result is written in the table.
std::string run_uvec2(const Bytes& b) {
  // Both components are printed, so a swapped pair would show: 4096 and 2048 must come back in
  // that order.
  return read_everywhere(b, read_uvec2, [](mathlib::UVec2 v) { return fmt::format("{} {}", v.x, v.y); });
}
// Same layout as run_uvec2 but signed, so ff is accepted here as -1 where the unsigned reader
// refuses it.
std::string run_ivec2(const Bytes& b) {
  return read_everywhere(b, read_ivec2, [](mathlib::IVec2 v) { return fmt::format("{} {}", v.x, v.y); });
}
std::string run_vec2(const Bytes& b) {
  return read_everywhere(b, read_vec2, [](mathlib::Vec2 v) { return num(v.x) + " " + num(v.y); });
}
std::string run_vec3(const Bytes& b) {
  return read_everywhere(b, read_vec3, [](mathlib::Vec3 v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); });
}
// Prints like run_vec3, yet the two readers word their refusals differently: a short input here
// reports a tuple of size 3, not a sequence of 3 f32 values.
std::string run_tuple3(const Bytes& b) {
  return read_everywhere(b, read_f32_tuple3,
                         [](mathlib::Vec3 v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); });
}
// Prints in the order r, g, b, a whatever the order of the keys, so the row that lists a first
// still expects 1 0.5 0 1.
std::string run_color(const Bytes& b) {
  return read_everywhere(b, read_color, [](mathlib::color::Color c) {
    return num(c.r) + " " + num(c.g) + " " + num(c.b) + " " + num(c.a);
  });
}
std::string run_scalar(const Bytes& b) { return read_everywhere(b, read_scalar_or_vector, num); }
// Reads the same type with human_readable switched off. In this mode the array of one number is
// still accepted, but a bare number is refused, and the error names the array instead of the
// untagged enum.
std::string run_scalar_compact(const Bytes& b) {
  return read_everywhere(b, read_scalar_or_vector, num, {.human_readable = false});
}
// An absent index prints as none, which keeps nil distinct from index 0.
std::string run_index(const Bytes& b) {
  return read_everywhere(b, read_optional_index,
                         [](std::optional<std::size_t> i) { return i ? std::to_string(*i) : std::string("none"); });
}
std::string run_text(const Bytes& b) {
  return read_everywhere(b, read_shared_text, [](const SharedText& t) { return t.str(); });
}

// Arrays and byte strings follow different length rules. An array with too many elements is
// refused, while a byte string may be longer than needed: three bytes give a uvec2 its first two,
// and five bytes give a colour its first four. Too short is an error in both forms. Colour bytes
// are taken as plain numbers and not scaled, so ff reads as 255.
TEST(ValueReaders, FormsAndRefusals) {
  // The one message for well-formed values that are neither a number nor an array of one number.
  // Broken input is kept apart: the marker c1 and a cut float report the decoding error itself.
  const std::string no_match = "data did not match any variant of untagged enum ScalarOrVector";
  // Integer rows test the value and not its encoding: d0 07 is a signed 7 and fits a u32, while ce
  // 80 00 00 00 is 2^31 and exceeds an i32 by one. Scalars end as 32-bit floats, hence 16777217,
  // which is 2^24 + 1, rounds to 16777216 and 1e300 becomes infinity.
  const Case cases[] = {
      // Two unsigned numbers: an array of exactly two, or a byte string's first two bytes.
      {"uvec2 array", run_uvec2, arr({u(4096), u(2048)}), "4096 2048"},
      {"uvec2 int 8 component", run_uvec2, arr({hex("d0 07"), u(0)}), "7 0"},
      {"uvec2 largest u32", run_uvec2, arr({u(4294967295u), u(0)}), "4294967295 0"},
      {"uvec2 three elements", run_uvec2, arr({u(4096), u(2048), u(1)}), "ElementCountMismatch: 2"},
      {"uvec2 one element", run_uvec2, arr({u(1)}), "invalid length 1, expected a sequence of 2 u32 values"},
      {"uvec2 empty", run_uvec2, arr({}), "invalid length 0, expected a sequence of 2 u32 values"},
      {"uvec2 map", run_uvec2, map({}), "invalid type: map, expected a sequence of 2 u32 values"},
      {"uvec2 past u32", run_uvec2, arr({u(4294967296u), u(0)}), "invalid value: integer `4294967296`, expected u32"},
      {"uvec2 negative", run_uvec2, arr({hex("ff"), u(0)}), "invalid value: integer `-1`, expected u32"},
      {"uvec2 text component", run_uvec2, arr({s("a"), u(0)}), "UnexpectedMarker: a1"},
      {"uvec2 float component", run_uvec2, arr({f32(2), u(0)}), "invalid type: floating point `2.0`, expected u32"},
      {"uvec2 three bytes", run_uvec2, bin(hex("01 02 03")), "1 2"},
      {"uvec2 one byte", run_uvec2, bin(hex("01")), "invalid length 1, expected a sequence of 2 u32 values"},
      // Signed pairs check the value, not the marker's width.
      {"ivec2 2^31", run_ivec2, arr({hex("ce 80 00 00 00"), u(0)}), "invalid value: integer `2147483648`, expected i32"},
      {"ivec2 int 64 and uint 8", run_ivec2, arr({hex("d3 ff ff ff ff ff ff ff ff"), hex("cc ff")}), "-1 255"},
      {"ivec2 float", run_ivec2, arr({f32(1), u(0)}), "invalid type: floating point `1.0`, expected i32"},
      // Float vectors take integers too.
      {"vec2 integers", run_vec2, arr({u(1), u(2)}), "1 2"},
      {"vec2 one element", run_vec2, arr({u(1)}), "invalid length 1, expected a sequence of 2 f32 values"},
      {"vec2 three elements", run_vec2, arr({u(1), u(2), u(3)}), "ElementCountMismatch: 2"},
      {"vec2 three bytes", run_vec2, bin(hex("03 04 05")), "3 4"},
      {"vec3", run_vec3, arr({u(0), u(0), u(5)}), "0 0 5"},
      {"vec3 two elements", run_vec3, arr({u(0), u(0)}), "invalid length 2, expected a sequence of 3 f32 values"},
      {"vec3 four elements", run_vec3, arr({u(0), u(0), u(5), u(1)}), "ElementCountMismatch: 3"},
      {"vec3 nil", run_vec3, nil, "invalid type: unit value, expected a sequence of 3 f32 values"},
      {"tuple of two", run_tuple3, floats({1, 2}), "invalid length 2, expected a tuple of size 3"},
      {"tuple", run_tuple3, floats({0.25f, 0.5f, 1}), "0.25 0.5 1"},
      // Colours are records.
      {"color map", run_color, map({{s("a"), u(1)}, {s("b"), u(0)}, {s("g"), f32(0.5f)}, {s("r"), u(1)}}), "1 0.5 0 1"},
      {"color by position", run_color, map({{u(0), u(1)}, {u(1), u(2)}, {u(2), u(3)}, {u(3), u(4)}, {u(4), s("x")}}),
       "1 2 3 4"},
      {"color array", run_color, arr({u(1), f32(0.5f), u(0), u(1)}), "1 0.5 0 1"},
      {"color bytes", run_color, bin(hex("ff 80 00 ff")), "255 128 0 255"},
      {"color five bytes", run_color, bin(hex("01 02 03 04 05")), "1 2 3 4"},
      {"color three bytes", run_color, bin(hex("ff 80 00")), "invalid length 3, expected struct Color with 4 elements"},
      {"color three floats", run_color, floats({1, 2, 3}), "invalid length 3, expected struct Color with 4 elements"},
      {"color five floats", run_color, floats({1, 2, 3, 4, 5}), "ElementCountMismatch: 4"},
      {"color without a", run_color, map({{s("r"), u(1)}, {s("g"), u(1)}, {s("b"), u(1)}}), "missing field `a`"},
      {"color empty map", run_color, map({}), "missing field `r`"},
      {"color r twice", run_color, map({{s("r"), u(1)}, {s("r"), u(1)}}), "duplicate field `r`"},
      {"color as text", run_color, s("x"), "invalid type: string \"x\", expected struct Color"},
      {"color key int 8", run_color, map({{hex("d0 00"), u(1)}}), "invalid type: integer `0`, expected field identifier"},
      // A number or an array of one number; anything else matches neither.
      {"scalar float 32 array", run_scalar, floats({0.5f}), "0.5"},
      {"scalar float 64", run_scalar, f64(0.5), "0.5"},
      {"scalar fixint", run_scalar, u(2), "2"},
      {"scalar int 64", run_scalar, hex("d3 ff ff ff ff ff ff ff fd"), "-3"},
      {"scalar 2^24 + 1", run_scalar, u(16777217), "16777216"},
      {"scalar 1e300", run_scalar, f64(1e300), "inf"},
      {"scalar array of an integer", run_scalar, arr({u(2)}), "2"},
      {"scalar empty array", run_scalar, arr({}), no_match},
      {"scalar two numbers", run_scalar, floats({0.5f, 0.5f}), no_match},
      {"scalar nested array", run_scalar, arr({floats({0.5f})}), no_match},
      {"scalar text", run_scalar, s("0.5"), no_match},
      {"scalar nil", run_scalar, nil, no_match},
      {"scalar true", run_scalar, yes, no_match},
      {"scalar map", run_scalar, map({{s("x"), f32(0.5f)}}), no_match},
      {"scalar byte string of one byte", run_scalar, bin(hex("01")), no_match},
      {"scalar extension", run_scalar, hex("d4 01 00"), no_match},
      {"scalar 0xc1", run_scalar, hex("c1"), "UnexpectedMarker: c1"},
      {"scalar cut float", run_scalar, hex("cb 3f e0"), "DataReadFailed: failed to fill whole buffer"},
      {"compact scalar array", run_scalar_compact, floats({0.5f}), "0.5"},
      {"compact scalar bare", run_scalar_compact, f32(0.5f), "invalid type: floating point `0.5`, expected an array of length 1"},
      // Optional indices and shared texts.
      {"index nil", run_index, nil, "none"},
      {"index", run_index, u(7), "7"},
      {"index negative", run_index, hex("ff"), "invalid value: integer `-1`, expected usize"},
      {"index as text", run_index, s("7"), "UnexpectedMarker: a1"},
      {"text", run_text, s("Body"), "Body"},
      {"text from UTF-8 bytes", run_text, bin(hex("61 62 63")), "abc"},
      {"text from other bytes", run_text, bin(hex("ff")), "invalid value: byte array, expected a string"},
      {"text not UTF-8", run_text, hex("a2 c3 28"), "InvalidUtf8"},
      {"text integer", run_text, u(7), "invalid type: integer `7`, expected a string"},
  };
  // A failing row prints its name and does not stop the others.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// The input is a 64-bit NaN with its sign bit set: ff f8 and six zero bytes. Narrowing it to a
// 32-bit float must keep the sign.
TEST(ValueReaders, ScalarKeepsTheSignOfANegativeNaN) {
  auto r = read_everywhere(hex("cb ff f8 00 00 00 00 00 00"), read_scalar_or_vector, [](float v) {
    // Both tests are needed: signbit alone would accept an ordinary negative number, and isnan
    // alone would miss a lost sign. Comparing with == is no use, as a NaN equals nothing.
    return std::string(std::isnan(v) && std::signbit(v) ? "negative NaN" : "other");
  });
  EXPECT_EQ(r, "negative NaN");
}

TEST(ValueReaders, AValueOfNeitherFormIsReadWhole) {
  // The failing value is consumed entirely: the next value is read normally.
  const Bytes two = concat({map({{s("x"), arr({u(1), u(2)})}}), u(9)});
  core::model::codec::MemorySource source(two);
  // Both reads below go through this one decoder, so the second begins wherever the first stopped.
  ValueDecoder d(source);
  // The map is neither a number nor an array, so it is refused, but its key and nested array still
  // have to be consumed.
  EXPECT_FALSE(read_scalar_or_vector(d));
  // Had the reader stopped after the map's header, the key x would come next and this read would
  // not yield 9.
  auto next = d.read_u8();
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 9);
}

}  // namespace
}  // namespace core::model::document
