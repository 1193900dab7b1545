// The encoder against hand-written bytes, cross-checked with msgpack-c++ as
// an independent decoder, and the byte sinks.

#include <gtest/gtest.h>
#include <msgpack.hpp>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "codec_test_support.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace {

using namespace codec_test;
using mathlib::color::BlendMode;

// Drives a ValueEncoder with small write functions held in tables of rows, each run on a new
// encoder and sink, and compares the bytes that arrive. The rows from encoder_rows serve three
// tests: exact bytes, the length of one record, and reading back by msgpack. The failure tests use
// a sink that takes a set number of bytes, so the limit decides which part of a value fails. File
// tests read the target back, and it has the new content only after `finish`; compressed output
// goes through `decompress` first.
struct EncodeRow {
  std::string name;
  std::function<EncodeStatus(ValueEncoder&)> write;
  Bytes expected;
};

// A failed write marks the test as failed but does not stop it: the bytes written up to then still
// come back, so the caller's comparison shows how far the encoder got.
Bytes encode(const std::function<EncodeStatus(ValueEncoder&)>& write) {
  MemorySink sink;
  ValueEncoder encoder(sink);
  EXPECT_TRUE(write(encoder).has_value());
  return sink.take_bytes();
}

Bytes repeated(std::size_t n, std::uint8_t byte) { return Bytes(n, byte); }

std::string text_of(std::size_t n) { return std::string(n, 'x'); }

// Builds the expected bytes without the encoder: the marker 0xca, then the bit pattern with the
// highest byte first. For 1.0f the pattern is 0x3f800000, which gives ca 3f 80 00 00.
Bytes float_bytes(float v) {
  auto bits = std::bit_cast<std::uint32_t>(v);
  return {0xca, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The write functions run after this function has returned, so each captures its value or size by
// copy. A reference to a local or a parameter here would dangle by then.
std::vector<EncodeRow> encoder_rows() {
  std::vector<EncodeRow> rows;
  auto u = [&](std::uint64_t v, std::string h) {
    rows.push_back({"unsigned " + std::to_string(v), [v](ValueEncoder& e) { return e.write_unsigned(v); }, hex(h)});
  };
  // The values sit on both sides of each change of form. 127 is the last that fits in the marker
  // byte itself, 128 needs cc and one byte, 256 needs cd and two, 65536 needs ce and four, and
  // 2^32 needs cf and eight.
  u(0, "00");
  u(127, "7f");
  u(128, "cc 80");
  u(255, "cc ff");
  u(256, "cd 01 00");
  u(65535, "cd ff ff");
  u(65536, "ce 00 01 00 00");
  u(4294967295u, "ce ff ff ff ff");
  u(4294967296ull, "cf 00 00 00 01 00 00 00 00");
  auto s = [&](std::int64_t v, std::string h) {
    rows.push_back({"signed " + std::to_string(v), [v](ValueEncoder& e) { return e.write_signed(v); }, hex(h)});
  };
  // Negative numbers down to -32 are a single byte, 0xe0 to 0xff. From -33 a marker and a two's
  // complement payload follow: -129 no longer fits in eight bits, so it becomes d1 and 0xff7f.
  s(-1, "ff");
  s(-32, "e0");
  s(-33, "d0 df");
  s(-128, "d0 80");
  s(-129, "d1 ff 7f");
  s(-32768, "d1 80 00");
  s(-32769, "d2 ff ff 7f ff");
  s(-2147483648ll, "d2 80 00 00 00");
  // A signed value that is not negative takes the unsigned forms. 200 is cc c8 in two bytes, where
  // the signed form would need three because 200 is above 127.
  s(200, "cc c8");
  s(2147483647, "ce 7f ff ff ff");
  auto str = [&](std::size_t n, std::string header) {
    rows.push_back({"string of " + std::to_string(n) + " bytes",
                    [n](ValueEncoder& e) { return e.write_string(text_of(n)); },
                    concat({hex(header), repeated(n, 'x')})});
  };
  // Up to 31 bytes the length is part of the marker (0xa0 plus the length, so 31 gives bf). After
  // that d9, da and db carry lengths of one, two and four bytes.
  str(0, "a0");
  str(31, "bf");
  str(32, "d9 20");
  str(255, "d9 ff");
  str(256, "da 01 00");
  str(65535, "da ff ff");
  str(65536, "db 00 01 00 00");
  // The header counts bytes, not characters: each accent is two bytes in UTF-8, so 20 of them give
  // a length of 40, or 0x28. A count of characters would write b4 and cut the text in half for a
  // reader.
  std::string twenty_accents;
  for (int i = 0; i < 20; ++i) twenty_accents += "\xc3\xa9";
  rows.push_back({"20 characters in 40 bytes", [=](ValueEncoder& e) { return e.write_string(twenty_accents); },
                  concat({hex("d9 28"), Bytes(twenty_accents.begin(), twenty_accents.end())})});
  auto bin = [&](std::size_t n, std::string header) {
    rows.push_back({"byte string of " + std::to_string(n) + " bytes",
                    [n](ValueEncoder& e) { return e.write_byte_string(Bytes(n, 7)); },
                    concat({hex(header), repeated(n, 7)})});
  };
  // Byte strings have no form with the length inside the marker, so even an empty one takes two
  // bytes, c4 00.
  bin(0, "c4 00");
  bin(255, "c4 ff");
  bin(256, "c5 01 00");
  bin(1200, "c5 04 b0");  // 100 three-float vectors
  bin(65536, "c6 00 01 00 00");
  auto arr = [&](std::uint32_t n, std::string h) {
    rows.push_back({"array header " + std::to_string(n), [n](ValueEncoder& e) { return e.write_sequence_header(n); },
                    hex(h)});
  };
  // Only the header is written here, and the elements are up to the caller. The short form ends at
  // 15 (9f), so 16 is the first count that needs dc and two bytes.
  arr(0, "90");
  arr(15, "9f");
  arr(16, "dc 00 10");
  arr(65535, "dc ff ff");
  arr(65536, "dd 00 01 00 00");
  rows.push_back({"map header 15", [](ValueEncoder& e) { return e.write_map_header(15); }, hex("8f")});
  rows.push_back({"map header 16", [](ValueEncoder& e) { return e.write_map_header(16); }, hex("de 00 10")});
  rows.push_back({"nil", [](ValueEncoder& e) { return e.write_nil(); }, hex("c0")});
  rows.push_back({"false", [](ValueEncoder& e) { return e.write_bool(false); }, hex("c2")});
  rows.push_back({"true", [](ValueEncoder& e) { return e.write_bool(true); }, hex("c3")});
  rows.push_back({"float 1.0", [](ValueEncoder& e) { return e.write_f32(1.0f); }, hex("ca 3f 80 00 00")});
  rows.push_back({"float -0.0", [](ValueEncoder& e) { return e.write_f32(-0.0f); }, hex("ca 80 00 00 00")});
  rows.push_back({"float infinity", [](ValueEncoder& e) { return e.write_f32(std::numeric_limits<float>::infinity()); },
                  hex("ca 7f 80 00 00")});
  // A NaN with the sign bit set and a payload of 0x123 must come out bit for bit. An encoder that
  // replaced NaNs with one standard pattern would fail this row.
  rows.push_back({"float NaN payload kept",
                  [](ValueEncoder& e) { return e.write_f32(std::bit_cast<float>(0xffc00123u)); },
                  hex("ca ff c0 01 23")});
  // The number is wrapped in an array of one element, which is the leading 91.
  rows.push_back({"stamped number 1.0", [](ValueEncoder& e) { return e.write_stamped_number(1.0f); },
                  hex("91 ca 3f 80 00 00")});
  rows.push_back({"float pair field", [](ValueEncoder& e) { return e.write_float_pair_field("scale", 1.0f, 0.5f); },
                  hex("a5 73 63 61 6c 65 92 ca 3f 80 00 00 ca 3f 00 00 00")});
  rows.push_back({"bool field", [](ValueEncoder& e) { return e.write_bool_field("visible", true); },
                  hex("a7 76 69 73 69 62 6c 65 c3")});
  // A colour is a map of four entries with the one-letter keys r, g, b and a. Each entry is two
  // bytes of key and five of float, so the whole is 1 + 4 * 7 = 29 bytes.
  rows.push_back({"color", [](ValueEncoder& e) { return e.write_color(1.0f, 0.5f, 0.0f, 1.0f); },
                  hex("84 a1 72 ca 3f 80 00 00 a1 67 ca 3f 00 00 00 a1 62 ca 00 00 00 00 a1 61 ca 3f 80 00 00")});
  rows.push_back({"fixed array of floats element by element",
                  [](ValueEncoder& e) -> EncodeStatus {
                    if (auto h = e.write_sequence_header(3); !h) return h;
                    for (float v : {1.0f, 0.5f, 0.0f})
                      if (auto x = e.write_float_element(v); !x) return x;
                    // Closing the array adds no bytes: the expected output ends with the last
                    // float. The element count was already fixed by the header, so it has to match
                    // the number of elements written.
                    return e.end_fixed_array();
                  },
                  hex("93 ca 3f 80 00 00 ca 3f 00 00 00 ca 00 00 00 00")});
  // A variant without payload is just its name as a string; one with a payload, as in the next
  // row, is a map of one entry from the name to the payload.
  rows.push_back({"blend mode of index 0", [](ValueEncoder& e) { return e.write_unit_variant("Mix"); },
                  hex("a3 4d 69 78")});
  rows.push_back({"variant with payload",
                  [](ValueEncoder& e) -> EncodeStatus {
                    if (auto h = e.write_variant_header("Constant"); !h) return h;
                    return e.write_f32(1.0f);
                  },
                  hex("81 a8 43 6f 6e 73 74 61 6e 74 ca 3f 80 00 00")});
  rows.push_back({"absent optional value keeps its key",
                  [](ValueEncoder& e) -> EncodeStatus {
                    if (auto h = e.write_map_header(1); !h) return h;
                    if (auto k = e.write_key("active_layer_idx"); !k) return k;
                    return e.write_nil();
                  },
                  concat({hex("81"), mp_str("active_layer_idx"), hex("c0")})});
  // A layer record named "Base", blend factor 0.5, visible, Multiply: 58 bytes.
  rows.push_back({"layer record worked example",
                  [](ValueEncoder& e) -> EncodeStatus {
                    // The header promises four entries. The name is written as a key and then a
                    // value, while each of the three field calls writes both, so four pairs
                    // follow.
                    if (auto h = e.write_map_header(4); !h) return h;
                    if (auto k = e.write_key("name"); !k) return k;
                    if (auto v = e.write_string("Base"); !v) return v;
                    if (auto f = e.write_float_field("blend_factor", 0.5f); !f) return f;
                    if (auto f = e.write_bool_field("visible", true); !f) return f;
                    return e.write_blend_mode_field(BlendMode::Multiply);
                  },
                  hex("84 a4 6e 61 6d 65 a4 42 61 73 65 ac 62 6c 65 6e 64 5f 66 61 63 74 6f 72 ca 3f 00 00 00 a7 76 "
                      "69 73 69 62 6c 65 c3 aa 62 6c 65 6e 64 5f 6d 6f 64 65 a8 4d 75 6c 74 69 70 6c 79")});
  {
    // Sixteen elements are one too many for the short array header, so this matrix starts with dc
    // 00 10, while the nine of the smaller one fit in 99. Both are flat arrays of floats, not
    // arrays of rows.
    Bytes identity4 = hex("dc 00 10");
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) identity4 = concat({identity4, float_bytes(c == r ? 1.0f : 0.0f)});
    Bytes identity3 = hex("99");
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) identity3 = concat({identity3, float_bytes(c == r ? 1.0f : 0.0f)});
    // The symmetry record: 177 bytes.
    Bytes symmetry = concat({hex("84 ab"), Bytes{'l', 'o', 'c', 'a', 'l', '_', 's', 'p', 'a', 'c', 'e'}, identity4,
                             mp_str("axis"), hex("93 c3 c2 c2"), mp_str("uv_axis"), hex("92 c2 c3"),
                             mp_str("uv_local_space"), identity3});
    rows.push_back({"symmetry record",
                    [](ValueEncoder& e) -> EncodeStatus {
                      float m4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                      float m3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                      if (auto h = e.write_map_header(4); !h) return h;
                      if (auto k = e.write_key("local_space"); !k) return k;
                      if (auto v = e.write_float_array(m4); !v) return v;
                      if (auto k = e.write_key("axis"); !k) return k;
                      if (auto h = e.write_sequence_header(3); !h) return h;
                      for (bool b : {true, false, false})
                        if (auto v = e.write_bool(b); !v) return v;
                      if (auto k = e.write_key("uv_axis"); !k) return k;
                      if (auto h = e.write_sequence_header(2); !h) return h;
                      for (bool b : {false, true})
                        if (auto v = e.write_bool(b); !v) return v;
                      if (auto k = e.write_key("uv_local_space"); !k) return k;
                      return e.write_float_array(m3);
                    },
                    symmetry});
  }
  return rows;
}

TEST(ValueEncoder, WritesEachValueInItsSmallestForm) {
  for (const auto& row : encoder_rows()) {
    SCOPED_TRACE(row.name);
    Bytes got = encode(row.write);
    // Short results are compared as hex so that a mismatch is readable. Longer ones, up to 65541
    // bytes for the largest string, are compared as a plain condition to keep them out of the log.
    if (got.size() < 80) {
      EXPECT_EQ(to_hex(got), to_hex(row.expected));
    } else {
      EXPECT_TRUE(got == row.expected);
    }
  }
}

// The sum checks the hand-built bytes themselves: 1 for the map header, 12 + 83 for local_space, 5
// + 4 for axis, 8 + 3 for uv_axis and 15 + 46 for uv_local_space.
TEST(ValueEncoder, SymmetryRecordIs177Bytes) {
  for (const auto& row : encoder_rows())
    if (row.name == "symmetry record") {
      EXPECT_EQ(row.expected.size(), 177u);
    }
}

// Every row is one complete MessagePack value to an independent decoder.
TEST(ValueEncoder, OutputIsValidMessagePackForMsgpackCxx) {
  for (const auto& row : encoder_rows()) {
    SCOPED_TRACE(row.name);
    Bytes got = encode(row.write);
    // A field row is a key and a value side by side, so the decoder would stop after the key: for
    // the bool field at offset 8 of 9. New rows that are not one whole value have to be skipped
    // here by name.
    if (row.name.starts_with("array header") || row.name.starts_with("map header") ||
        row.name == "variant with payload" || row.name.ends_with("field") || row.name == "fixed array of floats element by element")
      continue;  // headers alone are not whole values
    std::size_t offset = 0;
    EXPECT_NO_THROW({ msgpack::object_handle oh = msgpack::unpack(reinterpret_cast<const char*>(got.data()), got.size(), offset); });
    // unpack moves the offset to the end of the first value, so equality here means that no stray
    // bytes follow it.
    EXPECT_EQ(offset, got.size());
  }
}

TEST(ValueEncoder, NumbersReadBackThroughMsgpackCxx) {
  // The fixed seed makes each run use the same numbers, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Unshifted random numbers would nearly all need eight bytes. Shifting by 0 to 63 spreads them
    // over all magnitudes, so the shorter forms are used too; a shift of 64 would be undefined,
    // hence the remainder.
    std::uint64_t u = random() >> (random() % 64);
    auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(random()) >> (random() % 32)) *
             ((i % 2) ? -1 : 1);
    // Any 32-bit pattern can turn up, including infinities, NaNs and denormals.
    float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    MemorySink sink;
    ValueEncoder e(sink);
    ASSERT_TRUE(e.write_sequence_header(3));
    ASSERT_TRUE(e.write_unsigned(u));
    ASSERT_TRUE(e.write_signed(s));
    ASSERT_TRUE(e.write_f32(f));
    auto oh = msgpack::unpack(reinterpret_cast<const char*>(sink.bytes().data()), sink.bytes().size());
    auto values = oh.get().as<std::vector<msgpack::object>>();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].as<std::uint64_t>(), u);
    EXPECT_EQ(values[1].as<std::int64_t>(), s);
    // The type is checked before the value is read because `via` is a union, in which msgpack
    // keeps a 32-bit float as the double `f64`. It also shows that the float was not written in
    // another form.
    ASSERT_EQ(values[2].type, msgpack::type::FLOAT32);
    // The independent decoder widens to double, which quiets NaNs; compare
    // NaNs by class and everything else bit for bit.
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(values[2].via.f64));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(values[2].via.f64)), std::bit_cast<std::uint32_t>(f));
    }
  }
}

// A memory sink is filled through its window, a sink without one by a call
// per run: both must receive the same bytes, across every growth of the
// memory sink's buffer and every kind of value.
TEST(ValueEncoder, WindowAndCallPathsWriteTheSameBytes) {
  // The generator is created inside the function with a fixed seed, so both calls below produce
  // the same sequence of values. A generator shared between the calls would give the second
  // encoder other values, and the comparison would mean nothing.
  auto write_all = [](ValueEncoder& e) -> EncodeStatus {
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
      EncodeStatus status;
      // The ranges cross the changes of header form: strings of 0 to 69 bytes pass 31, byte
      // strings of 0 to 699 pass 255, and map counts of 0 to 69999 pass both 15 and 65535. The map
      // headers have no entries after them, so the stream is only for comparing, not for decoding.
      switch (random() % 8) {
        case 0: status = e.write_string(std::string(random() % 70, static_cast<char>('a' + i % 26))); break;
        case 1: status = e.write_unsigned(random() >> (random() % 64)); break;
        case 2: status = e.write_signed(-static_cast<std::int64_t>(random() >> (random() % 63 + 1))); break;
        case 3: status = e.write_f32(std::bit_cast<float>(static_cast<std::uint32_t>(random()))); break;
        case 4: status = e.write_byte_string(Bytes(random() % 700, static_cast<std::uint8_t>(i))); break;
        case 5: status = e.write_map_header(static_cast<std::uint32_t>(random() % 70000)); break;
        case 6: status = e.write_color(0.5f, 1.0f, 0.0f, 1.0f); break;
        default: status = e.write_bool_field("visible", i % 2 == 0); break;
      }
      if (!status) return status;
    }
    return {};
  };
  MemorySink memory;
  ValueEncoder through_window(memory);
  ASSERT_TRUE(write_all(through_window));
  // With the largest possible limit this sink does not get to its error and simply records what it
  // is given.
  FailingSink calls(std::numeric_limits<std::size_t>::max(), IoError{IoErrorKind::Other, "never"});
  ValueEncoder through_calls(calls);
  ASSERT_TRUE(write_all(through_calls));
  EXPECT_TRUE(memory.take_bytes() == calls.bytes());
}

// ---- failures ----------------------------------------------------------------

const IoError kDiskFull{IoErrorKind::Other, "No space left on device"};

// `accepted` picks the part of the value that fails, and is also the number of bytes the sink must
// hold afterwards. For a float, 0 stops at the marker and 1 at the four data bytes.
struct FailureRow {
  std::string name;
  std::size_t accepted;  // bytes the sink takes before failing
  std::function<EncodeStatus(ValueEncoder&)> write;
  EncodeErrorKind kind;
};

// A length byte counts as data: a string of 40 bytes starts d9 28, and with one byte accepted the
// 28 fails. A small number such as 3 is its own marker. In the colour row, 8 bytes are the map
// header and the whole first entry, so the key of the second entry fails at its marker.
TEST(ValueEncoder, TellsMarkerFailuresFromDataFailures) {
  const FailureRow rows[] = {
      {"record header on an exhausted sink", 0, [](ValueEncoder& e) { return e.write_map_header(3); },
       EncodeErrorKind::MarkerWriteFailed},
      {"float marker", 0, [](ValueEncoder& e) { return e.write_f32(1.0f); }, EncodeErrorKind::MarkerWriteFailed},
      {"float bytes", 1, [](ValueEncoder& e) { return e.write_f32(1.0f); }, EncodeErrorKind::DataWriteFailed},
      {"key header", 0, [](ValueEncoder& e) { return e.write_key("name"); }, EncodeErrorKind::MarkerWriteFailed},
      {"key text", 1, [](ValueEncoder& e) { return e.write_key("name"); }, EncodeErrorKind::DataWriteFailed},
      {"string length", 1, [](ValueEncoder& e) { return e.write_string(text_of(40)); },
       EncodeErrorKind::DataWriteFailed},
      {"byte string content", 2, [](ValueEncoder& e) { return e.write_byte_string(Bytes(5, 1)); },
       EncodeErrorKind::DataWriteFailed},
      {"unsigned payload", 1, [](ValueEncoder& e) { return e.write_unsigned(300); }, EncodeErrorKind::DataWriteFailed},
      {"fixint", 0, [](ValueEncoder& e) { return e.write_unsigned(3); }, EncodeErrorKind::MarkerWriteFailed},
      {"second colour entry", 8, [](ValueEncoder& e) { return e.write_color(1, 2, 3, 4); },
       EncodeErrorKind::MarkerWriteFailed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FailingSink sink(row.accepted, kDiskFull);
    ValueEncoder e(sink);
    auto r = row.write(e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, row.kind);
    // The sink's own error has to come through unchanged beside the kind, so that a caller can
    // still show the cause.
    EXPECT_EQ(r.error().io, kDiskFull);
    EXPECT_EQ(sink.bytes().size(), row.accepted);
  }
}

TEST(ValueEncoder, FirstFailureIsKeptAndNothingMoreIsWritten) {
  // The one accepted byte is used up by `true` (c3), so the marker of 1000 is the first byte
  // refused.
  FailingSink sink(1, kDiskFull);
  ValueEncoder e(sink);
  ASSERT_TRUE(e.write_bool(true));
  auto first = e.write_unsigned(1000);
  ASSERT_FALSE(first);
  auto later = e.write_nil();
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), first.error());
  // Closing a sequence reports the kept failure as well, so a caller that looks only at this last
  // result still learns of it.
  EXPECT_FALSE(e.end_sequence());
  EXPECT_EQ(to_hex(sink.bytes()), "c3");
}

TEST(ValueEncoder, BorrowErrorIsAMessage) {
  auto e = make_borrow_error();
  EXPECT_EQ(e.kind, EncodeErrorKind::Message);
  EXPECT_EQ(e.text, "already mutably borrowed");
  MemorySink sink;
  ValueEncoder encoder(sink);
  // The failure is put in from outside, with a sink that works. The next write must return it as
  // it is and leave the sink empty.
  encoder.fail_with_message("already mutably borrowed");
  auto r = encoder.write_nil();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), e);
  EXPECT_TRUE(sink.bytes().empty());
}

// ---- sinks -------------------------------------------------------------------

// The names in `folder` (a file sink leaves no temporary file behind).
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

using filesys::testing::TempTree;

// The file `name` in `folder` as the file layer names it.
filesys::PersistentFile file_in(const TempTree& folder, const char* name) {
  return filesys::PersistentFile::file_system(folder / name);
}

// A file that cannot be opened reads as empty, so where content is expected a missing file shows
// up as a mismatch.
Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The file keeps its old content until the sink finishes; then it holds
// exactly what was written, small writes gathered and large ones passed on.
TEST(BufferedFileSink, ReplacesTheFileOnlyWhenFinished) {
  TempTree folder;
  const auto file = file_in(folder, "model");
  // The old content is longer than the new (100 bytes against 60) and uses a byte that none of the
  // runs contains, so any rest of it would show in the final comparison.
  ASSERT_TRUE(file.write(Bytes(100, 0xee)));
  auto sink = BufferedFileSink::create(file, 16);
  ASSERT_TRUE(sink);
  Bytes expected;
  // The sizes are chosen around the 16 given to the sink: 10 and 5 make 15 and stay below it, 3
  // more makes 18, 40 is larger on its own, and the last 2 come just before `finish`.
  for (const Bytes& run : {Bytes(10, 1), Bytes(5, 2), Bytes(3, 3), Bytes(40, 4), Bytes(2, 5)}) {
    ASSERT_TRUE(sink->write(run));
    expected.insert(expected.end(), run.begin(), run.end());
    EXPECT_EQ(read_file(file.path()), Bytes(100, 0xee)) << "the old content until finished";
  }
  ASSERT_TRUE(sink->finish());
  EXPECT_EQ(read_file(file.path()), expected);
  EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{"model"});
}

TEST(BufferedFileSink, WritesTheSameBytesAsMemory) {
  // About 112 KB in many small runs, none longer than 51 bytes. The numbers go from 0 to 2930023,
  // and the byte strings start again from empty every 50 rounds.
  auto write_all = [](ValueEncoder& e) -> EncodeStatus {
    for (int i = 0; i < 3000; ++i) {
      if (auto k = e.write_key("index"); !k) return k;
      if (auto v = e.write_unsigned(static_cast<std::uint64_t>(i) * 977); !v) return v;
      if (auto b = e.write_byte_string(Bytes(static_cast<std::size_t>(i % 50), static_cast<std::uint8_t>(i)));
          !b)
        return b;
    }
    return {};
  };
  MemorySink memory;
  ValueEncoder to_memory(memory);
  ASSERT_TRUE(write_all(to_memory));
  TempTree folder;
  auto sink = BufferedFileSink::create(file_in(folder, "surface.bin"));
  ASSERT_TRUE(sink);
  ValueEncoder to_file(*sink);
  ASSERT_TRUE(write_all(to_file));
  // The file has to be finished before it is read, since the target does not have the new bytes
  // until then.
  ASSERT_TRUE(sink->finish());
  EXPECT_EQ(read_file(folder / "surface.bin"), memory.take_bytes());
}

TEST(BufferedFileSink, EmbeddedFilesCannotBeWritten) {
  // The refusal comes from `create`, so a caller learns of it before encoding anything.
  auto sink = BufferedFileSink::create(filesys::PersistentFile::embedded("builtin/x"));
  ASSERT_FALSE(sink);
  EXPECT_EQ(sink.error().message, "Cannot get file writer for non-filesystem PersistentFile");
}

// In a child process: limits files to 4 KiB, writes `size` bytes of noise
// to `file` through a file sink and gives 0 when the disk's error reached
// the caller ("File too large", from the encoder's write or, for bytes still
// waiting in the compressor, from `finish`) and the sink refused to finish.
int write_on_full_disk(const filesys::PersistentFile& file, bool compressed, std::size_t size) {
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the process.
  // The limit holds for the whole process, and a lowered hard limit cannot be raised again without
  // privileges, so this function belongs in a child process only.
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Noise does not compress, so the compressed output passes 4096 bytes as well.
  std::mt19937 random(5);
  Bytes noise(size);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  auto run = [&](auto& sink) {
    ValueEncoder e(sink);
    const auto written = e.write_byte_string(noise);
    // `finish` is called even after a failed write, because it must refuse then too: a success
    // would put a cut-off file in place of the old one.
    const auto finished = sink.finish();
    if (finished) return 1;
    // If the write went through, the error can only have come from `finish`; otherwise it is the
    // one the encoder carried up from the sink.
    const std::string seen = written ? finished.error().message : written.error().io.message;
    return seen == "File too large" ? 0 : 1;
  };
  if (compressed) {
    auto sink = CompressedFileSink::create(file);
    // A sink that cannot be created gives 2, which keeps it apart from the 1 of a wrong outcome.
    return sink ? run(*sink) : 2;
  }
  auto sink = BufferedFileSink::create(file);
  return sink ? run(*sink) : 2;
}

// A disk that fills up half-way: the child process may write only 4 KiB per
// file, so the writes beyond fail as on a full disk. The error reaches the
// caller, and the file keeps its old content: whether the write itself
// fails (the bytes passed on at once) or only the finish (a compressed run
// that was still waiting).
TEST(FileSinksDeathTest, AFullDiskLeavesTheOldFile) {
  TempTree folder;
  const auto file = file_in(folder, "document.qdx");
  const Bytes old_content(64, 0x42);
  ASSERT_TRUE(file.write(old_content));
  // The fast style forks at the death test, so the child works on the folder and file made above.
  // The threadsafe style would start the test again from the top with a folder of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    const char* name;
    bool compressed;
    std::size_t size;
  } rows[] = {
      {"buffered", false, 200000},
      {"compressed, waiting until finished", true, 200000},
      {"compressed, runs passed on while written", true, 3 * ZstdSink::kStep + 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The function returns before std::exit runs, so its sink is destroyed in the child. std::exit
    // does not unwind this test's frame, so the child leaves the TempTree in place for the checks
    // below.
    EXPECT_EXIT(std::exit(write_on_full_disk(file, row.compressed, row.size)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(file.path()), old_content);
    EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{"document.qdx"});
  }
}

// The frame does not state its size, so the output cannot be allocated up front: it is decoded
// chunk by chunk and appended. Each call moves `in.pos` forward and sets `o.pos` to the number of
// bytes it produced.
Bytes decompress(const Bytes& compressed) {
  unsigned long long size = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
  EXPECT_EQ(size, ZSTD_CONTENTSIZE_UNKNOWN);  // no content size in the frame header
  Bytes out;
  ZSTD_DCtx* d = ZSTD_createDCtx();
  Bytes chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    std::size_t r = ZSTD_decompressStream(d, &o, &in);
    EXPECT_FALSE(ZSTD_isError(r));
    // After an error the input position may stand still, and the loop would then never end.
    if (ZSTD_isError(r)) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(o.pos));
  }
  ZSTD_freeDCtx(d);
  return out;
}

Bytes noisy_bytes(std::size_t n) {
  std::mt19937 random(3);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

TEST(CompressedFileSink, WritesOneZstandardFrameWithoutChecksumOrContentSize) {
  // Noise that cannot shrink followed by a long repeat that can, so the frame has to carry both
  // kinds of data.
  Bytes payload = concat({noisy_bytes(100000), Bytes(300000, 9)});
  TempFile file;
  auto sink = CompressedFileSink::create(file.file());
  ASSERT_TRUE(sink);
  ValueEncoder e(*sink);
  ASSERT_TRUE(e.write_byte_string(payload));
  ASSERT_TRUE(sink->finish());
  Bytes compressed = file.read();
  // Stops the test here if the file is too short, since the fifth byte is read below.
  ASSERT_GE(compressed.size(), 5u);
  EXPECT_EQ(to_hex(Bytes(compressed.begin(), compressed.begin() + 4)), "28 b5 2f fd");
  // The byte after the magic number holds the frame's flags. The size bits alone do not settle the
  // matter: with the single-segment bit set, zero there still means a size field of one byte, so
  // both are checked.
  std::uint8_t descriptor = compressed[4];
  EXPECT_EQ(descriptor & 0x04, 0);  // no checksum
  EXPECT_EQ(descriptor & 0xc0, 0);  // no content size field
  EXPECT_EQ(descriptor & 0x20, 0);  // not single-segment (which would carry a size)
  // The payload is 400000 bytes, or 0x00061a80, which is too long for a two-byte length and so
  // takes c6 and four bytes.
  Bytes expected = concat({hex("c6 00 06 1a 80"), payload});
  EXPECT_EQ(decompress(compressed), expected);
}

TEST(CompressedFileSink, RefusesWritesAfterFinishing) {
  TempFile file;
  auto sink = CompressedFileSink::create(file.file());
  ASSERT_TRUE(sink);
  ValueEncoder e(*sink);
  ASSERT_TRUE(e.write_nil());
  ASSERT_TRUE(sink->finish());
  auto late = e.write_bool(true);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, EncodeErrorKind::MarkerWriteFailed);
  EXPECT_EQ(late.error().io.message, "encoder is finished");
  // The file still decodes to the single nil, so the refused write did not reach the finished
  // frame.
  EXPECT_EQ(decompress(file.read()), hex("c0"));
}

TEST(ZstdSink, CompressesIntoAnotherSink) {
  MemorySink memory;
  ZstdSink zstd(memory);
  ValueEncoder e(zstd);
  ASSERT_TRUE(e.write_string("hello"));
  // Before `finish` the compressor may hold everything back or may have passed on a few bytes, so
  // only a loose bound is checked.
  EXPECT_TRUE(memory.bytes().empty() || memory.bytes().size() < 20);
  ASSERT_TRUE(zstd.finish());
  EXPECT_EQ(decompress(memory.take_bytes()), concat({hex("a5"), Bytes{'h', 'e', 'l', 'l', 'o'}}));
}

// A stream that wraps the sink's ring of recent bytes again and again, with
// repeats reaching back up to nearly the compressor's whole window (so
// across every wrap), written in pieces of every kind of size: what the
// library's own decoder gives back is exactly what went in, and the repeats
// were found.
TEST(ZstdSink, LongStreamsInAnyPiecesComeBackWhole) {
  constexpr std::size_t kSegment = 64 * 1024;
  // The odd remainder keeps the end of the stream off a segment boundary.
  const std::size_t total = 2 * ZstdSink::kWindowCapacity + 3 * ZstdSink::kStep + 12345;
  std::mt19937 random(11);
  Bytes data;
  data.reserve(total);
  // The distances are 192 KiB, 1 MiB and 1984 KiB.
  const std::size_t distances[] = {3 * kSegment, 16 * kSegment, 31 * kSegment};
  for (std::size_t i = 0; data.size() < total; ++i) {
    const std::size_t start = data.size();
    const std::size_t distance = distances[i % 3];
    // Every fourth segment is new noise, and so is any whose distance reaches back before the
    // start. The first repeat is at i = 3: three segments exist, the distance is three, and
    // segment 0 is copied.
    if (i % 4 != 0 && start >= distance) {
      data.insert(data.end(), data.begin() + static_cast<std::ptrdiff_t>(start - distance),
                  data.begin() + static_cast<std::ptrdiff_t>(start - distance + kSegment));
    } else {
      for (std::size_t k = 0; k < kSegment; ++k) data.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  data.resize(total);

  const struct {
    const char* name;
    std::vector<std::size_t> pieces;  // sizes used in turn
  } rows[] = {
      {"one write", {total}},
      {"small and odd pieces", {1, 7, 4093, 65536, 3}},
      {"around the run size", {ZstdSink::kStep - 1, ZstdSink::kStep + 1, 2 * ZstdSink::kStep}},
      {"larger than the ring", {ZstdSink::kWindowCapacity + 17}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemorySink memory;
    ZstdSink zstd(memory);
    std::size_t at = 0;
    for (std::size_t i = 0; at < total; ++i) {
      // The last piece is cut to what is left. A row needs at least one size above zero, or `at`
      // would never reach the end.
      const std::size_t n = std::min(row.pieces[i % row.pieces.size()], total - at);
      ASSERT_TRUE(zstd.write({data.data() + at, n}));
      at += n;
    }
    ASSERT_TRUE(zstd.finish());
    const Bytes compressed = memory.take_bytes();
    // The segments are noise inside, so they shrink only if the compressor finds the earlier copy.
    // Without that the output would be about as long as the input.
    EXPECT_LT(compressed.size(), total * 6 / 10) << "three of four segments repeat";
    EXPECT_TRUE(decompress(compressed) == data);
  }
}

}  // namespace

#include <sys/mman.h>

namespace {

// A run longer than a 32-bit header can describe is refused before anything
// is written. The run is reserved address space that is never touched.
TEST(ValueEncoder, RefusesRunsBeyondThe32BitLimit) {
  // This is 2^32 + 1, two more than the largest length a header can hold. Cut down to 32 bits it
  // would become 1, so a missing check would write a header that looks valid.
  constexpr std::size_t kSize = 0x100000001ull;
  void* memory = ::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // mmap reports failure with MAP_FAILED, not with a null pointer.
  ASSERT_NE(memory, MAP_FAILED);
  std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(memory), kSize);
  const struct {
    const char* name;
    std::function<EncodeStatus(ValueEncoder&)> write;
  } rows[] = {
      {"string", [&](ValueEncoder& e) {
         return e.write_string(std::string_view(reinterpret_cast<const char*>(huge.data()), huge.size()));
       }},
      {"byte string", [&](ValueEncoder& e) { return e.write_byte_string(huge); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemorySink sink;
    ValueEncoder e(sink);
    auto r = row.write(e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, EncodeErrorKind::Message);
    // Not even a marker may be written: the length has to be checked before the first byte goes
    // out.
    EXPECT_TRUE(sink.bytes().empty());
  }
  ::munmap(memory, kSize);
}

}  // namespace
