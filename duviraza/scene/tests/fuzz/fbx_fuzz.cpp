// libFuzzer entry for the FBX importer as the program runs it: the parse by
// the reader program, the parsed scene handed back as bytes, the conversion.
// A crash of the parser must fail the import, never end this process. Each
// input starts a process, so this target runs slowly; `fbx_adapter_fuzz`
// drives the conversion alone much faster. The build names the reader
// program (QUODA_FBX_READER): this target does not run from the program's
// folder.

#include "duviraza/image/tests/fuzz/codec_leak_suppression.hpp"
#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "fuzz_scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duviraza::scene;
  const auto file = filesys::PersistentFile::file_system(fuzz::write_input("input.fbx", data, size));
  fuzz::check_result(fbx::import_fbx(file, false, QUODA_FBX_READER));
  return 0;
}
