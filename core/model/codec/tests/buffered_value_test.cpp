// Values read ahead whole, keeping the width and sign their markers gave.

#include <gtest/gtest.h>

#include "codec_test_support.hpp"
#include "core/model/codec/buffered_value.hpp"

namespace {

using namespace codec_test;
using K = BufferedValue::Kind;

std::string show_buffered(const BufferedValue& v) {
  static const char* const names[] = {"nil", "bool", "u8",  "u16", "u32",    "u64",   "i8",  "i16",
                                      "i32", "i64",  "f32", "f64", "string", "bytes", "seq", "map"};
  std::string out = names[static_cast<int>(v.kind)];
  switch (v.kind) {
    case K::Bool: out += v.boolean ? " true" : " false"; break;
    case K::U8:
    case K::U16:
    case K::U32:
    case K::U64: out += " " + std::to_string(v.unsigned_value); break;
    case K::I8:
    case K::I16:
    case K::I32:
    case K::I64: out += " " + std::to_string(v.signed_value); break;
    case K::F32: out += fmt::format(" {}", v.f32); break;
    case K::F64: out += fmt::format(" {}", v.f64); break;
    case K::String: out += " " + v.text; break;
    case K::Bytes: out += " " + to_hex(v.bytes); break;
    case K::Sequence:
    case K::Map: {
      out += "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + show_buffered(v.items[i]);
      out += "]";
      break;
    }
    default: break;
  }
  return out;
}

TEST(BufferedValue, KeepsWhatTheMarkerSaid) {
  const struct {
    const char* name;
    Bytes input;
    std::string expected;
  } rows[] = {
      {"positive fixint counts as 8 bits", hex("05"), "u8 5"},
      {"uint 16", hex("cd 01 00"), "u16 256"},
      {"negative fixint counts as 8 bits", hex("ff"), "i8 -1"},
      {"non-negative int 32", hex("d2 00 00 00 05"), "i32 5"},
      {"float 32 apart from float 64", hex("91 ca 3f 80 00 00"), "seq[f32 1]"},
      {"float 64", hex("cb 3f f0 00 00 00 00 00 00"), "f64 1"},
      {"string", hex("a2 68 69"), "string hi"},
      {"string not UTF-8 kept as bytes", hex("a1 ff"), "bytes ff"},
      {"map", hex("81 a1 6b c0"), "map[string k,nil]"},
      {"ext refused", hex("d4 01 02"), "invalid type: newtype struct, expected any value"},
      {"reserved marker", hex("c1"), "UnexpectedMarker: c1"},
      {"1024 nested arrays", nested_arrays(1024), "NestingTooDeep"},
      {"cut short", hex("92 01"), "MarkerReadFailed: failed to fill whole buffer"},
  };
  for (const auto& row : rows) {
    for (SourceKind source : kAllSources) {
      SCOPED_TRACE(std::string(row.name) + " / " + source_name(source));
      EXPECT_EQ(run_over(source, row.input,
                         [](ValueDecoder& d) { return show(read_buffered_value(d), show_buffered); }),
                row.expected);
    }
  }
}

TEST(BufferedValue, FoundWordsForRefusals) {
  Bytes input = hex("d0 fd");
  MemorySource s2(input);
  ValueDecoder d(s2);
  auto v = read_buffered_value(d);
  ASSERT_TRUE(v);
  EXPECT_EQ(MessagePackDecodeError::invalid_type(v->found(), "f32").text, "invalid type: integer `-3`, expected f32");
}

}  // namespace

namespace {

using namespace codec_test;

// Deep arrays that each announce four billion elements end at the data's end
// without holding memory for what they announced.
TEST(BufferedValue, AnnouncedCountsReserveLittle) {
  Bytes input;
  for (int i = 0; i < 1000; ++i) input = concat({input, hex("dd ff ff ff ff")});
  MemorySource source(input);
  ValueDecoder d(source);
  auto v = read_buffered_value(d);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, DecodeErrorKind::MarkerReadFailed);
}

}  // namespace
