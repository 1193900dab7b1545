/*
 * Decides how large a growable buffer should be and replaces it when it is outgrown. Creation by
 * element count and later growth both go through reserve, and so through one capacity rule, while
 * with_capacity takes the caller's number as it is. The buffer handle, capacity and byte size
 * describe the same allocation and change together. Failures end the program, so callers have no
 * error to handle.
 */
#include "gpu/growable_buffer.hpp"

#include <algorithm>
#include <bit>

#include "gfx/device.hpp"
#include "gpu/buffer.hpp"
#include "support/fatal.hpp"

namespace gpu {
namespace {

gfx::Buffer make_unmapped(const gfx::Device& device, const std::string& label, std::uint64_t size,
                          gfx::BufferUsages usage) {
  auto created = device.create_buffer({label, size, usage, false});
  if (!created) support::fatal("GPU buffer " + label + " could not be created: " + created.error().message);
  return *created;
}

}  // namespace

std::uint64_t growable_capacity(std::uint64_t n, std::uint64_t element_size, bool storage,
                                const BufferLimits& limits, std::string_view label) {
  std::uint64_t limit = limits.max_buffer_size;
  if (storage) limit = std::min(limit, limits.max_storage_binding_size);
  const std::uint64_t pow2 = n <= 1 ? 1 : std::bit_ceil(n);
  // For 1500 storage elements of 40 bytes and a binding limit of 65536, pow2 is 2048 but only 1638
  // fit, so the capacity becomes 1638.
  const std::uint64_t by_limit = element_size == 0 ? pow2 : limit / element_size;
  // The limit only trims the spare room and never goes below n: 1700 such elements stay 1700,
  // although that exceeds the binding limit. The fatal check below looks at the maximum buffer
  // size alone.
  const std::uint64_t capacity = std::max(n, std::min(pow2, by_limit));
  // capacity × element_size, checked for overflow before comparing with the limit.
  const bool overflow = element_size != 0 && capacity > UINT64_MAX / element_size;
  const std::uint64_t size = overflow ? UINT64_MAX : capacity * element_size;
  if (overflow || size > limits.max_buffer_size)
    support::fatal(buffer_limit_message(label, size, limits.max_buffer_size));
  return capacity;
}

GrowableGpuBuffer GrowableGpuBuffer::create(const gfx::Device& device, std::string label,
                                            std::uint64_t element_size, std::uint64_t n, gfx::BufferUsages usage) {
  GrowableGpuBuffer b;
  b.label = std::move(label);
  b.usage = usage;
  b.element_size = element_size;
  // The new object has no valid buffer yet, so this allocates even for n = 0, giving one element.
  // The length stays 0.
  b.reserve(device, n);
  return b;
}

GrowableGpuBuffer GrowableGpuBuffer::with_capacity(const gfx::Device& device, std::string label,
                                                   std::uint64_t element_size, std::uint64_t capacity,
                                                   gfx::BufferUsages usage) {
  GrowableGpuBuffer b;
  b.label = std::move(label);
  b.usage = usage;
  b.element_size = element_size;
  // The product is not checked here, which is why the capacity should come from growable_capacity.
  b.buffer = make_unmapped(device, b.label, capacity * element_size, usage);
  b.capacity = capacity;
  b.size = capacity * element_size;
  return b;
}

bool GrowableGpuBuffer::reserve(const gfx::Device& device, std::uint64_t n) {
  if (buffer.is_valid() && n <= capacity) return false;
  const gfx::Limits& limits = device.limits();
  const BufferLimits buffer_limits{limits.max_buffer_size, limits.max_storage_buffer_binding_size};
  const std::uint64_t new_capacity =
      growable_capacity(n, element_size, usage.contains(gfx::BufferUsage::Storage), buffer_limits, label);
  // This is a new buffer, not a resized one. Bind groups made with the old handle still refer to
  // the old buffer, so a caller that gets true must rebuild them and write the contents again.
  buffer = make_unmapped(device, label, new_capacity * element_size, usage);
  capacity = new_capacity;
  size = new_capacity * element_size;
  return true;
}

}  // namespace gpu
