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

/// Where encoded scene bytes go, in order. Used by one thread at a time.
class FbxWireSink {
 public:
  virtual ~FbxWireSink() = default;
  /// Takes the next `bytes`; false when they could not all be taken, which
  /// ends the encoding.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

/// Where encoded scene bytes come from, in order. Used by one thread at a
/// time.
class FbxWireSource {
 public:
  virtual ~FbxWireSource() = default;
  /// Fills `out` with the next bytes; false when they did not all come.
  virtual bool read(std::span<std::uint8_t> out) = 0;
  /// How many bytes are still to come: the scene ends exactly there, and
  /// nothing is sized past them.
  virtual std::uint64_t remaining() const = 0;
};

/// The number of bytes `encode_fbx_scene` writes for `scene`. Pure; any
/// thread.
std::uint64_t fbx_scene_wire_size(const FbxScene& scene);

/// Writes the bytes of `scene` to `sink`, ending with a fixed trailer so
/// that a transfer cut short is noticed. False when the sink refused bytes.
/// Caller's thread.
bool encode_fbx_scene(const FbxScene& scene, FbxWireSink& sink);

/// The bytes of `scene` as one list. Pure; any thread.
std::vector<std::uint8_t> encode_fbx_scene(const FbxScene& scene);

/// The scene `encode_fbx_scene` wrote, read from `source` up to its end.
/// Every count is checked against the bytes still to come before anything
/// is allocated for it: a list of n elements needs n times the smallest
/// encoding of one, so damaged or cut bytes never allocate more than a small
/// multiple of what the source still holds. Values are read straight into
/// the scene, never held twice.
/// Errors: a short text naming what is wrong (truncated, bad flag, trailing
/// bytes). Object indices are not checked here: the conversion checks every
/// index it follows. Throws `std::bad_alloc` when memory runs out. Caller's
/// thread.
std::expected<FbxScene, std::string> decode_fbx_scene(FbxWireSource& source);

/// `decode_fbx_scene` of the bytes `bytes`, which must end with the scene.
/// Pure; any thread.
std::expected<FbxScene, std::string> decode_fbx_scene(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::scene::fbx
