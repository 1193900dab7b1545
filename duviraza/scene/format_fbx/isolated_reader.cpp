#include "duviraza/scene/format_fbx/isolated_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "duviraza/scene/format_fbx/assimp_reader.hpp"
#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "duviraza/scene/format_fbx/spawn_program.hpp"
#include "support/sanitizer.hpp"

// The two sides of one parse: the importer starts the reader program (its
// main is `run_fbx_reader`) with the file's bytes as its standard input and
// a pipe as its standard output. The reader's answer is one status byte,
// then either the scene's byte length (8 bytes) and the encoded scene
// (status 1) or the parser's error text (status 0). The importer decodes the
// scene as it arrives; the scene's trailer tells a complete answer from one
// cut short by the reader's death, even when the reader's exit status cannot
// be collected (a process that ignores SIGCHLD has its children reaped for
// it).
//
// Sections: shared pieces, the reader's side, the importer's side.
//
// The reader's file name and its folder below the root of a build tree or
// an installation come from the build that puts it there (the module's
// CMakeLists.txt).
#ifndef QUODA_FBX_READER_NAME
#error "the build names the FBX reader program"
#endif

namespace duviraza::scene::fbx {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- Shared pieces ---------------------------------------------------------------

constexpr std::uint8_t kParseFailed = 0;
constexpr std::uint8_t kParsed = 1;
constexpr std::string_view kMeshOnly = "mesh-only";
constexpr std::string_view kFull = "full";
constexpr std::size_t kChunk = std::size_t{1} << 16;

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// A file descriptor of this process, closed when the holder goes.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// ---- The reader's side -----------------------------------------------------------

std::vector<std::uint8_t> read_to_end(int fd) {
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[kChunk];
  for (;;) {
    const ssize_t k = ::read(fd, buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + k);
  }
}

// The encoded scene written to a file descriptor as it is made, through a
// buffer of fixed size: the reader never holds the scene twice.
class FdSink final : public FbxWireSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (used_ + bytes.size() > sizeof buffer_) {
      if (!flush()) return false;
      if (bytes.size() >= sizeof buffer_) return write_all(fd_, bytes.data(), bytes.size());
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
  }
  bool flush() { return write_all(fd_, buffer_, std::exchange(used_, 0)); }

 private:
  int fd_;
  std::uint8_t buffer_[kChunk];
  std::size_t used_ = 0;
};

// Set when an allocation failed, however the parser went on from there
// (the library turns the exception into a parse error of its own).
bool reader_ran_out_of_memory = false;

void note_failed_allocation() {
  reader_ran_out_of_memory = true;
  throw std::bad_alloc();
}

// The answer to a parse that needed more memory than the reader allows
// itself; written without allocating, since allocation just failed.
bool write_out_of_memory(int fd, std::uint64_t memory_limit) {
  char text[96];
  text[0] = static_cast<char>(kParseFailed);
  const int n = std::snprintf(text + 1, sizeof text - 1, "the FBX parser ran out of memory (limit %llu MiB)",
                              static_cast<unsigned long long>(memory_limit >> 20));
  const std::size_t length = 1 + static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 2));
  return write_all(fd, reinterpret_cast<const std::uint8_t*>(text), length);
}

// ---- The importer's side ---------------------------------------------------------

std::string describe_signal(int sig) {
  const char* name = sigabbrev_np(sig);
  return std::string("the FBX parser stopped on damaged data (signal ") + (name ? std::string("SIG") + name : "") +
         (name ? ", " : "") + std::to_string(sig) + ")";
}

std::string out_of_time(std::chrono::seconds limit) {
  return "the FBX parser stopped on damaged data (no answer within " + std::to_string(limit.count()) + " s)";
}

std::string start_failed(int error) { return std::string("could not start the FBX parser: ") + std::strerror(error); }

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The reader's answer as it arrives through the pipe, until `deadline`.
// As a source of scene bytes it gives exactly the scene's length that the
// answer announced (`expect`).
class AnswerPipe final : public FbxWireSource {
 public:
  AnswerPipe(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  /// The pipe ended: the reader closed it, or it failed.
  bool ended() const { return ended_; }
  /// The deadline came before the bytes asked for.
  bool timed_out() const { return timed_out_; }

  /// Reads exactly `out.size()` bytes; false when the pipe ended first.
  bool read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
      if (begin_ < end_) {
        const std::size_t n = std::min(out.size(), end_ - begin_);
        std::memcpy(out.data(), buffer_ + begin_, n);
        begin_ += n;
        out = out.subspan(n);
      } else if (out.size() >= sizeof buffer_) {
        // Large arrays go straight to their place in the scene.
        const std::size_t n = receive(out.data(), out.size());
        if (n == 0) return false;
        out = out.subspan(n);
      } else {
        begin_ = 0;
        end_ = receive(buffer_, sizeof buffer_);
        if (end_ == 0) return false;
      }
    }
    return true;
  }

  /// Appends the rest of the answer to `text`; false when it holds more
  /// than `most` bytes, or when the deadline came first.
  bool read_rest(std::string& text, std::uint64_t most) {
    for (;;) {
      if (begin_ == end_) {
        begin_ = 0;
        end_ = receive(buffer_, sizeof buffer_);
        if (end_ == 0) return !timed_out_;
      }
      if (end_ - begin_ > most - text.size()) return false;
      text.append(reinterpret_cast<const char*>(buffer_ + begin_), end_ - begin_);
      begin_ = end_;
    }
  }

  void expect(std::uint64_t scene_bytes) { remaining_ = scene_bytes; }

  bool read(std::span<std::uint8_t> out) override {
    if (out.size() > remaining_ || !read_exact(out)) return false;
    remaining_ -= out.size();
    return true;
  }
  std::uint64_t remaining() const override { return remaining_; }

 private:
  // Up to `n` bytes from the pipe, waiting until the deadline; 0 when it
  // ended or the deadline came.
  std::size_t receive(std::uint8_t* p, std::size_t n) {
    while (!ended_ && !timed_out_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) {
        timed_out_ = true;
        break;
      }
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
      if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
      const ssize_t k = polled < 0 ? -1 : ::read(fd_, p, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        ended_ = true;
        break;
      }
      return static_cast<std::size_t>(k);
    }
    return 0;
  }

  int fd_;
  Clock::time_point deadline_;
  std::uint8_t buffer_[kChunk];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t remaining_ = 0;
  bool ended_ = false;
  bool timed_out_ = false;
};

// What the reader answered, as far as it was read.
struct Answer {
  enum class Kind { Nothing, Scene, ParseError, Unusable, TimedOut };
  Kind kind = Kind::Nothing;
  std::optional<FbxScene> scene;
  std::string text;  // the parser's error, or why the answer cannot be used
};

Answer read_answer(AnswerPipe& pipe, std::uint64_t most) {
  Answer answer;
  const auto stop = [&](Answer::Kind kind, std::string text) {
    answer.kind = pipe.timed_out() ? Answer::Kind::TimedOut : kind;
    answer.text = std::move(text);
    return std::move(answer);
  };
  std::uint8_t status = 0;
  if (!pipe.read_exact({&status, 1})) return stop(Answer::Kind::Nothing, {});
  if (status != kParsed && status != kParseFailed)
    return stop(Answer::Kind::Unusable, "the FBX parser's answer is damaged (status " + std::to_string(status) + ")");
  if (status == kParseFailed) {
    if (!pipe.read_rest(answer.text, most))
      return stop(Answer::Kind::Unusable, "the FBX parser's answer is larger than its limit of " + mebibytes(most));
    answer.kind = Answer::Kind::ParseError;
    return answer;
  }
  std::uint64_t length = 0;
  if (!pipe.read_exact({reinterpret_cast<std::uint8_t*>(&length), sizeof length}))
    return stop(Answer::Kind::Unusable, "the FBX parser's answer is incomplete: the scene bytes end early");
  if (length > most)
    return stop(Answer::Kind::Unusable, "the FBX parser's answer is larger than its limit of " + mebibytes(most));
  pipe.expect(length);
  try {
    auto scene = decode_fbx_scene(pipe);
    if (!scene) return stop(Answer::Kind::Unusable, "the FBX parser's answer is incomplete: " + scene.error());
    answer.scene = std::move(*scene);
  } catch (const std::bad_alloc&) {
    return stop(Answer::Kind::Unusable, "the FBX parser's answer does not fit in memory (" + mebibytes(length) + ")");
  }
  std::uint8_t more = 0;
  if (pipe.read_exact({&more, 1})) {
    answer.scene.reset();
    return stop(Answer::Kind::Unusable, "the FBX parser's answer goes on past its scene");
  }
  answer.kind = pipe.timed_out() ? Answer::Kind::TimedOut : Answer::Kind::Scene;
  return answer;
}

// How the reader ended.
struct ReaderEnd {
  bool timed_out = false;  // killed at the deadline
  bool known = false;      // `status` and `cpu` hold what the system reported
  int status = 0;
  std::chrono::microseconds cpu{0};
};

// The reader process from its start until it is reaped. However the
// importer leaves (an early return, an exception), a reader still unreaped
// is killed and reaped then.
class ReaderProcess {
 public:
  explicit ReaderProcess(pid_t pid) : pid_(pid) {}
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;
  ~ReaderProcess() { kill(); }

  /// Ends the reader now, if it has not been reaped yet.
  void kill() {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    reap(0);
  }

  /// Waits for the reader's end until `deadline`, then kills it.
  ReaderEnd wait_until(Clock::time_point deadline) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
      if (reap(WNOHANG) || reaped_) return end_;
      if (Clock::now() >= deadline) {
        kill();
        end_.timed_out = true;
        return end_;
      }
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
      pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
  }

 private:
  // True when the reader was reaped now; a reader reaped by the system (a
  // process that ignores SIGCHLD) counts as reaped with its end unknown.
  bool reap(int options) {
    int status = 0;
    rusage usage{};
    pid_t waited;
    do {
      waited = ::wait4(pid_, &status, options, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0) return false;
    reaped_ = true;
    if (waited != pid_) return false;
    end_.known = true;
    end_.status = status;
    const auto micros = [](const timeval& t) {
      return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    end_.cpu = micros(usage.ru_utime) + micros(usage.ru_stime);
    return true;
  }

  pid_t pid_;
  bool reaped_ = false;
  ReaderEnd end_;
};

// The file's bytes where the reader can read them as its standard input:
// an anonymous in-memory file, so the reader sees exactly the bytes this
// process read, whatever happens to the file meanwhile.
std::expected<int, int> bytes_as_file(std::span<const std::uint8_t> bytes) {
  OwnedFd fd(::memfd_create("quoda-fbx-input", MFD_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  if (!write_all(fd.get(), bytes.data(), bytes.size()) || ::lseek(fd.get(), 0, SEEK_SET) != 0)
    return std::unexpected(errno ? errno : EIO);
  return fd.release();
}

// Starts `run.program` with `input` as its standard input and `output` as
// its standard output; it keeps this process's standard error.
std::expected<pid_t, int> spawn_reader(const FbxReaderRun& run, bool mesh_only, int input, int output) {
  const std::string program = run.program.string();
  const std::string mode(mesh_only ? kMeshOnly : kFull);
  const std::string limit = std::to_string(run.memory_limit);
  const char* argv[] = {program.c_str(), mode.c_str(), limit.c_str(), nullptr};
  return spawn_program(argv, input, output, -1);
}

// Lowers the reader's limit `resource` to `soft` and `hard` (a lower limit
// it inherited stays). Set from here rather than by the reader itself, so
// that it holds whatever the started program does. 0, or the error.
int lower_limit(pid_t pid, decltype(RLIMIT_CPU) resource, rlim_t soft, rlim_t hard) {
  rlimit current{};
  // A reader that has already ended has nothing left to limit.
  if (::prlimit(pid, resource, nullptr, &current) != 0) return errno == ESRCH ? 0 : errno;
  rlimit lowered{std::min(current.rlim_cur, soft), std::min(current.rlim_max, hard)};
  lowered.rlim_cur = std::min(lowered.rlim_cur, lowered.rlim_max);
  if (::prlimit(pid, resource, &lowered, nullptr) != 0) return errno == ESRCH ? 0 : errno;
  return 0;
}

// At `cpu_limit` of processor time the system sends the reader SIGXCPU,
// which ends it; one that survives the signal is killed a second later. A
// crash leaves no core file: it is an expected outcome here, not something
// to keep.
int limit_reader(pid_t pid, std::chrono::seconds cpu_limit) {
  const auto seconds = static_cast<rlim_t>(std::max<std::int64_t>(cpu_limit.count(), 1));
  if (const int e = lower_limit(pid, RLIMIT_CPU, seconds, seconds + 1)) return e;
  return lower_limit(pid, RLIMIT_CORE, 0, 0);
}

bool ended_by_cpu_limit(const ReaderEnd& end, std::chrono::seconds cpu_limit) {
  if (!end.known || !WIFSIGNALED(end.status)) return false;
  const int sig = WTERMSIG(end.status);
  return sig == SIGXCPU || (sig == SIGKILL && end.cpu >= cpu_limit);
}

bool is_executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

FbxReaderRun fbx_reader_run(fs::path program, std::span<const std::uint8_t> bytes) {
  const std::chrono::seconds cpu = fbx_parse_cpu_limit(bytes);
  return FbxReaderRun{std::move(program), cpu, fbx_parse_wall_limit(cpu), fbx_parse_memory_limit(bytes.size())};
}

std::vector<fs::path> fbx_reader_candidates(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  return {folder.parent_path() / QUODA_FBX_READER_SUBDIR / QUODA_FBX_READER_NAME, folder / QUODA_FBX_READER_NAME};
}

std::expected<fs::path, std::string> find_fbx_reader_program() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    for (const fs::path& candidate : fbx_reader_candidates(exe))
      if (is_executable_file(candidate)) return candidate;
  return std::unexpected(std::string("could not start the FBX parser: its program " QUODA_FBX_READER_NAME " is missing"));
}

std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes, bool mesh_only,
                                                             const FbxReaderRun& run) {
  const auto deadline = Clock::now() + run.wall_limit;
  const auto wall_seconds = std::chrono::ceil<std::chrono::seconds>(run.wall_limit);
  auto input_fd = bytes_as_file(bytes);
  if (!input_fd) return std::unexpected(start_failed(input_fd.error()));
  OwnedFd input(*input_fd);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(start_failed(errno));
  OwnedFd answer_fd(fds[0]), answer_end(fds[1]);
  const auto pid = spawn_reader(run, mesh_only, input.get(), answer_end.get());
  // The reader holds its own copies; with this end closed the pipe ends
  // when the reader does.
  input.reset();
  answer_end.reset();
  if (!pid) return std::unexpected(start_failed(pid.error()));
  ReaderProcess reader(*pid);
  if (const int e = limit_reader(*pid, run.cpu_limit)) return std::unexpected(start_failed(e));

  AnswerPipe pipe(answer_fd.get(), deadline);
  Answer answer = read_answer(pipe, run.memory_limit);
  if (answer.kind == Answer::Kind::TimedOut) return std::unexpected(out_of_time(wall_seconds));
  // An answer refused before its end: the reader has nothing more to say
  // that could be used.
  if (answer.kind == Answer::Kind::Unusable && !pipe.ended()) {
    reader.kill();
    return std::unexpected(std::move(answer.text));
  }
  answer_fd.reset();
  const ReaderEnd end = reader.wait_until(deadline);
  if (end.timed_out) return std::unexpected(out_of_time(wall_seconds));
  if (ended_by_cpu_limit(end, run.cpu_limit)) return std::unexpected(out_of_time(run.cpu_limit));
  if (end.known && WIFSIGNALED(end.status)) return std::unexpected(describe_signal(WTERMSIG(end.status)));
  switch (answer.kind) {
    case Answer::Kind::Scene: return std::move(*answer.scene);
    case Answer::Kind::Nothing: return std::unexpected(std::string("the FBX parser ended without an answer"));
    default: return std::unexpected(std::move(answer.text));
  }
}

int run_fbx_reader(int argc, const char* const* argv) {
  // A crash of the parser is an expected outcome here, not something to
  // keep: no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (argc != 3) return 2;
  const std::string_view mode = argv[1];
  const std::string_view limit_text = argv[2];
  std::uint64_t memory_limit = 0;
  const auto [end, error] = std::from_chars(limit_text.data(), limit_text.data() + limit_text.size(), memory_limit);
  if ((mode != kMeshOnly && mode != kFull) || error != std::errc() || end != limit_text.data() + limit_text.size())
    return 2;
#ifndef QUODA_UNDER_SANITIZER
  // Set before a byte of the file is read: whatever the parser then
  // allocates counts against it. A lower limit the user set stays.
  rlimit address_space{};
  if (::getrlimit(RLIMIT_AS, &address_space) != 0) return 1;
  if (address_space.rlim_max == RLIM_INFINITY || memory_limit < address_space.rlim_max)
    address_space.rlim_max = memory_limit;
  address_space.rlim_cur = address_space.rlim_max;
  if (::setrlimit(RLIMIT_AS, &address_space) != 0) return 1;
#endif
  std::set_new_handler(note_failed_allocation);
  try {
    std::expected<FbxScene, std::string> parsed;
    {
      const std::vector<std::uint8_t> bytes = read_to_end(STDIN_FILENO);
      parsed = read_fbx_scene(bytes, mode == kMeshOnly);
    }
    if (reader_ran_out_of_memory) throw std::bad_alloc();
    if (!parsed) {
      const std::uint8_t head = kParseFailed;
      return write_all(STDOUT_FILENO, &head, 1) &&
                     write_all(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(parsed.error().data()),
                               parsed.error().size())
                 ? 0
                 : 1;
    }
    // The scene is encoded as it is written, after its length: nothing is
    // allocated from here on.
    const std::uint8_t head = kParsed;
    const std::uint64_t length = fbx_scene_wire_size(*parsed);
    FdSink out(STDOUT_FILENO);
    const bool written = out.write({&head, 1}) &&
                         out.write({reinterpret_cast<const std::uint8_t*>(&length), sizeof length}) &&
                         encode_fbx_scene(*parsed, out) && out.flush();
    return written ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return write_out_of_memory(STDOUT_FILENO, memory_limit) ? 0 : 1;
  }
}

}  // namespace duviraza::scene::fbx
