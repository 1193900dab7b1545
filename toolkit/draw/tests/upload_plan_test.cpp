/*
 * Checks how the upload of a layer's clips and shapes is planned, without a GPU device. Each test
 * fills a LayerShapes, passes it to plan_layer_upload with the storage state that exists so far,
 * and compares the returned capacities, writes and creation flags. Tests that need a second frame
 * turn the first plan into a storage state with after(). Planning also clears the layer's dirty
 * marks, so the order of calls on one layer matters.
 */
#include <gtest/gtest.h>

#include "test_helpers.hpp"
#include "toolkit/draw/renderer/layer_shapes.hpp"

namespace toolkit::draw {
namespace {

using testing::rect_shape;
using testing::recording;

const gpu::BufferLimits kLimits{1ull << 28, 1ull << 27};

// Stands in for carrying out the plan. A capacity the plan leaves unset keeps its old value,
// because that buffer stays in use.
GpuShapeStorageState after(const LayerUploadPlan& plan, GpuShapeStorageState s) {
  s.has_layout = true;
  if (plan.new_clip_capacity) s.clip_capacity = plan.new_clip_capacity;
  if (plan.new_shape_capacity) s.shape_capacity = plan.new_shape_capacity;
  if (plan.create_bind_group) s.has_bind_group = true;
  return s;
}

TEST(LayerUpload, LayerWithoutShapesGetsLayoutAndClipBufferOnly) {
  LayerShapes layer;
  const LayerUploadPlan plan = plan_layer_upload(layer, {}, kLimits);
  EXPECT_TRUE(plan.create_layout);
  EXPECT_EQ(plan.new_clip_capacity, 32u);
  EXPECT_EQ(plan.clip_length, 32u);
  EXPECT_TRUE(plan.stop_after_clips);
  EXPECT_EQ(plan.new_shape_capacity, std::nullopt);
  EXPECT_FALSE(plan.create_bind_group);
}

TEST(LayerUpload, CapacitiesFollowThePowerOfTwoRule) {
  struct Row {
    const char* name;
    std::size_t shapes;
    std::size_t pages;
    std::uint64_t shape_capacity;
    std::uint64_t clip_capacity;
  };
  // Three shapes round up to 4. Clip capacity counts 32 per page with a minimum of one page, so
  // zero pages still give 32 and two give 64.
  const Row rows[] = {
      {"one shape", 1, 0, 1, 32},
      {"three shapes", 3, 1, 4, 32},
      {"two clip pages", 2, 2, 2, 64},
  };
  for (const Row& r : rows) {
    LayerShapes layer;
    layer.presented = recording(std::vector<Shape>(r.shapes, rect_shape(0, 0, 1, 1)));
    layer.clip_pages.resize(r.pages, ClipPage{{}, true, true});
    const LayerUploadPlan plan = plan_layer_upload(layer, {}, kLimits);
    EXPECT_EQ(plan.new_shape_capacity, r.shape_capacity) << r.name;
    EXPECT_EQ(plan.new_clip_capacity, r.clip_capacity) << r.name;
    EXPECT_EQ(plan.clip_writes.size(), r.pages) << r.name;
    EXPECT_EQ(plan.shape_writes, (std::vector<BufferWrite>{{0, 0, r.shapes}})) << r.name;
    EXPECT_TRUE(plan.create_bind_group) << r.name;
  }
}

TEST(LayerUpload, SteadyFramesWriteOnlyWhatChanged) {
  LayerShapes layer;
  layer.presented = recording(std::vector<Shape>(10, rect_shape(0, 0, 1, 1)));
  layer.overlay = recording({rect_shape(5, 5, 1, 1)});
  // The flags after the clips are in-use and dirty. Page 1 is dirty but unused, so it must not
  // cause a write in the steady frame below.
  layer.clip_pages = {ClipPage{{}, true, true}, ClipPage{{}, false, true}, ClipPage{{}, true, false}};
  GpuShapeStorageState gpu = after(plan_layer_upload(layer, {}, kLimits), {});

  LayerUploadPlan plan = plan_layer_upload(layer, gpu, kLimits);
  EXPECT_TRUE(plan.clip_writes.empty());
  EXPECT_TRUE(plan.shape_writes.empty()) << "unchanged content writes nothing";
  EXPECT_FALSE(plan.create_bind_group);
  EXPECT_FALSE(plan.create_layout);

  layer.clip_pages[2].dirty = true;
  layer.upload.dirty.mark(3);
  layer.upload.dirty.mark(7);
  layer.upload.overlay_dirty = true;
  plan = plan_layer_upload(layer, gpu, kLimits);
  // Page 2 starts at clip 2 * 32 = 64, and at 16 bytes per clip that is byte 1024.
  EXPECT_EQ(plan.clip_writes, (std::vector<BufferWrite>{{1024, 64, 32}}));
  // A shape takes 40 bytes, so shape 3 starts at byte 120 and shape 7 at 280. The overlay follows
  // the 10 presented shapes, which puts its shape at index 10, byte 400.
  EXPECT_EQ(plan.shape_writes,
            (std::vector<BufferWrite>{{120, 3, 1}, {280, 7, 1}, {400, 10, 1}}));
  EXPECT_TRUE(layer.upload.dirty.ranges().empty());
  EXPECT_FALSE(layer.upload.overlay_dirty);
}

TEST(LayerUpload, ReleasedResourcesAreRecreatedAndFullyWritten) {
  LayerShapes layer;
  layer.presented = recording(std::vector<Shape>(3, rect_shape(0, 0, 1, 1)));
  layer.overlay = recording({rect_shape(5, 5, 1, 1)});
  // In use but not dirty, so the write expected below can only come from the buffer being new.
  layer.clip_pages = {ClipPage{{}, true, false}};
  mark_gpu_released(layer);
  const LayerUploadPlan plan = plan_layer_upload(layer, {}, kLimits);
  EXPECT_TRUE(plan.create_layout);
  EXPECT_EQ(plan.clip_writes.size(), 1u) << "every in-use page, dirty or not";
  EXPECT_EQ(plan.shape_writes, (std::vector<BufferWrite>{{0, 0, 3}, {120, 3, 1}}));
  EXPECT_TRUE(plan.create_bind_group);
}

TEST(LayerUpload, GrowingReplacesTheShapeBuffer) {
  LayerShapes layer;
  layer.presented = recording(std::vector<Shape>(3, rect_shape(0, 0, 1, 1)));
  GpuShapeStorageState gpu = after(plan_layer_upload(layer, {}, kLimits), {});
  ASSERT_EQ(gpu.shape_capacity, 4u);
  layer.presented = recording(std::vector<Shape>(5, rect_shape(0, 0, 1, 1)));
  const LayerUploadPlan plan = plan_layer_upload(layer, gpu, kLimits);
  EXPECT_EQ(plan.new_shape_capacity, 8u);
  EXPECT_EQ(plan.shape_length, 5u);
  // The shape buffer was replaced, and a bind group made earlier would still refer to the old one.
  EXPECT_TRUE(plan.create_bind_group);
}

}  // namespace
}  // namespace toolkit::draw
