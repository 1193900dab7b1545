/*
 * Collects descriptor moves and signal settings, then hands both to `posix_spawn`. Each step runs
 * only while `e` is 0, so the first failure skips the rest and its number is what the caller gets,
 * after both objects are destroyed.
 */
#include "duviraza/scene/format_fbx/spawn_program.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace duviraza::scene::fbx {

std::expected<pid_t, int> spawn_program(const char* const* argv, int input, int output, int error) {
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
  if (!e && error >= 0) e = ::posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
  // File actions run in the order they were added, so this must follow the dup2 calls: closing
  // first would take away the descriptors they copy from.
  if (!e) e = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!e) e = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (!e) e = ::posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags, `posix_spawn` ignores the two signal sets stored above.
  if (!e) e = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // posix_spawn takes the arguments as it takes them from exec: not const,
  // though neither changes them.
  if (!e) e = ::posix_spawn(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  if (e) return std::unexpected(e);
  return pid;
}

}  // namespace duviraza::scene::fbx
