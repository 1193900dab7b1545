// libFuzzer entry for the FBX conversion: the bytes as the parsed-scene form
// the parsing child hands back (`decode_fbx_scene`), so that any adapter
// content, every index and count out of range included, reaches the texture
// search, the materials and the mesh conversion.

#include "duviraza/image/tests/fuzz/codec_leak_suppression.hpp"
#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "fuzz_scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duviraza::scene;
  auto scene = fbx::decode_fbx_scene(std::span(data, size));
  if (!scene) return 0;
  // A decoded scene encodes to the very bytes it came from.
  fuzz::check(fbx::encode_fbx_scene(*scene) == std::vector<std::uint8_t>(data, data + size));
  const auto file = filesys::PersistentFile::file_system(fuzz::input_folder() / "scene.fbx");
  fuzz::check_result(fbx::convert_fbx_scene(*scene, file, false));
  fuzz::check_result(fbx::convert_fbx_scene(*scene, file, true));
  return 0;
}
