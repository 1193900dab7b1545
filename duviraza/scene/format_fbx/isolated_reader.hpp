#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

/// How long the reader may parse `file_bytes` bytes before it is ended: one
/// minute, and one second more for every 8 MiB. The parser reads well over a
/// hundred megabytes a second, so a parse that runs past this has gone
/// round in a loop on damaged data rather than being slow.
std::chrono::milliseconds fbx_parse_time_limit(std::size_t file_bytes);

/// How much address space the reader may take for `file_bytes` bytes: 2 GiB,
/// and 64 bytes more for every byte of the file. The program itself takes
/// some 20 MiB; the parser's structures for an ASCII file, the most
/// wasteful kind, take some 35 times the file's size. A damaged file
/// announcing huge arrays then ends in a failed allocation of the reader
/// instead of exhausting the machine. Pure; any thread.
std::uint64_t fbx_parse_memory_limit(std::size_t file_bytes);

/// How one parse runs: the reader program started for it, the time after
/// which it is killed, and the address space it allows itself.
struct FbxReaderRun {
  std::filesystem::path program;
  std::chrono::milliseconds time_limit{0};
  std::uint64_t memory_limit = 0;
};

/// Where the reader program is looked for beside the executable at
/// `executable`, in order: libexec/quoda/ below the executable folder's
/// parent (the build tree's layout, <build>/launcher/quoda beside
/// <build>/libexec/quoda/, and an installation's, bin/ beside libexec/),
/// then the executable's own folder. Pure.
std::vector<std::filesystem::path> fbx_reader_candidates(const std::filesystem::path& executable);

/// The reader program for this process: the first of
/// `fbx_reader_candidates` of the running executable (/proc/self/exe) that
/// is an executable file, else the one this build made (for the test
/// programs and fuzzers, which run from other folders of the build tree).
/// Errors: a text naming the program when there is none. Any thread.
std::expected<std::filesystem::path, std::string> find_fbx_reader_program();

/// `read_fbx_scene` run by the reader program (`find_fbx_reader_program`)
/// with `fbx_parse_time_limit` and `fbx_parse_memory_limit` of the bytes.
/// Errors: those of the run below, and the text of a missing reader.
std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes,
                                                             bool mesh_only);

/// `read_fbx_scene` run in a fresh process: `run.program` is started (a new
/// program image, never a copy of this process, so no lock that another
/// thread of this process holds can stall it), reads `bytes` from its
/// standard input and hands the parsed scene back through a pipe
/// (`encode_fbx_scene`). The parser is a large library fed with outside
/// bytes; a damaged file that makes it crash (a double free, a bad read, an
/// abort), loop or allocate without end then ends the reader only, and the
/// import fails like any other unreadable file. The reader is killed when
/// still running after `run.time_limit`, limits its address space to
/// `run.memory_limit`, leaves no core file, and inherits no file of this
/// process but its standard error.
/// Errors: the parser's diagnostic text; a text naming the signal when the
/// parse ended the reader; a text when it ran out of memory or of time, or
/// could not be started.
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
