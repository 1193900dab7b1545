/*
 * Streams host data into GPU buffers through reusable mapped chunks. write_buffer reserves a
 * slice, records its copy into the target and returns the slice, which the caller must fill before
 * the encoder's work is submitted. Each batch runs write_buffer, finish, submission, then recall,
 * since recall tags chunks with the device's latest submission.
 */
#include "gfx/staging_belt.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "gfx/detail/objects.hpp"

namespace gfx {

// Chunk life: free -> active (being written) -> closed (finish) -> in flight
// (recall, tagged with the last submission) -> free (that submission done).
struct StagingBelt::State {
  struct Chunk {
    Buffer buffer;
    std::uint64_t offset = 0;  // next free byte while active
    SubmissionIndex submission = 0;
  };

  Device device;
  std::uint64_t chunk_size = 0;
  std::vector<Chunk> free_chunks;
  std::vector<Chunk> active_chunks;
  std::vector<Chunk> closed_chunks;
  std::vector<Chunk> in_flight_chunks;
};

StagingBelt::StagingBelt(Device device, std::uint64_t chunk_size) : state_(std::make_unique<State>()) {
  state_->device = std::move(device);
  state_->chunk_size = std::max<std::uint64_t>(chunk_size, 4);
}
StagingBelt::StagingBelt(StagingBelt&&) noexcept = default;
StagingBelt& StagingBelt::operator=(StagingBelt&&) noexcept = default;
StagingBelt::~StagingBelt() = default;

std::expected<std::span<std::byte>, Error> StagingBelt::write_buffer(CommandEncoder& encoder, const Buffer& target,
                                                                     std::uint64_t offset, std::uint64_t size) {
  State& state = *state_;
  // Checking the offset first keeps the subtraction from wrapping. For a 16-byte target, 12 bytes
  // at 8 fail because only 8 remain.
  if (size == 0 || size % 4 != 0 || offset % 4 != 0 || offset > target.size() || size > target.size() - offset) {
    return std::unexpected(Error{ErrorKind::InvalidValue,
                                 fmt::format("Staging write of {} bytes at {} into a buffer of {} bytes", size, offset,
                                             target.size())});
  }
  auto fits = [&](const State::Chunk& chunk) { return chunk.buffer.size() - chunk.offset >= size; };
  auto active = std::find_if(state.active_chunks.begin(), state.active_chunks.end(), fits);
  if (active == state.active_chunks.end()) {
    auto free = std::find_if(state.free_chunks.begin(), state.free_chunks.end(), fits);
    if (free != state.free_chunks.end()) {
      state.active_chunks.push_back(std::move(*free));
      state.free_chunks.erase(free);
    } else {
      // An oversized write gets a chunk of its own size. Only the configured size can need
      // rounding, as size is already a multiple of 4: 10 becomes 12.
      std::uint64_t chunk_size = std::max(state.chunk_size, size);
      chunk_size = (chunk_size + 3) / 4 * 4;
      auto buffer = state.device.create_buffer(
          {"gfx::staging_belt::chunk", chunk_size, BufferUsage::MapWrite | BufferUsage::CopySrc, true});
      if (!buffer) return std::unexpected(buffer.error());
      state.active_chunks.push_back({std::move(*buffer), 0, 0});
    }
    // Both branches append, which may reallocate the vector, so the iterator is taken again from
    // the end.
    active = std::prev(state.active_chunks.end());
  }
  State::Chunk& chunk = *active;
  // Chunks are never unmapped here, so a recycled one can be written again without a new mapping.
  std::span<std::byte> view = chunk.buffer.mapped_range().subspan(chunk.offset, size);
  encoder.copy_buffer_to_buffer(chunk.buffer, chunk.offset, target, offset, size);
  chunk.offset += size;
  return view;
}

void StagingBelt::finish() {
  State& state = *state_;
  // Partly filled chunks close too, so later writes cannot touch memory that this batch's copies
  // read.
  for (State::Chunk& chunk : state.active_chunks) state.closed_chunks.push_back(std::move(chunk));
  state.active_chunks.clear();
}

void StagingBelt::recall() {
  State& state = *state_;
  detail::DeviceObject& device = *state.device.owner()->device;
  for (State::Chunk& chunk : state.closed_chunks) {
    // Recalling before the submission would store an older index and could free the chunk too
    // early.
    chunk.submission = device.last_submitted;
    state.in_flight_chunks.push_back(std::move(chunk));
  }
  state.closed_chunks.clear();
  SubmissionIndex done = device.completed();
  // Unfinished chunks move to the front. With done at 7, tags 6, 8, 7 leave 8 in flight and free
  // the others.
  auto finished = std::stable_partition(state.in_flight_chunks.begin(), state.in_flight_chunks.end(),
                                        [&](const State::Chunk& chunk) { return chunk.submission > done; });
  for (auto it = finished; it != state.in_flight_chunks.end(); ++it) {
    // Rewinding makes the whole chunk available to the next fit test.
    it->offset = 0;
    state.free_chunks.push_back(std::move(*it));
  }
  state.in_flight_chunks.erase(finished, state.in_flight_chunks.end());
}

std::size_t StagingBelt::chunk_count() const {
  const State& state = *state_;
  return state.free_chunks.size() + state.active_chunks.size() + state.closed_chunks.size() +
         state.in_flight_chunks.size();
}

}  // namespace gfx
