#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// How long and how large the reader program may grow on one file. A parse
// is ended when it has gone round in a loop or blocked, never because the
// file is large or the machine busy: the time that counts is the processor
// time the reader itself spent, and its budget grows with the work the file
// announces, arrays of a binary file included (they are stored deflated, so
// a file of a few hundred kilobytes can hold millions of triangles).
namespace duviraza::scene::fbx {

/// How many bytes the arrays of a binary FBX file hold once inflated, as
/// their headers state; a header stating more than its stored bytes can
/// inflate to counts only what they can (deflate gives at most 1032 bytes
/// per stored byte). Reads only the record structure, inflates nothing, and
/// stops at the first record that leaves its parent or the file. 0 for an
/// ASCII file and for anything that is not FBX. Pure; any thread.
std::uint64_t fbx_declared_array_bytes(std::span<const std::uint8_t> bytes);

/// The processor time the reader may spend on `bytes`: one minute, and one
/// second more for every 512 KiB of the file and of what its arrays declare
/// (`fbx_declared_array_bytes`). The parser reads some 10 MB of text, or of
/// inflated corner indices, a second on a desktop processor, so a parse past
/// this has gone round in a loop on damaged data. Pure; any thread.
std::chrono::seconds fbx_parse_cpu_limit(std::span<const std::uint8_t> bytes);

/// The wall-clock time after which a reader that has not ended is killed
/// whatever its processor time: ten times `cpu_limit`, so that it catches a
/// reader that blocks, never one that waits for a busy processor. Pure.
std::chrono::seconds fbx_parse_wall_limit(std::chrono::seconds cpu_limit);

/// How much address space the reader may take for `file_bytes` bytes: 2 GiB,
/// and 64 bytes more for every byte of the file. The program itself takes
/// some 20 MiB; the parser's structures for an ASCII file, the most
/// wasteful kind, take some 50 times the file's size. A damaged file
/// announcing huge arrays then ends in a failed allocation of the reader
/// instead of exhausting the machine. The reader's answer is held to the
/// same size. Pure; any thread.
std::uint64_t fbx_parse_memory_limit(std::size_t file_bytes);

}  // namespace duviraza::scene::fbx
