#pragma once

#include <sys/types.h>

#include <expected>

// Starting a helper program of ours without running any of this program's
// own code in the new process: posix_spawn, never a bare fork, which would
// copy this process with whatever locks its other threads hold at that
// moment (the allocator's among them) and could wait for them for ever.
namespace duviraza::scene::fbx {

/// Starts the program `argv[0]` (a path; `argv` ends with a null pointer)
/// with `input`, `output` and `error` as its standard input, output and
/// error; `error` -1 keeps this process's own. The new process inherits no
/// other file of this process and starts with every signal at its default
/// action and none blocked, whatever this thread or its ancestors set. The
/// caller keeps its descriptors and closes them when it likes. The process
/// id, or the error number of the failed start. Any thread.
std::expected<pid_t, int> spawn_program(const char* const* argv, int input, int output, int error);

}  // namespace duviraza::scene::fbx
