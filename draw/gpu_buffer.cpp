/*
 * Creates growable storage buffers and copies whole arrays into them. A write checks the byte
 * count, grows the buffer if needed, uploads, and only then records the new length; a size
 * mismatch or a failed upload ends the program.
 */
#include "draw/gpu_buffer.hpp"

#include <fmt/format.h>

#include "gfx/device.hpp"
#include "gpu/write_buffer_padded.hpp"
#include "toolkit/core/fatal.hpp"

namespace draw {

gpu::GrowableGpuBuffer create_storage_array(const gfx::Device& device, std::string label, std::uint64_t element_size) {
  return gpu::GrowableGpuBuffer::create(device, std::move(label), element_size, 1,
                                   gfx::BufferUsage::Storage | gfx::BufferUsage::CopyDst);
}

BufferWrite write_array(gpu::GrowableGpuBuffer& buffer, const gfx::Device& device, const gfx::Queue& queue,
                        std::span<const std::byte> bytes, std::uint64_t count) {
  if (bytes.size() != count * buffer.element_size)
    toolkit::core::fatal(fmt::format("GPU buffer {} written with {} bytes for {} elements", buffer.label,
                                     bytes.size(), count));
  if (count == 0) {
    buffer.length = 0;
    return BufferWrite::Nothing;
  }
  // Has to come before the upload, since it may swap the buffer for a larger one. Old contents
  // need not survive, as the write starts at offset 0 and covers all elements.
  const bool replaced = buffer.reserve(device, count);
  if (auto written = gpu::write_buffer_padded(queue, buffer.buffer, 0, bytes); !written)
    toolkit::core::fatal(fmt::format("GPU buffer {} could not be written: {}", buffer.label, written.error().message));
  buffer.length = count;
  return replaced ? BufferWrite::Replaced : BufferWrite::Written;
}

}  // namespace draw
