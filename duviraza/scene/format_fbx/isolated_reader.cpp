#include "duviraza/scene/format_fbx/isolated_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "duviraza/scene/format_fbx/assimp_reader.hpp"
#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"

// The child's message is one status byte, then either the encoded scene
// (status 1) or the parser's error text (status 0). The parent reads it to
// the end of the pipe; the scene's trailer tells a complete message from
// one cut short by the child's death, even when the child's exit status
// cannot be collected (a process that ignores SIGCHLD has its children
// reaped for it).
// Present only when the program runs under a sanitizer.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace duviraza::scene::fbx {
namespace {

constexpr std::uint8_t kParseFailed = 0;
constexpr std::uint8_t kParsed = 1;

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

// Runs in the child: parse, encode, write, end without running any of the
// parent's exit handlers or destructors.
[[noreturn]] void run_child(int fd, std::span<const std::uint8_t> bytes, bool mesh_only, FbxParse parse) {
  // A crash of the parser is an expected outcome here, not something to
  // report or keep: default handling for the fatal signals, no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
  // Under a sanitizer, whoever installed its death callback (a fuzzer
  // saving the input that crashed) watches the parent; the child's crash is
  // not theirs to report.
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  int status = 1;
  try {
    auto parsed = parse(bytes, mesh_only);
    const std::uint8_t head = parsed ? kParsed : kParseFailed;
    const std::vector<std::uint8_t> body =
        parsed ? encode_fbx_scene(*parsed)
               : std::vector<std::uint8_t>(parsed.error().begin(), parsed.error().end());
    if (write_all(fd, &head, 1) && write_all(fd, body.data(), body.size())) status = 0;
  } catch (...) {
    // Out of memory while converting or encoding: the parent sees a
    // message cut short.
  }
  ::_exit(status);
}

std::string describe_signal(int sig) {
  const char* name = sigabbrev_np(sig);
  return std::string("the FBX parser stopped on damaged data (signal ") + (name ? std::string("SIG") + name : "") +
         (name ? ", " : "") + std::to_string(sig) + ")";
}

// Reads the child's message until the end of the pipe (the child has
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

}  // namespace

std::chrono::milliseconds fbx_parse_time_limit(std::size_t file_bytes) {
  constexpr std::size_t kBytesPerSecond = std::size_t{8} << 20;
  return std::chrono::seconds(60) + std::chrono::seconds(file_bytes / kBytesPerSecond);
}

std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes,
                                                             bool mesh_only) {
  return read_fbx_scene_isolated(bytes, mesh_only, fbx_parse_time_limit(bytes.size()), read_fbx_scene);
}

std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes, bool mesh_only,
                                                             std::chrono::milliseconds time_limit, FbxParse parse) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(std::string("could not start the FBX parser: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected(std::string("could not start the FBX parser: ") + std::strerror(e));
  }
  if (pid == 0) {
    ::close(fds[0]);
    run_child(fds[1], bytes, mesh_only, parse);
  }
  ::close(fds[1]);

  std::vector<std::uint8_t> message;
  const bool ended = read_message(fds[0], deadline, message);
  // A parse that has not answered in time is looping on damaged data: it
  // is ended like one that crashed.
  if (!ended) ::kill(pid, SIGKILL);
  ::close(fds[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (!ended)
    return std::unexpected("the FBX parser stopped on damaged data (no answer within " +
                           std::to_string(std::chrono::ceil<std::chrono::seconds>(time_limit).count()) + " s)");
  if (waited == pid && WIFSIGNALED(status)) return std::unexpected(describe_signal(WTERMSIG(status)));

  if (message.empty()) return std::unexpected(std::string("the FBX parser ended without an answer"));
  if (message[0] == kParseFailed) return std::unexpected(std::string(message.begin() + 1, message.end()));
  auto scene = decode_fbx_scene(std::span(message).subspan(1));
  if (!scene) return std::unexpected("the FBX parser's answer is incomplete: " + scene.error());
  return std::move(*scene);
}

}  // namespace duviraza::scene::fbx
