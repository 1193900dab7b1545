/*
 * Forwards to support::fatal, which must not return either, as this function is noreturn.
 */
#include "toolkit/core/fatal.hpp"

#include "support/fatal.hpp"

namespace toolkit::core {

void fatal(std::string_view message) { support::fatal(message); }

}  // namespace toolkit::core
