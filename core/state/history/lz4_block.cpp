#include "core/state/history/lz4_block.hpp"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace core::state::history {

std::vector<std::uint8_t> compress_with_length(std::span<const std::uint8_t> content) {
  if (content.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
    std::fputs("LZ4 block content too large\n", stderr);
    std::abort();
  }
  const int n = static_cast<int>(content.size());
  std::vector<std::uint8_t> out(4 + static_cast<std::size_t>(LZ4_compressBound(n)));
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(content.size() >> (8 * i));
  const int written = LZ4_compress_default(reinterpret_cast<const char*>(content.data()),
                                           reinterpret_cast<char*>(out.data() + 4), n,
                                           static_cast<int>(out.size() - 4));
  // The bound above always suffices; zero would mean a broken library.
  if (written <= 0 && n > 0) {
    std::fputs("LZ4 compression failed\n", stderr);
    std::abort();
  }
  out.resize(4 + static_cast<std::size_t>(written));
  return out;
}

std::expected<std::vector<std::uint8_t>, Lz4FrameError> decompress_with_length(std::span<const std::uint8_t> framed,
                                                                               std::size_t max_length) {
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
  std::vector<std::uint8_t> out(announced);
  const int produced =
      LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                          static_cast<int>(block.size()), static_cast<int>(announced));
  if (produced < 0) return std::unexpected(Lz4FrameError::MalformedBlock);
  out.resize(static_cast<std::size_t>(produced));
  return out;
}

}  // namespace core::state::history
