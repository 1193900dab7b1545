#pragma once

// The FBX reader program's work on one input in the steps it takes, as the
// `scene_fbx_reader` fuzz target (fbx_reader_fuzz.cpp) does it in its own
// process and its trial program (fbx_reader_trial.cpp) does it first, each
// step announced before it starts.

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/scene/format_fbx/assimp_reader.hpp"
#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "duviraza/scene/tests/test_allocator.hpp"
#include "fuzz_scene.hpp"

namespace duviraza::scene::fbx::fuzz {

/// How far the work on one input got: the trial program sends the letter of
/// each step before it takes it, and `Done` when it has finished.
enum class Step : char { Parse = 'p', Convert = 'c', Release = 'r', Encode = 'e', Done = 'd' };

/// The steps that run the parser's code: the parse and the release of the
/// parser's scene.
inline bool is_the_parsers(Step step) { return step == Step::Parse || step == Step::Release; }

/// Sends the `n` bytes at `data` on the stream socket `fd`, never raising
/// SIGPIPE; false when the other end has gone. The target and its trial
/// talk through one socket this way.
inline bool send_all(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

/// Receives exactly `n` bytes from the stream socket `fd` into `data`;
/// false at the end of the stream or on an error.
inline bool receive_all(int fd, void* data, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = ::recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

/// The encoded answer, collected.
class ByteSink final : public FbxWireSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

/// The reader's work on `bytes` in the steps `read_fbx_scene` takes, each
/// announced to `reached` before it starts; the scene, none when the parse
/// failed or memory ran out. Memory is held to the reader's limit (the test
/// allocator's budget: an allocation past it fails as in the reader, whose
/// address space is limited). Caller's thread, one at a time.
template <class Reached>
std::optional<FbxScene> read_in_steps(std::span<const std::uint8_t> bytes, bool mesh_only,
                                      Reached&& reached) {
  const test_allocator::AllocationBudget budget(fbx_parse_memory_limit(bytes.size()));
  try {
    std::optional<FbxScene> scene;
    reached(Step::Parse);
    {
      auto parse = FbxParse::create(bytes, mesh_only);
      if (!parse || budget.is_exceeded()) return std::nullopt;
      reached(Step::Convert);
      scene = parse->convert();
      reached(Step::Release);
    }
    if (budget.is_exceeded()) return std::nullopt;
    return scene;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

/// The answer of the reader for `scene`, as the importer receives it;
/// aborts when the encoder refuses the scene.
inline std::vector<std::uint8_t> encode(const FbxScene& scene) {
  ByteSink sink;
  duviraza::scene::fuzz::check(encode_fbx_scene(scene, sink));
  return sink.bytes();
}

}  // namespace duviraza::scene::fbx::fuzz
