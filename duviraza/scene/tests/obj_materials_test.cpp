/*
 * Follows materials from the text of an MTL library to the ids stored per face of an imported OBJ.
 * parse_mtl is first tested alone; the other tests write models, libraries and textures to scratch
 * folders and import the model, so that path lookup is exercised too. They cover the default
 * materials used when a name or library is lacking, the difference between problems that warn and
 * those that fail the import, and the limit set by one-byte ids. Where warnings matter, stderr is
 * captured around the import.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "duviraza/scene/format_wavefront/import_obj.hpp"
#include "duviraza/scene/format_wavefront/mtl.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::wavefront {
namespace {

using mathlib::Vec4;
using scene_ir::scene::IrMaterial;
using scene_ir::scene::IrScene;
using K = SceneIoError::Kind;

// A 2 x 1 binary PPM: red, then blue.
const std::string kRedBlue = std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6);
// A std::string rather than a plain literal, so that rows can join it to literals on either side
// with +.
const std::string kTriangles = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The name may contain folders, as "model/m.obj" does, which decides where relative library paths
// start.
std::expected<IrScene, SceneIoError> import_at(const ScratchFolder& dir, const std::string& obj_name,
                                               const std::string& text) {
  return import_obj(filesys::PersistentFile::file_system(dir.write(obj_name, text)), false);
}

TEST(ObjMaterials, ParsesEveryStatementTheLibraryUses) {
  // Each block mixes good statements with bare or odd ones. Blanks inside a material's name shrink
  // to one, while a texture path is only trimmed at its ends, since blanks may belong to the file
  // name.
  const auto list = parse_mtl(
      "Kd 0 0 0\n"  // before any newmtl: ignored
      "newmtl  wood  grain \n Kd 1\nKs 1 0.5\nNs 250\nmap_Kd tex.png\nbump b.png\n"
      "newmtl\nNs 2000\nmap_bump  my bump.png \nmap_Kd\n"
      "newmtl plain\nKa 1 1 1\nmap_Bump x.png\nnorm y.png\nNs\n"
      "newmtl nan\nNs nan\nKs x y z\n");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "wood grain");
  // "Kd 1" sets red alone; green and blue keep the default of 0.8.
  EXPECT_EQ(list[0].diffuse, (Vec4{1, 0.8f, 0.8f, 1}));
  EXPECT_FLOAT_EQ(list[0].metallic, 0.5f);
  // The expected values fit 1 - Ns / 1000, held at 0 from below: 250 gives 0.75, 2000 gives 0 and
  // 0 gives 1.
  EXPECT_FLOAT_EQ(list[0].roughness, 0.75f);
  EXPECT_EQ(list[0].diffuse_map, "tex.png");
  EXPECT_EQ(list[0].bump_map, "b.png");
  EXPECT_EQ(list[1].name, "");
  EXPECT_FLOAT_EQ(list[1].roughness, 0.0f);
  EXPECT_EQ(list[1].bump_map, "my bump.png");
  // A map statement without a path counts as no texture, not as one with an empty name.
  EXPECT_FALSE(list[1].diffuse_map);
  EXPECT_EQ(list[2].name, "plain");
  EXPECT_EQ(list[2].diffuse, (Vec4{0.8f, 0.8f, 0.8f, 1}));
  EXPECT_FLOAT_EQ(list[2].roughness, 1.0f);  // a bare Ns reads as 0
  // Keywords are matched by exact case, so map_Bump is not map_bump; norm sets no bump map either.
  EXPECT_FALSE(list[2].bump_map);
  // "nan" is accepted as a number and passes through unchanged, whereas the words after Ks are not
  // numbers and leave metallic at 0.
  EXPECT_TRUE(std::isnan(list[3].roughness));
  EXPECT_FLOAT_EQ(list[3].metallic, 0.0f);
  const auto untouched = parse_mtl("newmtl a\n");
  ASSERT_EQ(untouched.size(), 1u);
  EXPECT_FLOAT_EQ(untouched[0].roughness, 0.5f);
  EXPECT_FLOAT_EQ(untouched[0].metallic, 0.0f);
}

TEST(ObjMaterials, LibraryMaterialsTexturesAndFaceIds) {
  ScratchFolder dir;
  dir.write("textures/wood.ppm", kRedBlue);
  dir.write("tex.ppm", kRedBlue);
  // The library sits in a subfolder, so its "../" paths reach the textures only if they are
  // resolved from the library's folder and not from the model's. Backslashes must work as
  // separators on any platform.
  dir.write("lib/m.mtl",
            "newmtl wood\nKd 0.5 0.25 1\nKs 1 0.5 0\nNs 250\nmap_Kd ..\\textures\\wood.ppm\nbump ../tex.ppm\n"
            "newmtl metal\nmap_Kd ..\\textures\\wood.ppm\nmap_bump ./../tex.ppm\n");
  auto scene = import_at(dir, "model.obj",
                         "mtllib lib\\m.mtl\n" + kTriangles +
                             "f 1 2 3\nusemtl metal\nf 1 2 3\nusemtl wood\nf 1 2 3\nusemtl stone\nf 1 2 3\n");
  ASSERT_TRUE(scene) << scene.error().debug_string();
  // Texture paths are cached by their text: the same text loads once, another
  // spelling of the same file loads again.
  ASSERT_EQ(scene->textures.size(), 3u);
  EXPECT_EQ(scene->textures[0].name, "wood.ppm");
  EXPECT_EQ(scene->textures[0].width, 2u);
  // Bytes 0 to 255 map to 0 to 1, and alpha, which the image does not have, is filled in as 1.
  EXPECT_EQ(scene->textures[0].pixels, (std::vector<Vec4>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
  ASSERT_EQ(scene->materials.size(), 3u);  // wood, metal and the default for unnamed faces
  const IrMaterial& wood = scene->materials[0];
  EXPECT_EQ(wood.base_color_texture, 0u);
  // "../tex.ppm" is texture 1; metal's "./../tex.ppm" names the same file but becomes texture 2
  // below.
  EXPECT_EQ(wood.normal_texture, 1u);
  EXPECT_FALSE(wood.roughness_texture || wood.metalness_texture || wood.occlusion_texture);
  EXPECT_EQ(wood.base_color, (Vec4{0.5f, 0.25f, 1, 1}));
  EXPECT_FLOAT_EQ(wood.roughness, 0.75f);
  EXPECT_FLOAT_EQ(wood.metalness, 0.5f);
  EXPECT_EQ(scene->materials[1].base_color_texture, 0u);
  EXPECT_EQ(scene->materials[1].normal_texture, 2u);
  // metal has no Ns statement, so this is the parser's starting value.
  EXPECT_FLOAT_EQ(scene->materials[1].roughness, 0.5f);
  const IrMaterial& fallback = scene->materials[2];
  EXPECT_FALSE(fallback.base_color_texture || fallback.normal_texture);
  EXPECT_EQ(fallback.base_color, (Vec4{0.8f, 0.8f, 0.8f, 1}));
  // Faces before any usemtl and under a name the library lacks get the
  // default, not the first library material.
  EXPECT_EQ(*scene->meshes.at(0).face_materials, (std::vector<std::uint8_t>{2, 1, 0, 2}));
}

TEST(ObjMaterials, DefaultMaterialsWithoutLibrary) {
  ScratchFolder dir;
  struct Row {
    const char* name;
    std::string text;
    std::size_t materials;
    std::vector<std::uint8_t> ids;
  };
  // Without a library, names get ids in order of first use, and the default for unnamed faces
  // comes after them: wood 0, metal 1, default 2. A bare usemtl returns to that default. If no
  // face has a name, no material is made at all, yet the ids are still 0.
  const Row rows[] = {
      {"no mtllib, no usemtl", kTriangles + "f 1 2 3\nf 3 2 1\n", 0, {0, 0}},
      {"usemtl names in order of first use",
       kTriangles + "f 1 2 3\nusemtl wood\nf 1 2 3\nusemtl metal\nf 1 2 3\nusemtl wood\nf 1 2 3\nusemtl\nf 1 2 3\n", 3,
       {2, 0, 1, 0, 2}},
      {"missing library", "mtllib none.mtl\n" + kTriangles + "usemtl a\nf 1 2 3\n", 1, {0}},
      {"library without newmtl", "mtllib empty.mtl\n" + kTriangles + "usemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n", 2, {0, 1}},
  };
  // The Kd stands before any newmtl, so this library opens and parses but holds no material.
  dir.write("empty.mtl", "Kd 1 1 1\n");
  for (const Row& r : rows) {
    auto scene = import_at(dir, "m.obj", r.text);
    ASSERT_TRUE(scene) << r.name;
    EXPECT_EQ(scene->materials.size(), r.materials) << r.name;
    for (const auto& m : scene->materials) {
      EXPECT_EQ(m.base_color, (Vec4{0.8f, 0.8f, 0.8f, 1})) << r.name;
      // Made-up materials have roughness 0, unlike those of a library, which start at 0.5.
      EXPECT_EQ(m.roughness, 0.0f) << r.name;
      EXPECT_EQ(m.metalness, 0.0f) << r.name;
    }
    EXPECT_EQ(*scene->meshes.at(0).face_materials, r.ids) << r.name;
  }
}

TEST(ObjMaterials, LibraryWarnings) {
  ScratchFolder dir;
  struct Row {
    const char* name;
    filesys::PersistentFile file;
    const char* warning;
  };
  const std::string obj = "mtllib lib.mtl\n" + kTriangles + "f 1 2 3\n";
  // A library that cannot be read costs a warning and not the import. The first row relies on
  // lib.mtl not existing yet in the scratch folder; it is written further down, after the loop.
  // The embedded model has no content, so it names no library and nothing is printed.
  const Row rows[] = {
      {"missing", filesys::PersistentFile::file_system(dir.write("a.obj", obj)),
       "Warning: OBJ material library is not accessible: lib.mtl\n"},
      {"a folder, not a file",
       [&] {
         std::filesystem::create_directories(dir.path() / "sub" / "lib.mtl");
         return filesys::PersistentFile::file_system(dir.write("sub/a.obj", obj));
       }(),
       "Warning: OBJ material library is not accessible: lib.mtl\n"},
      {"embedded", filesys::PersistentFile::embedded("builtin/a.obj"), ""},
  };
  for (const Row& r : rows) {
    testing::internal::CaptureStderr();
    auto scene = import_obj(r.file, false);
    // The capture ends before the assertions, so a failing one cannot leave stderr redirected for
    // later tests.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene) << r.name;
    EXPECT_TRUE(scene->materials.empty()) << r.name;
    EXPECT_EQ(err, r.warning) << r.name;
  }
  // A file named without a folder has the current folder.
  const auto cwd = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is put back before the assertions below,
  // since ASSERT_TRUE returns at once on failure and would leave later tests in a scratch folder.
  std::filesystem::current_path(dir.path());
  dir.write("bare.obj", obj);
  dir.write("lib.mtl", "newmtl here\n");
  testing::internal::CaptureStderr();
  auto bare = import_obj(filesys::PersistentFile::file_system("bare.obj"), false);
  const std::string err = testing::internal::GetCapturedStderr();
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(bare);
  EXPECT_EQ(err, "");
  EXPECT_EQ(bare->materials.size(), 2u);  // "here", and the default of the faces without "usemtl"
}

// Models keep their libraries and textures in sibling folders, or name them
// by absolute paths: both resolve.
TEST(ObjMaterials, LibraryAndTexturesInOtherFolders) {
  ScratchFolder dir;
  ScratchFolder elsewhere;
  const auto absolute_texture = elsewhere.write("far.ppm", kRedBlue);
  // The library mixes an absolute texture path with a relative one; the latter starts from lib, so
  // near.ppm is looked for one level up.
  const auto absolute_library =
      elsewhere.write("lib/abs.mtl", "newmtl far\nmap_Kd " + absolute_texture.string() + "\nbump ../near.ppm\n");
  elsewhere.write("near.ppm", kRedBlue);
  dir.write("textures/wood.ppm", kRedBlue);
  dir.write("materials/lib.mtl", "newmtl wood\nmap_Kd ..\\textures\\wood.ppm\n");
  struct Row {
    const char* name;
    std::string library;
    std::vector<std::string> texture_names;
  };
  const Row rows[] = {
      {"sibling folders", "../materials/lib.mtl", {"wood.ppm"}},
      {"sibling folders, Windows separators", "..\\materials\\lib.mtl", {"wood.ppm"}},
      // The library's own relative texture is taken from the library's folder.
      {"absolute library and texture", absolute_library.string(), {"far.ppm", "near.ppm"}},
  };
  for (const Row& r : rows) {
    testing::internal::CaptureStderr();
    // No library here defines x, yet the textures are expected all the same: a library's textures
    // are loaded whether or not a face uses their material.
    auto scene = import_at(dir, "model/m.obj", "mtllib " + r.library + "\n" + kTriangles + "usemtl x\nf 1 2 3\n");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene) << r.name << ": " << scene.error().debug_string();
    EXPECT_EQ(err, "") << r.name;
    ASSERT_EQ(scene->textures.size(), r.texture_names.size()) << r.name;
    for (std::size_t i = 0; i < r.texture_names.size(); ++i) EXPECT_EQ(scene->textures[i].name, r.texture_names[i]);
  }
}

TEST(ObjMaterials, TextureFailures) {
  ScratchFolder dir;
  // The header promises 2 x 1 pixels of three bytes, and just one byte follows.
  dir.write("bad.ppm", "P6\n2 1\n255\n\x01");
  std::filesystem::create_directories(dir.path() / "folder.ppm");
  struct Row {
    std::string map;
    SceneIoError error;
  };
  // Unlike a missing library, a missing or broken texture fails the import. The messages repeat
  // the path as the library spells it, backslash included, so that it can be found there.
  const Row rows[] = {
      {"textures\\missing.ppm",
       SceneIoError::of(K::ExternalDependencyUnavailable, "OBJ texture is not accessible: textures\\missing.ppm")},
      {"bad.ppm",
       SceneIoError::of(K::ExternalDependencyUnavailable, "OBJ texture could not be accessed/decoded: bad.ppm (FormatCorrupt)")},
      {"folder.ppm", SceneIoError::of(K::ExternalDependencyUnavailable, "OBJ texture is not accessible: folder.ppm")},
  };
  for (const Row& r : rows) {
    // The library is rewritten for each row under the same name, so a row sees its own texture
    // alone.
    dir.write("m.mtl", "newmtl a\nmap_Kd " + r.map + "\n");
    auto scene = import_at(dir, "m.obj", "mtllib m.mtl\n" + kTriangles + "usemtl a\nf 1 2 3\n");
    ASSERT_FALSE(scene) << r.map;
    EXPECT_EQ(scene.error(), r.error);
  }
}

// A face's material id is one byte: faces may use the first 256 materials;
// a face of any later one fails the import instead of taking another's look.
TEST(ObjMaterials, FacesUseAtMost256Materials) {
  ScratchFolder dir;
  std::string library;
  for (int i = 0; i < 300; ++i) library += "newmtl m" + std::to_string(i) + "\n";
  dir.write("many.mtl", library);
  std::string defaults;
  // Names d0 to d256, each used by a face, so that the last one needs id 256, the first that does
  // not fit in a byte.
  for (int i = 0; i < 257; ++i) defaults += "usemtl d" + std::to_string(i) + "\nf 1 2 3\n";
  struct Row {
    const char* name;
    std::string obj;
    std::optional<std::string> error;
  };
  // What counts is the id a face uses, not the size of the library: 300 materials are fine while
  // faces stay within 0 to 255. A face without a name takes the default, which comes after the
  // library's own materials and so has id 300. The message names the mesh, "default" where no
  // group was given.
  const Row rows[] = {
      {"library of 300, faces use the first 256", "mtllib many.mtl\n" + kTriangles + "usemtl m0\nf 1 2 3\nusemtl m255\nf 1 2 3\n",
       std::nullopt},
      {"library of 300, a face uses the 257th", "mtllib many.mtl\n" + kTriangles + "o part\nusemtl m0\nf 1 2 3\nusemtl m256\nf 1 2 3\n",
       "mesh 'part' uses material 256, past the limit of 256 materials per scene"},
      {"library of 300, a face without a name", "mtllib many.mtl\n" + kTriangles + "f 1 2 3\n",
       "mesh 'default' uses material 300, past the limit of 256 materials per scene"},
      {"257 names without a library", kTriangles + defaults,
       "mesh 'default' uses material 256, past the limit of 256 materials per scene"},
  };
  for (const Row& r : rows) {
    auto scene = import_at(dir, "m.obj", r.obj);
    if (!r.error) {
      ASSERT_TRUE(scene) << r.name << ": " << scene.error().debug_string();
      // Both ends of the range, which also shows that 255 is an ordinary id and not a mark for
      // "none".
      EXPECT_EQ(*scene->meshes.at(0).face_materials, (std::vector<std::uint8_t>{0, 255})) << r.name;
      continue;
    }
    ASSERT_FALSE(scene) << r.name;
    EXPECT_EQ(scene.error(), SceneIoError::of(K::TooManyMaterials, *r.error)) << r.name;
  }
  // Geometry alone reads no materials, so there is no limit to pass.
  auto mesh_only = import_obj(filesys::PersistentFile::file_system(dir.write("g.obj", kTriangles + defaults)), true);
  ASSERT_TRUE(mesh_only);
  EXPECT_FALSE(mesh_only->meshes.at(0).face_materials);
}

TEST(ObjMaterials, BrokenUtf16LibraryFailsTheImport) {
  ScratchFolder dir;
  // After the little-endian mark come one whole unit and half of another. The length is given
  // because of the zero byte inside.
  dir.write("m.mtl", std::string("\xff\xfen\0e", 5));
  auto scene = import_at(dir, "m.obj", "mtllib m.mtl\n" + kTriangles + "f 1 2 3\n");
  ASSERT_FALSE(scene);
  // A library that can be read but not decoded fails the import, whereas one that cannot be opened
  // merely warns.
  EXPECT_EQ(scene.error().kind, K::UnsupportedFormat);
}

}  // namespace
}  // namespace duviraza::scene::wavefront
