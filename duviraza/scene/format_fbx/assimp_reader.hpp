#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"

namespace duviraza::scene::fbx {

/// The parser's scene of one FBX file, from the parse until it is released:
/// `read_fbx_scene` is `create`, then `convert`, then the release, in this
/// order. Apart so that a caller can tell the parser's own failures (in
/// `create` and in the release) from the conversion's, which is this
/// program's code. Caller's thread; one thread at a time.
class FbxParse {
 public:
  /// Parses FBX bytes (binary or ASCII); no other file is opened, no
  /// animation is read and coordinates stay as stored. With `mesh_only`
  /// embedded image bytes are not read.
  /// Errors: the parser's diagnostic text.
  static std::expected<FbxParse, std::string> create(std::span<const std::uint8_t> bytes, bool mesh_only);

  FbxParse(FbxParse&&) noexcept;
  FbxParse& operator=(FbxParse&&) noexcept;
  /// Releases the parser's scene.
  ~FbxParse();

  /// The adapter filled from the parser's scene: meshes the parser split by
  /// material are joined back per node (face slots record the split) and
  /// corners sharing a position share one control point again.
  FbxScene convert() const;

 private:
  struct Held;
  explicit FbxParse(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

/// Parses FBX bytes (binary or ASCII) into the adapter: `FbxParse::create`,
/// then `FbxParse::convert`; the parser's scene is released before it
/// returns.
/// Errors: the parser's diagnostic text. Caller's thread.
std::expected<FbxScene, std::string> read_fbx_scene(std::span<const std::uint8_t> bytes, bool mesh_only);

}  // namespace duviraza::scene::fbx
