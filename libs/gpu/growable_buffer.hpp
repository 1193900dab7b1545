#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/flags.hpp"
#include "gfx/resources.hpp"
#include "gfx/types.hpp"

namespace gfx {
class Device;
}  // namespace gfx

// GPU buffers of fixed-size elements that grow by powers of two within the
// device's limits, and the capacity rule they follow. Main thread (the
// device's thread), except the pure capacity rule.
namespace gpu {

/// The device limits that decide the capacity of a growable GPU buffer.
struct BufferLimits {
  std::uint64_t max_buffer_size = 0;
  std::uint64_t max_storage_binding_size = 0;
};

/// Capacity in elements of a growable GPU buffer for `n` elements of `element_size`
/// bytes: max(n, min(next power of two of n, L / element_size)), where L is the
/// maximum buffer size, lowered to the storage binding limit for storage buffers.
/// Ends the program with "GPU buffer <label> needs <size> bytes, exceeding the
/// device allocation limit of <limit> bytes" when the capacity does not fit the
/// maximum buffer size. Pure apart from that; any thread.
std::uint64_t growable_capacity(std::uint64_t n, std::uint64_t element_size, bool storage,
                                const BufferLimits& limits, std::string_view label);

/// A labelled GPU buffer of fixed-size elements whose capacity grows to the
/// next power of two within the device limits. Main thread.
struct GrowableGpuBuffer {
  std::string label;
  gfx::Buffer buffer;
  std::uint64_t size = 0;  ///< bytes
  gfx::BufferUsages usage;
  std::uint64_t length = 0;    ///< elements in use
  std::uint64_t capacity = 0;  ///< elements the buffer holds
  std::uint64_t element_size = 0;

  /// A buffer for `n` elements of `element_size` bytes by the capacity rule
  /// (`growable_capacity`), not mapped. Ends the program when the size
  /// exceeds the device's maximum buffer size or the device refuses the
  /// memory.
  static GrowableGpuBuffer create(const gfx::Device& device, std::string label, std::uint64_t element_size,
                                  std::uint64_t n, gfx::BufferUsages usage);
  /// A buffer of exactly `capacity` elements (a capacity the caller worked out
  /// with `growable_capacity`), not mapped. Ends the program when the device
  /// refuses the memory.
  static GrowableGpuBuffer with_capacity(const gfx::Device& device, std::string label, std::uint64_t element_size,
                                         std::uint64_t capacity, gfx::BufferUsages usage);
  /// Replaces the buffer by a larger one when `n` exceeds the capacity (the old
  /// content is not kept). Returns true when the buffer was replaced.
  bool reserve(const gfx::Device& device, std::uint64_t n);
};

}  // namespace gpu
