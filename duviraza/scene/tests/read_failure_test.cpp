// A scene file that cannot be read is reported as a read failure with the
// system's text, never taken for an empty or damaged file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "duviraza/scene/import.hpp"
#include "filesys/temp_folder.hpp"

namespace duviraza::scene {
namespace {
namespace fs = std::filesystem;

TEST(SceneImport, ReadFailuresAreReported) {
  auto base = filesys::private_temp_dir();
  ASSERT_TRUE(base);
  const fs::path dir = *base / "scene-read-failure";
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Row {
    const char* name;
    fs::path path;
    std::string error;
  };
  std::vector<Row> rows;
  for (const char* ext : {"glb", "gltf", "fbx", "obj", "stl"}) {
    rows.push_back({ext, dir / (std::string("missing.") + ext), "IoError(No such file or directory)"});
    fs::create_directory(dir / (std::string("folder.") + ext));
    rows.push_back({ext, dir / (std::string("folder.") + ext), "IoError(Is a directory)"});
  }
  for (const auto& r : rows) {
    auto scene = load_scene_file(filesys::PersistentFile::file_system(r.path), false);
    ASSERT_FALSE(scene) << r.path;
    EXPECT_EQ(scene.error().debug_string(), r.error) << r.path;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace duviraza::scene
