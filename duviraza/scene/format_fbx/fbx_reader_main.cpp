// The program quoda-fbx-reader: parses one FBX file for the importer in a
// process of its own (`read_fbx_scene_isolated` starts it; `run_fbx_reader`
// is all it does).

#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "support/sanitizer.hpp"

#ifdef QUODA_UNDER_ASAN
// Under AddressSanitizer (the fuzzing build) the reader cannot limit its
// address space, which the sanitizer's shadow memory fills; it is ended at
// 4 GiB of resident memory instead, so that a fuzzed file cannot exhaust
// the machine. A memory error of the parser on a damaged file is what the
// reader is there to contain, not a finding: no leak check and no
// symbolised stacks, which take far longer than the parse.
extern "C" const char* __asan_default_options() {
  return "hard_rss_limit_mb=4096:detect_leaks=0:symbolize=0";
}
#endif

int main(int argc, char** argv) { return duviraza::scene::fbx::run_fbx_reader(argc, argv); }
