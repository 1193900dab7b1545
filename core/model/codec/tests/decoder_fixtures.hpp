/*
 * Turns decoder calls into plain text, so that a table of inputs can compare a decoded value and
 * an error in the same way. A record or enum is described by a constexpr shape, and the decoder
 * calls back with a field, element or variant index. The callback reads the value into a local
 * captured by reference and passes a failure on as std::unexpected. A name's position in its table
 * is therefore the index the callbacks work with, and the two must change together. At the end
 * show picks the text or the error, and readers() offers the readers by name.
 */
#pragma once

// Small record and enum readers built on the decoder, standing in for the
// document's types in the decoder tests. Each returns a short description of
// the value it read, or the error's description.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "codec_test_support.hpp"
#include "core/model/codec/blend_mode_codec.hpp"

namespace codec_test {

// A record of four fields: "name" (text, required), "count" (u32, required),
// "note" (u32, optional) and "padding" (u32, default 7).
struct Sample {
  std::string name;
  std::uint32_t count = 0;
  // Empty both when the field is absent and when it is given as nil.
  std::optional<std::uint32_t> note;
  // Starts at 0 and not at the default 7, so a 7 for a missing field shows that the default
  // callback ran.
  std::uint32_t padding = 0;
};

// The row position is the field index in the callbacks of read_sample: 0 name, 1 count, 2 note, 3
// padding. Reordering the rows needs the same change there.
inline constexpr FieldSpec kSampleFields[] = {{"name", FieldPresence::Required},
                                              {"count", FieldPresence::Required},
                                              {"note", FieldPresence::Optional},
                                              {"padding", FieldPresence::Defaulted}};
// The element count in the second text is written by hand and has to follow the number of rows in
// kSampleFields.
inline constexpr RecordShape kSampleShape{"struct Sample", "struct Sample with 4 elements", kSampleFields};

// The first callback reads the value of a given field, the second fills in a field the input left
// out. A failure ends up in status, so a half-filled Sample is not returned.
inline DecodeResult<Sample> read_sample(ValueDecoder& d) {
  Sample s;
  auto status = d.read_record(
      kSampleShape,
      [&](ValueDecoder& d, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: {
            auto v = d.read_string();
            if (!v) return std::unexpected(v.error());
            s.name = *v;
            return {};
          }
          case 1: {
            auto v = d.read_u32();
            if (!v) return std::unexpected(v.error());
            s.count = *v;
            return {};
          }
          case 2: {
            // An option is read in two steps, presence first and then the number. On nil the
            // callback must return before the second step, because no number follows and reading
            // one would run into the next entry.
            auto present = d.read_option_present();
            if (!present) return std::unexpected(present.error());
            if (!*present) return {};
            auto v = d.read_u32();
            if (!v) return std::unexpected(v.error());
            s.note = *v;
            return {};
          }
          default: {
            auto v = d.read_u32();
            if (!v) return std::unexpected(v.error());
            s.padding = *v;
            return {};
          }
        }
      },
      [&](std::size_t field) {
        // The test on the index leaves note alone, since its empty optional already stands for a
        // missing value.
        if (field == 3) s.padding = 7;
      });
  if (!status) return std::unexpected(status.error());
  return s;
}

inline std::string show_sample(const Sample& s) {
  return fmt::format("Sample{{{},{},{},{}}}", s.name, s.count, s.note ? std::to_string(*s.note) : "none",
                     s.padding);
}

// The document root: one field "model" holding a Sample.
inline constexpr FieldSpec kDocumentFields[] = {{"model", FieldPresence::Required}};
inline constexpr RecordShape kDocumentShape{"struct Document", "struct Document with 1 element", kDocumentFields};

// The text is put together even when reading failed, with an empty model in it; show then gives
// the error instead.
inline std::string read_document(ValueDecoder& d) {
  std::string model;
  auto status = d.read_record(kDocumentShape, [&](ValueDecoder& d, std::size_t) -> DecodeStatus {
    auto s = read_sample(d);
    if (!s) return std::unexpected(s.error());
    model = show_sample(*s);
    return {};
  });
  return show(status, "Document{" + model + "}");
}

// A record of numbers only, readable from a byte string.
inline constexpr FieldSpec kU8ColorFields[] = {{"r"}, {"g"}, {"b"}, {"a"}};
inline constexpr RecordShape kU8ColorShape{"struct U8Color", "struct U8Color with 4 elements", kU8ColorFields};

inline std::string read_u8_color(ValueDecoder& d) {
  std::array<std::uint8_t, 4> c{};
  auto status = d.read_record(kU8ColorShape, [&](ValueDecoder& d, std::size_t f) -> DecodeStatus {
    auto v = d.read_u8();
    if (!v) return std::unexpected(v.error());
    // f stays within 0 to 3 because the shape lists four fields, the size of c. A fifth field
    // would need a larger array.
    c[f] = *v;
    return {};
  });
  return show(status, fmt::format("({},{},{},{})", c[0], c[1], c[2], c[3]));
}

// A record whose array form must give every field, defaulted ones included.
inline constexpr FieldSpec kStrictFields[] = {{"a", FieldPresence::Required}, {"b", FieldPresence::Defaulted}};
inline constexpr RecordShape kStrictShape{"Strict", "struct Strict with 2 elements", kStrictFields, false};

inline std::string read_strict(ValueDecoder& d) {
  // b starts at 0 and the default callback sets it to 1, so a map giving just a = 5 shows as
  // Strict{5,1}, while an explicit b of 0 shows as Strict{5,0}.
  std::uint32_t a = 0, b = 0;
  auto status = d.read_record(
      kStrictShape,
      [&](ValueDecoder& d, std::size_t f) -> DecodeStatus {
        auto v = d.read_u32();
        if (!v) return std::unexpected(v.error());
        (f == 0 ? a : b) = *v;
        return {};
      },
      [&](std::size_t) { b = 1; });
  return show(status, fmt::format("Strict{{{},{}}}", a, b));
}

inline constexpr std::string_view kInterpolationNames[] = {"Nearest", "Linear"};
inline constexpr EnumShape kInterpolationShape{"enum TextureSetInterpolationMode", kInterpolationNames};
inline constexpr std::string_view kImageFormatNames[] = {"Png", "Jpg", "Tiff", "Exr"};
inline constexpr EnumShape kImageFormatShape{"enum ImageFormat", kImageFormatNames};
inline constexpr std::string_view kOnlyNames[] = {"Only"};
inline constexpr EnumShape kOnlyShape{"enum Only", kOnlyNames};
// Disabled, Constant(f32), Canvas(u32).
inline constexpr std::string_view kStorageNames[] = {"Disabled", "Constant", "Canvas"};
// Bit i of the mask says that variant i carries a value: 0b110 sets bits 1 and 2 for Constant and
// Canvas and leaves bit 0, Disabled, without one.
inline constexpr EnumShape kStorageShape{"enum DomainStorage", kStorageNames, 0b110};

inline std::string read_unit_enum(ValueDecoder& d, const EnumShape& shape) {
  auto v = d.read_enum(shape);
  return show(v, [&](std::size_t i) { return std::string(shape.names[i]); });
}

inline std::string read_storage(ValueDecoder& d) {
  std::string payload;
  auto v = d.read_enum(kStorageShape, [&](ValueDecoder& d, std::size_t variant) -> DecodeStatus {
    // Variant 0 has no value by the mask, so the other branch stands for Canvas. A new variant
    // with a value needs its own branch, or it would be read as a u32.
    if (variant == 1) {
      auto f = d.read_f32();
      if (!f) return std::unexpected(f.error());
      payload = fmt::format("({})", *f);
    } else {
      auto u = d.read_u32();
      if (!u) return std::unexpected(u.error());
      payload = fmt::format("({})", *u);
    }
    return {};
  });
  // payload is still empty for Disabled, so the name stands alone; Constant with 0.5 gives
  // Constant(0.5).
  return show(v, [&](std::size_t i) { return std::string(kStorageNames[i]) + payload; });
}

// read_one has to return a DecodeResult holding text, since its error is passed on and its value
// joined with commas. element_size goes to read_list unchanged; callers below give 4 for u32 and
// sizeof(Sample) for records.
template <typename ReadOne>
std::string read_list_of(ValueDecoder& d, std::size_t element_size, ReadOne read_one) {
  std::vector<std::string> items;
  auto status = d.read_list("a sequence", element_size, [&](ValueDecoder& d) -> DecodeStatus {
    auto item = read_one(d);
    if (!item) return std::unexpected(item.error());
    items.push_back(*item);
    return {};
  });
  return show(status, "[" + fmt::format("{}", fmt::join(items, ",")) + "]");
}

// Works like read_list_of, but asks the decoder for n elements and shows them in round brackets,
// so a pair reads as (1,2).
template <typename ReadOne>
std::string read_fixed_of(ValueDecoder& d, std::string_view expected, std::size_t n, ReadOne read_one) {
  std::vector<std::string> items;
  auto status = d.read_fixed_array(expected, n, [&](ValueDecoder& d, std::size_t) -> DecodeStatus {
    auto item = read_one(d);
    if (!item) return std::unexpected(item.error());
    items.push_back(*item);
    return {};
  });
  return show(status, "(" + fmt::format("{}", fmt::join(items, ",")) + ")");
}

// Lets the number readers feed read_list_of and read_fixed_of: a value becomes text, an error
// passes unchanged. A u8 is printed as a number, 65 and not A.
template <typename T>
DecodeResult<std::string> as_text(DecodeResult<T> r) {
  if (!r) return std::unexpected(r.error());
  return fmt::format("{}", *r);
}

// Lists nested inside one another down to an innermost empty one; a map met
// inside is read as an unsigned pair (which refuses it).
inline DecodeStatus read_nested(ValueDecoder& d) {
  // Looks at the kind without taking the value, so the branch chosen below still finds the marker
  // in place.
  auto kind = d.peek_kind();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == ValueKind::Map)
    return d.read_fixed_array("a sequence of 2 u32 values", 2, [](ValueDecoder& d, std::size_t) -> DecodeStatus {
      auto v = d.read_u32();
      if (!v) return std::unexpected(v.error());
      return {};
    });
  // The element callback is read_nested itself, so each level of input adds a level of calls. An
  // empty list has no elements and ends the descent: 91 91 90 enters read_nested three times.
  return d.read_list("a sequence", 24, [](ValueDecoder& d) { return read_nested(d); });
}

/// The named readers of the decoder tables.
inline const std::map<std::string, std::function<std::string(ValueDecoder&)>>& readers() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The entries capture nothing and keep results in locals, so one run of a reader does not
  // affect the next.
  static const std::map<std::string, std::function<std::string(ValueDecoder&)>> table = {
      {"bool", [](ValueDecoder& d) { return show(d.read_bool(), [](bool b) { return b ? "true" : "false"; }); }},
      {"u8", [](ValueDecoder& d) { return show(as_text(d.read_u8()), [](auto s) { return s; }); }},
      {"u32", [](ValueDecoder& d) { return show(as_text(d.read_u32()), [](auto s) { return s; }); }},
      {"u64", [](ValueDecoder& d) { return show(as_text(d.read_u64()), [](auto s) { return s; }); }},
      {"usize", [](ValueDecoder& d) { return show(as_text(d.read_usize()), [](auto s) { return s; }); }},
      {"i32", [](ValueDecoder& d) { return show(as_text(d.read_i32()), [](auto s) { return s; }); }},
      {"f32", [](ValueDecoder& d) { return show(as_text(d.read_f32()), [](auto s) { return s; }); }},
      {"string",
       [](ValueDecoder& d) { return show(d.read_string(), [](const std::string& s) { return "\"" + s + "\""; }); }},
      {"bytes", [](ValueDecoder& d) { return show(d.read_byte_array(), [](const Bytes& b) { return to_hex(b); }); }},
      {"option u32",
       [](ValueDecoder& d) -> std::string {
         auto present = d.read_option_present();
         if (!present) return describe(present.error());
         if (!*present) return "none";
         return show(as_text(d.read_u32()), [](auto s) { return s; });
       }},
      {"list u32", [](ValueDecoder& d) { return read_list_of(d, 4, [](ValueDecoder& d) { return as_text(d.read_u32()); }); }},
      {"list Sample",
       [](ValueDecoder& d) {
         return read_list_of(d, sizeof(Sample), [](ValueDecoder& d) -> DecodeResult<std::string> {
           auto s = read_sample(d);
           if (!s) return std::unexpected(s.error());
           return show_sample(*s);
         });
       }},
      {"list enum",
       [](ValueDecoder& d) {
         return read_list_of(d, 1, [](ValueDecoder& d) -> DecodeResult<std::string> {
           auto v = d.read_enum(kInterpolationShape);
           if (!v) return std::unexpected(v.error());
           return std::string(kInterpolationNames[*v]);
         });
       }},
      {"list option u32",
       [](ValueDecoder& d) {
         return read_list_of(d, 8, [](ValueDecoder& d) -> DecodeResult<std::string> {
           auto present = d.read_option_present();
           if (!present) return std::unexpected(present.error());
           // Nil fills a place in the list as a number does: 93 01 c0 02 gives [1,none,2].
           if (!*present) return std::string("none");
           return as_text(d.read_u32());
         });
       }},
      {"pair u32",
       [](ValueDecoder& d) {
         return read_fixed_of(d, "a sequence of 2 u32 values", 2, [](ValueDecoder& d) { return as_text(d.read_u32()); });
       }},
      {"array4 f32",
       [](ValueDecoder& d) {
         return read_fixed_of(d, "an array of length 4", 4, [](ValueDecoder& d) { return as_text(d.read_f32()); });
       }},
      {"Sample", [](ValueDecoder& d) { return show(read_sample(d), show_sample); }},
      {"Document", read_document},
      {"U8Color", read_u8_color},
      {"Strict", read_strict},
      {"Interpolation", [](ValueDecoder& d) { return read_unit_enum(d, kInterpolationShape); }},
      {"ImageFormat", [](ValueDecoder& d) { return read_unit_enum(d, kImageFormatShape); }},
      {"BlendMode",
       [](ValueDecoder& d) {
         return show(read_blend_mode(d),
                     [](mathlib::color::BlendMode m) { return std::string(mathlib::color::blend_mode_name(m)); });
       }},
      {"Only", [](ValueDecoder& d) { return read_unit_enum(d, kOnlyShape); }},
      {"DomainStorage", read_storage},
      {"skip then u8",
       [](ValueDecoder& d) -> std::string {
         // The number read afterwards shows whether the skip ended at the right byte: for 92 01 02
         // 05 the whole array goes and 5 is read, while skipping just the marker would give 1.
         if (auto s = d.skip_value(); !s) return describe(s.error());
         return show(as_text(d.read_u8()), [](auto s) { return s; });
       }},
      {"nested", [](ValueDecoder& d) { return show(read_nested(d), "ok"); }},
  };
  return table;
}

}  // namespace codec_test
