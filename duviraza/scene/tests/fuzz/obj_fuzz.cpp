// libFuzzer entry for the Wavefront importer: the bytes as an OBJ file and,
// at once, as the material library "input.mtl" beside it, so that an input
// naming "mtllib input.mtl" has its own text read as MTL too. Also the MTL
// parser alone on the decoded text.

#include "duviraza/image/tests/fuzz/codec_leak_suppression.hpp"
#include "duviraza/scene/format_wavefront/decode_text.hpp"
#include "duviraza/scene/format_wavefront/import_obj.hpp"
#include "duviraza/scene/format_wavefront/mtl.hpp"
#include "fuzz_scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duviraza::scene;
  fuzz::write_input("input.mtl", data, size);
  const auto file = filesys::PersistentFile::file_system(fuzz::write_input("input.obj", data, size));
  fuzz::check_result(wavefront::import_obj(file, false));
  fuzz::check_result(wavefront::import_obj(file, true));
  if (auto text = wavefront::decode_text(std::vector<std::uint8_t>(data, data + size)))
    (void)wavefront::parse_mtl(*text);
  return 0;
}
