// Shared strings, unsigned pairs and tracked fields.

#include <gtest/gtest.h>

#include "codec_test_support.hpp"
#include "core/model/codec/tracked_field.hpp"

namespace {

using namespace codec_test;

// The table can compare text only, since run_over hands back a string; whether copies share one
// block needs the decoder kept in hand below.
TEST(SharedString, ReadsLikeAStringIntoOneSharedBlock) {
  const struct {
    const char* name;
    Bytes input;
    std::string outcome;
  } rows[] = {
      {"empty string", hex("a0"), "\"\""},
      {"text", hex("a3 61 62 63"), "\"abc\""},
      {"UTF-8 byte string", hex("c4 03 61 62 63"), "\"abc\""},
      {"byte string not UTF-8", hex("c4 01 ff"), "invalid value: byte array, expected a string"},
      {"string not UTF-8", hex("a2 c3 28"), "InvalidUtf8"},
      {"integer", hex("05"), "invalid type: integer `5`, expected a string"},
  };
  for (const auto& row : rows) {
    for (SourceKind source : kAllSources) {
      SCOPED_TRACE(std::string(row.name) + " / " + source_name(source));
      EXPECT_EQ(run_over(source, row.input,
                         [](ValueDecoder& d) {
                           // A null pointer is shown as null without quotes, so the empty-string
                           // row also fails if the reader gives no block for empty text.
                           return show(d.read_shared_string(), [](const SharedString& s) {
                             return s ? "\"" + *s + "\"" : std::string("null");
                           });
                         }),
                row.outcome);
    }
  }
  Bytes input = hex("a3 61 62 63");
  MemorySource source(input);
  ValueDecoder d(source);
  auto shared = d.read_shared_string();
  ASSERT_TRUE(shared);
  const SharedString copy = *shared;
  EXPECT_EQ(copy.get(), shared->get()) << "copies share the text";
}

// The two forms differ on surplus: a third array element is an error that names the 2 elements
// read, while `c4 03 01 02 03` gives (1, 2) and drops the last byte. Too few elements are an
// invalid length in both.
TEST(UnsignedPair, AcceptanceTable) {
  const std::string kText = "a sequence of 2 u32 values";
  const struct {
    const char* name;
    Bytes input;
    std::string outcome;
  } rows[] = {
      {"two elements", hex("92 03 04"), "(3, 4)"},
      {"no element", hex("90"), "invalid length 0, expected " + kText},
      {"one element", hex("91 03"), "invalid length 1, expected " + kText},
      {"three elements", hex("93 01 02 03"), "ElementCountMismatch: 2"},
      {"negative component", hex("92 ff 00"), "invalid value: integer `-1`, expected u32"},
      {"component beyond 32 bits", hex("92 cf 00 00 00 01 00 00 00 00 00"),
       "invalid value: integer `4294967296`, expected u32"},
      {"largest component", hex("92 ce ff ff ff ff 00"), "(4294967295, 0)"},
      {"int 8 component", hex("92 d0 07 01"), "(7, 1)"},
      {"byte string", hex("c4 03 01 02 03"), "(1, 2)"},
      {"short byte string", hex("c4 01 01"), "invalid length 1, expected " + kText},
      {"string component", hex("92 a1 61 00"), "UnexpectedMarker: a1"},
      {"map", hex("80"), "invalid type: map, expected " + kText},
      {"string", hex("a1 61"), "invalid type: string \"a\", expected " + kText},
      {"nil", hex("c0"), "invalid type: unit value, expected " + kText},
  };
  for (const auto& row : rows) {
    for (SourceKind source : kAllSources) {
      SCOPED_TRACE(std::string(row.name) + " / " + source_name(source));
      EXPECT_EQ(run_over(source, row.input,
                         [](ValueDecoder& d) {
                           return show(d.read_unsigned_pair(), [](const UnsignedPair& p) {
                             return fmt::format("({}, {})", p.first, p.second);
                           });
                         }),
                row.outcome);
    }
  }
}

// A map where a pair is read takes a nesting level before it is refused.
TEST(UnsignedPair, MapBeyondTheNestingBudget) {
  // Each 0x91 opens an array of one element, so the empty map is the 1024th level. The budget
  // error has to win over the type error that the same map gives at the top of a document.
  Bytes input = concat({Bytes(1023, 0x91), hex("80")});
  MemorySource source(input);
  ValueDecoder d(source);
  // A std::function, because the lambda has to call itself by name; it captures nest by reference
  // and so is usable only while this test runs.
  std::function<DecodeStatus(ValueDecoder&, int)> nest = [&](ValueDecoder& d, int depth) -> DecodeStatus {
    // depth counts the arrays already opened; at 1023 the next byte is the map.
    if (depth == 1023) {
      auto pair = d.read_unsigned_pair();
      if (!pair) return std::unexpected(pair.error());
      return {};
    }
    return d.read_fixed_array("an array of length 1", 1,
                              [&](ValueDecoder& d, std::size_t) { return nest(d, depth + 1); });
  };
  auto status = nest(d, 0);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, DecodeErrorKind::NestingTooDeep);
}

// Stamps are taken once each value is read, in reading order; a failed read
// takes none.
TEST(TrackedField, StampsFollowTheReadingOrder) {
  // An array of three: the float 0.5, the integer 5 and true, which read_u32 refuses as the third
  // element.
  Bytes input = hex("93 ca 3f 00 00 00 05 c3");
  MemorySource source(input);
  ValueDecoder d(source);
  application::tracked::Tracked<float> first;
  application::tracked::Tracked<std::uint32_t> second;
  std::uint64_t before_failure = 0;
  auto status = d.read_fixed_array("a tuple of size 3", 3, [&](ValueDecoder& d, std::size_t i) -> DecodeStatus {
    if (i == 0) {
      auto v = read_tracked(d, [](ValueDecoder& d) { return d.read_f32(); });
      if (!v) return std::unexpected(v.error());
      first = std::move(*v);
    } else if (i == 1) {
      auto v = read_tracked(d, [](ValueDecoder& d) { return d.read_u32(); });
      if (!v) return std::unexpected(v.error());
      second = std::move(*v);
    } else {
      // Taking a stamp by hand marks the point just before the failing read; the check at the end
      // takes the next one.
      before_failure = application::tracked::ChangeStamp::next();
      auto v = read_tracked(d, [](ValueDecoder& d) { return d.read_u32(); });
      // The error has to leave the callback so that read_fixed_array returns it in status.
      if (!v) return std::unexpected(v.error());
    }
    return {};
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "invalid type: boolean `true`, expected u32");
  EXPECT_FLOAT_EQ(*first, 0.5f);
  EXPECT_EQ(*second, 5u);
  // Holds only while nothing else draws a stamp between the two reads.
  EXPECT_EQ(second.stamp(), first.stamp() + 1) << "consecutive reads, consecutive stamps";
  // A stamp drawn by the failed read would make this before_failure + 2.
  EXPECT_EQ(application::tracked::ChangeStamp::next(), before_failure + 1) << "the failed read took no stamp";
}

}  // namespace
