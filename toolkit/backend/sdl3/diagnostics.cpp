#include "toolkit/backend/sdl3/diagnostics.hpp"

#include <csignal>
#include <cstdio>

namespace toolkit::backend::sdl3 {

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

}  // namespace toolkit::backend::sdl3
