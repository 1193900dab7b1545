#pragma once

// A device with the validation layers on for GPU tests. Any validation
// message fails the test, including those reported while the device and the
// instance are destroyed (objects left alive).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/gfx.hpp"

namespace gfx::testing {

/// The device limits a program asks for: WebGPU's defaults, brought within
/// what the adapter offers.
inline Limits limits_within(const Limits& supported) { return clamp_limits(Limits{}, supported); }

template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span(values));
}

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto messages = messages_;
    auto instance = Instance::create({true, [messages](std::string_view m) { messages->emplace_back(m); }});
    ASSERT_TRUE(instance) << instance.error().message;
    instance_ = *instance;
    auto adapter = instance_.request_adapter();
    ASSERT_TRUE(adapter) << adapter.error().message;
    adapter_ = *adapter;
    auto device = adapter_.request_device({"test::device", {}, limits_within(adapter_.limits())});
    ASSERT_TRUE(device) << device.error().message;
    device_ = device->first;
    queue_ = device->second;
  }

  // The check runs in the destructor: by then the test body, TearDown and the
  // members of derived fixtures are gone, and dropping the fixture's own
  // handles here destroys the device and the instance, whose validation
  // reports objects still alive.
  ~GpuTest() override {
    queue_ = {};
    device_ = {};
    adapter_ = {};
    instance_ = {};
    for (const std::string& message : *messages_) ADD_FAILURE() << "Vulkan validation: " << message;
  }

  /// Copies `size` bytes of `buffer` into a mappable buffer, submits and reads them.
  std::vector<std::byte> read_back(const Buffer& buffer, std::uint64_t size) {
    auto staging = device_.create_buffer({"test::read_back", size, BufferUsage::MapRead | BufferUsage::CopyDst});
    EXPECT_TRUE(staging);
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    encoder->copy_buffer_to_buffer(buffer, 0, *staging, 0, size);
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    auto mapped = staging->map_read(0, size);
    EXPECT_TRUE(mapped);
    std::vector<std::byte> out(mapped->begin(), mapped->end());
    staging->unmap();
    return out;
  }

  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  Instance instance_;
  Adapter adapter_;
  Device device_;
  Queue queue_;
};

}  // namespace gfx::testing
