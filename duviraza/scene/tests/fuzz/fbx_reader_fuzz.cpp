// libFuzzer entry for the FBX reader program's own work, run in this
// process so that the sanitizers watch it: the parse, the conversion into
// the adapter and the encoding of the answer, which the importer then
// decodes. The `fbx_fuzz` target runs the reader as the program does, in a
// process of its own, where a memory error of this program's code is only a
// failed import.
//
// The reader program exists to contain the parser's own failures: a crash
// inside the parser, a parse past the reader's processor time, an
// allocation past its memory limit. None of them is a finding here either,
// and neither may they end this process. So each input is first read by a
// trial program (fbx_reader_trial.cpp: the same work, built from the same
// sources with the same sanitizers), which tells step by step how far it
// got:
// - it ends on a crash in the parse or in the release of the parser's
//   scene: the parser's failure, contained as by the reader; the input goes
//   no further;
// - it is ended for the reader's processor time: contained the same way;
// - it ends on a crash in the conversion or the encoding, which are this
//   program's code, or it finishes: the input is then read again here,
//   where libFuzzer sees the conversion's coverage and a crash is a finding.
// Memory is held to the reader's limit in both (an allocation past it fails
// as in the reader, whose address space is limited).
//
// The trial is started as the importer starts the reader, with posix_spawn
// (fbx_trial_program.hpp): a fresh program. A copy of this process (fork)
// would not do: other threads run here (libFuzzer's, a pool that a library
// below the scene code starts), and one of them may hold a lock, the
// sanitizer allocator's for one, at the moment of the copy, which the copy
// then waits for for ever. The trial lives on from input to input, and a
// crash in this program's code counts only when a fresh trial crashes too.
//
// Each input is read twice this way, as a full import and mesh only: four
// reads in all, two in the trial and two here. A read may spend the
// reader's processor time, up to 68 s for the longest input (4 KiB). A read
// of the trial is waited for that time and five seconds more; a trial still
// reading then is killed and its read counts as contained, as the parse
// past its time it most likely is (on a machine so busy that the trial got
// too little of the processor, the input's conversion then goes untried:
// coverage is lost, nothing false is found). So the four reads of an input
// stay within the target's time-out, 4 x (68 + 5) = 292 s of the 300 s it
// runs with (the target's options in CMakeLists.txt); only an input that
// crashes a trial which had read other inputs before is read once more.

#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "fbx_reader_steps.hpp"
#include "fbx_trial_program.hpp"
#include "fuzz_scene.hpp"

#include <cstdint>
#include <span>
#include <vector>

// The parser leaks on some damaged files; in the reader program that memory
// goes back with the process, and it is not this program's to release. (The
// leaks of this program's own code are still reported when the fuzzer ends.)
// Among them is the state of an inflate stream the parser opens on a
// damaged binary file and never closes; its stack cannot be followed out of
// zlib (built without frame pointers) back to the parser, so it is known by
// zlib's function. Nothing else in this process inflates.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\nleak:inflateInit2_\n";
}

namespace {

using namespace duviraza::scene::fbx;
using namespace duviraza::scene::fbx::fuzz;
using duviraza::scene::fuzz::check;

void read_here(std::span<const std::uint8_t> bytes, bool mesh_only) {
  const auto scene = read_in_steps(bytes, mesh_only, [](Step) {});
  if (!scene) return;
  const std::vector<std::uint8_t> answer = encode(*scene);
  check(answer.size() == fbx_scene_wire_size(*scene));
  // The importer reads the answer back into the same scene.
  auto decoded = decode_fbx_scene(std::span<const std::uint8_t>(answer));
  check(decoded.has_value());
  check(encode(*decoded) == answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TrialProgram trial_program;
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool mesh_only : {false, true}) {
    const Trial trial = trial_program.run(bytes, mesh_only);
    if (trial == Trial::Contained) continue;
    read_here(bytes, mesh_only);
    // The crash of the trial came back here, where the sanitizers report
    // it; should it not, the input is a finding all the same.
    check(trial != Trial::Crashed);
  }
  return 0;
}
