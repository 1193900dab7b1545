#pragma once

#include <string_view>

namespace toolkit::backend::sdl3 {

/// Where a diagnostic line goes.
enum class Stream { Out, Err };

/// Writes `text` and a newline to standard output or standard error and flushes.
/// A failed write (closed stream, full disk, broken pipe) is ignored: diagnostics
/// never end the program. Any thread.
void print_line(Stream stream, std::string_view text);

/// Makes writes to a pipe whose reader has gone fail with an error instead of
/// ending the process with SIGPIPE. Call once at program start; idempotent.
void ignore_broken_pipes();

}  // namespace toolkit::backend::sdl3
