#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

/// How one parse runs: the reader program started for it, the processor
/// time after which the system ends it, the wall-clock time after which it
/// is killed whatever it spent, and the address space it allows itself,
/// which also bounds the answer it may give.
struct FbxReaderRun {
  std::filesystem::path program;
  std::chrono::seconds cpu_limit{0};
  std::chrono::milliseconds wall_limit{0};
  std::uint64_t memory_limit = 0;
};

/// The run of `program` on `bytes` with the limits that `bytes` call for
/// (reader_limits.hpp). Pure; any thread.
FbxReaderRun fbx_reader_run(std::filesystem::path program, std::span<const std::uint8_t> bytes);

/// Where the reader program is looked for beside the executable at
/// `executable`, in order: libexec/quoda/ below the executable folder's
/// parent (the build tree's layout, <build>/launcher/quoda beside
/// <build>/libexec/quoda/, and an installation's, bin/ beside libexec/),
/// then the executable's own folder. Pure.
std::vector<std::filesystem::path> fbx_reader_candidates(const std::filesystem::path& executable);

/// The reader program for this process: the first of
/// `fbx_reader_candidates` of the running executable (/proc/self/exe) that
/// is an executable file. Nowhere else is looked at: a program copied or
/// installed without its reader has none, and never runs a file that
/// happens to lie at some other path. Programs that run from elsewhere
/// (tests, fuzzers) name their reader themselves.
/// Errors: a text naming the program when there is none. Any thread.
std::expected<std::filesystem::path, std::string> find_fbx_reader_program();

/// `read_fbx_scene` run in a fresh process: `run.program` is started (a new
/// program image, never a copy of this process, so no lock that another
/// thread of this process holds can stall it), reads `bytes` from its
/// standard input and hands the parsed scene back through a pipe
/// (`encode_fbx_scene`), which is decoded as it arrives. The parser is a
/// large library fed with outside bytes; a damaged file that makes it crash
/// (a double free, a bad read, an abort), loop, block or allocate without
/// end then ends the reader only, and the import fails like any other
/// unreadable file. The system ends the reader when it has spent
/// `run.cpu_limit` of processor time; it is killed when still running after
/// `run.wall_limit`; it limits its address space to `run.memory_limit`, and
/// an answer larger than that is refused unread. The reader leaves no core
/// file and inherits no file of this process but its standard error. Every
/// way out of this call, an exception included, leaves the reader ended and
/// reaped.
/// Errors: the parser's diagnostic text; a text naming the signal when the
/// parse ended the reader; a text when it ran out of memory or of time,
/// could not be started, or gave an answer that is damaged, too large or
/// does not fit in this process's memory.
/// Caller's thread; other threads of the process keep running.
std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes, bool mesh_only,
                                                             const FbxReaderRun& run);

/// The reader program's whole work, its `main`: the arguments are the
/// program name, "mesh-only" or "full", and the address-space limit in
/// bytes. It limits itself, reads the file's bytes from standard input to
/// their end, parses them (`read_fbx_scene`) and writes the answer that
/// `read_fbx_scene_isolated` reads to standard output. Returns the exit
/// status: 0 when the answer was written, 2 for unusable arguments, 1
/// otherwise.
int run_fbx_reader(int argc, const char* const* argv);

}  // namespace duviraza::scene::fbx
