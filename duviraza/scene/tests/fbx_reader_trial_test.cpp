// The FBX reader fuzz target's trial program (fuzz/fbx_trial_program.hpp)
// started while another thread of the target holds a lock that reading
// needs. Here that lock is the allocator's: this test program's operator new
// and delete take a mutex of their own (test_allocator.hpp), as a
// sanitizer's allocator takes its own, and every allocation of the parse
// goes through it. A trial made as a copy of the running process (fork)
// would find that mutex held, and no thread of the copy would ever release
// it; a trial started as a fresh program never sees it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fbx_ascii_writer.hpp"
#include "fuzz/fbx_trial_program.hpp"
#include "test_allocator.hpp"

namespace duviraza::scene::fbx {
namespace {

using namespace std::chrono_literals;
using fuzz::Trial;
using fuzz::TrialProgram;

// The holder takes the allocator's mutex before the trial starts and lets it
// go a moment later, as a busy thread would. The same trial then reads the
// input again, as the target reads each input twice.
TEST(FbxReaderTrial, ATrialStartedWhileAnotherThreadHoldsTheAllocatorsLockFinishesItsReads) {
  const std::string text = ascii_fbx_with_embedded_texture(base64(kRedBlue));
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  TrialProgram trial;
  std::thread holder = test_allocator::hold_allocator_lock(300ms);
  const Trial full = trial.run(bytes, false);
  holder.join();
  EXPECT_EQ(full, Trial::Finished);
  EXPECT_EQ(trial.run(bytes, true), Trial::Finished);
}

}  // namespace
}  // namespace duviraza::scene::fbx
