#pragma once

// The trial program of the `scene_fbx_reader` fuzz target, seen from the
// target: started when needed, handed inputs, and asked how far it got with
// each (fbx_reader_fuzz.cpp says what the target makes of the answer).

#include <sys/types.h>

#include <cstdint>
#include <span>

namespace duviraza::scene::fbx::fuzz {

/// How a read in the trial program went.
enum class Trial {
  Contained,  // the parser failed (a crash in its code, or out of time), as the reader contains it
  Finished,   // the reader's work finished
  Crashed,    // the conversion or the encoding crashed
};

/// The trial program (fbx_reader_trial.cpp; the build names it with its
/// path, QUODA_FBX_READER_TRIAL), started with posix_spawn: a fresh program,
/// never a copy of this process, so that no lock another thread held at the
/// start can stall it. It lives on from input to input (a program started
/// for each input would take many times as long as the parse) and is
/// started again when it has ended. One thread at a time.
class TrialProgram {
 public:
  TrialProgram() = default;
  TrialProgram(const TrialProgram&) = delete;
  TrialProgram& operator=(const TrialProgram&) = delete;
  /// Ends the trial, if one runs, and reaps it.
  ~TrialProgram();

  /// Reads `bytes` in the trial and tells how that went. A crash of a trial
  /// that has read other inputs before may come from damage the parser did
  /// then without crashing; a crash in this program's code is therefore
  /// tried again in a new trial, and counts only when that one crashes too.
  /// Each try is waited for at most the reader's processor time for `bytes`
  /// (`fbx_parse_cpu_limit`) and five seconds more; a trial still reading
  /// then is killed and the read counts as contained.
  /// Aborts when the trial cannot be started or handed the input.
  Trial run(std::span<const std::uint8_t> bytes, bool mesh_only);

 private:
  void start();
  int stop();
  bool send_request(std::span<const std::uint8_t> bytes, bool mesh_only);
  Trial run_once(std::span<const std::uint8_t> bytes, bool mesh_only);

  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace duviraza::scene::fbx::fuzz
