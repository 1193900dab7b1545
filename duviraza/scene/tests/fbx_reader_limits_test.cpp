// The limits of the FBX reader program: the work a binary file's arrays
// announce, the processor time that buys, and parses that the limits must
// let through (a busy processor) or end (a reader that loops: the reader
// program rows in fbx_isolation_test.cpp).

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <thread>
#include <vector>

#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "fbx_ascii_writer.hpp"
#include "fbx_binary_writer.hpp"

namespace duviraza::scene::fbx {
namespace {

using std::chrono::seconds;

std::vector<std::uint8_t> as_bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// The bytes a strip's arrays hold inflated, from its shape: 2 rows of
// columns + 1 points (3 doubles of position, 2 of UV each), and 6 corners
// per quad and layer (a corner index and a UV index of 4 bytes, a normal of
// 3 doubles each).
std::uint64_t strip_array_bytes(std::uint64_t columns, std::uint64_t layers) {
  const std::uint64_t points = 2 * (columns + 1);
  const std::uint64_t corners = 6 * columns * layers;
  return points * (3 + 2) * 8 + corners * (4 + 4 + 3 * 8);
}

// A file of one record holding one array of four 32-bit numbers, stored
// with `encoding`, whose header then claims a billion elements.
std::vector<std::uint8_t> lying_array(FbxArrayEncoding encoding, std::uint32_t& stored) {
  std::vector<FbxBinaryNode> top;
  top.emplace_back("Lie").i32_array({0, 0, 0, 0}, encoding);
  std::vector<std::uint8_t> bytes = as_bytes(write_fbx_binary(top));
  // The header (27 bytes), the record's head (13 bytes), its name, the
  // property's type letter.
  const std::size_t count_at = 27 + 13 + 3 + 1;
  const std::uint32_t claimed = 1'000'000'000;
  std::memcpy(bytes.data() + count_at, &claimed, 4);
  std::memcpy(&stored, bytes.data() + count_at + 8, 4);
  return bytes;
}

TEST(FbxReaderLimits, ArraysCountAsTheirHeadersDeclare) {
  std::uint32_t stored_deflated = 0, stored_raw = 0;
  const auto deflated_lie = lying_array(FbxArrayEncoding::Deflate, stored_deflated);
  const auto raw_lie = lying_array(FbxArrayEncoding::Raw, stored_raw);
  ASSERT_EQ(stored_raw, 16u);
  const std::string strip = fbx_strip_file(100, 10, FbxArrayEncoding::Deflate);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t declared;
  } rows[] = {
      {"deflated arrays, 32-bit records", as_bytes(strip), strip_array_bytes(100, 10)},
      {"deflated arrays, 64-bit records", as_bytes(fbx_strip_file(100, 10, FbxArrayEncoding::Deflate, 7500)),
       strip_array_bytes(100, 10)},
      {"arrays stored as they are", as_bytes(fbx_strip_file(100, 10, FbxArrayEncoding::Raw)),
       strip_array_bytes(100, 10)},
      // Deflate gives at most 1032 bytes for each stored byte.
      {"a deflated array claiming more than it can inflate to", deflated_lie, std::uint64_t{stored_deflated} * 1032},
      {"an array claiming more than it stores", raw_lie, 16},
      {"the header alone", as_bytes(strip.substr(0, 27)), 0},
      {"ASCII", as_bytes(ascii_fbx_with_embedded_texture(base64(kRedBlue))), 0},
      {"not FBX", as_bytes("solid cube\nendsolid cube\n"), 0},
      {"nothing", {}, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(fbx_declared_array_bytes(row.bytes), row.declared) << row.name;
}

// Cut or damaged files are walked without a fault and never count more
// than their stored bytes can inflate to.
TEST(FbxReaderLimits, DamagedFilesCountNoMoreThanTheirBytesCanHold) {
  for (std::uint32_t version : {7400u, 7500u}) {
    const std::vector<std::uint8_t> good = as_bytes(fbx_strip_file(20, 3, FbxArrayEncoding::Deflate, version));
    const std::uint64_t whole = fbx_declared_array_bytes(good);
    ASSERT_EQ(whole, strip_array_bytes(20, 3));
    for (std::size_t n = 0; n < good.size(); ++n)
      EXPECT_LE(fbx_declared_array_bytes(std::span(good).first(n)), whole) << version << " cut at " << n;
    for (std::size_t at = 27; at < good.size(); ++at) {
      for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
        std::vector<std::uint8_t> damaged = good;
        damaged[at] = value;
        EXPECT_LE(fbx_declared_array_bytes(damaged), std::uint64_t{1032} * damaged.size()) << version << " at " << at;
      }
    }
  }
}

TEST(FbxReaderLimits, TheLimitsGrowWithTheFileAndWhatItsArraysDeclare) {
  EXPECT_EQ(fbx_parse_cpu_limit({}), seconds(60));
  const std::string text = "; FBX 7.4.0 project file\n" + std::string(512 << 10, ' ');
  EXPECT_EQ(fbx_parse_cpu_limit(as_bytes(text)), seconds(61));
  // Two hundred thousand triangles in under 100 kB.
  const std::vector<std::uint8_t> strip = as_bytes(fbx_strip_file(1000, 100, FbxArrayEncoding::Deflate));
  EXPECT_LT(strip.size(), 100'000u);
  EXPECT_EQ(fbx_parse_cpu_limit(strip),
            seconds(60 + static_cast<std::int64_t>((strip.size() + strip_array_bytes(1000, 100)) / (512 << 10))));
  EXPECT_EQ(fbx_parse_wall_limit(seconds(60)), seconds(600));
  EXPECT_EQ(fbx_parse_memory_limit(0), std::uint64_t{2048} << 20);
  EXPECT_EQ(fbx_parse_memory_limit(std::size_t{1} << 20), std::uint64_t{2048 + 64} << 20);
  EXPECT_EQ(fbx_parse_memory_limit(std::size_t{2} << 30), std::uint64_t{2 + 128} << 30);
  EXPECT_EQ(fbx_parse_memory_limit(SIZE_MAX), UINT64_MAX);
  const FbxReaderRun run = fbx_reader_run("reader", strip);
  EXPECT_EQ(run.cpu_limit, fbx_parse_cpu_limit(strip));
  EXPECT_EQ(run.wall_limit, fbx_parse_wall_limit(run.cpu_limit));
  EXPECT_EQ(run.memory_limit, fbx_parse_memory_limit(strip.size()));
}

// The processor time the reader spent on the parses of this process so far.
std::chrono::microseconds reader_processor_time() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// What a file's arrays add to the budget covers what they add to the parse
// many times over: a hundred layers of a strip against one.
TEST(FbxReaderLimits, WhatTheArraysAddToTheBudgetCoversTheirParse) {
  std::chrono::microseconds spent[2];
  seconds budget[2];
  const std::uint32_t layers[2] = {1, 100};
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::uint8_t> bytes = as_bytes(fbx_strip_file(1000, layers[i], FbxArrayEncoding::Deflate));
    budget[i] = fbx_parse_cpu_limit(bytes);
    const auto before = reader_processor_time();
    auto scene = read_fbx_scene_isolated(bytes, false, fbx_reader_run(QUODA_FBX_READER, bytes));
    spent[i] = reader_processor_time() - before;
    ASSERT_TRUE(scene) << scene.error();
  }
  EXPECT_GE(budget[1] - budget[0], 5 * (spent[1] - spent[0]))
      << "spent " << spent[0].count() << " and " << spent[1].count() << " us";
}

// Threads that keep one processor busy while they live.
class BusyProcessor {
 public:
  BusyProcessor(int cpu, int threads) {
    for (int i = 0; i < threads; ++i)
      spinners_.emplace_back([this, cpu] {
        pin_to(cpu);
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyProcessor() {
    stop_ = true;
    for (auto& t : spinners_) t.join();
  }
  static void pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  }

 private:
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> spinners_;
};

// Two hundred thousand triangles in under 100 kB parse while fifteen other
// threads share the reader's processor: the reader takes sixteen times as
// long by the clock as it would alone, well past its processor budget
// (lowered here to two seconds so that the test stays short), which it
// still keeps to.
TEST(FbxReaderLimits, ASmallFileWithLargeArraysParsesOnABusyProcessor) {
  const std::vector<std::uint8_t> bytes = as_bytes(fbx_strip_file(1000, 100, FbxArrayEncoding::Deflate));
  ASSERT_LT(bytes.size(), 100'000u);
  FbxReaderRun run = fbx_reader_run(QUODA_FBX_READER, bytes);
  run.cpu_limit = seconds(2);
  cpu_set_t allowed;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  const int cpu = sched_getcpu();
  ASSERT_GE(cpu, 0);
  std::expected<FbxScene, std::string> scene;
  const auto start = std::chrono::steady_clock::now();
  {
    // The reader is started from this thread and keeps its processor.
    BusyProcessor::pin_to(cpu);
    const BusyProcessor busy(cpu, 15);
    scene = read_fbx_scene_isolated(bytes, false, run);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
  ASSERT_TRUE(scene) << scene.error() << " after " << std::chrono::duration<double>(took).count() << " s";
  EXPECT_EQ(scene->meshes.at(0).faces.size(), 200'000u);
}

}  // namespace
}  // namespace duviraza::scene::fbx
