#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "gpu/growable_buffer.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// The GPU arrays of the draw lists: records and points in growable storage
// buffers that are replaced only when a write outgrows them. Main thread.
namespace draw {

/// What writing an array did to its buffer.
enum class BufferWrite : std::uint8_t {
  Nothing,   ///< no elements: nothing written, the stored length is 0
  Written,   ///< written into the existing buffer
  Replaced,  ///< a larger buffer was made: bind groups that use it must be rebuilt
};

/// A storage buffer (storage and copy destination) for `element_size`-byte
/// elements with room for one, labelled `label` ("ShapeDrawList_ParamsBuffer",
/// "ShapeDrawList_VertexBuffer", "ImageDrawList_ParamsBuffer"). Ends the
/// program when even one element exceeds the device's limits.
gpu::GrowableGpuBuffer create_storage_array(const gfx::Device& device, std::string label, std::uint64_t element_size);

/// Writes `count` elements (`bytes`, count x element size long) at offset 0
/// through `queue`, zero-padded to whole 4-byte words, after replacing the
/// buffer when `count` exceeds its capacity (capacity max(n, min(next power
/// of two of n, limit / element size)); beyond the device's largest buffer
/// the program ends with "GPU buffer <label> needs <n> bytes, exceeding the
/// device allocation limit of <limit> bytes"). Stores `count` as the length.
BufferWrite write_array(gpu::GrowableGpuBuffer& buffer, const gfx::Device& device, const gfx::Queue& queue,
                        std::span<const std::byte> bytes, std::uint64_t count);

}  // namespace draw
