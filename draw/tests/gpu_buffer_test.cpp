/*
 * Checks growable storage buffers against a real device: how far a write makes one grow, whether
 * the buffer object is replaced, and whether the bytes arrive. The table's rows share one buffer,
 * so their order matters: a row starts from the capacity the one before left behind. The death
 * test asks for more than the device can allocate.
 */
#include "draw/gpu_buffer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"

namespace draw {
namespace {

using GpuDrawListBuffers = gfx::testing::GpuTest;

// Three 32-bit words make one 12-byte record. The values start at 1000, so a zeroed buffer can't
// pass for written data.
std::vector<std::uint32_t> counting(std::uint32_t n) {
  std::vector<std::uint32_t> v(n * 3);
  for (std::uint32_t i = 0; i < v.size(); ++i) v[i] = 1000 + i;
  return v;
}

// Records of 12 bytes: capacities follow the next power of two and the
// buffer is replaced only when a write outgrows it.
TEST_F(GpuDrawListBuffers, GrowByPowersOfTwoAndReportWhatTheyDid) {
  gpu::GrowableGpuBuffer b = create_storage_array(device_, "ShapeDrawList_VertexBuffer", 12);
  EXPECT_EQ(b.capacity, 1u);
  EXPECT_EQ(b.buffer.size(), 12u);
  EXPECT_TRUE(b.usage.contains(gfx::BufferUsage::Storage));
  EXPECT_TRUE(b.usage.contains(gfx::BufferUsage::CopyDst));
  struct Row {
    std::uint32_t count;
    BufferWrite outcome;
    std::uint64_t capacity;
  };
  const Row rows[] = {
      {1, BufferWrite::Written, 1},  {3, BufferWrite::Replaced, 4}, {4, BufferWrite::Written, 4},
      {0, BufferWrite::Nothing, 4},  {5, BufferWrite::Replaced, 8}, {2, BufferWrite::Written, 8},
  };
  for (const Row& r : rows) {
    const std::vector<std::uint32_t> data = counting(r.count);
    // Taken before the write, to tell afterwards whether the object was replaced.
    const gfx::Buffer before = b.buffer;
    EXPECT_EQ(write_array(b, device_, queue_, std::as_bytes(std::span(data)), r.count), r.outcome) << r.count;
    EXPECT_EQ(b.capacity, r.capacity) << r.count;
    // The length follows the count even for an empty write: it drops to 0 while the capacity stays
    // 4.
    EXPECT_EQ(b.length, r.count) << r.count;
    EXPECT_EQ(b.buffer.object() == before.object(), r.outcome != BufferWrite::Replaced) << r.count;
    if (r.count == 0) continue;
    const std::vector<std::byte> back = read_back(b.buffer, data.size() * 4);
    std::vector<std::uint32_t> words(data.size());
    std::memcpy(words.data(), back.data(), back.size());
    EXPECT_EQ(words, data) << r.count;
  }
}

using GpuDrawListBuffersDeathTest = gfx::testing::GpuTest;

TEST_F(GpuDrawListBuffersDeathTest, BeyondTheDeviceLimitTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Division rounds down, so limit / 112 + 1 records is the smallest count whose bytes exceed the
  // limit.
  const std::uint64_t limit = device_.limits().max_buffer_size;
  EXPECT_DEATH(
      {
        gpu::GrowableGpuBuffer b = create_storage_array(device_, "ShapeDrawList_ParamsBuffer", 112);
        b.reserve(device_, limit / 112 + 1);
      },
      "GPU buffer ShapeDrawList_ParamsBuffer needs [0-9]+ bytes, exceeding the device allocation limit of [0-9]+ "
      "bytes");
}

}  // namespace
}  // namespace draw
