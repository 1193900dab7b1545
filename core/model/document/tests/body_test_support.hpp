#pragma once

// Helpers of the document body reader tests: MessagePack values built by
// hand (independently of the writer), and one runner that reads the same
// bytes through every byte source a reader meets (bytes in memory, a file
// read through a tiny buffer, a Zstandard stream, a Zstandard stream after a
// skippable frame) and checks that they agree.

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/model/codec/tests/codec_test_support.hpp"
#include "core/model/codec/value_decoder.hpp"

namespace body_test {

using codec_test::Bytes;
using codec_test::concat;
using codec_test::hex;
using core::model::codec::DecodeOptions;
using core::model::codec::ValueDecoder;

// ---- MessagePack by hand ---------------------------------------------------

inline Bytes big_endian(std::uint64_t v, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

/// A string value.
inline Bytes s(std::string_view text) { return codec_test::mp_str(text); }
/// An unsigned integer in its smallest form.
inline Bytes u(std::uint64_t v) {
  if (v < 0x80) return {static_cast<std::uint8_t>(v)};
  if (v <= 0xff) return concat({{0xcc}, big_endian(v, 1)});
  if (v <= 0xffff) return concat({{0xcd}, big_endian(v, 2)});
  if (v <= 0xffffffffu) return concat({{0xce}, big_endian(v, 4)});
  return concat({{0xcf}, big_endian(v, 8)});
}
/// A float 32 value.
inline Bytes f32(float v) { return concat({{0xca}, big_endian(std::bit_cast<std::uint32_t>(v), 4)}); }
/// A float 64 value.
inline Bytes f64(double v) { return concat({{0xcb}, big_endian(std::bit_cast<std::uint64_t>(v), 8)}); }
inline const Bytes nil = {0xc0};
inline const Bytes yes = {0xc3};
inline const Bytes no = {0xc2};
/// A bin 8 value.
inline Bytes bin(const Bytes& bytes) { return concat({{0xc4, static_cast<std::uint8_t>(bytes.size())}, bytes}); }
/// An array of the given values.
inline Bytes arr(std::initializer_list<Bytes> items) {
  Bytes out = items.size() < 16 ? Bytes{static_cast<std::uint8_t>(0x90 | items.size())}
                                : concat({{0xdc}, big_endian(items.size(), 2)});
  for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}
/// A map of (key, value) entries; keys are whole values (s("name"), u(3)).
inline Bytes map(std::initializer_list<std::pair<Bytes, Bytes>> entries) {
  Bytes out = entries.size() < 16 ? Bytes{static_cast<std::uint8_t>(0x80 | entries.size())}
                                  : concat({{0xde}, big_endian(entries.size(), 2)});
  for (const auto& [key, value] : entries) {
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}
/// A one-entry map from a variant name to its content.
inline Bytes variant(std::string_view name, const Bytes& content) { return map({{s(name), content}}); }
/// The entries of a record map, in order.
using Entries = std::vector<std::pair<Bytes, Bytes>>;
/// A record as a map of `entries` in order, less the one keyed `without`,
/// plus `extra` at the end.
inline Bytes record(const Entries& entries, std::string_view without = {},
                    std::initializer_list<std::pair<Bytes, Bytes>> extra = {}) {
  Bytes out;
  std::size_t count = 0;
  for (const auto& [k, v] : entries) {
    if (!without.empty() && k == s(without)) continue;
    out = concat({out, k, v});
    ++count;
  }
  for (const auto& [k, v] : extra) {
    out = concat({out, k, v});
    ++count;
  }
  return concat({{static_cast<std::uint8_t>(0x80 | count)}, out});
}
/// Float 32 arrays.
inline Bytes floats(std::initializer_list<float> values) {
  Bytes out = values.size() < 16 ? Bytes{static_cast<std::uint8_t>(0x90 | values.size())}
                                 : concat({{0xdc}, big_endian(values.size(), 2)});
  for (float v : values) out = concat({out, f32(v)});
  return out;
}

// ---- running a reader over every byte source ------------------------------

/// A row of a reader table: `run` reads `input` and describes the outcome.
struct Case {
  const char* name;
  std::function<std::string(const Bytes&)> run;
  Bytes input;
  std::string expected;
};

/// What `read` (a callable taking a ValueDecoder& and giving a
/// DecodeResult) makes of `bytes`: `show(value)` on success, else the
/// error's description ("missing field `a`", "ElementCountMismatch: 4",
/// "DataReadFailed: failed to fill whole buffer", ...). The bytes are read
/// through every byte source; the test fails where one disagrees.
template <typename Read, typename Show>
std::string read_everywhere(const Bytes& bytes, Read&& read, Show&& show, DecodeOptions options = {}) {
  std::string first;
  bool have_first = false;
  for (auto kind : codec_test::kAllSources) {
    std::string got = codec_test::run_over(
        kind, bytes,
        [&](ValueDecoder& d) -> std::string {
          auto r = read(d);
          if (!r) return codec_test::describe(r.error());
          return show(*r);
        },
        options);
    if (!have_first) {
      first = got;
      have_first = true;
    } else {
      EXPECT_EQ(got, first) << "read through " << codec_test::source_name(kind);
    }
  }
  return first;
}

/// "ok" or the error's description, through every byte source.
template <typename Read>
std::string outcome_everywhere(const Bytes& bytes, Read&& read, DecodeOptions options = {}) {
  return read_everywhere(bytes, read, [](const auto&) { return std::string("ok"); }, options);
}

/// A float as the tests write expected values: the shortest text that reads
/// back (0.5, 2, -3, inf).
inline std::string num(float v) { return fmt::format("{}", v); }

}  // namespace body_test
