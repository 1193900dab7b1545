#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

// The byte form in which a parsed FBX scene crosses from the process that
// parsed it to the importer: every field of the adapter in declaration
// order, numbers in this machine's own byte order. It only ever travels
// between two processes of one program build, never to a file.
namespace duviraza::scene::fbx {

/// The bytes of `scene`, ending with a fixed trailer so that a transfer cut
/// short is noticed. Pure; any thread.
std::vector<std::uint8_t> encode_fbx_scene(const FbxScene& scene);

/// The scene `encode_fbx_scene` wrote. Counts are checked against the bytes
/// that remain before anything is allocated for them, so damaged or cut
/// bytes never allocate more than a small multiple of their own size.
/// Errors: a short text naming what is wrong (truncated, bad flag, trailing
/// bytes). Object indices are not checked here: the conversion checks every
/// index it follows. Pure; any thread.
std::expected<FbxScene, std::string> decode_fbx_scene(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::scene::fbx
