/*
 * Turns a block of host bytes into a finished GPU buffer in one call. The size is checked against
 * the device limit first, then the buffer is created mapped, filled and unmapped. Failures come
 * back as a BufferError, unlike in the growable buffers, which use the same limit text to end the
 * program.
 */
#include "gpu/buffer.hpp"

#include <algorithm>
#include <cstring>

#include "gfx/device.hpp"

namespace gpu {

std::string buffer_limit_message(std::string_view label, std::uint64_t size, std::uint64_t limit) {
  return "GPU buffer " + std::string(label) + " needs " + std::to_string(size) +
         " bytes, exceeding the device allocation limit of " + std::to_string(limit) + " bytes";
}

std::expected<GpuBuffer, BufferError> GpuBuffer::create_filled(const gfx::Device& device, std::string_view label,
                                                               std::uint64_t n, std::uint64_t element_size,
                                                               std::span<const std::byte> contents,
                                                               gfx::BufferUsages usage) {
  const std::uint64_t capacity = std::max<std::uint64_t>(1, n);
  // The check divides the limit instead of multiplying: with a limit of 1000 and 12-byte elements
  // the quotient is 83, so 83 elements pass and 84 are refused.
  const std::uint64_t limit = device.limits().max_buffer_size;
  // capacity x element_size must not wrap before it is compared.
  if (element_size != 0 && capacity > limit / element_size) {
    // Serves the message only; a product that would wrap is reported as UINT64_MAX.
    const std::uint64_t size = capacity > UINT64_MAX / element_size ? UINT64_MAX : capacity * element_size;
    return std::unexpected(BufferError{buffer_limit_message(label, size, limit)});
  }
  const std::uint64_t size = capacity * element_size;
  usage |= gfx::BufferUsage::CopyDst;
  auto created = device.create_buffer({label, size, usage, true});
  if (!created) return std::unexpected(BufferError{"GPU buffer " + std::string(label) + ": " + created.error().message});
  const std::span<std::byte> mapped = created->mapped_range();
  // Contents longer than the buffer are cut off here, without an error.
  const std::size_t bytes = std::min<std::size_t>(contents.size(), mapped.size());
  if (bytes > 0) std::memcpy(mapped.data(), contents.data(), bytes);
  // The GPU may not use a buffer while it is mapped, so this comes before the handle is given out.
  created->unmap();
  return GpuBuffer{std::string(label), *created, n, capacity, usage};
}

std::expected<GpuBuffer, BufferError> GpuBuffer::from_u32_slice(const gfx::Device& device,
                                                                std::span<const std::uint32_t> data,
                                                                gfx::BufferUsages usage, std::string_view label) {
  return create_filled(device, label, data.size(), sizeof(std::uint32_t), std::as_bytes(data), usage);
}

}  // namespace gpu
