#include "duviraza/scene/format_fbx/isolated_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "duviraza/scene/format_fbx/assimp_reader.hpp"
#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "support/sanitizer.hpp"

// The two sides of one parse: the importer starts the reader program (its
// main is `run_fbx_reader`) with the file's bytes as its standard input and
// a pipe as its standard output. The reader's answer is one status byte,
// then either the encoded scene (status 1) or the parser's error text
// (status 0). The importer reads it to the end of the pipe; the scene's
// trailer tells a complete answer from one cut short by the reader's death,
// even when the reader's exit status cannot be collected (a process that
// ignores SIGCHLD has its children reaped for it).
//
// The reader's file name, its folder below the root of a build tree or an
// installation, and its folder in this build tree come from the build that
// puts it there (the module's CMakeLists.txt).
#ifndef QUODA_FBX_READER_NAME
#error "the build names the FBX reader program"
#endif

extern char** environ;

namespace duviraza::scene::fbx {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kParseFailed = 0;
constexpr std::uint8_t kParsed = 1;
constexpr std::string_view kMeshOnly = "mesh-only";
constexpr std::string_view kFull = "full";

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
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t k = ::read(fd, buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + k);
  }
}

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

std::string start_failed(int error) { return std::string("could not start the FBX parser: ") + std::strerror(error); }

// Reads the reader's answer until the end of the pipe (the reader has
// ended, or the pipe failed) or `deadline`; false when the deadline came
// first.
bool read_message(int fd, std::chrono::steady_clock::time_point deadline, std::vector<std::uint8_t>& message) {
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    if (polled < 0) return true;
    const ssize_t k = ::read(fd, buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return true;
    message.insert(message.end(), buffer, buffer + k);
  }
}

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
// its standard output. posix_spawn runs nothing of this program's own
// between the new process's creation and its new image; the new process
// keeps standard error, closes every other file of this process, starts
// with every signal at its default action and none blocked, whatever this
// thread or its ancestors set.
std::expected<pid_t, int> spawn_reader(const FbxReaderRun& run, bool mesh_only, int input, int output) {
  const std::string program = run.program.string();
  const std::string mode(mesh_only ? kMeshOnly : kFull);
  const std::string limit = std::to_string(run.memory_limit);
  const char* argv[] = {program.c_str(), mode.c_str(), limit.c_str(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (const int e = ::posix_spawn_file_actions_init(&actions)) return std::unexpected(e);
  if (const int e = ::posix_spawnattr_init(&attr)) {
    ::posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(e);
  }
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  pid_t pid = -1;
  int e = ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  if (!e) e = ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (!e) e = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!e) e = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (!e) e = ::posix_spawnattr_setsigmask(&attr, &none);
  if (!e) e = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!e) e = ::posix_spawn(&pid, program.c_str(), &actions, &attr, const_cast<char* const*>(argv), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  if (e) return std::unexpected(e);
  return pid;
}

bool is_executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::chrono::milliseconds fbx_parse_time_limit(std::size_t file_bytes) {
  constexpr std::size_t kBytesPerSecond = std::size_t{8} << 20;
  return std::chrono::seconds(60) + std::chrono::seconds(file_bytes / kBytesPerSecond);
}

std::uint64_t fbx_parse_memory_limit(std::size_t file_bytes) {
  constexpr std::uint64_t kBase = std::uint64_t{2} << 30;
  constexpr std::uint64_t kPerByte = 64;
  const std::uint64_t bytes = file_bytes;
  if (bytes > (UINT64_MAX - kBase) / kPerByte) return UINT64_MAX;
  return kBase + bytes * kPerByte;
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
  const fs::path built = fs::path(QUODA_FBX_READER_BUILD_DIR) / QUODA_FBX_READER_NAME;
  if (is_executable_file(built)) return built;
  return std::unexpected(std::string("could not start the FBX parser: its program " QUODA_FBX_READER_NAME " is missing"));
}

std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes,
                                                             bool mesh_only) {
  auto program = find_fbx_reader_program();
  if (!program) return std::unexpected(program.error());
  return read_fbx_scene_isolated(
      bytes, mesh_only,
      FbxReaderRun{std::move(*program), fbx_parse_time_limit(bytes.size()), fbx_parse_memory_limit(bytes.size())});
}

std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes, bool mesh_only,
                                                             const FbxReaderRun& run) {
  const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
  auto input_fd = bytes_as_file(bytes);
  if (!input_fd) return std::unexpected(start_failed(input_fd.error()));
  OwnedFd input(*input_fd);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(start_failed(errno));
  OwnedFd answer(fds[0]), answer_end(fds[1]);
  const auto pid = spawn_reader(run, mesh_only, input.get(), answer_end.get());
  // The reader holds its own copies; with this end closed the pipe ends
  // when the reader does.
  input.reset();
  answer_end.reset();
  if (!pid) return std::unexpected(start_failed(pid.error()));

  std::vector<std::uint8_t> message;
  const bool ended = read_message(answer.get(), deadline, message);
  // A parse that has not answered in time is looping on damaged data: it
  // is ended like one that crashed.
  if (!ended) ::kill(*pid, SIGKILL);
  answer.reset();

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(*pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (!ended)
    return std::unexpected("the FBX parser stopped on damaged data (no answer within " +
                           std::to_string(std::chrono::ceil<std::chrono::seconds>(run.time_limit).count()) + " s)");
  if (waited == *pid && WIFSIGNALED(status)) return std::unexpected(describe_signal(WTERMSIG(status)));

  if (message.empty()) return std::unexpected(std::string("the FBX parser ended without an answer"));
  if (message[0] == kParseFailed) return std::unexpected(std::string(message.begin() + 1, message.end()));
  auto scene = decode_fbx_scene(std::span(message).subspan(1));
  if (!scene) return std::unexpected("the FBX parser's answer is incomplete: " + scene.error());
  return std::move(*scene);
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
    std::vector<std::uint8_t> body;
    std::uint8_t head = kParseFailed;
    {
      const std::vector<std::uint8_t> bytes = read_to_end(STDIN_FILENO);
      auto parsed = read_fbx_scene(bytes, mode == kMeshOnly);
      if (reader_ran_out_of_memory) throw std::bad_alloc();
      if (parsed) {
        head = kParsed;
        body = encode_fbx_scene(*parsed);
      } else {
        body.assign(parsed.error().begin(), parsed.error().end());
      }
    }
    return write_all(STDOUT_FILENO, &head, 1) && write_all(STDOUT_FILENO, body.data(), body.size()) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return write_out_of_memory(STDOUT_FILENO, memory_limit) ? 0 : 1;
  }
}

}  // namespace duviraza::scene::fbx
