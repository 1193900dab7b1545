// Words of the error texts, UTF-8 checks, the Zstandard source and the
// snapshot reading stack, and msgpack-c++ as an independent encoder.

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cmath>
#include <limits>

#include "codec_test_support.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/codec/decode_error.hpp"
#include "core/model/codec/snapshot_decoder.hpp"
#include "core/model/codec/utf8.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "decoder_fixtures.hpp"

namespace {

using namespace codec_test;

// Large and small magnitudes are written out without an exponent: 1.5e-7 gives 0.00000015. The
// 0.1f row is widened to double first, so the digits of the nearest float show up instead of 0.1.
// Negative zero keeps its sign.
TEST(FoundWords, FloatsInPlainDecimal) {
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {2.0, "2.0"},
      {0.5, "0.5"},
      {-3.0, "-3.0"},
      {123.456, "123.456"},
      {1e20, "100000000000000000000.0"},
      {1.5e-7, "0.00000015"},
      {-0.0, "-0.0"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& row : rows) EXPECT_EQ(format_found_float(row.value), row.text) << row.text;
}

TEST(FoundWords, EveryKind) {
  using K = FoundValue::Kind;
  const struct {
    FoundValue found;
    const char* words;
  } rows[] = {
      {FoundValue::unit(), "unit value"},
      {FoundValue::of_bool(true), "boolean `true`"},
      {FoundValue::of_bool(false), "boolean `false`"},
      {FoundValue::of_unsigned(18446744073709551615ull), "integer `18446744073709551615`"},
      {FoundValue::of_signed(-3), "integer `-3`"},
      {FoundValue::of_float(2.0), "floating point `2.0`"},
      {FoundValue::of_string("a\"b\\c\nd\x01"), "string \"a\\\"b\\\\c\\nd\\u{1}\""},
      {FoundValue::of_kind(K::Bytes), "byte array"},
      {FoundValue::of_kind(K::Sequence), "sequence"},
      {FoundValue::of_kind(K::Map), "map"},
      {FoundValue::of_kind(K::NewtypeStruct), "newtype struct"},
      {FoundValue::of_kind(K::UnitVariant), "unit variant"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.found.describe(), row.words);
}

TEST(DecodeErrorTexts, Builders) {
  using E = MessagePackDecodeError;
  std::string_view two[] = {"Single", "Split"};
  EXPECT_EQ(E::invalid_length(5, "struct Model with 6 elements").text,
            "invalid length 5, expected struct Model with 6 elements");
  EXPECT_EQ(E::missing_field("layout").text, "missing field `layout`");
  EXPECT_EQ(E::duplicate_field("padding").text, "duplicate field `padding`");
  EXPECT_EQ(E::unknown_variant("single", two).text, "unknown variant `single`, expected `Single` or `Split`");
  EXPECT_EQ(E::invalid_type(FoundValue::of_unsigned(1), "a boolean").text,
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(E::invalid_value(FoundValue::of_unsigned(300), "u8").text, "invalid value: integer `300`, expected u8");
  EXPECT_EQ(E::custom("data did not match any variant of untagged enum ScalarOrVector").text,
            "data did not match any variant of untagged enum ScalarOrVector");
  EXPECT_EQ(E::custom("x").kind, DecodeErrorKind::InvalidData);
}

TEST(Utf8, ChecksAndRepairs) {
  const struct {
    const char* name;
    Bytes bytes;
    // The first number counts the valid bytes before the error, the second the bytes of the bad
    // sequence. The second is empty when the input ends inside a sequence that could still be
    // completed: 61 e2 82 gives 1 and nullopt, but e2 82 41 gives 0 and 2, as 41 cannot continue
    // it.
    std::optional<Utf8Error> error;
    // Each error becomes one U+FFFD (ef bf bd) and checking resumes after its length. So e2 82
    // shares one mark, while c0 80 gives two: c0 can start nothing, and the 80 left over is an
    // error of its own. Some literals are split before A because it is a hex digit and would be
    // taken into the escape.
    std::string lossy;
  } rows[] = {
      {"ascii", hex("61 62"), std::nullopt, "ab"},
      {"two-byte", hex("c3 a9"), std::nullopt, "\xc3\xa9"},
      {"four-byte", hex("f0 9f 98 80"), std::nullopt, "\xf0\x9f\x98\x80"},
      {"bad start byte", hex("ff 41"), Utf8Error{0, 1}, "\xEF\xBF\xBD" "A"},
      {"bad continuation", hex("61 c3 28"), Utf8Error{1, 1}, "a\xEF\xBF\xBD("},
      {"overlong", hex("c0 80"), Utf8Error{0, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", hex("ed a0 80"), Utf8Error{0, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", hex("f4 90 80 80"), Utf8Error{0, 1},
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut inside a sequence", hex("61 e2 82"), Utf8Error{1, std::nullopt}, "a\xEF\xBF\xBD"},
      {"three-byte then bad", hex("e2 82 41"), Utf8Error{0, 2}, "\xEF\xBF\xBD" "A"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(check_utf8(row.bytes), row.error);
    EXPECT_EQ(utf8_lossy(row.bytes), row.lossy);
  }
}

TEST(ValueDecoderErrors, InvalidUtf8CarriesThePosition) {
  // a3 announces a string of three bytes. The expected offset counts from the first byte of that
  // string, not from the marker: 61 is at 0 and the faulty c3 at 1.
  Bytes input = hex("a3 61 c3 28");
  MemorySource source(input);
  ValueDecoder d(source);
  auto r = d.read_string();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DecodeErrorKind::InvalidUtf8);
  EXPECT_EQ(r.error().utf8, (Utf8Error{1, 1}));
}

// ---- Zstandard source ----------------------------------------------------------

std::string read_all_through_zstd(const Bytes& compressed, Bytes& out) {
  // The result is "end" after a full read, or the message of the first failure, from create or
  // from a chunk. Bytes decoded before a failure stay in out.
  MemorySource raw(compressed);
  auto zstd = ZstdSource::create(raw);
  if (!zstd) return zstd.error().message;
  for (;;) {
    auto chunk = zstd->next_chunk();
    if (!chunk) return chunk.error().message;
    if (chunk->empty()) return "end";
    out.insert(out.end(), chunk->begin(), chunk->end());
  }
}

TEST(ZstdSource, FramesAndDamage) {
  // A Zstandard block holds at most 128 KiB, so 300000 bytes need at least three and the content
  // has to be joined across block borders.
  Bytes plain(300000, 0);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7 / 5);
  Bytes frame = zstd_compress(plain);
  // Without a checksum, damaged content may decode to other bytes; a damaged
  // frame header (a reserved bit set) must be refused.
  Bytes damaged = frame;
  // The magic number fills indexes 0 to 3, so index 4 is the frame header descriptor, and 0x08 is
  // its reserved bit, which the format requires to be zero.
  damaged[4] |= 0x08;
  const struct {
    const char* name;
    Bytes compressed;
    // Frames in a row read as one stream, a skippable frame adds nothing to it, and empty input
    // counts as a normal end, not as a cut frame.
    std::string outcome;
    Bytes expected;
  } rows[] = {
      {"one frame", frame, "end", plain},
      {"after a skippable frame", concat({skippable_frame(hex("aa bb")), frame}), "end", plain},
      {"two frames in a row", concat({frame, zstd_compress(hex("01 02"))}), "end", concat({plain, hex("01 02")})},
      {"cut inside the frame", Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() - 3)),
       "incomplete frame", {}},
      {"nothing at all", {}, "end", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes out;
    EXPECT_EQ(read_all_through_zstd(row.compressed, out), row.outcome);
    // A cut frame may deliver part of its content before it fails, so the bytes are compared just
    // for rows that reach the end.
    if (row.outcome == "end") {
      EXPECT_TRUE(out == row.expected);
    }
  }
  Bytes out;
  EXPECT_NE(read_all_through_zstd(damaged, out), "end");
}

// Magic numbers are stored little endian, so 0xFD2FB528 appears as 28 b5 2f fd. Skippable frames
// use 0x184D2A50 to 0x184D2A5F, so their first byte runs from 50 to 5f and 60 is one past them.
// Bytes after the fourth do not matter; fewer than four are refused.
TEST(ZstdSource, RecognisesFrameStarts) {
  EXPECT_TRUE(is_zstandard_start(hex("28 b5 2f fd")));
  EXPECT_TRUE(is_zstandard_start(hex("50 2a 4d 18 00")));
  EXPECT_TRUE(is_zstandard_start(hex("5f 2a 4d 18")));
  EXPECT_FALSE(is_zstandard_start(hex("60 2a 4d 18")));
  EXPECT_FALSE(is_zstandard_start(hex("81 a5 6d 6f")));
  EXPECT_FALSE(is_zstandard_start(hex("28 b5 2f")));
}

TEST(BufferedFileSource, PeekLeavesTheBytesForTheReader) {
  TempFile file(concat({hex("81"), mp_str("model"), hex("c0")}));
  auto source = BufferedFileSource::open(file.file(), BufferedFileSource::kDocumentCapacity);
  ASSERT_TRUE(source);
  // If peek consumed anything, the decoder would start behind the 81 map marker and the record
  // would not be read.
  auto first = source->peek();
  ASSERT_TRUE(first);
  EXPECT_FALSE(is_zstandard_start(*first));
  ValueDecoder d(*source);
  std::string read;
  // The shape names the field, but the callback decides how its value is read. This one takes an
  // option where read_document takes a Sample, so nil is accepted for a required field.
  auto status = d.read_record(kDocumentShape, [&](ValueDecoder& d, std::size_t) -> DecodeStatus {
    auto present = d.read_option_present();
    if (!present) return std::unexpected(present.error());
    read = *present ? "some" : "none";
    return {};
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(read, "none");
}

// An existing folder gives the same FileNotFound kind as a missing path, so a caller cannot tell
// the two apart by kind.
TEST(BufferedFileSource, FilesThatCannotBeOpenedAreErrors) {
  const struct {
    const char* name;
    std::filesystem::path path;
  } rows[] = {{"missing", "/nonexistent/quoda/file"}, {"a folder", std::filesystem::temp_directory_path()}};
  for (const auto& row : rows) {
    auto source = BufferedFileSource::open(filesys::PersistentFile::file_system(row.path), 8192);
    ASSERT_FALSE(source) << row.name;
    EXPECT_EQ(source.error().kind, filesys::FileError::Kind::FileNotFound) << row.name;
  }
}

// ---- snapshots -------------------------------------------------------------------

TEST(SnapshotDecoder, ReadsWhatTheCompressedSinkWrote) {
  TempFile file;
  {
    auto sink = BufferedFileSink::create(file.file());
    ASSERT_TRUE(sink);
    ZstdSink zstd(*sink);
    ValueEncoder e(zstd);
    // MessagePack puts the entry count ahead of the entries, so each count has to match the keys
    // written after it: one in the root, two in the model.
    ASSERT_TRUE(e.write_map_header(1));
    ASSERT_TRUE(e.write_key("model"));
    ASSERT_TRUE(e.write_map_header(2));
    ASSERT_TRUE(e.write_key("name"));
    ASSERT_TRUE(e.write_string("snapshot"));
    ASSERT_TRUE(e.write_key("count"));
    ASSERT_TRUE(e.write_unsigned(70000));
    // The compressor is finished first because that writes the end of the frame into the file
    // sink, which must still be open to take it.
    ASSERT_TRUE(zstd.finish());
    ASSERT_TRUE(sink->finish());
  }
  auto snapshot = SnapshotDecoder::open(file.file());
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->decoder().is_human_readable());
  // note and padding were not written, so they come back as none and the default 7.
  EXPECT_EQ(read_document(snapshot->decoder()), "Document{Sample{snapshot,70000,none,7}}");
}

TEST(SnapshotDecoder, DamagedCutAndMissingSnapshots) {
  Bytes plain = concat({hex("81"), mp_str("model"), hex("82"), mp_str("name"), mp_str(std::string(200, 'n')),
                        mp_str("count"), hex("05")});
  Bytes frame = zstd_compress(plain);
  Bytes damaged = frame;
  // Starting at index 6 leaves the magic number and the first header byte intact, so the file
  // still begins like a frame and the damage lies behind that.
  for (std::size_t i = 6; i < damaged.size(); i += 3) damaged[i] ^= 0xa5;
  Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2));
  const struct {
    const char* name;
    Bytes file;
    bool ok;
  } rows[] = {{"whole", frame, true}, {"damaged", damaged, false}, {"cut", cut, false}, {"empty", {}, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFile file(row.file);
    auto snapshot = SnapshotDecoder::open(file.file());
    // Opening succeeds for all four files, the empty one included; the damage shows up when values
    // are read.
    ASSERT_TRUE(snapshot);
    std::string result = read_document(snapshot->decoder());
    if (row.ok) {
      EXPECT_EQ(result, "Document{Sample{" + std::string(200, 'n') + ",5,none,7}}");
    } else {
      // Either prefix is accepted, so the test does not fix at which read the damaged stream gives
      // out.
      EXPECT_TRUE(result.starts_with("MarkerReadFailed") || result.starts_with("DataReadFailed")) << result;
    }
  }
  EXPECT_FALSE(SnapshotDecoder::open(filesys::PersistentFile::file_system("/nonexistent/quoda/model")));
}

// msgpack-c++ as an independent encoder: what it packs, our decoder reads.
TEST(ValueDecoderCrossCheck, ReadsWhatMsgpackCxxPacks) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  // The 7 counts the values packed below, the map being one of them, and the 3 counts key and
  // value pairs. The packer does not check either, so change them together with the calls that
  // follow.
  pk.pack_array(7);
  pk.pack_map(3);
  pk.pack(std::string("count"));
  pk.pack(std::uint32_t{4000000000u});
  pk.pack(std::string("name"));
  // 300 characters exceed the 255 that a one-byte length can express, so the string carries a
  // two-byte length.
  pk.pack(std::string(300, 'q'));
  pk.pack(std::string("unknown"));
  // Sample has no field of this name, so the decoder has to skip the whole array, with its
  // elements of different widths, to find the next tuple element.
  pk.pack(std::vector<int>{1, -2, 300, -70000});
  pk.pack(std::int64_t{-2147483648ll});
  pk.pack(std::uint64_t{18446744073709551615ull});
  pk.pack(2.5f);
  // Packed as a 64-bit float but read with read_f32; 0.25 is exact in both widths, so its text
  // stays the same.
  pk.pack(0.25);
  pk.pack_bin(3);
  pk.pack_bin_body("\x01\x02\x03", 3);
  pk.pack_nil();
  Bytes bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()),
              reinterpret_cast<const std::uint8_t*>(buffer.data()) + buffer.size());
  for (SourceKind source : kAllSources) {
    SCOPED_TRACE(source_name(source));
    std::string result = run_over(source, bytes, [](ValueDecoder& d) -> std::string {
      std::vector<std::string> parts;
      // The element index picks the reader, so the cases must follow the packing order above.
      auto status = d.read_fixed_array("a tuple of size 7", 7, [&](ValueDecoder& d, std::size_t i) -> DecodeStatus {
        std::string part;
        switch (i) {
          case 0: {
            auto s = read_sample(d);
            if (!s) return std::unexpected(s.error());
            part = fmt::format("{}:{}:{}", s->name.size(), s->count, s->padding);
            break;
          }
          case 1: {
            auto v = d.read_i32();
            if (!v) return std::unexpected(v.error());
            part = std::to_string(*v);
            break;
          }
          case 2: {
            auto v = d.read_u64();
            if (!v) return std::unexpected(v.error());
            part = std::to_string(*v);
            break;
          }
          case 3:
          case 4: {
            auto v = d.read_f32();
            if (!v) return std::unexpected(v.error());
            part = fmt::format("{}", *v);
            break;
          }
          case 5: {
            auto v = d.read_byte_array();
            if (!v) return std::unexpected(v.error());
            part = to_hex(*v);
            break;
          }
          default: {
            auto v = d.read_option_present();
            if (!v) return std::unexpected(v.error());
            part = *v ? "some" : "none";
          }
        }
        parts.push_back(part);
        return {};
      });
      if (!status) return describe(status.error());
      return fmt::format("{}", fmt::join(parts, " | "));
    });
    EXPECT_EQ(result, "300:4000000000:7 | -2147483648 | 18446744073709551615 | 2.5 | 0.25 | 01 02 03 | none");
  }
}

}  // namespace

#include "core/model/codec/document_stream.hpp"

namespace {

using namespace codec_test;

// The same document, stored compressed, behind a skippable frame and plain,
// reads the same; the first four bytes choose the way.
TEST(DocumentStream, ChoosesTheWayFromTheFirstBytes) {
  // cd 01 00 is a 16-bit unsigned integer, high byte first: 256.
  Bytes plain = concat({hex("81"), mp_str("model"), hex("82"), mp_str("name"), mp_str("doc"), mp_str("count"),
                        hex("cd 01 00")});
  const struct {
    const char* name;
    Bytes file;
    bool compressed;
    // The three-byte file takes the plain way, where its first byte, 28, is the MessagePack
    // integer 40 named in the error. The empty file takes the plain way too, and its error comes
    // from reading, not from create.
    std::string expected;
  } rows[] = {
      {"zstd frame", zstd_compress(plain), true, "Document{Sample{doc,256,none,7}}"},
      {"skippable frame first", concat({skippable_frame(hex("00 00")), zstd_compress(plain)}), true,
       "Document{Sample{doc,256,none,7}}"},
      {"plain MessagePack", plain, false, "Document{Sample{doc,256,none,7}}"},
      {"three bytes are never a frame", hex("28 b5 2f"), false,
       "invalid type: integer `40`, expected struct Document"},
      {"empty file", {}, false, "MarkerReadFailed: failed to fill whole buffer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFile file(row.file);
    auto reader = BufferedFileSource::open(file.file(), BufferedFileSource::kDocumentCapacity);
    ASSERT_TRUE(reader);
    auto stream = DocumentStream::create(std::move(*reader));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->is_compressed(), row.compressed);
    EXPECT_EQ(read_document(stream->decoder()), row.expected);
  }
}

// A file whose first read fails (a disk error) cannot be read at all.
class BrokenDisk final : public filesys::ByteSource {
 public:
  // Fails on each call and leaves the buffer untouched, so the reader built on it gets no bytes.
  std::expected<std::size_t, filesys::IoError> read_some(std::span<std::uint8_t>) override {
    return std::unexpected(filesys::IoError::from_errno(EIO));
  }
};

TEST(DocumentStream, ReadFailureOfTheFirstFill) {
  auto reader = std::make_unique<filesys::BufferedReader>(std::make_unique<BrokenDisk>(), 64);
  auto stream = DocumentStream::create(BufferedFileSource(std::move(reader)));
  ASSERT_FALSE(stream);
  // create needs the first bytes to choose the way, so the failed fill surfaces there and not at
  // the first decoded value.
  EXPECT_EQ(stream.error().kind, DocumentStreamFailure::Kind::FillFailed);
  EXPECT_EQ(stream.error().io.message, "Input/output error");
}

}  // namespace

#include "core/model/codec/blend_mode_codec.hpp"

namespace {

using namespace codec_test;

TEST(BlendModeCodec, EveryModeRoundTripsByName) {
  // Writer and reader meet in the name alone, so two modes sharing one name would make this fail
  // for one of them.
  for (auto mode : mathlib::color::kAllBlendModes) {
    MemorySink sink;
    ValueEncoder e(sink);
    ASSERT_TRUE(e.write_unit_variant(mathlib::color::blend_mode_name(mode)));
    MemorySource source(sink.bytes());
    ValueDecoder d(source);
    auto read = read_blend_mode(d);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, mode);
  }
  // The loop covers kAllBlendModes; this pins the size of the shape's name list, so adding a mode
  // means changing the number too.
  EXPECT_EQ(blend_mode_shape().names.size(), 13u);
  EXPECT_EQ(blend_mode_shape().expected, "enum BlendMode");
}

}  // namespace
