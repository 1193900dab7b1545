/*
 * Prints by explicit length, as a view need not be null-terminated, then aborts.
 */
#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace support {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace support
