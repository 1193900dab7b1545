/*
 * Writes small in-memory images into a temporary folder through export_images_to_directory and
 * judges the result by what is then on disk. The image helper builds an opaque picture, two pixels
 * by default, and the fixture's files() gives the sorted names found in the folder. Together with
 * the returned success flag, these names show which images were written, where a run stopped and
 * whether a name could lead outside the folder.
 */
#include "core/model/export_images.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "duviraza/image/load.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::model {
namespace {

namespace fs = std::filesystem;
using duviraza::image::ImageFormat;

class ExportImages : public ::testing::Test {
 protected:
  // Sorted because directory_iterator gives entries in no set order; subfolders are listed by name
  // too.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tree_.root())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  filesys::testing::TempTree tree_;
  // Must stay below tree_: members are initialised in declaration order, and this reference is
  // taken from it.
  const fs::path& dir_ = tree_.root();
};

ExportImage image(std::string name, ImageFormat format, std::uint32_t w = 2, std::uint32_t h = 1) {
  ExportImage img;
  img.name = std::move(name);
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<std::size_t>(w) * h, {1.0f, 0.5f, 0.0f, 1.0f});
  img.format = format;
  return img;
}

TEST_F(ExportImages, EachImageBecomesAFileNamedAfterItAndItsFormat) {
  std::vector<ExportImage> images = {image("albedo", ImageFormat::Tiff), image("rough", ImageFormat::Png),
                                     image("height", ImageFormat::Exr), image("base", ImageFormat::Jpg)};
  ASSERT_TRUE(export_images_to_directory(images, filesys::make_shared_path(dir_)));
  EXPECT_EQ(files(), (std::vector<std::string>{"albedo.tiff", "base.jpg", "height.exr", "rough.png"}));
  auto back = duviraza::image::load_image_file(filesys::PersistentFile::file_system(dir_ / "albedo.tiff"), false);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 2u);
  EXPECT_EQ(back->pixels[1].x, 1.0f);
  // One half has no exact 8-bit value (127.5 of 255), hence a tolerance of one step.
  EXPECT_NEAR(back->pixels[1].y, 0.5f, 1.0f / 255.0f);
}

TEST_F(ExportImages, TheFirstFailureStopsTheRun) {
  std::vector<ExportImage> images = {image("first", ImageFormat::Png), image("second", ImageFormat::Exr),
                                     image("third", ImageFormat::Png)};
  images[1].pixels.pop_back();  // fewer pixels than width x height: cannot be written
  EXPECT_FALSE(export_images_to_directory(images, filesys::make_shared_path(dir_)));
  // The valid third image is missing too, while the file written before the failure stays.
  EXPECT_EQ(files(), (std::vector<std::string>{"first.png"}));
}

TEST_F(ExportImages, AnEmptyListWritesNothing) {
  EXPECT_TRUE(export_images_to_directory({}, filesys::make_shared_path(dir_)));
  EXPECT_TRUE(files().empty());
}

TEST_F(ExportImages, NamesNeverLeaveTheFolder) {
  fs::create_directory(dir_ / "inner");
  std::vector<ExportImage> images = {image("../escape", ImageFormat::Png), image("a/b\\c", ImageFormat::Png)};
  ASSERT_TRUE(export_images_to_directory(images, filesys::make_shared_path(dir_ / "inner")));
  // The subfolder alone: the "../" name left nothing beside it.
  EXPECT_EQ(files(), (std::vector<std::string>{"inner"}));
  std::vector<std::string> inside;
  for (const auto& e : fs::directory_iterator(dir_ / "inner")) inside.push_back(e.path().filename().string());
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{".._escape.png", "a_b_c.png"}));
}

}  // namespace
}  // namespace core::model
