#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gfx/flags.hpp"
#include "gfx/resources.hpp"
#include "gfx/types.hpp"

namespace gfx {
class Device;
}  // namespace gfx

// Typed GPU buffers created with their whole contents: made mapped, filled
// with one copy and unmapped, sized for at least one element so that an
// empty list still binds. Main thread (the device's thread).
namespace gpu {

/// Why a buffer was not made.
struct BufferError {
  /// "GPU buffer <label> needs <n> bytes, exceeding the device allocation
  /// limit of <limit> bytes", or the device's refusal.
  std::string message;
};

/// The text of a buffer that does not fit the device.
std::string buffer_limit_message(std::string_view label, std::uint64_t size, std::uint64_t limit);

/// A labelled buffer of fixed-size elements.
struct GpuBuffer {
  std::optional<std::string> label;
  gfx::Buffer buffer;
  /// Elements written.
  std::uint64_t len = 0;
  /// Elements allocated: max(1, len).
  std::uint64_t capacity = 0;
  gfx::BufferUsages usage;

  /// A buffer of max(1, n) elements of `element_size` bytes holding
  /// `contents` (n x `element_size` bytes, or shorter: the rest is zero),
  /// with `usage` plus COPY_DST. Errors: the size exceeds the device's
  /// maximum buffer size (refused before anything is made), or the device
  /// refuses the buffer.
  static std::expected<GpuBuffer, BufferError> create_filled(const gfx::Device& device, std::string_view label,
                                                             std::uint64_t n, std::uint64_t element_size,
                                                             std::span<const std::byte> contents,
                                                             gfx::BufferUsages usage);

  /// `create_filled` for a list of u32.
  static std::expected<GpuBuffer, BufferError> from_u32_slice(const gfx::Device& device,
                                                              std::span<const std::uint32_t> data,
                                                              gfx::BufferUsages usage, std::string_view label);
};

}  // namespace gpu
