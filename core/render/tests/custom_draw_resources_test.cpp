/*
 * Checks the CPU-side contents of the frame and panel uniforms, then that the GPU buffers holding
 * them are written exactly when they should be. Expected data is written out as 32-bit words, so a
 * failure points to a word offset, and floats are compared by bit pattern. The GPU tests read
 * buffers back through the fixture's helpers, which borrow the slot briefly, because an update
 * that finds the slot borrowed gives up. To prove that an update skipped its write, a test first
 * overwrites the buffer with a pattern and looks for it afterwards.
 */
#include "core/render/custom_draw_resources.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"

namespace core::render {
namespace {

// The little-endian 32-bit words of some bytes.
std::vector<std::uint32_t> words(std::span<const std::byte> bytes) {
  // Bytes past the last whole word are dropped: 10 bytes give 2 words.
  std::vector<std::uint32_t> w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

template <class T>
std::vector<std::uint32_t> words_of(const T& value) {
  // Padding inside T would be compared too, so this suits types whose every byte is defined.
  return words(std::as_bytes(std::span(&value, 1)));
}

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(CustomDrawData, InitialContentNoPanelCanEqual) {
  // Twenty words are the 80 bytes that the GPU tests read back for this struct.
  std::vector<std::uint32_t> want(20, 0);
  for (int i : {0, 1, 4, 5}) want[i] = 0x4F800000u;  // 2^32
  for (int i : {2, 3, 6, 7}) want[i] = 0x2F800000u;  // 2^-32
  want[12] = 0x7F7FFFFFu;                             // the largest float
  EXPECT_EQ(words_of(CustomDrawData::initial()), want);
}

TEST(FrameData, SymmetryColoursAreTheAxisBytes) {
  struct Row {
    std::uint32_t packed;
    std::array<std::uint8_t, 4> rgba;
  };
  for (const Row& r : {Row{kSymmetryColorX, {190, 70, 70, 255}}, Row{kSymmetryColorY, {85, 150, 80, 255}},
                       Row{kSymmetryColorZ, {75, 100, 190, 255}}}) {
    std::array<std::uint8_t, 4> bytes;
    // Copying the bytes checks their order in memory, red first, rather than the numeric value of
    // the packed word.
    std::memcpy(bytes.data(), &r.packed, 4);
    EXPECT_EQ(bytes, r.rgba);
  }
}

class GpuCustomDrawResources : public gfx::testing::GpuTest {
 protected:
  std::vector<std::uint32_t> buffer_words(const gfx::Buffer& buffer, std::uint64_t size) {
    return words(read_back(buffer, size));
  }
  // The slot must already hold resources, since the optional inside it is dereferenced unchecked.
  std::vector<std::uint32_t> custom_draw_words(CustomDrawSlot& slot) {
    auto r = slot.borrow();
    return buffer_words((*r)->custom_draw_data_buffer, 80);
  }
  // Overwrites the GPU copy with a pattern, to see whether the next update
  // writes.
  void scribble(CustomDrawSlot& slot) {
    // The borrow ends with this function, leaving the slot free for the update that follows.
    auto r = slot.borrow();
    const std::vector<std::uint32_t> pattern(20, 0xDEADBEEFu);
    ASSERT_TRUE(queue_.write_buffer((*r)->custom_draw_data_buffer, 0, std::as_bytes(std::span(pattern))));
  }
};

TEST_F(GpuCustomDrawResources, CreatedFilledAndBindable) {
  CustomDrawResources r = CustomDrawResources::create(device_);
  EXPECT_EQ(buffer_words(r.frame_data_buffer, 400), std::vector<std::uint32_t>(100, 0));
  EXPECT_EQ(buffer_words(r.project_constants_buffer, 8), (std::vector<std::uint32_t>{bits(0.1f), bits(1000.0f)}));
  EXPECT_EQ(buffer_words(r.custom_draw_data_buffer, 80), words_of(CustomDrawData::initial()));
  EXPECT_TRUE(r.frame_data_bind_group.is_valid());
  EXPECT_TRUE(r.custom_draw_bind_group.is_valid());

  FrameData frame;
  // The size starts at byte 256, so its first float is word 256 / 4 = 64.
  frame.size = {640, 480, 1.0f / 640, 1.0f / 480};
  frame.viewport.symm_color_x = kSymmetryColorX;
  r.write_frame_data(queue_, frame);
  const std::vector<std::uint32_t> written = buffer_words(r.frame_data_buffer, 400);
  EXPECT_EQ(written[64], bits(640.0f)) << "size at byte 256";
  EXPECT_EQ(written[(304 + 72) / 4], kSymmetryColorX) << "symmetry X colour at byte 376";

  // The planes are written when they move by more than one float step.
  EXPECT_FALSE(r.update_project_constants(queue_, 0.1f + 1e-8f, 1000.0f));
  // Near 0.1 floats lie about 7.5e-9 apart, so adding 1e-8 lands on the very next one: a single
  // step, and the old value stays.
  EXPECT_EQ(buffer_words(r.project_constants_buffer, 8)[0], bits(0.1f));
  EXPECT_TRUE(r.update_project_constants(queue_, 0.5f, 80.0f));
  EXPECT_EQ(buffer_words(r.project_constants_buffer, 8), (std::vector<std::uint32_t>{bits(0.5f), bits(80.0f)}));
}

TEST_F(GpuCustomDrawResources, CustomDrawDataFollowsThePanelAndIsWrittenOnlyWhenItChanges) {
  CustomDrawSlot slot;
  const CustomDrawShape panel{10, 20, 300, 200, true, 128};
  update_custom_draw_data(slot, device_, queue_, 640, 480, panel);
  ASSERT_TRUE(slot.borrow()->has_value());
  // Window size and its inverse, panel size and its inverse, then the panel's origin in words 8
  // and 9; word 12 is the last field, 128, scaled to 0..1.
  std::vector<std::uint32_t> want = {bits(640),       bits(480),       bits(1.0f / 640), bits(1.0f / 480),
                                     bits(300),       bits(200),       bits(1.0f / 300), bits(1.0f / 200),
                                     bits(10),        bits(20),        0,                0,
                                     bits(128.0f / 255), 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(custom_draw_words(slot), want) << "the first update always writes";

  scribble(slot);
  update_custom_draw_data(slot, device_, queue_, 640, 480, panel);
  EXPECT_EQ(custom_draw_words(slot), std::vector<std::uint32_t>(20, 0xDEADBEEFu)) << "nothing changed: not written";

  CustomDrawShape moved = panel;
  moved.x = 11;
  update_custom_draw_data(slot, device_, queue_, 640, 480, moved);
  // Only word 8 differs from the first expectation, but all twenty must match, so the update has
  // to replace the whole scribbled pattern.
  want[8] = bits(11);
  EXPECT_EQ(custom_draw_words(slot), want);

  // A panel without width is written as it is, with an infinite inverse.
  CustomDrawShape flat = moved;
  flat.width = 0;
  update_custom_draw_data(slot, device_, queue_, 640, 480, flat);
  const std::vector<std::uint32_t> w = custom_draw_words(slot);
  EXPECT_EQ(w[4], bits(0.0f));
  EXPECT_EQ(w[6], bits(std::numeric_limits<float>::infinity()));
}

TEST_F(GpuCustomDrawResources, BusySlotsAndMissingRectanglesWriteNothing) {
  CustomDrawSlot slot;
  {
    // Kept alive across the update so that the slot is busy; the update reports this and leaves
    // the slot empty.
    auto held = slot.borrow();
    ::testing::internal::CaptureStderr();
    update_custom_draw_data(slot, device_, queue_, 640, 480, {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to borrow uniform resources\n");
    EXPECT_FALSE(held->has_value());
  }
  CustomDrawShape none;
  // With the slot free but no rectangle, the update still creates the resources before it gives
  // up, so the buffer keeps its initial content.
  none.has_physical_rect = false;
  ::testing::internal::CaptureStderr();
  update_custom_draw_data(slot, device_, queue_, 640, 480, none);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to get physical rect from shape in update_custom_draw_data\n");
  ASSERT_TRUE(slot.borrow()->has_value()) << "the resources are made first";
  EXPECT_EQ(custom_draw_words(slot), words_of(CustomDrawData::initial()));
}

}  // namespace
}  // namespace core::render
