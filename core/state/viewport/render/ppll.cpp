/*
 * Sizes and creates the buffers of the per-pixel linked lists for one render size, and records
 * their clearing. The node count is worked out first, since a count of zero means that nothing is
 * created. The buffers come next, then the layouts, and last the two bind groups, which share the
 * same head and node buffers. The caller receives either the complete set or nothing.
 */
#include "core/state/viewport/render/ppll.hpp"

#include <algorithm>

#include "core/render/bind_group_layouts.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::viewport {

// 800 x 600 has 480000 pixels and gets eight nodes for each, 3840000 in all, if `limit` allows
// their 46080000 bytes. 1920 x 1080 would want 16588800 nodes, but the 128 MiB cap divided by 12
// allows no more than 11184810.
std::uint32_t PpllBuffers::node_capacity(std::uint32_t size_key, std::uint64_t limit) {
  // Two 16-bit sides multiply to just under 2^32, so the products with 4 and 8 below need 64 bits.
  // The result fits 32 bits again because of the cap on the pool.
  const std::uint64_t width = size_key & 0xFFFFu;
  const std::uint64_t height = size_key >> 16;
  const std::uint64_t pixels = width * height;
  if (pixels == 0 || limit < 12 || 4 * pixels > limit) return 0;
  return static_cast<std::uint32_t>(std::min(std::min(limit, kPpllNodeBytesLimit) / 12, 8 * pixels));
}

std::optional<PpllBuffers> PpllBuffers::create(const gfx::Device& device, std::uint32_t size_key) {
  const auto& limits = device.limits();
  // Head and node buffers are bound as storage, so each has to fit the binding limit as well as
  // the buffer limit.
  const std::uint64_t limit = std::min(limits.max_storage_buffer_binding_size, limits.max_buffer_size);
  const std::uint32_t capacity = node_capacity(size_key, limit);
  if (capacity == 0) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{size_key & 0xFFFFu} * (size_key >> 16);
  const gfx::BufferUsages usage = gfx::BufferUsage::Storage | gfx::BufferUsage::CopyDst;

  auto fail = [](const gfx::Error& e) {
    toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to create linked-list buffers: " + e.message);
    return std::optional<PpllBuffers>();
  };
  PpllBuffers out;
  out.size_key = size_key;
  out.capacity = capacity;
  auto head = device.create_buffer({"state::viewport::ppll::head_buffer", 4 * pixels, usage});
  if (!head) return fail(head.error());
  auto nodes = device.create_buffer({"state::viewport::ppll::node_buffer", 12 * std::uint64_t{capacity}, usage});
  if (!nodes) return fail(nodes.error());
  auto counter = device.create_buffer({"state::viewport::ppll::counter_buffer", 4, usage});
  if (!counter) return fail(counter.error());
  auto overflow = device.create_buffer({"state::viewport::ppll::overflow_buffer", 4, usage});
  if (!overflow) return fail(overflow.error());
  out.head_buffer = *head;
  out.node_buffer = *nodes;
  out.counter_buffer = *counter;
  out.overflow_buffer = *overflow;

  auto layout = device.create_bind_group_layout(render::ppll_bind_group_layout_descriptor());
  if (!layout) return fail(layout.error());
  auto resolve_layout = device.create_bind_group_layout(render::ppll_resolve_bind_group_layout_descriptor());
  if (!resolve_layout) return fail(resolve_layout.error());
  out.bind_group_layout = *layout;
  out.resolve_bind_group_layout = *resolve_layout;
  // The binding numbers must agree with those of the layout descriptor, and the same holds for the
  // resolve group below.
  auto group = device.create_bind_group({"state::viewport::ppll::bind_group",
                                         out.bind_group_layout,
                                         {{0, gfx::BufferBinding{out.head_buffer, 0, 0}},
                                          {1, gfx::BufferBinding{out.node_buffer, 0, 0}},
                                          {2, gfx::BufferBinding{out.counter_buffer, 0, 0}},
                                          {3, gfx::BufferBinding{out.overflow_buffer, 0, 0}}}});
  if (!group) return fail(group.error());
  auto resolve_group = device.create_bind_group({"state::viewport::ppll::resolve_bind_group",
                                                 out.resolve_bind_group_layout,
                                                 {{0, gfx::BufferBinding{out.head_buffer, 0, 0}},
                                                  {1, gfx::BufferBinding{out.node_buffer, 0, 0}}}});
  if (!resolve_group) return fail(resolve_group.error());
  out.bind_group = *group;
  out.resolve_bind_group = *resolve_group;
  return out;
}

// Only records the clears, so it has to come before the pass that fills the lists in the same
// encoder. Without it the counter would continue from the previous frame and the pool would run
// out.
void PpllBuffers::reset(gfx::CommandEncoder& encoder) const {
  encoder.clear_buffer(head_buffer);
  encoder.clear_buffer(counter_buffer);
  encoder.clear_buffer(overflow_buffer);
}

}  // namespace core::state::viewport
