/*
 * Reads the small values that larger records are made of. Vectors and colours are collected
 * component by component in a local array and become a value only after the whole read has
 * succeeded, so an error never yields a partly filled result. Most readers take their value from
 * the decoder in one pass; `read_scalar_or_vector` may instead buffer it and decode the buffered
 * copy up to twice.
 */
#include "core/model/document/value_readers.hpp"

#include "core/model/codec/buffered_value.hpp"
#include "core/model/document/reader_support.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::MessagePackDecodeError;
using codec::RecordShape;
using codec::ValueDecoder;
using codec::ValueKind;

namespace {

// `read_color` uses a field's position here as the subscript into its four channels, so the order
// must stay r, g, b, a.
constexpr FieldSpec kColorFields[] = {{"r"}, {"g"}, {"b"}, {"a"}};
constexpr RecordShape kColorShape{"struct Color", "struct Color with 4 elements", kColorFields};

// `N` floats into `out[0..N)` from a fixed array announced by `expected`.
template <std::size_t N>
DecodeStatus read_floats(ValueDecoder& d, std::string_view expected, float (&out)[N]) {
  // `N` is deduced from the array passed in, so the length asked for and the room for it cannot
  // differ. After a failure `out` may be partly filled, and the callers drop it.
  return d.read_fixed_array(expected, N, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    return detail::store(inner.read_f32(), out[i]);
  });
}

// Serves both paths of `read_scalar_or_vector`: directly on the decoder, and on a buffered value.
DecodeResult<float> read_one_float_array(ValueDecoder& d) {
  float value[1] = {0};
  if (auto read = read_floats(d, "an array of length 1", value); !read) return std::unexpected(std::move(read.error()));
  return value[0];
}

// Shared by the two places where `read_scalar_or_vector` gives up, so that both report the same
// text.
MessagePackDecodeError no_variant_matched() {
  return MessagePackDecodeError::custom("data did not match any variant of untagged enum ScalarOrVector");
}

}  // namespace

DecodeResult<SharedText> read_shared_text(ValueDecoder& d) {
  auto text = d.read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  return SharedText(std::move(*text));
}

DecodeResult<std::optional<std::size_t>> read_optional_index(ValueDecoder& d) {
  std::optional<std::size_t> index;
  // The index starts empty and this reader runs for a value that is present, so nil comes back as
  // no index and 0 as a real one.
  auto read = detail::read_optional_into(d, index, [](ValueDecoder& inner) -> DecodeResult<std::size_t> {
    auto v = inner.read_usize();
    if (!v) return std::unexpected(std::move(v.error()));
    return static_cast<std::size_t>(*v);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return index;
}

DecodeResult<mathlib::UVec2> read_uvec2(ValueDecoder& d) {
  auto pair = d.read_unsigned_pair();
  if (!pair) return std::unexpected(std::move(pair.error()));
  return mathlib::UVec2{pair->first, pair->second};
}

DecodeResult<mathlib::IVec2> read_ivec2(ValueDecoder& d) {
  std::int32_t v[2] = {0, 0};
  auto read = d.read_fixed_array("a sequence of 2 i32 values", 2, [&](ValueDecoder& inner, std::size_t i) {
    return detail::store(inner.read_i32(), v[i]);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return mathlib::IVec2{v[0], v[1]};
}

DecodeResult<mathlib::Vec2> read_vec2(ValueDecoder& d) {
  float v[2] = {0, 0};
  if (auto read = read_floats(d, "a sequence of 2 f32 values", v); !read) return std::unexpected(std::move(read.error()));
  return mathlib::Vec2{v[0], v[1]};
}

DecodeResult<mathlib::Vec3> read_vec3(ValueDecoder& d) {
  float v[3] = {0, 0, 0};
  if (auto read = read_floats(d, "a sequence of 3 f32 values", v); !read) return std::unexpected(std::move(read.error()));
  return mathlib::Vec3{v[0], v[1], v[2]};
}

// Differs from `read_vec3` only in the text that an error carries.
DecodeResult<mathlib::Vec3> read_f32_tuple3(ValueDecoder& d) {
  float v[3] = {0, 0, 0};
  if (auto read = read_floats(d, "a tuple of size 3", v); !read) return std::unexpected(std::move(read.error()));
  return mathlib::Vec3{v[0], v[1], v[2]};
}

DecodeResult<mathlib::color::Color> read_color(ValueDecoder& d) {
  float c[4] = {0, 0, 0, 0};
  auto read = d.read_record(kColorShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    return detail::store(inner.read_f32(), c[field]);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return mathlib::color::Color{c[0], c[1], c[2], c[3]};
}

// With a human-readable decoder, 0.5 is taken by the first attempt; [0.5] fails as a number and is
// taken by the second; [0.5, 1] fails both and gives the error of `no_variant_matched`.
DecodeResult<float> read_scalar_or_vector(ValueDecoder& d) {
  if (!d.is_human_readable()) return read_one_float_array(d);
  // The value is read whole before its form is decided, so a value of
  // neither form is consumed too and reading goes on behind it.
  auto value = codec::read_buffered_value(d);
  if (!value) {
    // An extension value cannot be buffered; it is of neither form. Read
    // failures, 0xc1 and the nesting budget stay what they are.
    if (value.error().kind == codec::DecodeErrorKind::InvalidData) return std::unexpected(no_variant_matched());
    return std::unexpected(std::move(value.error()));
  }
  // This point is reached only with a human-readable decoder, so the buffered value is reread
  // under the same setting.
  const codec::DecodeOptions options{.human_readable = true};
  // A failure here only means that the value is no number; its error is dropped and the array form
  // is tried on the same buffered value.
  if (auto number = codec::reread(*value, options, [](ValueDecoder& inner) { return inner.read_f32(); })) return *number;
  // Only a true array holds the one number: a byte string of one byte would
  // pass the array reader but is not the vector form.
  auto vector = codec::reread(*value, options, [](ValueDecoder& inner) -> DecodeResult<float> {
    // Looks at the kind without consuming the value, so that `read_one_float_array` can still read
    // it from its start.
    auto kind = inner.peek_kind();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind != ValueKind::Sequence)
      return std::unexpected(MessagePackDecodeError::custom("not a sequence"));
    return read_one_float_array(inner);
  });
  if (vector) return *vector;
  // The errors of both attempts are dropped, so texts such as "not a sequence" do not reach the
  // caller.
  return std::unexpected(no_variant_matched());
}

}  // namespace core::model::document
