#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

/// `read_fbx_scene` run in a child process of this one, which hands the
/// parsed scene back through a pipe (`encode_fbx_scene`). The parser is a
/// large library fed with outside bytes; a damaged file that makes it crash
/// (a double free, a bad read, an abort) then ends the child only, and the
/// import fails like any other unreadable file. The child inherits `bytes`
/// and runs nothing but the parse and the encoding; it leaves no core file.
/// Errors: the parser's diagnostic text; a text naming the signal when the
/// parse ended the child; a text when the child could not be started.
/// Caller's thread; other threads of the process keep running (the child
/// has only the calling thread and touches nothing they hold).
std::expected<FbxScene, std::string> read_fbx_scene_isolated(std::span<const std::uint8_t> bytes,
                                                             bool mesh_only);

}  // namespace duviraza::scene::fbx
