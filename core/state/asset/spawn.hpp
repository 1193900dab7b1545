#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "support/fatal.hpp"

namespace core::state::asset {

/// Runs `body` on a new detached thread that nothing joins. The thread ends
/// quietly when the body runs out of memory (its channel ends are dropped, so
/// the other side sees it gone). A thread that cannot be started ends the
/// program with "failed to spawn thread". Any thread.
template <class Body>
void spawn_detached(Body&& body) {
  try {
    std::thread([body = std::forward<Body>(body)]() mutable {
      try {
        body();
      } catch (const std::bad_alloc&) {
      }
    }).detach();
  } catch (const std::system_error&) {
    support::fatal("failed to spawn thread");
  }
}

}  // namespace core::state::asset
