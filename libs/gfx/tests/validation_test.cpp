#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

#include <vulkan/vulkan.h>

#include "gfx/detail/objects.hpp"
#include "gfx/gfx.hpp"
#include "gpu_fixture.hpp"

namespace gfx {
namespace {

class GpuValidation : public testing::GpuTest {};

// The fixture's failure on validation messages is only worth something if
// messages arrive: misuse Vulkan on purpose underneath the layer.
TEST_F(GpuValidation, MessagesReachTheCallback) {
  ASSERT_TRUE(messages_->empty());
  VkDevice device = device_.owner()->device->device;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = 0;  // invalid: buffers must not be empty
  info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  if (vkCreateBuffer(device, &info, nullptr, &buffer) == VK_SUCCESS && buffer != VK_NULL_HANDLE) {
    vkDestroyBuffer(device, buffer, nullptr);
  }
  EXPECT_FALSE(messages_->empty());
  EXPECT_GE(instance_.validation_message_count(), 1u);
  messages_->clear();  // expected here; not a failure of the test
}

// A fixture whose own member keeps the device alive past TearDown, as derived
// fixtures do, with a Vulkan buffer that nobody destroys: the validation layer
// reports it only when the device goes, which must still fail the test.
class LeakingFixture : public testing::GpuTest {
 public:
  void run() {
    SetUp();
    auto kept = device_.create_buffer({"test::kept", 16, BufferUsage::Storage});
    ASSERT_TRUE(kept);
    kept_ = *kept;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 16;
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VkBuffer leaked = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(device_.owner()->device->device, &info, nullptr, &leaked), VK_SUCCESS);
    TearDown();
  }

 private:
  void TestBody() override {}
  Buffer kept_;
};

TEST(GpuValidationAtDestruction, AnObjectLeftAliveFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        auto fixture = std::make_unique<LeakingFixture>();
        fixture->run();
        fixture.reset();
      },
      "has not been destroyed");
}

}  // namespace
}  // namespace gfx
