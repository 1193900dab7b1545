// Memory is bounded by the bytes that arrive, never by the lengths and
// counts the data announces. A counting allocator sees every allocation of
// the test binary, so an allocation sized from an announced length shows
// even on a machine that would hand out the memory without touching it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include "codec_test_support.hpp"
#include "core/model/codec/buffered_value.hpp"
#include "decoder_fixtures.hpp"
#include "support/sanitizer.hpp"

// The replaced operators below pair malloc with free, which the compiler
// cannot tell once they are inlined into this file's own new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_largest{0};

void note_allocation(std::size_t n) {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  note_allocation(n);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace codec_test;

// The largest single allocation while `read` runs.
template <typename Read>
std::size_t largest_allocation(Read&& read) {
  g_largest = 0;
  g_counting = true;
  read();
  g_counting = false;
  return g_largest;
}

constexpr std::size_t kMiB = 1024 * 1024;

// A document whose only field is preceded by an unknown key holding `value`.
Bytes document_with_unknown(const Bytes& value) {
  return concat({hex("82"), mp_str("unknown"), value, mp_str("model"), hex("82"), mp_str("name"), mp_str("kept"),
                 mp_str("count"), hex("03")});
}

Bytes bin32_header(std::uint32_t n) {
  return {0xc6, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

// Announced lengths and counts that the data does not hold reserve nothing;
// skipped values are read past, however long they are. The 64 MiB value
// arrives through a Zstandard stream, so only its compressed form is held.
TEST(DecoderMemory, AllocationsFollowTheDataNotTheAnnouncement) {
  const Bytes long_unknown = zstd_compress(document_with_unknown(concat({bin32_header(64 * kMiB), Bytes(64 * kMiB, 0)})));
  struct Row {
    const char* name;
    Bytes input;
    bool compressed;
    std::function<std::string(ValueDecoder&)> read;
    std::string outcome;
  };
  auto string_reader = [](ValueDecoder& d) { return show(d.read_string(), [](const std::string& s) { return s; }); };
  auto bytes_reader = [](ValueDecoder& d) {
    return show(d.read_byte_array(), [](const Bytes& b) { return std::to_string(b.size()); });
  };
  auto buffered_reader = [](ValueDecoder& d) {
    return show(read_buffered_value(d), [](const BufferedValue& v) { return std::to_string(v.bytes().size()); });
  };
  auto skipper = [](ValueDecoder& d) { return show(d.skip_value(), "skipped"); };
  const std::string eof = "DataReadFailed: failed to fill whole buffer";
  const Row rows[] = {
      {"string announcing 4 GiB", concat({hex("db ff ff ff ff"), Bytes(10, 'a')}), false, string_reader, eof},
      {"byte string announcing 4 GiB", concat({hex("c6 ff ff ff ff"), Bytes(10, 1)}), false, bytes_reader, eof},
      {"buffered string announcing 4 GiB", concat({hex("db ff ff ff ff"), Bytes(10, 'a')}), false, buffered_reader,
       eof},
      {"buffered array announcing 4 billion", concat({hex("dd ff ff ff ff"), Bytes(10, 1)}), false, buffered_reader,
       "MarkerReadFailed: failed to fill whole buffer"},
      {"skipped string announcing 4 GiB", concat({hex("db ff ff ff ff"), Bytes(10, 'a')}), false, skipper, eof},
      {"unknown key holding 64 MiB", long_unknown, true, read_document, "Document{Sample{kept,3,none,7}}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string outcome;
    const std::size_t largest = largest_allocation([&] {
      if (row.compressed) {
        MemorySource raw(row.input);
        auto zstd = ZstdSource::create(raw);
        ASSERT_TRUE(zstd);
        ValueDecoder d(*zstd);
        outcome = row.read(d);
      } else {
        MemorySource source(row.input);
        ValueDecoder d(source);
        outcome = row.read(d);
      }
    });
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_LT(largest, kMiB) << "an allocation sized from the announcement";
  }
}

// A byte string read into memory of the caller's grows with the bytes that
// arrive: a 4 GiB announcement over 300 KiB of data asks for room for at
// most twice what had arrived, from every byte source.
TEST(DecoderMemory, ByteArrayTargetsGrowWithTheArrivingBytes) {
  class Recording final : public ByteArrayTarget {
   public:
    std::uint8_t* grow(std::size_t size, std::size_t kept) override {
      EXPECT_LE(kept, size);
      EXPECT_LE(size, std::max<std::size_t>(4 * kept, 512 * 1024)) << "room far ahead of the bytes";
      largest = std::max(largest, size);
      bytes.resize(size);
      return bytes.data();
    }
    std::size_t largest = 0;
    Bytes bytes;
  };
  Bytes content(300 * 1024);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31);
  for (SourceKind kind : kAllSources) {
    SCOPED_TRACE(source_name(kind));
    Recording cut;
    EXPECT_EQ(run_over(kind, concat({hex("c6 ff ff ff ff"), content}),
                       [&](ValueDecoder& d) { return show(d.read_byte_array_into(cut), [](std::size_t) { return std::string("read"); }); }),
              "DataReadFailed: failed to fill whole buffer");
    EXPECT_LE(cut.largest, 2 * content.size());
    Recording whole;
    EXPECT_EQ(run_over(kind, concat({bin32_header(static_cast<std::uint32_t>(content.size())), content}),
                       [&](ValueDecoder& d) {
                         return show(d.read_byte_array_into(whole), [](std::size_t n) { return std::to_string(n); });
                       }),
              std::to_string(content.size()));
    EXPECT_EQ(whole.largest, content.size()) << "never past the announced length";
    EXPECT_EQ(whole.bytes, content);
  }
}

// A buffered value holds the value's own bytes: ten million one-byte
// integers take about ten megabytes, not a node apiece.
TEST(DecoderMemory, BufferedValuesTakeTheirInputSize) {
  constexpr std::uint32_t kCount = 10'000'000;
  const Bytes plain = concat({hex("dd"), Bytes{0x00, 0x98, 0x96, 0x80}, Bytes(kCount, 0x01)});
  const Bytes compressed = zstd_compress(plain);
  std::size_t total = 0;
  const std::size_t largest = largest_allocation([&] {
    MemorySource raw(compressed);
    auto zstd = ZstdSource::create(raw);
    ASSERT_TRUE(zstd);
    ValueDecoder d(*zstd);
    auto value = read_buffered_value(d);
    ASSERT_TRUE(value) << describe(value.error());
    total = value->bytes().size();
  });
  EXPECT_EQ(total, plain.size());
  EXPECT_LE(largest, 2 * plain.size());
}

// In a child process: limits the address space to 128 MiB more than is
// mapped, reads a byte array from `compressed` and gives 0 when the read
// failed with the out-of-memory error.
[[maybe_unused]] int read_under_limit(const Bytes& compressed) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{mapped + 128 * kMiB, mapped + 128 * kMiB};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  MemorySource raw(compressed);
  auto zstd = ZstdSource::create(raw);
  if (!zstd) return 3;
  ValueDecoder d(*zstd);
  auto bytes = d.read_byte_array();
  const bool out_of_memory = !bytes && bytes.error().kind == DecodeErrorKind::DataReadFailed &&
                             bytes.error().io.kind == IoErrorKind::OutOfMemory &&
                             bytes.error().io.message == "out of memory";
  return out_of_memory ? 0 : 1;
}

// A value that is kept but cannot fit in memory fails with the out-of-memory
// read error instead of ending the program. The child process may map only
// 128 MiB more than it has; the document holds a 384 MiB byte string of zeros
// where a byte array is read.
TEST(DecoderMemoryDeathTest, AFailedAllocationIsAnError) {
#ifdef QUODA_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
  const Bytes compressed = zstd_compress(concat({bin32_header(384 * kMiB), Bytes(384 * kMiB, 0)}));
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(std::exit(read_under_limit(compressed)), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
