// The program starts a reader program of its own for every FBX import and
// looks for it beside itself. Test programs, which run from other folders of
// the build tree, fall back to the path the build passes, so only a look
// from the program's own path shows that `quoda` finds its reader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "duviraza/scene/tests/fbx_ascii_writer.hpp"

namespace launcher {
namespace {

namespace fbx = duviraza::scene::fbx;

TEST(ProgramFbxReader, TheProgramFindsItsFbxReaderBesideItAndTheReaderParses) {
  const auto candidates = fbx::fbx_reader_candidates(QUODA_PROGRAM);
  const auto found = std::ranges::find_if(candidates, [](const std::filesystem::path& p) {
    return std::filesystem::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0;
  });
  ASSERT_NE(found, candidates.end()) << "looked beside " << QUODA_PROGRAM;

  const std::string text = fbx::ascii_fbx_with_embedded_texture(fbx::base64(fbx::kRedBlue));
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto scene = fbx::read_fbx_scene_isolated(
      bytes, true, {*found, fbx::fbx_parse_time_limit(bytes.size()), fbx::fbx_parse_memory_limit(bytes.size())});
  ASSERT_TRUE(scene) << scene.error();
  EXPECT_EQ(scene->meshes.size(), 1u);
}

}  // namespace
}  // namespace launcher
