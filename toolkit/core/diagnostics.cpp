#include "toolkit/core/diagnostics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace toolkit::core {

void print_line(Stream stream, std::string_view text) {
  std::FILE* f = stream == Stream::Out ? stdout : stderr;
  // Every result is ignored on purpose: a lost diagnostic is better than a lost session.
  (void)std::fwrite(text.data(), 1, text.size(), f);
  (void)std::fputc('\n', f);
  (void)std::fflush(f);
  std::clearerr(f);
}

void ignore_broken_pipes() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void reopen_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, which is `fd` itself: every lower one is
    // open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      (void)::dup2(opened, fd);
      (void)::close(opened);
    }
  }
}

}  // namespace toolkit::core
