#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "gfx/error.hpp"

namespace gfx {
class StagingBelt;
class CommandEncoder;
class Buffer;
class Queue;
}  // namespace gfx

namespace gpu {

/// Copies `data` into `target` at byte `offset` through `belt`: the copy is
/// recorded into `encoder` and takes effect when the encoder's commands run,
/// after the caller has called `belt.finish()` and submitted. A length that is
/// not a multiple of 4 is extended with 1 to 3 zero bytes, which overwrite the
/// target bytes after the data; an empty `data` queues nothing. `offset` must
/// be a multiple of 4. A staging view of another length than asked, or a belt
/// that cannot hand out memory, ends the program (broken invariant / out of
/// memory). Main thread (the device's thread).
void write_buffer_padded(gfx::StagingBelt& belt, gfx::CommandEncoder& encoder, const gfx::Buffer& target,
                         std::uint64_t offset, std::span<const std::byte> data);

/// As above through `queue`: the bytes are taken now and land in `target`
/// before the next submission runs. Errors: the queue's (`OutOfMemory` for
/// its staging copy). Main thread.
std::expected<void, gfx::Error> write_buffer_padded(const gfx::Queue& queue, const gfx::Buffer& target,
                                                    std::uint64_t offset, std::span<const std::byte> data);

/// The length of a padded write: `length` rounded up to a multiple of 4.
constexpr std::uint64_t padded_length(std::uint64_t length) { return (length + 3) & ~std::uint64_t{3}; }

}  // namespace gpu
