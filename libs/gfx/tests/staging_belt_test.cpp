/*
 * Checks that StagingBelt carries CPU bytes into a target buffer and reuses its chunks. Views are
 * taken from the belt and filled, then the belt is finished, the encoder submitted and the chunks
 * recalled, in that order, before the target is read back. Requests that the belt must refuse
 * report InvalidValue and leave it without a chunk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/gfx.hpp"
#include "gpu_fixture.hpp"

namespace gfx {
namespace {

class GpuStagingBelt : public testing::GpuTest {};

// Values wrap at a byte: the 2048-byte write starts at 50, so its byte 206 holds 0.
void fill(std::span<std::byte> view, std::uint8_t first) {
  for (std::size_t i = 0; i < view.size(); ++i) view[i] = static_cast<std::byte>(first + i);
}

TEST_F(GpuStagingBelt, WritesThroughChunksAndRecyclesThem) {
  auto target = device_.create_buffer({"test::target", 4096, BufferUsage::CopyDst | BufferUsage::CopySrc});
  ASSERT_TRUE(target);
  StagingBelt belt(device_, 1024);
  EXPECT_EQ(belt.chunk_count(), 0u);

  struct Write {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint8_t first;
  };
  // The 2048-byte write is larger than a chunk and gets one of its own; the
  // small ones share the first chunk.
  const std::vector<Write> writes = {{0, 16, 1}, {16, 2048, 50}, {2064, 8, 200}, {4092, 4, 9}};
  // Each pattern shifts by one in the second round, so bytes left over from the first fail the
  // comparison. The chunk count must still be 2, which shows that no new chunks were made.
  for (int round = 0; round < 2; ++round) {
    auto encoder = device_.create_command_encoder();
    ASSERT_TRUE(encoder);
    for (const Write& write : writes) {
      auto view = belt.write_buffer(*encoder, *target, write.offset, write.size);
      ASSERT_TRUE(view) << view.error().message;
      ASSERT_EQ(view->size(), write.size);
      fill(*view, static_cast<std::uint8_t>(write.first + round));
    }
    belt.finish();
    ASSERT_TRUE(queue_.submit(encoder->finish()));
    belt.recall();
    EXPECT_EQ(belt.chunk_count(), 2u) << "round " << round;

    std::vector<std::byte> bytes = read_back(*target, 4096);
    for (const Write& write : writes) {
      for (std::uint64_t i = 0; i < write.size; ++i) {
        ASSERT_EQ(bytes[write.offset + i], static_cast<std::byte>(write.first + round + i))
            << "round " << round << " offset " << write.offset + i;
      }
    }
    ASSERT_TRUE(device_.poll(true));
    belt.recall();  // now finished: back to the pool, reused next round
  }
}

TEST_F(GpuStagingBelt, RefusesUnalignedOrOutsideWrites) {
  auto target = device_.create_buffer({"test::target", 64, BufferUsage::CopyDst});
  ASSERT_TRUE(target);
  StagingBelt belt(device_, 1024);
  auto encoder = device_.create_command_encoder();
  ASSERT_TRUE(encoder);
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
  };
  // The offset 68 is a multiple of 4, so only the range check can refuse it; likewise 60 + 8 = 68
  // passes the 64-byte end although both numbers are aligned.
  const Case cases[] = {{"empty", 0, 0}, {"odd size", 0, 6}, {"odd offset", 2, 4}, {"past the end", 60, 8},
                        {"offset past the end", 68, 4}};
  for (const Case& c : cases) {
    auto view = belt.write_buffer(*encoder, *target, c.offset, c.size);
    ASSERT_FALSE(view) << c.name;
    EXPECT_EQ(view.error().kind, ErrorKind::InvalidValue) << c.name;
  }
  EXPECT_EQ(belt.chunk_count(), 0u);
}

}  // namespace
}  // namespace gfx
