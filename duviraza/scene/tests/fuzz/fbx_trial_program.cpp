#include "fbx_trial_program.hpp"

#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "duviraza/scene/format_fbx/spawn_program.hpp"
#include "fbx_reader_steps.hpp"
#include "fuzz_scene.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>

// The trial program, which the build names with its path.
#ifndef QUODA_FBX_READER_TRIAL
#error "the build names the FBX reader's trial program"
#endif

namespace duviraza::scene::fbx::fuzz {
namespace {

using duviraza::scene::fuzz::check;

// How long a read of the trial may take past the reader's processor time for
// its input: the trial's own limit rounds up to the next second and kills a
// second after it, and starting the trial takes a fraction of one.
constexpr std::chrono::seconds kTrialMargin{5};

// Starts the trial program with `channel` as its standard input and
// /dev/null as its standard output and error (what ends it is told by its
// steps; its sanitizers' reports are not wanted here). Its process id.
pid_t spawn_trial(int channel) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  check(null >= 0);
  const char* argv[] = {QUODA_FBX_READER_TRIAL, nullptr};
  const auto pid = spawn_program(argv, channel, null, null);
  ::close(null);
  check(pid.has_value());
  return *pid;
}

}  // namespace

TrialProgram::~TrialProgram() {
  if (pid_ >= 0) stop();
}

Trial TrialProgram::run(std::span<const std::uint8_t> bytes, bool mesh_only) {
  const bool fresh = pid_ < 0;
  const Trial trial = run_once(bytes, mesh_only);
  if (trial != Trial::Crashed || fresh) return trial;
  return run_once(bytes, mesh_only);
}

void TrialProgram::start() {
  int fds[2];
  check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
  pid_ = spawn_trial(fds[1]);
  ::close(fds[1]);
  fd_ = fds[0];
}

// Ends the trial (it may have ended already) and reaps it; its status.
int TrialProgram::stop() {
  ::kill(pid_, SIGKILL);
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) check(errno == EINTR);
  pid_ = -1;
  return status;
}

// Sends the request: the mode, the input's length (8 bytes), the input.
// The trial is waiting for it (fresh, or done with its last read), so the
// send waits for nothing but the trial's receive.
bool TrialProgram::send_request(std::span<const std::uint8_t> bytes, bool mesh_only) {
  if (pid_ < 0) start();
  const std::uint8_t mode = mesh_only ? 1 : 0;
  const std::uint64_t size = bytes.size();
  return send_all(fd_, &mode, 1) && send_all(fd_, &size, sizeof size) &&
         send_all(fd_, bytes.data(), bytes.size());
}

Trial TrialProgram::run_once(std::span<const std::uint8_t> bytes, bool mesh_only) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + fbx_parse_cpu_limit(bytes) + kTrialMargin;
  // A trial that has ended since its last read is replaced.
  if (!send_request(bytes, mesh_only)) {
    stop();
    check(send_request(bytes, mesh_only));
  }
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
    if (n == 1)
      last = static_cast<Step>(c);
    else if (n == 0 || errno != EINTR)
      break;
  }
  if (last == Step::Done) return Trial::Finished;
  // The trial ended before the end of the read, or is ended now.
  const int status = stop();
  // Ended for its processor time (or at the deadline), as the reader would be.
  if (timed_out ||
      (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)))
    return Trial::Contained;
  check(last.has_value());
  return is_the_parsers(*last) ? Trial::Contained : Trial::Crashed;
}

}  // namespace duviraza::scene::fbx::fuzz
