#include "core/state/history/lz4_block.hpp"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace core::state::history {

namespace {

// Frames `content` into `out` (grown to the bound when shorter) with LZ4's
// state `state`; returns the framed length. `LZ4_compress_fast_extState`
// at acceleration 1 resets the state first and writes exactly the bytes of
// `LZ4_compress_default`, which runs the same code on a state on its stack.
std::size_t frame_into(std::span<const std::uint8_t> content, void* state, std::vector<std::uint8_t>& out) {
  if (content.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
    std::fputs("LZ4 block content too large\n", stderr);
    std::abort();
  }
  const int n = static_cast<int>(content.size());
  const auto bound = static_cast<std::size_t>(LZ4_compressBound(n));
  if (out.size() < 4 + bound) out.resize(4 + bound);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(content.size() >> (8 * i));
  // The room given is the bound, never more, so that the library takes the
  // same path whatever the list's length.
  const int written = LZ4_compress_fast_extState(state, reinterpret_cast<const char*>(content.data()),
                                                 reinterpret_cast<char*>(out.data() + 4), n,
                                                 static_cast<int>(bound), 1);
  // The bound always suffices; zero would mean a broken library.
  if (written <= 0 && n > 0) {
    std::fputs("LZ4 compression failed\n", stderr);
    std::abort();
  }
  return 4 + static_cast<std::size_t>(written);
}

std::unique_ptr<std::uint64_t[]> new_state() {
  return std::make_unique_for_overwrite<std::uint64_t[]>((static_cast<std::size_t>(LZ4_sizeofState()) + 7) / 8);
}

}  // namespace

std::vector<std::uint8_t> compress_with_length(std::span<const std::uint8_t> content) {
  std::vector<std::uint8_t> out;
  out.resize(frame_into(content, new_state().get(), out));
  return out;
}

Lz4Framer::Lz4Framer() : state_(new_state()) {}
Lz4Framer::~Lz4Framer() = default;
Lz4Framer::Lz4Framer(Lz4Framer&&) noexcept = default;
Lz4Framer& Lz4Framer::operator=(Lz4Framer&&) noexcept = default;

std::span<const std::uint8_t> Lz4Framer::frame(std::span<const std::uint8_t> content, std::vector<std::uint8_t>& out) {
  const std::size_t n = frame_into(content, state_.get(), out);
  return {out.data(), n};
}

std::expected<std::vector<std::uint8_t>, Lz4FrameError> decompress_with_length(std::span<const std::uint8_t> framed,
                                                                               std::size_t max_length) {
  std::vector<std::uint8_t> out;
  auto content = decompress_with_length_into(framed, max_length, out);
  if (!content) return std::unexpected(content.error());
  out.resize(content->size());
  return out;
}

std::expected<std::span<std::uint8_t>, Lz4FrameError> decompress_with_length_into(
    std::span<const std::uint8_t> framed, std::size_t max_length, std::vector<std::uint8_t>& out) {
  if (framed.size() < 4) return std::unexpected(Lz4FrameError::Truncated);
  std::uint32_t announced = 0;
  for (int i = 0; i < 4; ++i) announced |= std::uint32_t{framed[static_cast<std::size_t>(i)]} << (8 * i);
  const std::span<const std::uint8_t> block = framed.subspan(4);
  // One block byte expands to at most 255 output bytes (a match length byte
  // of 255), plus the few bytes of the last sequence; a length beyond that
  // can only come from damage.
  const std::uint64_t expandable = std::uint64_t{block.size()} * 255 + 16;
  if (announced > max_length || announced > expandable ||
      block.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return std::unexpected(Lz4FrameError::TooLong);
  if (out.size() < announced) out.resize(announced);
  // The room given is the announced length, however long the list: a block
  // that would write past it is damaged.
  const int produced =
      LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                          static_cast<int>(block.size()), static_cast<int>(announced));
  if (produced < 0) return std::unexpected(Lz4FrameError::MalformedBlock);
  return std::span<std::uint8_t>(out.data(), static_cast<std::size_t>(produced));
}

}  // namespace core::state::history
