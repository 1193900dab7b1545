/*
 * Round-trips an export profile through its writer and reader, then feeds the readers hand-built
 * MessagePack bytes to pin down which encodings are accepted and the exact error text for those
 * refused. Accepted texture lists are compared with one expected record, while refusals and root
 * forms compare the text outcome gives for a decode. Both texture tables draw on texture_map, so a
 * change to that record affects the accepted and the refused cases alike.
 */
#include "core/model/document/export_profile_reader.hpp"

#include <gtest/gtest.h>

#include "application/tracked/change_stamp.hpp"
#include "core/model/document/export_profile_writer.hpp"
#include "document_test_support.hpp"
#include "reader_test_support.hpp"

namespace core::model::document {
namespace {

using namespace reader_test;

TEST(ExportProfileReader, ReadBackWithFreshIncreasingStamps) {
  ExportProfile profile = document_test::make_rich_model().export_profile;
  // Index 1 below has to name an existing texture, and two records are needed to see stamps
  // continue from one record into the next.
  ASSERT_GE(profile.textures.size(), 2u);
  // Set before encoding, so that the empty selection after the read is a result of the round trip
  // and not the fixture's starting state.
  profile.selected_texture = 1;
  const Bytes bytes = encode([&](auto& e) { ASSERT_TRUE(write_export_profile(e, profile)); });

  // The fixture's own stamps are older than this one, so a greater stamp can only have been issued
  // during the read.
  const std::uint64_t before = application::tracked::ChangeStamp::next();
  auto back = decode(bytes, read_export_profile);
  ASSERT_TRUE(back) << back.error().to_string();
  // Passes only while equality ignores stamps, since the decoded fields carry newer ones than the
  // fixture.
  EXPECT_EQ(back->textures, profile.textures);
  EXPECT_FALSE(back->selected_texture) << "a read profile selects nothing";
  // Carried across records rather than reset, so the first stamp of the second texture must exceed
  // the last one of the first.
  std::uint64_t last = before;
  for (const auto& t : back->textures) {
    for (std::uint64_t stamp : {t.file_format.stamp(), t.channel_policy.stamp(), t.layer_policy.stamp(),
                                t.layer_export_index.stamp(), t.resolution_policy.stamp(),
                                t.resolution_override.stamp(), t.active.stamp()}) {
      EXPECT_GT(stamp, last) << "stamps are new and follow the reading order";
      last = stamp;
    }
  }
}

// One texture record as a map; `skip` names a key left out.
Bytes texture_map(std::string_view skip = {}) {
  struct Entry {
    std::string_view key;
    Bytes value;
  };
  // Enums appear here as a name, an index and a one-entry map with a nil value. The byte strings
  // for the override and the second channel hold three bytes where two are needed; AcceptedForms
  // expects 16, 32 and {3, 1}, so the surplus byte is dropped.
  const Entry entries[] = {{"name_format", str("n")},          {"file_format", str("Exr")},
                           {"texture_set", hex("02")},         {"channel_policy", hex("00")},
                           {"layer_policy", str("SingleLayer")}, {"layer_export_index", hex("05")},
                           {"resolution_policy", hex("81 a8 4f 76 65 72 72 69 64 65 c0")},
                           {"resolution_override", bin(hex("10 20 40"))},
                           {"active", hex("c2")},              {"channels", hex("94 c0 c4 03 03 01 09 c0 c0")}};
  // The marker of a short map is 0x80 plus its entry count: 0x8a for the full record, 0x89 with
  // one key left out. A skip that matches no key would announce nine entries and write ten.
  Bytes out = {static_cast<std::uint8_t>(0x80 + (skip.empty() ? 10 : 9))};
  for (const auto& e : entries)
    if (e.key != skip) out = concat({out, str(e.key), e.value});
  return out;
}

TEST(ExportProfileReader, AcceptedForms) {
  ExportTexture expected;
  expected.name_format = SharedText("n");
  expected.file_format.set(ImageFormat::Exr);
  expected.texture_set = 2;
  expected.channel_policy.set(ChannelPolicty::SingleChannel);
  expected.layer_policy.set(LayerPolicy::SingleLayer);
  expected.layer_export_index.set(5);
  expected.resolution_policy.set(ResultionPolicy::Override);
  expected.resolution_override.set(mathlib::UVec2{16, 32});
  expected.active.set(false);
  expected.channels = {std::nullopt, ExportChannel{3, 1}, std::nullopt, std::nullopt};

  // Values go by position in the map's field order: 03 is the variant index of Exr, and d0 02 is
  // the number 2 as a signed 8-bit integer.
  const Bytes as_array = concat({hex("9a"), str("n"), hex("03 d0 02 00 01 05 02 92 10 20 c2 94 c0 92 03 01 c0 c0")});
  // In the third case key 10 holds a nested map and array, which must be skipped whole or the keys
  // after it would be misread.
  struct Case {
    const char* name;
    Bytes textures;
  } cases[] = {
      {"map with names, indices and one-entry enum maps", concat({hex("91"), texture_map()})},
      {"ten-element array, int 8 texture set", concat({hex("91"), as_array})},
      {"integer keys and an unknown key 10",
       concat({hex("91 8b 00"), str("n"), hex("0a 81 a1 78 92 01 02 01 03 02 d0 02 03 00 04 01 05 05 06 02 07 92 10 20 "
                                              "08 c2 09 94 c0 82 00 03 01 01 c0 c0")})},
  };
  for (const auto& c : cases) {
    auto r = decode(c.textures, read_export_textures);
    ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
    ASSERT_EQ(r->size(), 1u) << c.name;
    EXPECT_EQ((*r)[0], expected) << c.name;
  }
  auto empty = decode(hex("c4 00"), read_export_textures);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty()) << "an empty byte string is an empty list";
}

TEST(ExportProfileReader, RefusedForms) {
  auto in_list = [](const Bytes& record) { return concat({hex("91"), record}); };
  // The first problem met decides the message: a partial record with a bad format gets the variant
  // error, not a missing-field one, and an empty map names the first field in order. The last case
  // announces 4294967295 records but supplies one empty map, and its error comes from that record,
  // so the reader has to reach it despite the count.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"no active", in_list(texture_map("active")), "missing field `active`"},
      {"no channels", in_list(texture_map("channels")), "missing field `channels`"},
      {"empty map", in_list(hex("80")), "missing field `name_format`"},
      {"active twice", in_list(concat({hex("82"), str("active"), hex("c3"), str("active"), hex("c3")})),
       "duplicate field `active`"},
      {"nine elements", in_list(concat({hex("99"), str("n"), hex("03 02 00 01 05 02 92 10 20 c2")})),
       "invalid length 9, expected struct ExportTexture with 10 elements"},
      {"lower-case format", in_list(concat({hex("82"), str("name_format"), str("n"), str("file_format"), str("exr")})),
       "unknown variant `exr`, expected one of `Png`, `Jpg`, `Tiff`, `Exr`"},
      {"format index 4", in_list(concat({hex("81"), str("file_format"), hex("04")})),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"format map with a value", in_list(concat({hex("81"), str("file_format"), hex("81 a3 45 78 72 00")})),
       "unexpected marker 0x00"},
      {"format map of two entries", in_list(concat({hex("81"), str("file_format"), hex("82 a3 45 78 72 c0 a3 50 6e 67 c0")})),
       "container had a different number of elements, expected 2"},
      {"three channel slots", in_list(concat({hex("81"), str("channels"), hex("93 c0 c0 c0")})),
       "invalid length 3, expected an array of length 4"},
      {"negative texture set", in_list(concat({hex("81"), str("texture_set"), hex("ff")})),
       "invalid value: integer `-1`, expected usize"},
      {"texture set as a string", in_list(concat({hex("81"), str("texture_set"), str("2")})), "unexpected marker 0xa1"},
      {"list as a map", hex("80"), "invalid type: map, expected a sequence"},
      {"byte string of one byte", hex("c4 01 05"), "invalid type: integer `5`, expected struct ExportTexture"},
      {"list announcing 4 billion records", hex("dd ff ff ff ff 80"), "missing field `name_format`"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(decode(c.bytes, read_export_textures)), c.error) << c.name;
}

TEST(ExportProfileReader, ProfileRootForms) {
  // An array that is too short fails on its length, while one that is too long fails on the
  // element count left after the single field.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string outcome;
  } cases[] = {
      {"map", hex("81 a8 74 65 78 74 75 72 65 73 90"), "ok"},
      {"byte key and an unknown key", hex("82 a1 7a 93 01 02 03 c4 08 74 65 78 74 75 72 65 73 90"), "ok"},
      {"key 0", hex("81 00 90"), "ok"},
      {"array of one", hex("91 90"), "ok"},
      {"empty array", hex("90"), "invalid length 0, expected struct ExportProfile with 1 element"},
      {"array of two", hex("92 90 90"), "container had a different number of elements, expected 1"},
      {"no textures", hex("80"), "missing field `textures`"},
      {"textures twice", hex("82 00 90 00 90"), "duplicate field `textures`"},
      {"a string", hex("a1 78"), "invalid type: string \"x\", expected struct ExportProfile"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(decode(c.bytes, read_export_profile)), c.outcome) << c.name;
}

}  // namespace
}  // namespace core::model::document
