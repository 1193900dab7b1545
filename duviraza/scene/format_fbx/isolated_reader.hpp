#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

/// How long the child may parse `file_bytes` bytes before it is ended: one
/// minute, and one second more for every 8 MiB. The parser reads well over a
/// hundred megabytes a second, so a parse that runs past this has gone
/// round in a loop on damaged data rather than being slow.
std::chrono::milliseconds fbx_parse_time_limit(std::size_t file_bytes);

/// What the child runs: `read_fbx_scene` (tests give one of their own).
using FbxParse = std::expected<FbxScene, std::string> (*)(std::span<const std::uint8_t> bytes, bool mesh_only);

/// `read_fbx_scene` run in a child process of this one, which hands the
/// parsed scene back through a pipe (`encode_fbx_scene`). The parser is a
/// large library fed with outside bytes; a damaged file that makes it crash
/// (a double free, a bad read, an abort) or loop then ends the child only,
/// and the import fails like any other unreadable file. A child still
/// running after `fbx_parse_time_limit` of the bytes is killed. The child
/// inherits `bytes` and runs nothing but the parse and the encoding; it
/// leaves no core file.
/// Errors: the parser's diagnostic text; a text naming the signal when the
/// parse ended the child; a text when the child ran out of time or could
/// not be started.
/// Caller's thread; other threads of the process keep running (the child
/// has only the calling thread and touches nothing they hold).
std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes,
                                                             bool mesh_only);

/// As above, with `parse` run in the child and killed after `time_limit`.
std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes, bool mesh_only,
                                                             std::chrono::milliseconds time_limit, FbxParse parse);

}  // namespace duviraza::scene::fbx
