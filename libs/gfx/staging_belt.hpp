#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "gfx/error.hpp"
#include "gfx/resources.hpp"

namespace gfx {

/// A pool of host-visible upload buffers ("chunks") for writes recorded into
/// a command encoder: `write_buffer` hands out a writable view and records
/// the copy into the target; the caller fills the view, calls `finish`,
/// submits the encoder, then calls `recall`, which returns chunks to the pool
/// once the GPU has consumed them. Holds its own handle of the device. Main
/// thread.
class StagingBelt {
 public:
  /// Chunks hold at least `chunk_size` bytes; a larger write gets a chunk of
  /// its own size. No chunk is created yet.
  StagingBelt(Device device, std::uint64_t chunk_size);
  StagingBelt(StagingBelt&&) noexcept;
  StagingBelt& operator=(StagingBelt&&) noexcept;
  ~StagingBelt();

  /// A view of exactly `size` bytes (a multiple of 4, above 0) that will be
  /// copied to `target` at `offset` (a multiple of 4) when `encoder` runs.
  /// The view is valid until `finish`. Errors: `InvalidValue` (alignment, or
  /// a range outside the target), `OutOfMemory` for a new chunk.
  std::expected<std::span<std::byte>, Error> write_buffer(CommandEncoder& encoder, const Buffer& target,
                                                          std::uint64_t offset, std::uint64_t size);

  /// Closes the chunks written since the last `finish`; call before submitting
  /// the encoders that hold their copies.
  void finish();

  /// Hands closed chunks back to the pool once the submissions made so far
  /// have finished on the GPU; call after submitting.
  void recall();

  /// Chunks the belt owns (free, active, closed or in flight).
  std::size_t chunk_count() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace gfx
