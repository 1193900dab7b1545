// libFuzzer entry for the STL importer (binary or ASCII, told apart by
// content).

#include "duviraza/scene/format_stl/import_stl.hpp"
#include "fuzz_scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duviraza::scene;
  const auto file = filesys::PersistentFile::file_system(fuzz::write_input("input.stl", data, size));
  // Like glTF, STL hands its mesh on as read (corners past the last whole
  // facet stay); mesh preparation refuses such a mesh.
  fuzz::check_result(stl::import_stl(file), false);
  return 0;
}
