/*
 * Decodes a symmetry record by letting the codec match keys or positions to a field table and call
 * back with the field's index. A switch sends that index to a matrix or flag reader, which passes
 * a fixed element count on to the codec. Errors are moved up unchanged through each layer, so a
 * caller gets either a whole value or the first error, never a partly filled one.
 */
#include "core/model/document/symmetry_reader.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;

namespace {

// The order of this table fixes the field numbers, the positions in the array form and the case
// labels in `read_symmetry_config`, so all of them must change together. Only the last field may
// be absent.
constexpr FieldSpec kFields[] = {
    {"local_space"}, {"axis"}, {"uv_axis"}, {"uv_local_space", FieldPresence::Defaulted}};
constexpr RecordShape kShape{"struct SymmetryConfig", "struct SymmetryConfig with 4 elements", kFields};

// `count` numbers, column by column, into `out` (a matrix's floats).
template <typename Store>
DecodeStatus read_matrix(ValueDecoder& d, std::string_view expected, std::size_t count, Store store) {
  // The callback gets a flat index, and the caller's `store` decides which column and row it
  // means, so one loop serves both matrix sizes.
  return d.read_fixed_array(expected, count, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    auto v = inner.read_f32();
    if (!v) return std::unexpected(std::move(v.error()));
    store(i, *v);
    return {};
  });
}

template <std::size_t N>
DecodeResult<std::array<bool, N>> read_flags(ValueDecoder& d, std::string_view expected) {
  std::array<bool, N> flags{};
  auto read = d.read_fixed_array(expected, N, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    auto v = inner.read_bool();
    if (!v) return std::unexpected(std::move(v.error()));
    flags[i] = *v;
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return flags;
}

}  // namespace

// Index 13, for example, lands in column 13 / 4 = 3, row 13 % 4 = 1.
DecodeResult<mathlib::Mat4> read_mat4(ValueDecoder& d) {
  mathlib::Mat4 m;
  auto read = read_matrix(d, "a sequence of 16 f32values", 16,
                          [&](std::size_t i, float v) { m.cols[i / 4][static_cast<int>(i % 4)] = v; });
  if (!read) return std::unexpected(std::move(read.error()));
  return m;
}

// With three rows to a column, index 7 lands in column 2, row 1.
DecodeResult<mathlib::Mat3> read_mat3(ValueDecoder& d) {
  mathlib::Mat3 m;
  auto read = read_matrix(d, "a sequence of 9 f32values", 9,
                          [&](std::size_t i, float v) { m.cols[i / 3][static_cast<int>(i % 3)] = v; });
  if (!read) return std::unexpected(std::move(read.error()));
  return m;
}

DecodeResult<std::array<bool, 3>> read_bool3(ValueDecoder& d) { return read_flags<3>(d, "an array of length 3"); }

DecodeResult<std::array<bool, 2>> read_bool2(ValueDecoder& d) { return read_flags<2>(d, "an array of length 2"); }

DecodeResult<SymmetryConfig> read_symmetry_config(ValueDecoder& d) {
  SymmetryConfig s;
  // The second callback runs for a field that was left out. It can ignore the index because
  // `uv_local_space` is the only defaulted field.
  auto read = d.read_record(
      kShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: {
            auto m = read_mat4(inner);
            if (!m) return std::unexpected(std::move(m.error()));
            s.local_space = *m;
            return {};
          }
          case 1: {
            auto f = read_bool3(inner);
            if (!f) return std::unexpected(std::move(f.error()));
            s.axis = *f;
            return {};
          }
          case 2: {
            auto f = read_bool2(inner);
            if (!f) return std::unexpected(std::move(f.error()));
            s.uv_axis = *f;
            return {};
          }
          default: {
            auto m = read_mat3(inner);
            if (!m) return std::unexpected(std::move(m.error()));
            s.uv_local_space = *m;
            return {};
          }
        }
      },
      [&](std::size_t) { s.uv_local_space = mathlib::Mat3::identity(); });
  if (!read) return std::unexpected(std::move(read.error()));
  return s;
}

}  // namespace core::model::document
