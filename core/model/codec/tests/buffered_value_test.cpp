// Values read ahead whole, keeping the width and sign their markers gave.

#include <gtest/gtest.h>

#include "codec_test_support.hpp"
#include "core/model/codec/buffered_value.hpp"

namespace {

using namespace codec_test;
// The value's bytes as read, or the error.
std::string show_buffered(const DecodeResult<BufferedValue>& v) {
  if (!v) return describe(v.error());
  // Copied into a vector because to_hex takes Bytes, not whatever view bytes() gives.
  return to_hex(Bytes(v->bytes().begin(), v->bytes().end()));
}

// The rows fix that buffering does not re-encode: d2 00 00 00 05 stays a five-byte signed integer
// although 05 alone would hold the number. They also place the nesting limit, with 1023 arrays
// accepted and 1024 refused, and tell a missing marker (MarkerReadFailed) from a payload or length
// cut short (DataReadFailed).
TEST(BufferedValue, KeepsTheValueAsItWasWritten) {
  const struct {
    const char* name;
    Bytes input;
    std::string expected;  // "same": the input's bytes, up to the value's end
  } rows[] = {
      {"positive fixint", hex("05"), "same"},
      {"uint 16 keeps its width", hex("cd 01 00"), "same"},
      {"negative fixint", hex("ff"), "same"},
      {"non-negative int 32 keeps its sign", hex("d2 00 00 00 05"), "same"},
      {"float 32 apart from float 64", hex("91 ca 3f 80 00 00"), "same"},
      {"float 64", hex("cb 3f f0 00 00 00 00 00 00"), "same"},
      {"string", hex("a2 68 69"), "same"},
      {"string not UTF-8", hex("a1 ff"), "same"},
      {"map of nested containers", hex("82 a1 6b c0 01 92 90 80"), "same"},
      {"only the first value", hex("c3 c2"), "c3"},
      {"ext refused", hex("d4 01 02"), "invalid type: newtype struct, expected any value"},
      {"reserved marker", hex("c1"), "UnexpectedMarker: c1"},
      {"reserved marker inside", hex("92 01 c1"), "UnexpectedMarker: c1"},
      {"1023 nested arrays", nested_arrays(1023), "same"},
      {"1024 nested arrays", nested_arrays(1024), "NestingTooDeep"},
      {"cut short", hex("92 01"), "MarkerReadFailed: failed to fill whole buffer"},
      {"string cut short", hex("a3 68 69"), "DataReadFailed: failed to fill whole buffer"},
      {"length field cut short", hex("da 00"), "DataReadFailed: failed to fill whole buffer"},
  };
  for (const auto& row : rows) {
    // "same" stands for the whole input, so the row "c3 c2" must spell out c3 to show that the
    // second value is left alone.
    const std::string expected = row.expected == "same" ? to_hex(row.input) : row.expected;
    for (SourceKind source : kAllSources) {
      SCOPED_TRACE(std::string(row.name) + " / " + source_name(source));
      // The buffered file holds 3 bytes at a time, so longer values such as the nine-byte float 64
      // cross its refills. The results must match over all four sources.
      EXPECT_EQ(run_over(source, row.input, [](ValueDecoder& d) { return show_buffered(read_buffered_value(d)); }),
                expected);
    }
  }
}

// An untagged choice between a number and four numbers: each alternative
// reads the buffered value again; the first that accepts wins.
TEST(BufferedValue, AlternativesReadItAgain) {
  // Returns which alternative accepted the input, with the numbers it read, or the error if
  // buffering itself failed.
  auto scalar_or_vector = [](const Bytes& input) -> std::string {
    MemorySource source(input);
    ValueDecoder d(source);
    auto buffered = read_buffered_value(d);
    if (!buffered) return describe(buffered.error());
    auto scalar = reread(*buffered, {}, [](ValueDecoder& d) { return d.read_f32(); });
    if (scalar) return fmt::format("scalar {}", *scalar);
    std::vector<float> values;
    // This second reread starts again at the value's first byte, whatever the failed scalar
    // attempt consumed.
    auto vector = reread(*buffered, {}, [&](ValueDecoder& d) {
      return d.read_fixed_array("an array of length 4", 4, [&](ValueDecoder& d, std::size_t) -> DecodeStatus {
        auto v = d.read_f32();
        if (!v) return std::unexpected(v.error());
        values.push_back(*v);
        return {};
      });
    });
    // The collected numbers are shown only on success, so elements gathered before a failure do
    // not leak into the result.
    if (vector) return fmt::format("vector {}", fmt::join(values, " "));
    return "no alternative";
  };
  EXPECT_EQ(scalar_or_vector(hex("ca 3f 00 00 00")), "scalar 0.5");
  // An integer is accepted where a float is asked for: d0 marks a signed 8-bit number and fd is
  // 253 - 256 = -3.
  EXPECT_EQ(scalar_or_vector(hex("d0 fd")), "scalar -3");
  EXPECT_EQ(scalar_or_vector(hex("94 01 02 03 ca 3f 00 00 00")), "vector 1 2 3 0.5");
  // A byte string also passes as the array, each of its four bytes becoming one number.
  EXPECT_EQ(scalar_or_vector(hex("c4 04 01 02 03 04")), "vector 1 2 3 4");
  // Three elements fail the fixed length of 4, and an array is no scalar either.
  EXPECT_EQ(scalar_or_vector(hex("93 01 02 03")), "no alternative");
  EXPECT_EQ(scalar_or_vector(hex("a1 78")), "no alternative");
}

// Bytes of a byte string offered one by one are 8-bit unsigned integers.
TEST(BufferedValue, OfferedBytesAreEightBitIntegers) {
  // An 8-bit-length byte string (c4) of two bytes, 05 and ff.
  Bytes input = hex("c4 02 05 ff");
  MemorySource source(input);
  ValueDecoder d(source);
  std::vector<std::string> items;
  // The list callback reads each byte through read_buffered_value, as it would any other element.
  ASSERT_TRUE(d.read_list("a sequence", 1, [&](ValueDecoder& d) -> DecodeStatus {
    auto v = read_buffered_value(d);
    if (!v) return std::unexpected(v.error());
    items.push_back(show_buffered(v));
    return {};
  }));
  // The byte 05 is kept as cc 05, the marked 8-bit form, and not as the fixint 05.
  EXPECT_EQ(items, (std::vector<std::string>{"cc 05", "cc ff"}));
}

TEST(BufferedValue, FoundWordsForRefusals) {
  Bytes input = hex("d0 fd");
  MemorySource s2(input);
  ValueDecoder d(s2);
  auto v = read_buffered_value(d);
  ASSERT_TRUE(v);
  // The refusal names the value by its decoded number, -3, and not by its marker or width.
  EXPECT_EQ(MessagePackDecodeError::invalid_type(v->found(), "f32").text, "invalid type: integer `-3`, expected f32");
  const struct {
    Bytes input;
    std::string words;
  } rows[] = {
      {hex("a2 68 69"), "string \"hi\""}, {hex("a1 ff"), "byte array"}, {hex("c4 00"), "byte array"},
      {hex("90"), "sequence"},           {hex("80"), "map"},             {hex("c0"), "unit value"},
      {hex("ca 40 00 00 00"), "floating point `2.0`"},
  };
  // A string that is not UTF-8 (a1 ff) is described just like a real byte string (c4 00), since
  // its text cannot be quoted.
  for (const auto& row : rows) {
    MemorySource source(row.input);
    ValueDecoder decoder(source);
    auto value = read_buffered_value(decoder);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->found().describe(), row.words);
  }
}

}  // namespace

namespace {

using namespace codec_test;

// Deep arrays that each announce four billion elements end at the data's end
// without holding memory for what they announced.
TEST(BufferedValue, AnnouncedCountsReserveLittle) {
  Bytes input;
  // Each round appends an array 32 marker with count 0xffffffff, 4294967295 elements. The 1000
  // levels make 5000 bytes and stay below the nesting limit, so depth is not what stops the read.
  for (int i = 0; i < 1000; ++i) input = concat({input, hex("dd ff ff ff ff")});
  MemorySource source(input);
  ValueDecoder d(source);
  auto v = read_buffered_value(d);
  ASSERT_FALSE(v);
  // The data runs out where the innermost array's first element should begin, hence a marker
  // failure. An attempt to reserve the announced counts could instead end in an out-of-memory
  // error, which has kind DataReadFailed.
  EXPECT_EQ(v.error().kind, DecodeErrorKind::MarkerReadFailed);
}

}  // namespace
