// The decoder's acceptance rules as tables, each row run over every byte
// source: memory, a buffered file with a tiny buffer, a Zstandard stream and
// a Zstandard stream behind a skippable frame.

#include <gtest/gtest.h>

#include "codec_test_support.hpp"
#include "decoder_fixtures.hpp"

namespace {

using namespace codec_test;

// reader is a key into readers(), and expected is the text that reader makes of its result, be it
// a value or an error, so one string comparison covers both.
struct Row {
  std::string name;
  std::string reader;
  Bytes input;
  std::string expected;
};

// One expected text serves all sources, so a value or an error message that depends on how the
// bytes arrive fails the row.
void run_table(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    auto reader = readers().find(row.reader);
    // ASSERT returns from run_table only: after a misspelt reader name the rest of the table is
    // not run, though the test is marked failed.
    ASSERT_NE(reader, readers().end()) << row.reader;
    for (SourceKind source : kAllSources) {
      SCOPED_TRACE(row.name + " / " + source_name(source));
      EXPECT_EQ(run_over(source, row.input, reader->second), row.expected);
    }
  }
}

Bytes key(std::string_view name) { return mp_str(name); }

// The word before this text tells where the input ended: MarkerReadFailed if the first byte of a
// value was missing, as with empty input, DataReadFailed if the marker was read but its payload
// was short, as with `cd 01`.
const std::string kEof = "failed to fill whole buffer";

// What counts is the number, not the width it was written in: `d0 05` is a valid u32 and `cc c8`
// is 200 as an i32. Integers convert to f32, but floats are not converted to integers, even whole
// ones such as 2.0. Where an integer is wanted, refusals come in three forms: a number out of
// range is an invalid value, nil, a boolean or a float is an invalid type, and a string, byte
// string, array, map or ext is an UnexpectedMarker.
TEST(ValueDecoderNumbers, AcceptanceTable) {
  // Several rows sit one step past a limit: `cf 00 00 00 01 00 00 00 00` is 4294967296, one above
  // the u32 range, and `d3 ff ff ff ff 7f ff ff ff` is -2147483649, one below the i32 range. A
  // float 64 too large for f32 is no error but becomes infinity, and a bool takes no integer, not
  // even 0 or 1.
  run_table({
      {"u32 from int 8", "u32", hex("d0 05"), "5"},
      {"u32 from negative int 8", "u32", hex("d0 ff"), "invalid value: integer `-1`, expected u32"},
      {"u32 from uint 64 above range", "u32", hex("cf 00 00 00 01 00 00 00 00"),
       "invalid value: integer `4294967296`, expected u32"},
      {"u32 largest", "u32", hex("ce ff ff ff ff"), "4294967295"},
      {"u32 from float never converted", "u32", hex("ca 40 00 00 00"),
       "invalid type: floating point `2.0`, expected u32"},
      {"u32 from string of digits", "u32", hex("a1 35"), "UnexpectedMarker: a1"},
      {"u32 from nil", "u32", hex("c0"), "invalid type: unit value, expected u32"},
      {"u32 from boolean", "u32", hex("c3"), "invalid type: boolean `true`, expected u32"},
      {"u32 from byte string", "u32", hex("c4 01 05"), "UnexpectedMarker: c4"},
      {"u32 from map", "u32", hex("81 01 02"), "UnexpectedMarker: 81"},
      {"u32 from ext", "u32", hex("d4 01 02"), "UnexpectedMarker: d4"},
      {"u32 truncated payload", "u32", hex("cd 01"), "DataReadFailed: " + kEof},
      {"u8 above range", "u8", hex("cd 01 2c"), "invalid value: integer `300`, expected u8"},
      {"u8 largest", "u8", hex("cc ff"), "255"},
      {"u64 negative fixint", "u64", hex("ff"), "invalid value: integer `-1`, expected u64"},
      {"u64 largest", "u64", hex("cf ff ff ff ff ff ff ff ff"), "18446744073709551615"},
      {"usize negative", "usize", hex("fb"), "invalid value: integer `-5`, expected usize"},
      {"usize float", "usize", hex("cb 3f f0 00 00 00 00 00 00"), "invalid type: floating point `1.0`, expected usize"},
      {"usize array", "usize", hex("90"), "UnexpectedMarker: 90"},
      {"i32 above range", "i32", hex("ce 80 00 00 00"), "invalid value: integer `2147483648`, expected i32"},
      {"i32 smallest", "i32", hex("d2 80 00 00 00"), "-2147483648"},
      {"i32 int 64 below range", "i32", hex("d3 ff ff ff ff 7f ff ff ff"),
       "invalid value: integer `-2147483649`, expected i32"},
      {"i32 from uint 8", "i32", hex("cc c8"), "200"},
      {"f32 from fixint", "f32", hex("03"), "3"},
      {"f32 from uint 8", "f32", hex("cc 03"), "3"},
      {"f32 from int 64", "f32", hex("d3 ff ff ff ff ff ff ff f9"), "-7"},
      {"f32 from float 64 narrowed", "f32", hex("cb 3f b9 99 99 99 99 99 9a"), "0.1"},
      {"f32 from huge float 64", "f32", hex("cb 7e 37 e4 3c 88 00 75 9c"), "inf"},
      {"f32 from boolean", "f32", hex("c3"), "invalid type: boolean `true`, expected f32"},
      {"f32 from nil", "f32", hex("c0"), "invalid type: unit value, expected f32"},
      {"f32 from byte string", "f32", hex("c4 00"), "UnexpectedMarker: c4"},
      {"bool true", "bool", hex("c3"), "true"},
      {"bool from 1", "bool", hex("01"), "invalid type: integer `1`, expected a boolean"},
      {"bool from 0 as int 8", "bool", hex("d0 00"), "invalid type: integer `0`, expected a boolean"},
      {"bool from nil", "bool", hex("c0"), "invalid type: unit value, expected a boolean"},
      {"bool from float", "bool", hex("ca 3f 00 00 00"), "invalid type: floating point `0.5`, expected a boolean"},
      {"bool from the string true", "bool", hex("a4 74 72 75 65"), "UnexpectedMarker: a4"},
      {"bool from array", "bool", hex("91 c3"), "UnexpectedMarker: 91"},
      {"bool from map", "bool", hex("80"), "UnexpectedMarker: 80"},
      {"bool from reserved marker", "bool", hex("c1"), "UnexpectedMarker: c1"},
      {"bool from nothing", "bool", {}, "MarkerReadFailed: " + kEof},
  });
}

// Strings and byte strings stand in for each other only where the content allows it. The string
// reader takes a byte string that is UTF-8; the bytes reader takes a string only when it is not
// UTF-8, so `a1 ff` gives ff while `a1 61` is refused. Bad UTF-8 is InvalidUtf8 in a string but an
// invalid value in a byte string.
TEST(ValueDecoderText, AcceptanceTable) {
  Bytes huge = concat({hex("db ff ff ff ff"), Bytes(10, 'a')});
  // An ext value is refused by type once its length is read: `c7 05 01` lacks its five bytes and
  // still gives the type error, while `c7` alone fails on the missing length.
  run_table({
      {"string", "string", hex("a3 61 62 63"), "\"abc\""},
      {"empty string", "string", hex("a0"), "\"\""},
      {"str 16", "string", concat({hex("da 00 03"), hex("61 62 63")}), "\"abc\""},
      {"byte string holding UTF-8", "string", hex("c4 03 61 62 63"), "\"abc\""},
      {"byte string not UTF-8", "string", hex("c4 01 ff"), "invalid value: byte array, expected a string"},
      {"string not UTF-8", "string", hex("a2 c3 28"), "InvalidUtf8"},
      {"integer", "string", hex("07"), "invalid type: integer `7`, expected a string"},
      {"nil", "string", hex("c0"), "invalid type: unit value, expected a string"},
      {"float", "string", hex("ca 40 00 00 00"), "invalid type: floating point `2.0`, expected a string"},
      {"array", "string", hex("92 01 02"), "invalid type: sequence, expected a string"},
      {"map", "string", hex("81 01 02"), "invalid type: map, expected a string"},
      {"fixext", "string", hex("d4 01 02"), "invalid type: newtype struct, expected a string"},
      {"ext 8 body never read", "string", hex("c7 05 01"), "invalid type: newtype struct, expected a string"},
      {"ext 8 without its length", "string", hex("c7"), "DataReadFailed: " + kEof},
      {"string announcing 4 GiB", "string", huge, "DataReadFailed: " + kEof},
      {"str 8 cut short", "string", hex("d9 05 61 62"), "DataReadFailed: " + kEof},
      {"reserved marker", "string", hex("c1"), "UnexpectedMarker: c1"},
      {"bytes from byte string", "bytes", hex("c4 02 01 02"), "01 02"},
      {"bytes from string not UTF-8", "bytes", hex("a1 ff"), "ff"},
      {"bytes from UTF-8 string", "bytes", hex("a1 61"), "invalid type: string \"a\", expected byte array"},
      {"bytes from array of integers", "bytes", hex("92 01 02"), "invalid type: sequence, expected byte array"},
      {"bytes from nil", "bytes", hex("c0"), "invalid type: unit value, expected byte array"},
      {"bin 32 announcing 4 GiB", "bytes", concat({hex("c6 ff ff ff ff"), Bytes(3, 1)}), "DataReadFailed: " + kEof},
  });
}

// A byte string passes for a list of small integers: `c4 02 05 06` reads as [5,6]. Its bytes stand
// for plain integers only, so records, enums and optionals refuse them, although an enum does take
// an integer as its index when it is an array element. An empty byte string has no element to
// refuse and gives an empty list.
TEST(ValueDecoderOptionalsAndLists, AcceptanceTable) {
  // Fixed lengths are checked at both ends but in different ways. An array that is too short is an
  // invalid length that names what was there (`91 03` gives 1); one that is too long is an
  // ElementCountMismatch that names what was read (2 for a pair, 4 for array4). Surplus bytes in a
  // byte string are dropped. The list announcing 4000000 records fails at its second element,
  // where no marker is left.
  run_table({
      {"optional nil", "option u32", hex("c0"), "none"},
      {"optional present", "option u32", hex("07"), "7"},
      {"optional given a string", "option u32", hex("a1 35"), "UnexpectedMarker: a1"},
      {"list", "list u32", hex("92 01 02"), "[1,2]"},
      {"empty list", "list u32", hex("90"), "[]"},
      {"list 16", "list u32", hex("dc 00 02 01 02"), "[1,2]"},
      {"empty byte string list", "list u32", hex("c4 00"), "[]"},
      {"byte string list", "list u32", hex("c4 02 05 06"), "[5,6]"},
      {"list given a string", "list u32", hex("a1 61"), "invalid type: string \"a\", expected a sequence"},
      {"list given a string not UTF-8", "list u32", hex("a1 ff"), "InvalidUtf8"},
      {"list given a map", "list u32", hex("80"), "invalid type: map, expected a sequence"},
      {"list given nil", "list u32", hex("c0"), "invalid type: unit value, expected a sequence"},
      {"list given ext", "list u32", hex("d4 01 02"), "invalid type: newtype struct, expected a sequence"},
      {"list announcing 4000000 records", "list u32", hex("dd 00 3d 09 00 01"), "MarkerReadFailed: " + kEof},
      {"list element refused", "list u32", hex("92 01 a1 61"), "UnexpectedMarker: a1"},
      {"records from bytes", "list Sample", hex("c4 01 05"), "invalid type: integer `5`, expected struct Sample"},
      {"records from empty bytes", "list Sample", hex("c4 00"), "[]"},
      {"enums from bytes", "list enum", hex("c4 01 01"),
       "invalid type: integer `1`, expected enum TextureSetInterpolationMode"},
      {"enums from array", "list enum", concat({hex("92"), mp_str("Linear"), hex("00")}), "[Linear,Nearest]"},
      {"optionals from bytes", "list option u32", hex("c4 01 05"), "invalid type: integer `5`, expected option"},
      {"pair", "pair u32", hex("92 03 04"), "(3,4)"},
      {"pair empty", "pair u32", hex("90"), "invalid length 0, expected a sequence of 2 u32 values"},
      {"pair of one", "pair u32", hex("91 03"), "invalid length 1, expected a sequence of 2 u32 values"},
      {"pair of three", "pair u32", hex("93 01 02 03"), "ElementCountMismatch: 2"},
      {"pair negative", "pair u32", hex("92 ff 00"), "invalid value: integer `-1`, expected u32"},
      {"pair above range", "pair u32", hex("92 cf 00 00 00 01 00 00 00 00 00"),
       "invalid value: integer `4294967296`, expected u32"},
      {"pair largest", "pair u32", hex("92 ce ff ff ff ff 00"), "(4294967295,0)"},
      {"pair from int 8", "pair u32", hex("92 d0 07 00"), "(7,0)"},
      {"pair from three bytes", "pair u32", hex("c4 03 01 02 03"), "(1,2)"},
      {"pair from one byte", "pair u32", hex("c4 01 01"), "invalid length 1, expected a sequence of 2 u32 values"},
      {"pair from no bytes", "pair u32", hex("c4 00"), "invalid length 0, expected a sequence of 2 u32 values"},
      {"pair with a string element", "pair u32", hex("92 a1 61 00"), "UnexpectedMarker: a1"},
      {"pair given a map", "pair u32", hex("81 01 02"), "invalid type: map, expected a sequence of 2 u32 values"},
      {"pair given a string", "pair u32", hex("a1 61"),
       "invalid type: string \"a\", expected a sequence of 2 u32 values"},
      {"pair given a string not UTF-8", "pair u32", hex("a1 ff"), "InvalidUtf8"},
      {"pair given nil", "pair u32", hex("c0"), "invalid type: unit value, expected a sequence of 2 u32 values"},
      {"pair given ext", "pair u32", hex("c8 00 01 05"),
       "invalid type: newtype struct, expected a sequence of 2 u32 values"},
      {"array of length 4 given 3", "array4 f32", hex("93 01 02 03"), "invalid length 3, expected an array of length 4"},
      {"array of length 4 given 5", "array4 f32", hex("95 01 02 03 04 05"), "ElementCountMismatch: 4"},
      {"array of length 4 from bytes", "array4 f32", hex("c4 05 01 02 03 04 05"), "(1,2,3,4)"},
  });
}

// The values 3 and 9 differ from what the record holds when note and padding are left out (none
// and 7), so a row can tell a field that was read from one that was filled in. The keys stand in
// field order, which makes them positions 0 to 3.
Bytes sample_map_full() {
  return concat({hex("84"), key("name"), mp_str("x"), key("count"), hex("05"), key("note"), hex("03"), key("padding"),
                 hex("09")});
}

// In the map form a key is a name, as a string or byte string, or an unsigned position such as
// `00` or `cd 00 00`. The signed `d0 00` is refused although its number is 0. A name or position
// that fits no field is skipped with its value, and so is a key that is not UTF-8 (`a2 ff fe`).
// Optional and defaulted fields may be left out; of the required ones the first missing in field
// order is reported, so an empty map complains about name and not count.
TEST(ValueDecoderRecords, AcceptanceTable) {
  // Duplicates are found by field, not by spelling: padding by name and then position 3 collide.
  // The error comes before the second value is read, so the `c1` placed there goes unnoticed, and
  // a nil counts as given. The array form is stricter than the map form: three elements leave
  // padding at 7, but two are refused, although a map may omit note. Strict refuses an array
  // without its second field, which its map form fills in with 1.
  run_table({
      {"map in declaration order", "Sample", sample_map_full(), "Sample{x,5,3,9}"},
      {"map in reverse order", "Sample",
       concat({hex("84"), key("padding"), hex("09"), key("note"), hex("03"), key("count"), hex("05"), key("name"),
               mp_str("x")}),
       "Sample{x,5,3,9}"},
      {"map without optional and defaulted fields", "Sample",
       concat({hex("82"), key("name"), mp_str("x"), key("count"), hex("05")}), "Sample{x,5,none,7}"},
      {"keys by position", "Sample", concat({hex("82 00"), mp_str("x"), hex("01 05")}), "Sample{x,5,none,7}"},
      {"key as byte string", "Sample", concat({hex("82 c4 04"), Bytes{'n', 'a', 'm', 'e'}, mp_str("x"), hex("01 05")}),
       "Sample{x,5,none,7}"},
      {"key as uint 16 position", "Sample", concat({hex("82 cd 00 00"), mp_str("x"), hex("01 05")}),
       "Sample{x,5,none,7}"},
      {"key as int 8", "Sample", concat({hex("81 d0 00"), mp_str("x")}),
       "invalid type: integer `0`, expected field identifier"},
      {"key as negative fixint", "Sample", hex("81 ff 00"), "invalid type: integer `-1`, expected field identifier"},
      {"key as nil", "Sample", hex("81 c0 00"), "invalid type: unit value, expected field identifier"},
      {"key as boolean", "Sample", hex("81 c2 00"), "invalid type: boolean `false`, expected field identifier"},
      {"key as float", "Sample", hex("81 ca 3f c0 00 00 00"),
       "invalid type: floating point `1.5`, expected field identifier"},
      {"key as array", "Sample", hex("81 90 00"), "invalid type: sequence, expected field identifier"},
      {"key as map", "Sample", hex("81 80 00"), "invalid type: map, expected field identifier"},
      {"key as ext", "Sample", hex("81 d4 00 00 00"), "invalid type: newtype struct, expected field identifier"},
      {"key as reserved marker", "Sample", hex("81 c1 00"), "UnexpectedMarker: c1"},
      {"unknown keys skipped with any value", "Sample",
       concat({hex("86"), key("zzz"), hex("82 a1 61 92 01 d4 01 02 c4 00 91 80"), key("Name"), hex("a2 ff fe"),
               hex("a2 ff fe"), hex("c7 02 05 aa bb"), hex("09"), mp_str("y"),
               hex("00"), mp_str("x"), hex("01 05")}),
       "Sample{x,5,none,7}"},
      {"position beyond the fields skipped", "Sample", concat({hex("83 09 a2 61 62 00"), mp_str("x"), hex("01 05")}),
       "Sample{x,5,none,7}"},
      {"key in other case is unknown", "Sample", concat({hex("82"), key("Name"), mp_str("x"), hex("01 05")}),
       "missing field `name`"},
      {"duplicate name", "Sample",
       concat({hex("83"), key("name"), mp_str("x"), key("name"), hex("c1")}), "duplicate field `name`"},
      {"duplicate by text then position", "Sample",
       concat({hex("84"), key("padding"), hex("01"), hex("03 02"), mp_str("x"), hex("01 05")}),
       "duplicate field `padding`"},
      {"duplicate after nil", "Sample", concat({hex("82"), key("note"), hex("c0"), key("note"), hex("03")}),
       "duplicate field `note`"},
      {"empty map", "Sample", hex("80"), "missing field `name`"},
      {"missing second required field", "Sample", concat({hex("81"), key("name"), mp_str("x")}),
       "missing field `count`"},
      {"array of all fields", "Sample", concat({hex("94"), mp_str("x"), hex("05 03 09")}), "Sample{x,5,3,9}"},
      {"array without trailing default", "Sample", concat({hex("93"), mp_str("x"), hex("05 c0")}),
       "Sample{x,5,none,7}"},
      {"array without the optional field", "Sample", concat({hex("92"), mp_str("x"), hex("05")}),
       "invalid length 2, expected struct Sample with 4 elements"},
      {"array one short", "Sample", concat({hex("91"), mp_str("x")}),
       "invalid length 1, expected struct Sample with 4 elements"},
      {"empty array", "Sample", hex("90"), "invalid length 0, expected struct Sample with 4 elements"},
      {"array one too long", "Sample", concat({hex("95"), mp_str("x"), hex("05 03 09 00")}),
       "ElementCountMismatch: 4"},
      {"empty byte string", "Sample", hex("c4 00"), "invalid length 0, expected struct Sample with 4 elements"},
      {"byte string fails on the text field", "Sample", hex("c4 02 01 02"),
       "invalid type: integer `1`, expected a string"},
      {"string", "Sample", hex("a3 61 62 63"), "invalid type: string \"abc\", expected struct Sample"},
      {"string with a quote", "Sample", hex("a3 61 22 62"), "invalid type: string \"a\\\"b\", expected struct Sample"},
      {"string not UTF-8", "Sample", hex("a2 c3 28"), "InvalidUtf8"},
      {"ext", "Sample", hex("d5 01 02 03"), "invalid type: newtype struct, expected struct Sample"},
      {"nil", "Sample", hex("c0"), "invalid type: unit value, expected struct Sample"},
      {"negative fixint", "Sample", hex("fd"), "invalid type: integer `-3`, expected struct Sample"},
      {"float", "Sample", hex("ca 40 00 00 00"), "invalid type: floating point `2.0`, expected struct Sample"},
      {"reserved marker", "Sample", hex("c1"), "UnexpectedMarker: c1"},
      {"map cut short", "Sample", hex("82 a4 6e 61"), "DataReadFailed: " + kEof},
      {"map ends early", "Sample", concat({hex("82"), key("name"), mp_str("x")}), "MarkerReadFailed: " + kEof},
      {"numbers from bytes", "U8Color", hex("c4 04 01 02 03 04"), "(1,2,3,4)"},
      {"numbers from bytes, extra ignored", "U8Color", hex("c4 06 01 02 03 04 05 06"), "(1,2,3,4)"},
      {"numbers from too few bytes", "U8Color", hex("c4 03 01 02 03"),
       "invalid length 3, expected struct U8Color with 4 elements"},
      {"array form needs every field", "Strict", hex("91 05"), "invalid length 1, expected struct Strict with 2 elements"},
      {"map form still takes the default", "Strict", concat({hex("81"), key("a"), hex("05")}), "Strict{5,1}"},
  });
}

// The root is a record with one field, so the rules for Sample apply again one level up. With an
// extra element after sample_array the mismatch names 1, the fields of Document, not the 4 of the
// record inside it.
TEST(ValueDecoderRecords, DocumentRoot) {
  Bytes sample_array = concat({hex("94"), mp_str("x"), hex("05 03 09")});
  run_table({
      {"document", "Document", concat({hex("81"), key("model"), sample_map_full()}), "Document{Sample{x,5,3,9}}"},
      {"only key Model", "Document", concat({hex("81"), key("Model"), sample_map_full()}), "missing field `model`"},
      {"model twice", "Document", concat({hex("82"), key("model"), sample_map_full(), key("model"), hex("c1")}),
       "duplicate field `model`"},
      {"empty array", "Document", hex("90"), "invalid length 0, expected struct Document with 1 element"},
      {"array with one more element", "Document", concat({hex("92"), sample_array, hex("00")}),
       "ElementCountMismatch: 1"},
      {"float 2", "Document", hex("ca 40 00 00 00"), "invalid type: floating point `2.0`, expected struct Document"},
      {"nil", "Document", hex("c0"), "invalid type: unit value, expected struct Document"},
      {"signed 8-bit -3", "Document", hex("d0 fd"), "invalid type: integer `-3`, expected struct Document"},
      {"empty file", "Document", {}, "MarkerReadFailed: " + kEof},
  });
}

TEST(ValueDecoderRecords, BeginComesAfterTheFormAndBeforeAnyField) {
  // Records that draw their stamps when they begin: the hook runs once the
  // value is a map, array or byte string (after the nesting budget) and
  // before the first key or field; values that are no record never begin.
  constexpr FieldSpec kFields[] = {{"a", FieldPresence::Defaulted}, {"b", FieldPresence::Defaulted}};
  // With false given here an array has to hold both fields, although each is defaulted; the `91
  // 01` trace depends on it.
  const RecordShape shape{"Pair", "Pair", kFields, false};
  // Writes the hooks into one text in the order they run and adds the result at the end, so a hook
  // that comes too early, too late or not at all shows as a different string.
  auto trace = [&](const Bytes& bytes) {
    return run_over(SourceKind::Memory, bytes, [&](ValueDecoder& d) {
      std::string events;
      auto read = d.read_record(
          shape,
          [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
            events += "field" + std::to_string(field) + " ";
            auto v = inner.read_u8();
            if (!v) return std::unexpected(v.error());
            return {};
          },
          {}, [&] { events += "begin "; });
      return events + (read ? "ok" : describe(read.error()));
    });
  };
  // `a1 62` is the key b, field 1, and the later `00` is a position, field 0: fields are reported
  // in the order of the data, not of the shape.
  EXPECT_EQ(trace(hex("82 a1 62 01 00 02")), "begin field1 field0 ok");
  EXPECT_EQ(trace(hex("80")), "begin ok");
  EXPECT_EQ(trace(hex("92 01 02")), "begin field0 field1 ok");
  // The missing element is noticed only after the first field has been read, so a caller must
  // expect a failed record to have some fields already set.
  EXPECT_EQ(trace(hex("91 01")), "begin field0 invalid length 1, expected Pair");
  EXPECT_EQ(trace(hex("c4 02 01 02")), "begin field0 field1 ok");
  // An empty byte string still counts as a record form: it begins and then fails on its length.
  EXPECT_EQ(trace(hex("c4 00")), "begin invalid length 0, expected Pair");
  EXPECT_EQ(trace(hex("c0")), "invalid type: unit value, expected Pair");
}

// A variant is named by text, by byte string or by an unsigned index; the signed `d0 01` is
// refused. The map form needs exactly one entry, and another count is reported before an entry is
// read: `de 00 02` holds nothing behind its count and gives ElementCountMismatch: 2. For a variant
// without payload the entry's value has to be nil, so 0 is refused. A variant with payload works
// only in the map form, where the value is the payload: `81 02 07` gives Canvas(7).
TEST(ValueDecoderEnums, AcceptanceTable) {
  // The byte string row drops the first byte, the string marker, and puts `c4 06` in its place: a
  // byte string of the six letters.
  Bytes linear = mp_str("Linear");
  // The unknown-variant text changes with the number of names: the name alone for one, `or`
  // between two, `one of` and commas for more. Bytes that are not UTF-8 count as an unknown name,
  // with U+FFFD shown for the bad byte, whereas such a string is InvalidUtf8. That expected
  // literal is split before the A because \xBD followed directly by A would be read as one longer
  // hex escape.
  run_table({
      {"name", "Interpolation", linear, "Linear"},
      {"name as byte string", "Interpolation", concat({hex("c4 06"), Bytes(linear.begin() + 1, linear.end())}),
       "Linear"},
      {"index", "Interpolation", hex("01"), "Linear"},
      {"index as uint 64", "Interpolation", hex("cf 00 00 00 00 00 00 00 01"), "Linear"},
      {"one-entry map with nil", "Interpolation", concat({hex("81"), linear, hex("c0")}), "Linear"},
      {"one-entry map keyed by index", "Interpolation", hex("81 00 c0"), "Nearest"},
      {"one-entry map with 0", "Interpolation", concat({hex("81"), linear, hex("00")}), "UnexpectedMarker: 00"},
      {"one-entry map with 1", "Interpolation", concat({hex("81"), linear, hex("01")}), "UnexpectedMarker: 01"},
      {"two-entry map", "Interpolation", concat({hex("82"), linear, hex("c0"), mp_str("Nearest"), hex("c0")}),
       "ElementCountMismatch: 2"},
      {"empty map", "Interpolation", hex("80"), "ElementCountMismatch: 0"},
      {"map 16 of two", "Interpolation", hex("de 00 02"), "ElementCountMismatch: 2"},
      {"map 16 without its count", "Interpolation", hex("de 00"),
       "invalid type: map, expected variant identifier"},
      {"lower-case name", "Interpolation", mp_str("linear"),
       "unknown variant `linear`, expected `Nearest` or `Linear`"},
      {"index out of range", "Interpolation", hex("02"),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"signed index", "Interpolation", hex("d0 01"), "invalid type: integer `1`, expected variant identifier"},
      {"nil", "Interpolation", hex("c0"), "invalid type: unit value, expected variant identifier"},
      {"boolean", "Interpolation", hex("c3"), "invalid type: boolean `true`, expected variant identifier"},
      {"float", "Interpolation", hex("ca 3f 80 00 00"),
       "invalid type: floating point `1.0`, expected variant identifier"},
      {"array", "Interpolation", hex("91 01"), "invalid type: sequence, expected variant identifier"},
      {"string not UTF-8", "Interpolation", hex("a2 c3 28"), "InvalidUtf8"},
      {"reserved marker", "Interpolation", hex("c1"), "UnexpectedMarker: c1"},
      {"four variants: index 3", "ImageFormat", hex("03"), "Exr"},
      {"four variants: index 4", "ImageFormat", hex("04"),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"four variants: lower-case name", "ImageFormat", mp_str("png"),
       "unknown variant `png`, expected one of `Png`, `Jpg`, `Tiff`, `Exr`"},
      {"one variant: unknown name", "Only", mp_str("x"), "unknown variant `x`, expected `Only`"},
      {"blend mode by name", "BlendMode", mp_str("Lighten"), "Lighten"},
      {"blend mode by bytes", "BlendMode", hex("c4 07 4c 69 67 68 74 65 6e"), "Lighten"},
      {"blend mode by index", "BlendMode", hex("06"), "Lighten"},
      {"blend mode in lower case", "BlendMode", mp_str("lighten"),
       "unknown variant `lighten`, expected one of `Mix`, `Interpolate`, `Multiply`, `Screen`, `Overlay`, `Darken`, "
       "`Lighten`, `ColorDodge`, `ColorBurn`, `HardLight`, `SoftLight`, `Difference`, `Exclusion`"},
      {"blend mode index 13", "BlendMode", hex("0d"),
       "invalid value: integer `13`, expected variant index 0 <= i < 13"},
      {"blend mode from bytes not UTF-8", "BlendMode", hex("c4 02 ff 41"),
       "unknown variant `\xEF\xBF\xBD"
       "A`, expected one of `Mix`, `Interpolate`, `Multiply`, `Screen`, `Overlay`, `Darken`, "
       "`Lighten`, `ColorDodge`, `ColorBurn`, `HardLight`, `SoftLight`, `Difference`, `Exclusion`"},
      {"unit variant of a payload enum", "DomainStorage", mp_str("Disabled"), "Disabled"},
      {"unit variant as one-entry map", "DomainStorage", concat({hex("81"), mp_str("Disabled"), hex("c0")}),
       "Disabled"},
      {"payload variant as map", "DomainStorage", concat({hex("81"), mp_str("Constant"), hex("ca 3f 80 00 00")}),
       "Constant(1)"},
      {"payload variant by index in a map", "DomainStorage", hex("81 02 07"), "Canvas(7)"},
      {"payload variant bare", "DomainStorage", mp_str("Constant"),
       "invalid type: unit variant, expected newtype variant"},
      {"payload variant bare by index", "DomainStorage", hex("01"),
       "invalid type: unit variant, expected newtype variant"},
      {"payload refused", "DomainStorage", concat({hex("81"), mp_str("Canvas"), hex("a1 61")}),
       "UnexpectedMarker: a1"},
  });
}

// The 07 behind a value is the proof: a skip that stops a byte early or late makes the next read
// give something else or fail. Content is not judged, so a string that is not UTF-8 passes, but
// the reserved marker is refused at the top and inside an array. Skipping still needs the bytes to
// be there: `c7 05 01 aa` has one of its five.
TEST(ValueDecoderSkipping, SkipsWholeValues) {
  // The ext 8 row counts 2 bytes after the type byte 05, so the skip takes five bytes in all. In
  // the map of arrays, 01 holds [nil, true] and the string a holds an empty map, which leaves the
  // last 07 outside.
  run_table({
      {"nil", "skip then u8", hex("c0 07"), "7"},
      {"uint 64", "skip then u8", hex("cf 00 00 00 00 00 00 00 01 07"), "7"},
      {"string not UTF-8", "skip then u8", hex("db 00 00 00 02 ff fe 07"), "7"},
      {"byte string", "skip then u8", hex("c4 02 01 02 07"), "7"},
      {"fixext 16", "skip then u8", concat({hex("d8 01"), Bytes(16, 0xee), hex("07")}), "7"},
      {"ext 8", "skip then u8", hex("c7 02 05 aa bb 07"), "7"},
      {"map of arrays", "skip then u8", hex("82 01 92 c0 c3 a1 61 80 07"), "7"},
      {"reserved marker", "skip then u8", hex("c1"), "UnexpectedMarker: c1"},
      {"reserved marker inside", "skip then u8", hex("92 01 c1"), "UnexpectedMarker: c1"},
      {"array ends early", "skip then u8", hex("92 01"), "MarkerReadFailed: " + kEof},
      {"ext cut short", "skip then u8", hex("c7 05 01 aa"), "DataReadFailed: " + kEof},
  });
}

// The deepest nesting that passes is 1023 levels; opening the 1024th fails. Skipped values draw on
// the same budget as read ones, so data under an unknown key is limited too.
TEST(ValueDecoderNesting, BudgetOf1024) {
  // The record's own map takes one level: 1022 arrays under the key come to 1023 levels and pass,
  // 1023 come to 1024 and fail. The name and count follow the unknown key, so the passing row also
  // shows that reading goes on after the skip.
  auto unknown_key_holding = [](std::size_t depth) {
    return concat({hex("83"), key("zzz"), nested_arrays(depth), hex("00"), mp_str("x"), hex("01 05")});
  };
  // After 1022 arrays the map is level 1023, within the budget, so the reader gets as far as
  // refusing its type.
  Bytes map_at_1022 = concat({Bytes(1022, 0x91), hex("81 01 02")});
  // One array more makes the map level 1024. It would be refused anyway, but the budget is charged
  // before the type is judged, so the error is a different one.
  Bytes map_at_1023 = concat({Bytes(1023, 0x91), hex("81 01 02")});
  run_table({
      {"1023 nested arrays skipped", "skip then u8", concat({nested_arrays(1023), hex("07")}), "7"},
      {"1024 nested arrays skipped", "skip then u8", concat({nested_arrays(1024), hex("07")}), "NestingTooDeep"},
      {"1023 nested lists read", "nested", nested_arrays(1023), "ok"},
      {"1024 nested lists read", "nested", nested_arrays(1024), "NestingTooDeep"},
      {"1022 arrays under an unknown key", "Sample", unknown_key_holding(1022), "Sample{x,5,none,7}"},
      {"1023 arrays under an unknown key", "Sample", unknown_key_holding(1023), "NestingTooDeep"},
      {"refused map within the budget", "nested", map_at_1022,
       "invalid type: map, expected a sequence of 2 u32 values"},
      {"refused map beyond the budget", "nested", map_at_1023, "NestingTooDeep"},
  });
}

// A list reserves at most 1 MiB ahead of its elements, whatever it announces.
TEST(ValueDecoderLists, ReserveIsCapped) {
  Bytes input = hex("dd 00 3d 09 00 01");  // 4,000,000 announced, one present
  for (SourceKind source : kAllSources) {
    SCOPED_TRACE(source_name(source));
    // Set back for each source, so a run in which the hook is not called leaves 0 and fails the
    // check.
    std::size_t reserved = 0;
    std::string result = run_over(source, input, [&](ValueDecoder& d) {
      return show(d.read_list(
                      "a sequence", 64, [](ValueDecoder& d) -> DecodeStatus {
                        auto v = d.read_u32();
                        if (!v) return std::unexpected(v.error());
                        return {};
                      },
                      [&](std::size_t n) { reserved = n; }),
                  "ok");
    });
    // The one element present is read and the second has no marker, so the list fails after it has
    // reserved.
    EXPECT_EQ(result, "MarkerReadFailed: " + kEof);
    // 1048576 / 64 = 16384 elements, against 4,000,000 announced. Equality also catches a cap that
    // is too low.
    EXPECT_EQ(reserved, 1024u * 1024u / 64u);
  }
}

TEST(ValueDecoderOptions, HumanReadableSetting) {
  MemorySource source(Bytes{});
  EXPECT_TRUE(ValueDecoder(source).is_human_readable());
  EXPECT_FALSE(ValueDecoder(source, {.human_readable = false}).is_human_readable());
}

// A NaN equals nothing, itself included, so the result is examined with isnan and signbit instead
// of being compared with an expected value. `ff f8` at the front of the float 64 makes a quiet NaN
// with the sign bit set.
TEST(ValueDecoderFloats, NarrowingKeepsTheSignOfNaN) {
  Bytes negative_nan = hex("cb ff f8 00 00 00 00 00 00");
  MemorySource source(negative_nan);
  ValueDecoder d(source);
  auto f = d.read_f32();
  ASSERT_TRUE(f);
  EXPECT_TRUE(std::isnan(*f));
  EXPECT_TRUE(std::signbit(*f));
}

TEST(ValueDecoderKinds, PeekDoesNotConsume) {
  Bytes input = hex("a1 61");
  MemorySource source(input);
  ValueDecoder d(source);
  auto kind = d.peek_kind();
  ASSERT_TRUE(kind);
  EXPECT_EQ(*kind, ValueKind::String);
  // Had peek_kind used up the marker `a1`, this read would start at `61`, which is the integer 97,
  // and be refused.
  auto text = d.read_string();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "a");
}

}  // namespace
