/*
 * Checks that padded writes put the data in place, zero the rest of the last 4-byte word and touch
 * nothing else. Each case writes through a staging belt, submits the recorded copy and compares
 * all 32 bytes of the target. The rounding itself is tested apart, without a device.
 */
#include "gpu/write_buffer_padded.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"

namespace gpu {
namespace {

TEST(PaddedLength, RoundsUpToWholeWords) {
  EXPECT_EQ(padded_length(0), 0u);
  EXPECT_EQ(padded_length(1), 4u);
  EXPECT_EQ(padded_length(4), 4u);
  EXPECT_EQ(padded_length(6), 8u);
  EXPECT_EQ(padded_length(12), 12u);
}

using GpuWriteBufferPadded = gfx::testing::GpuTest;

// A 32-byte target starts as 0xEE everywhere; each row writes bytes 1, 2, 3...
// and reads the whole buffer back.
TEST_F(GpuWriteBufferPadded, WritesDataThenZeroTail) {
  struct Case {
    std::string name;
    std::uint64_t offset;
    std::size_t length;
    std::uint64_t zeros_after;  // tail bytes that must read 0
    std::size_t chunks;         // staging chunks the belt owns afterwards
  };
  // In the first case data fills bytes 8 to 13 and zeros fill 14 and 15. An empty write must
  // return before it reaches the belt, so no chunk exists afterwards.
  const std::vector<Case> cases = {
      {"6 bytes at 8 cover 8..15", 8, 6, 2, 1},
      {"nothing queued for 0 bytes", 20, 0, 0, 0},
      {"12 bytes need no padding", 4, 12, 0, 1},
      {"1 byte at 28 pads to the end", 28, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::byte> initial(32, std::byte{0xEE});
    auto target = device_.create_buffer_init("test::target", initial,
                                             gfx::BufferUsage::CopyDst | gfx::BufferUsage::CopySrc);
    ASSERT_TRUE(target);
    // A fresh belt for each case keeps the chunk counts independent.
    gfx::StagingBelt belt(device_, 1024);
    auto encoder = device_.create_command_encoder();
    ASSERT_TRUE(encoder);
    std::vector<std::byte> data(c.length);
    // Values start at 1, so a data byte can't be mistaken for the zero tail or, at these lengths,
    // for the 0xEE background.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::byte(i + 1);
    write_buffer_padded(belt, *encoder, *target, c.offset, data);
    EXPECT_EQ(belt.chunk_count(), c.chunks);
    belt.finish();
    ASSERT_TRUE(queue_.submit(encoder->finish()));
    belt.recall();

    const std::vector<std::byte> got = read_back(*target, 32);
    for (std::uint64_t i = 0; i < 32; ++i) {
      // Bytes outside the data and its tail must keep the initial value, which catches a write
      // that starts too early or pads too far.
      std::byte expected{0xEE};
      if (i >= c.offset && i < c.offset + c.length) {
        expected = std::byte(i - c.offset + 1);
      } else if (i >= c.offset + c.length && i < c.offset + c.length + c.zeros_after) {
        expected = std::byte{0};
      }
      EXPECT_EQ(got[i], expected) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace gpu
