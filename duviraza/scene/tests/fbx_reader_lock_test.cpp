// The FBX parse while another thread of the importing process holds a lock
// the parse needs. Here that lock is the allocator's: this test program's
// operator new and delete take a mutex of their own (test_allocator.hpp), as
// a counting or pooling allocator does, and every allocation of the parser
// and of the scene's encoding goes through it. A parse run in a copy of the
// running process (fork) would find that mutex held, and no thread of the
// copy would ever release it; a parse in a fresh program image never sees
// it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "fbx_ascii_writer.hpp"
#include "test_allocator.hpp"

namespace duviraza::scene::fbx {
namespace {

using namespace std::chrono_literals;

// The holder takes the allocator's mutex before the parse starts and lets it
// go a moment later, as a busy thread would: the parse goes on once it is
// free, and finishes well within its time limit.
TEST(FbxReaderLock, AParseStartedWhileAnotherThreadHoldsTheAllocatorsLockSucceeds) {
  const std::string text = ascii_fbx_with_embedded_texture(base64(kRedBlue));
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const FbxReaderRun run = fbx_reader_run(QUODA_FBX_READER, bytes);
  std::thread holder = test_allocator::hold_allocator_lock(300ms);
  auto scene = read_fbx_scene_isolated(bytes, false, run);
  holder.join();
  ASSERT_TRUE(scene) << scene.error();
  ASSERT_EQ(scene->meshes.size(), 1u);
  EXPECT_EQ(scene->meshes[0].vertices.size(), 3u);
  ASSERT_EQ(scene->textures.size(), 1u);
  EXPECT_FALSE(scene->textures[0].content.empty());
}

}  // namespace
}  // namespace duviraza::scene::fbx
