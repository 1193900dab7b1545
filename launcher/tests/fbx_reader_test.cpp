// The program starts a reader program of its own for every FBX import and
// looks for it beside itself, and only there. Test programs, which run from
// other folders of the build tree, have none beside them, so a look from the
// program's own path shows that `quoda` finds its reader.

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
  auto scene = fbx::read_fbx_scene_isolated(bytes, true, fbx::fbx_reader_run(*found, bytes));
  ASSERT_TRUE(scene) << scene.error();
  EXPECT_EQ(scene->meshes.size(), 1u);
}

}  // namespace
}  // namespace launcher
