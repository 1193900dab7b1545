/*
 * Checks the capacity rule by plain numbers, then the buffers that follow it on a device. The rule
 * needs no device, so its table and its fatal case run without the GPU fixture. The device test
 * watches capacity and byte size across calls to reserve that do and do not outgrow the buffer.
 */
#include "gpu/growable_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"

namespace gpu {
namespace {

TEST(GrowableCapacity, FollowsThePowerOfTwoRule) {
  // The buffer limit is 1048576 bytes and the storage limit 65536. At 40 bytes an element the
  // latter holds 1638, the cap that the 1500 row meets.
  const BufferLimits limits{1u << 20, 1u << 16};
  struct Row {
    const char* name;
    std::uint64_t n;
    std::uint64_t size;
    bool storage;
    std::uint64_t capacity;
  };
  const Row rows[] = {
      {"one shape", 1, 40, true, 1},
      {"three shapes", 3, 40, true, 4},
      {"two clip pages", 64, 16, true, 64},
      {"the initial clip buffer", 32, 16, true, 32},
      {"zero elements", 0, 40, true, 1},
      {"storage limit caps growth", 1500, 40, true, 1638},
      {"non-storage uses the buffer limit", 1000, 40, false, 1024},
      {"needed size above the cap keeps n", 1700, 40, true, 1700},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(growable_capacity(r.n, r.size, r.storage, limits, "test"), r.capacity) << r.name;
  }
}

TEST(GrowableCapacityDeathTest, ExceedingTheDeviceLimitIsFatal) {
  // 100 rounds up to 128, the limit allows 25, and the larger of 25 and 100 is kept: 100 x 40 =
  // 4000 bytes. The call runs in a child process, whose error output is matched.
  EXPECT_DEATH(growable_capacity(100, 40, true, BufferLimits{1000, 1000},
                                 "toolkit::draw::renderer::shape_buffer::storage_buffer"),
               "GPU buffer toolkit::draw::renderer::shape_buffer::storage_buffer needs 4000 bytes, "
               "exceeding the device allocation limit of 1000 bytes");
}

using GpuGrowableBuffer = gfx::testing::GpuTest;

// A buffer is replaced (by the capacity rule) only when asked for more than
// it holds.
TEST_F(GpuGrowableBuffer, ReserveReplacesOnlyWhenOutgrown) {
  GrowableGpuBuffer b = GrowableGpuBuffer::create(device_, "growable", 12, 3,
                                                  gfx::BufferUsage::Storage | gfx::BufferUsage::CopyDst);
  EXPECT_EQ(b.label, "growable");
  EXPECT_EQ(b.capacity, 4u);
  EXPECT_EQ(b.size, 48u);
  EXPECT_EQ(b.buffer.size(), 48u);
  EXPECT_EQ(b.length, 0u);
  // Exactly full is not outgrown; the next element is what takes the capacity from 4 to 8, or 96
  // bytes.
  EXPECT_FALSE(b.reserve(device_, 4));
  EXPECT_EQ(b.capacity, 4u);
  EXPECT_TRUE(b.reserve(device_, 5));
  EXPECT_EQ(b.capacity, 8u);
  EXPECT_EQ(b.buffer.size(), 96u);

  // The capacity stays 3, where the power-of-two rule would give 4.
  const GrowableGpuBuffer exact = GrowableGpuBuffer::with_capacity(device_, "exact", 16, 3, gfx::BufferUsage::Vertex);
  EXPECT_EQ(exact.capacity, 3u);
  EXPECT_EQ(exact.buffer.size(), 48u);
}

}  // namespace
}  // namespace gpu
