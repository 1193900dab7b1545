/*
 * Writes byte ranges of any length to GPU buffers whose copies need whole 4-byte words. One
 * overload records the copy through a staging belt and aborts the program on failure, and the
 * other goes through the queue and returns the error. Both do nothing for empty data and use a
 * zero-filled temporary only when the length needs rounding up.
 */
#include "gpu/write_buffer_padded.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "gfx/resources.hpp"
#include "gfx/staging_belt.hpp"

namespace gpu {
namespace {

[[noreturn]] void stop(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

void write_aligned(gfx::StagingBelt& belt, gfx::CommandEncoder& encoder, const gfx::Buffer& target,
                   std::uint64_t offset, std::span<const std::byte> data) {
  auto view = belt.write_buffer(encoder, target, offset, data.size());
  if (!view) stop("Staging write failed: ", view.error().message);
  // The belt promises a view of exactly the asked size; anything else would
  // copy stale staging bytes into the target.
  if (view->size() != data.size()) {
    stop("assertion failed: staging view length == write length", "");
  }
  std::memcpy(view->data(), data.data(), data.size());
}

}  // namespace

// Only the length is padded, so the offset must already be a multiple of 4; the belt refuses
// others, which ends the program here. The zero tail overwrites up to three target bytes after the
// data: 6 bytes at offset 8 also clear bytes 14 and 15.
void write_buffer_padded(gfx::StagingBelt& belt, gfx::CommandEncoder& encoder, const gfx::Buffer& target,
                         std::uint64_t offset, std::span<const std::byte> data) {
  if (data.empty()) return;
  const std::uint64_t padded = padded_length(data.size());
  if (padded == data.size()) {
    write_aligned(belt, encoder, target, offset, data);
    return;
  }
  // Copy transfers move whole 4-byte words; the tail is zero.
  std::vector<std::byte> copy(padded, std::byte{0});
  std::memcpy(copy.data(), data.data(), data.size());
  // The temporary may go out of scope on return, because its bytes have been copied into the
  // staging view by then.
  write_aligned(belt, encoder, target, offset, copy);
}

std::expected<void, gfx::Error> write_buffer_padded(const gfx::Queue& queue, const gfx::Buffer& target,
                                                    std::uint64_t offset, std::span<const std::byte> data) {
  if (data.empty()) return {};
  const std::uint64_t padded = padded_length(data.size());
  if (padded == data.size()) return queue.write_buffer(target, offset, data);
  std::vector<std::byte> copy(padded, std::byte{0});
  std::memcpy(copy.data(), data.data(), data.size());
  return queue.write_buffer(target, offset, copy);
}

}  // namespace gpu
