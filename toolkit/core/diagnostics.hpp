#pragma once

#include <string_view>

namespace toolkit::core {

/// Where a diagnostic line goes.
enum class Stream { Out, Err };

/// Writes `text` and a newline to standard output or standard error and flushes.
/// A failed write (closed stream, full disk, broken pipe) is ignored: diagnostics
/// never end the program. Any thread.
void print_line(Stream stream, std::string_view text);

/// Makes writes to a pipe whose reader has gone fail with an error instead of
/// ending the process with SIGPIPE. Call once at program start; idempotent.
void ignore_broken_pipes();

/// Opens the null device on every closed descriptor among 0, 1 and 2. A program
/// started with a closed standard stream would otherwise hand that number to the
/// next file or socket it opens (the display connection, say), and every
/// diagnostic line would be written into it. Call first thing at program start,
/// before anything opens a file; idempotent. Main thread.
void reopen_closed_standard_streams();

}  // namespace toolkit::core
