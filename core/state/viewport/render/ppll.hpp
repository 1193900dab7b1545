#pragma once

#include <cstdint>
#include <optional>

#include "gfx/binding.hpp"
#include "gfx/resources.hpp"

namespace gfx {
class CommandEncoder;
class Device;
}  // namespace gfx

// A panel's per-pixel linked lists, the order-independent transparency of
// the 3D scene: one list head per pixel, a pool of nodes handed out by an
// atomic counter, and an overflow word set by fragments that found the pool
// empty. Made for one render size and remade when the size changes. Main
// thread.
namespace core::state::viewport {

/// The largest node pool: 128 MiB of 12-byte nodes.
inline constexpr std::uint64_t kPpllNodeBytesLimit = 134217728;

/// The buffers and bind groups of one render size (`size_key` = height x
/// 65536 + width). Every buffer has usage STORAGE | COPY_DST.
struct PpllBuffers {
  gfx::Buffer head_buffer;      ///< "state::viewport::ppll::head_buffer": 4 bytes per pixel
  gfx::Buffer node_buffer;      ///< "state::viewport::ppll::node_buffer": 12 bytes per node
  gfx::Buffer counter_buffer;   ///< "state::viewport::ppll::counter_buffer": 4 bytes
  gfx::Buffer overflow_buffer;  ///< "state::viewport::ppll::overflow_buffer": 4 bytes
  gfx::BindGroupLayout bind_group_layout;
  /// Head, nodes, counter and overflow, read-write (the collect pass).
  gfx::BindGroup bind_group;
  gfx::BindGroupLayout resolve_bind_group_layout;
  /// Head and nodes, read-only (the list resolve pass).
  gfx::BindGroup resolve_bind_group;
  std::uint32_t size_key = 0;
  std::uint32_t capacity = 0;

  /// The node pool for `size_key` on a device whose storage bindings and
  /// buffers reach `limit` bytes (the smaller of the two): at most 128 MiB
  /// and at most eight nodes per pixel; 0 when the heads or a single node do
  /// not fit or the size has no pixel. Pure.
  static std::uint32_t node_capacity(std::uint32_t size_key, std::uint64_t limit);

  /// Makes the buffers, layouts and bind groups for `size_key`; none when
  /// `node_capacity` is 0 or the device refuses an object (reported on
  /// standard error).
  static std::optional<PpllBuffers> create(const gfx::Device& device, std::uint32_t size_key);

  /// Records the per-frame clears: heads, counter and overflow to zero. The
  /// node pool is not cleared: with the heads zero its old nodes are
  /// unreachable.
  void reset(gfx::CommandEncoder& encoder) const;
};

}  // namespace core::state::viewport
