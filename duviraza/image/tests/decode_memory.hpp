#pragma once

// The memory tests' measuring of a decode: two figures of a decode, each at
// its highest:
// - the bytes allocated: the test binary takes the place of the C library's
//   malloc and its kin (`decode_memory.cpp`), so that every allocation of the process is
//   counted, whether it was touched or not: operator new and the codec
//   libraries' own malloc (libjpeg, libwebp, libtiff, OpenImageIO's C parts)
//   alike;
// - the resident set, which also counts memory mapped without malloc.
// The cases of a test run in a fresh child of the test binary (a death test
// in the "threadsafe" style: the binary is started again and runs only that
// test). Each case decodes its file once so that code and tables loaded on
// first use are in place, gives the freed memory back, resets both highest
// figures and decodes the file again. The child writes a line for each case
// on its standard error (shown when the test fails) and passes by its exit
// code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"
#include "support/sanitizer.hpp"

namespace duviraza::image::decode_memory {

using test_files::Bytes;

inline constexpr std::int64_t kMiB = 1 << 20;

/// Whether this build counts and refuses allocations and may limit the
/// address space: not under a sanitizer, whose allocator takes the place of
/// the counting one and whose shadow memory passes any limit. The tests that
/// measure skip where it is false; they are compiled all the same.
#ifdef QUODA_UNDER_SANITIZER
inline constexpr bool kMemoryMeasurable = false;
#else
inline constexpr bool kMemoryMeasurable = true;
#endif

// A broken reader stops at the address space it may map, before it could
// take the machine's memory, but only after it has made (and filled) room
// for a picture of several GiB: a limit much closer would make a broken
// reader fail for want of memory, which the tests could not tell from a
// refusal.
inline constexpr std::int64_t kSafetyAddressSpace = 4096 * kMiB;

/// What a decode took, measured by `measure_decode`.
struct Measured {
  bool first_decoded = false;           // the first decode, without a limit
  std::optional<ImageLoadError> error;  // nothing: decoded
  std::uint64_t pixels = 0;
  std::int64_t input = 0;      // the file's bytes
  std::int64_t allocated = 0;  // bytes allocated at the highest, beyond those before
  std::int64_t resident = 0;   // bytes the resident set grew by at its highest
  double seconds = 0;          // processor time
};

// Decodes `file` twice in this process and measures the second decode.
// `extra_address_space`, when set, limits the mappings the second decode may
// add (the soft limit, given back after). Nothing when the limit cannot be
// set or the high-water mark reset.
std::optional<Measured> measure_decode(const Bytes& file, std::optional<std::int64_t> extra_address_space);

/// The figures of `m` in a line.
std::string describe(const Measured& m);

/// While set, every allocation of the process fails, as when no memory is
/// left at all.
void refuse_allocations(bool refuse);

// Measures the decode of each row (`name`, and `make`, which builds the
// file in the child only) in a child process, which passes when
// `passes(row, figures)` holds for every row.
template <class Row, std::size_t N, class Passes>
void expect_each_decode(const Row (&rows)[N], std::optional<std::int64_t> extra_address_space, Passes passes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool all = true;
        for (const Row& r : rows) {
          std::optional<Measured> m;
          std::string what = "the address space cannot be limited or the high-water mark reset";
          try {
            m = measure_decode(r.make(), extra_address_space);
          } catch (const std::exception& e) {
            what = std::string("the decode threw ") + e.what();
          }
          const bool ok = m && passes(r, *m);
          all = all && ok;
          std::fprintf(stderr, "%s %s: %s\n", ok ? "ok    " : "FAILED", r.name, m ? describe(*m).c_str() : what.c_str());
          std::fflush(stderr);
        }
        std::_Exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

/// Takes the footprint a decode asks admission for.
class RecordingGate final : public DecodeGate {
 public:
  bool admit(const DecodeFootprint& footprint) override {
    asked = footprint;
    return true;
  }
  DecodeFootprint asked;
};

}  // namespace duviraza::image::decode_memory
