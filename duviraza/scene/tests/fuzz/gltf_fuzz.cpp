// libFuzzer entry for the glTF importer: the bytes as a JSON text or GLB
// document (the container is chosen by content), imported whole and as
// geometry only. Buffers and images it names resolve in the input's folder.

#include "duviraza/image/tests/fuzz/codec_leak_suppression.hpp"
#include "duviraza/scene/format_gltf/import_gltf.hpp"
#include "fuzz_scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duviraza::scene;
  const auto file = filesys::PersistentFile::file_system(fuzz::write_input("input.gltf", data, size));
  fuzz::check_result(gltf::import_gltf(file, false), false);
  fuzz::check_result(gltf::import_gltf(file, true), false);
  return 0;
}
