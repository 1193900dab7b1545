// libFuzzer entry for the FBX reader program's own work, run in this
// process so that the sanitizers watch it: the parse, the conversion into
// the adapter and the encoding of the answer, which the importer then
// decodes. The `fbx_fuzz` target runs the reader as the program does, in a
// process of its own, where a memory error of this program's code is only a
// failed import.
//
// The reader program exists to contain the parser's own failures: a crash
// inside the parser, a parse past the reader's processor time, an
// allocation past its memory limit. None of them is a finding here either,
// and neither may they end this process. So each input is first read by a
// copy of this process (fork), which tells step by step how far it got:
// - it ends on a crash in the parse or in the release of the parser's
//   scene: the parser's failure, contained as by the reader; the input goes
//   no further;
// - it is ended for the reader's processor time: contained the same way;
// - it ends on a crash in the conversion or the encoding, which are this
//   program's code, or it finishes: the input is then read again here,
//   where libFuzzer sees the conversion's coverage and a crash is a finding.
// Memory is held to the reader's limit in both (an allocation past it fails
// as in the reader, whose address space is limited).
//
// The copy lives on from input to input (a copy made for each input would
// take a hundred times as long as the parse), and a new one is made when it
// ends. A crash of a copy that has read other inputs before may come from
// damage the parser did then without crashing; a crash in this program's
// code is therefore tried again in a new copy, and counts only when that one
// crashes too.
//
// Each input is read twice this way, as a full import and mesh only. With
// the reader's processor time of up to 68 s for the longest input (4 KiB),
// the target runs with a time-out long enough for both reads of both kinds
// (the target's options in CMakeLists.txt).
//
// Sections: the reader's work, the copy that tries inputs first, here.

#include "duviraza/scene/format_fbx/assimp_reader.hpp"
#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "duviraza/scene/tests/test_allocator.hpp"
#include "fuzz_scene.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <vector>

// Present only when the target runs under a sanitizer.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

// The parser leaks on some damaged files; in the reader program that memory
// goes back with the process, and it is not this program's to release. (The
// leaks of this program's own code are still reported when the fuzzer ends.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

using namespace duviraza::scene::fbx;
using duviraza::scene::fuzz::check;

// ---- The reader's work -------------------------------------------------------

// How far the work on one input got, as the copy reports it.
enum class Step : char { Parse = 'p', Convert = 'c', Release = 'r', Encode = 'e', Done = 'd' };

bool is_the_parsers(Step step) { return step == Step::Parse || step == Step::Release; }

// The encoded answer, collected.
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

// The reader's work on `bytes` in the steps `read_fbx_scene` takes, each
// announced to `reached` before it starts; the scene, none when the parse
// failed or memory ran out. Memory is held to the reader's limit.
template <class Reached>
std::optional<FbxScene> read_in_steps(std::span<const std::uint8_t> bytes, bool mesh_only, Reached&& reached) {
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

// The answer of the reader for `scene`, as the importer receives it.
std::vector<std::uint8_t> encode(const FbxScene& scene) {
  ByteSink sink;
  check(encode_fbx_scene(scene, sink));
  return sink.bytes();
}

// ---- The copy that tries inputs first -----------------------------------------

enum class Trial {
  Contained,  // the parser failed, as the reader program contains it
  Finished,   // the reader's work finished
  Crashed,    // the conversion or the encoding crashed
};

bool send_all(int fd, const void* data, std::size_t n) {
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

bool receive_all(int fd, void* data, std::size_t n) {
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

// A request: the mode (1 mesh only), the input's length (8 bytes), the input.
// The answer: one byte per step.
[[noreturn]] void serve_as_copy(int fd) {
  // What ends the copy is told by its steps: libFuzzer's handlers, which
  // would save the input as a finding of their own, and the sanitizers'
  // reports are not wanted here.
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGALRM, SIGINT, SIGTERM, SIGXCPU, SIGUSR1, SIGUSR2})
    std::signal(sig, SIG_DFL);
  if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  auto report = [fd](Step step) {
    const char c = static_cast<char>(step);
    send_all(fd, &c, 1);
  };
  for (;;) {
    std::uint8_t mesh_only = 0;
    std::uint64_t size = 0;
    if (!receive_all(fd, &mesh_only, 1) || !receive_all(fd, &size, sizeof size)) ::_exit(0);
    std::vector<std::uint8_t> bytes(size);
    if (!receive_all(fd, bytes.data(), bytes.size())) ::_exit(0);
    // The reader's processor time for this read, on top of what the copy
    // has spent so far.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto spent = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    const auto budget = static_cast<rlim_t>(fbx_parse_cpu_limit(bytes).count());
    const rlimit cpu{spent + budget, spent + budget + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const auto scene = read_in_steps(bytes, mesh_only != 0, report);
    if (scene) {
      report(Step::Encode);
      encode(*scene);
    }
    report(Step::Done);
  }
}

// The copy of this process that reads inputs first, made when needed.
class TrialCopy {
 public:
  TrialCopy(const TrialCopy&) = delete;
  TrialCopy& operator=(const TrialCopy&) = delete;
  static TrialCopy& instance() {
    static TrialCopy copy;
    return copy;
  }

  /// Reads `bytes` in the copy and tells how that went.
  Trial run(std::span<const std::uint8_t> bytes, bool mesh_only) {
    const bool fresh = pid_ < 0;
    const Trial trial = run_once(bytes, mesh_only);
    if (trial != Trial::Crashed || fresh) return trial;
    return run_once(bytes, mesh_only);
  }

 private:
  TrialCopy() = default;

  void start() {
    int fds[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    pid_ = ::fork();
    check(pid_ >= 0);
    if (pid_ == 0) {
      ::close(fds[0]);
      serve_as_copy(fds[1]);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }

  // Ends the copy (it may have ended already) and reaps it; its status.
  int stop() {
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) check(errno == EINTR);
    pid_ = -1;
    return status;
  }

  bool send_request(std::span<const std::uint8_t> bytes, bool mesh_only) {
    if (pid_ < 0) start();
    const std::uint8_t mode = mesh_only ? 1 : 0;
    const std::uint64_t size = bytes.size();
    return send_all(fd_, &mode, 1) && send_all(fd_, &size, sizeof size) && send_all(fd_, bytes.data(), bytes.size());
  }

  Trial run_once(std::span<const std::uint8_t> bytes, bool mesh_only) {
    using Clock = std::chrono::steady_clock;
    // A copy that has ended since its last read is replaced.
    if (!send_request(bytes, mesh_only)) {
      ::kill(pid_, SIGKILL);
      stop();
      check(send_request(bytes, mesh_only));
    }
    // The copy waits for nothing; the reader's clock limit stays as a guard.
    const auto deadline = Clock::now() + fbx_parse_wall_limit(fbx_parse_cpu_limit(bytes));
    std::optional<Step> last;
    bool timed_out = false;
    while (last != Step::Done) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        timed_out = true;
        break;
      }
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left, 60'000)));
      check(polled >= 0 || errno == EINTR);
      if (polled <= 0) continue;
      char c = 0;
      const ssize_t n = ::recv(fd_, &c, 1, 0);
      if (n == 1) last = static_cast<Step>(c);
      else if (n == 0 || errno != EINTR) break;
    }
    if (last == Step::Done) return Trial::Finished;
    // The copy ended before the end of the read, or is ended now.
    ::kill(pid_, SIGKILL);
    const int status = stop();
    // Ended for its processor time (or clock time), as the reader would be.
    if (timed_out || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)))
      return Trial::Contained;
    check(last.has_value());
    return is_the_parsers(*last) ? Trial::Contained : Trial::Crashed;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

// ---- Here --------------------------------------------------------------------

void read_here(std::span<const std::uint8_t> bytes, bool mesh_only) {
  const auto scene = read_in_steps(bytes, mesh_only, [](Step) {});
  if (!scene) return;
  const std::vector<std::uint8_t> answer = encode(*scene);
  check(answer.size() == fbx_scene_wire_size(*scene));
  // The importer reads the answer back into the same scene.
  auto decoded = decode_fbx_scene(std::span<const std::uint8_t>(answer));
  check(decoded.has_value());
  check(encode(*decoded) == answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool mesh_only : {false, true}) {
    const Trial trial = TrialCopy::instance().run(bytes, mesh_only);
    if (trial == Trial::Contained) continue;
    read_here(bytes, mesh_only);
    // The crash of the copy came back here, where the sanitizers report
    // it; should it not, the input is a finding all the same.
    check(trial != Trial::Crashed);
  }
  return 0;
}
