// The trial program of the `scene_fbx_reader` fuzz target: it reads each
// input before the target does (fbx_reader_fuzz.cpp says why) and tells step
// by step how far it got, so that the target learns whether an input ended
// it in the parser's code or in this program's. The target starts it with
// posix_spawn (a fresh program, never a copy of the fuzzer's process, whose
// other threads may hold locks that a copy would wait on for ever) and it
// lives on from input to input until it ends or the target does.
//
// Its standard input is its end of a stream socket: a request is the mode
// (1 mesh only), the input's length (8 bytes) and the input; the answer is
// one byte per step (`Step`). It ends when the target closes its end.

#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "fbx_reader_steps.hpp"
#include "support/sanitizer.hpp"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#ifdef QUODA_UNDER_ASAN
// The parser's memory errors on damaged files are what the trial is there
// to contain, as the reader program does: the target learns of them from the
// step the trial ended in, not from a report, so reports are not symbolised
// (that takes far longer than the parse) and leaks are not looked for. A
// single allocation past the fuzzer's memory limit (4 GiB, the target's
// options in CMakeLists.txt) ends the trial, as it ends the fuzzer.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:symbolize=0:max_allocation_size_mb=4096";
}
#endif

namespace {

using namespace duviraza::scene::fbx;
using namespace duviraza::scene::fbx::fuzz;

constexpr int kChannel = STDIN_FILENO;

void report(Step step) {
  const char c = static_cast<char>(step);
  send_all(kChannel, &c, 1);
}

// Each read may spend the reader's processor time for its input on top of
// what the trial has spent so far (rounded up to the next second); the
// system then ends the trial with SIGXCPU, as it ends the reader.
void limit_processor_time(std::span<const std::uint8_t> bytes) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto spent = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  const auto budget = static_cast<rlim_t>(fbx_parse_cpu_limit(bytes).count());
  const rlimit cpu{spent + budget, spent + budget + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
}

}  // namespace

int main() {
  // A crash here is an expected outcome, not something to keep.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  for (;;) {
    std::uint8_t mesh_only = 0;
    std::uint64_t size = 0;
    if (!receive_all(kChannel, &mesh_only, 1) || !receive_all(kChannel, &size, sizeof size)) return 0;
    std::vector<std::uint8_t> bytes(size);
    if (!receive_all(kChannel, bytes.data(), bytes.size())) return 0;
    limit_processor_time(bytes);
    const auto scene = read_in_steps(bytes, mesh_only != 0, report);
    if (scene) {
      report(Step::Encode);
      encode(*scene);
    }
    report(Step::Done);
  }
}
