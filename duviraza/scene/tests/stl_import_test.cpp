/*
 * Feeds hand-built STL files to the importer and compares the resulting scene with what the bytes
 * should give. binary_stl() and the text tables supply the contents, import_bytes() writes them to
 * a scratch folder and imports them from there, so the real file path is exercised. The importer
 * tests cover binary files, rejected files, ASCII statements and naming; the StlTextRules tests
 * then call the number, line and token helpers directly. The last test enters through
 * load_scene_file() instead, to show that the file extension leads to the same importer.
 */
#include "duviraza/scene/format_stl/import_stl.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "duviraza/scene/format_stl/text_lines.hpp"
#include "duviraza/scene/import.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::stl {
namespace {

using mathlib::Vec3;
using scene_ir::scene::IrScene;

// One binary record in file order: twelve floats, 48 bytes, which the two attribute bytes bring to
// 50.
struct Facet {
  Vec3 normal;
  Vec3 corners[3];
};

// Appends the float's bit pattern lowest byte first, whatever the host's byte order: 1.0f is
// 0x3F800000 and becomes 00 00 80 3F.
void put_f32(std::string& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// A binary STL: 80-byte header, count, 50-byte records, then `trailing`.
std::string binary_stl(std::string_view header, const std::vector<Facet>& facets, std::uint32_t count,
                       std::string_view trailing = {}) {
  std::string out(header);
  // Pads a short header with zeros, so that the count starts at offset 80.
  out.resize(80, '\0');
  // The count is the caller's, not facets.size(), so a row can claim more records than it holds.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
  for (const Facet& f : facets) {
    for (float v : {f.normal.x, f.normal.y, f.normal.z}) put_f32(out, v);
    for (const Vec3& c : f.corners)
      for (float v : {c.x, c.y, c.z}) put_f32(out, v);
    // The explicit length 2 is needed: the second byte is NUL, which would end the literal if it
    // were taken as a C string.
    out += std::string("\x07\x00", 2);  // attribute byte count, ignored
  }
  out += trailing;
  return out;
}

// The name matters as well as the bytes, since the scene, mesh and instance are named after the
// file.
std::expected<IrScene, SceneIoError> import_bytes(const ScratchFolder& dir, const std::string& name,
                                                  std::string_view bytes) {
  return import_stl(filesys::PersistentFile::file_system(dir.write(name, bytes)));
}

const Facet kA{{0, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
const Facet kB{{0, 0, 0}, {{2, 2, 2}, {3, 2, 2}, {2, 3, 2.5f}}};  // zero normal stays zero

// Two facets need 84 + 2 * 50 = 184 bytes. A file at least that long is read as binary, even if
// its header starts with "solid" or more bytes follow the records.
TEST(StlImport, BinaryFilesAreReadByLengthNotHeader) {
  ScratchFolder dir;
  struct Row {
    const char* name;
    std::string bytes;
    std::size_t triangles;
  };
  const Row rows[] = {
      {"plain header", binary_stl("binary", {kA, kB}, 2), 2},
      {"header begins with solid", binary_stl("solid cube\nfacet normal", {kA, kB}, 2), 2},
      {"trailing bytes after the records", binary_stl("x", {kA, kB}, 2, "trailing junk"), 2},
      {"count zero, 84 bytes", binary_stl("", {}, 0), 0},
  };
  for (const Row& r : rows) {
    auto scene = import_bytes(dir, "m.stl", r.bytes);
    // A failed ASSERT leaves the whole test, not just the row, which keeps the lines below from
    // dereferencing a scene that is not there.
    ASSERT_TRUE(scene) << r.name;
    ASSERT_EQ(scene->meshes.size(), 1u) << r.name;
    const auto& mesh = scene->meshes[0];
    EXPECT_EQ(mesh.positions.size(), 3 * r.triangles) << r.name;
    // Parentheses make r.triangles elements of value 3; braces would make a two-element list.
    EXPECT_EQ(mesh.face_sizes, std::vector<std::uint16_t>(r.triangles, 3)) << r.name;
    ASSERT_TRUE(mesh.normals) << r.name;
    // Normals are stored per corner, so a facet's normal appears three times: entry 2 below is the
    // last corner of kA and entry 3 the first of kB.
    EXPECT_EQ(mesh.normals->size(), 3 * r.triangles) << r.name;
    EXPECT_FALSE(mesh.uvs || mesh.colors || mesh.face_materials || mesh.tangents) << r.name;
    EXPECT_TRUE(mesh.is_valid()) << r.name;
    EXPECT_TRUE(scene->materials.empty() && scene->textures.empty()) << r.name;
    ASSERT_EQ(scene->instances.size(), 1u) << r.name;
    EXPECT_EQ(scene->instances[0].name, "m") << r.name;
    if (r.triangles == 2) {
      EXPECT_EQ(mesh.indices, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5})) << r.name;
      EXPECT_EQ(mesh.positions[5], (Vec3{2, 3, 2.5f})) << r.name;
      EXPECT_EQ((*mesh.normals)[2], (Vec3{0, 0, 1})) << r.name;
      EXPECT_EQ((*mesh.normals)[3], (Vec3{0, 0, 0})) << r.name;
    }
  }
}

TEST(StlImport, RejectsWhatIsNeitherBinaryNorAsciiStl) {
  ScratchFolder dir;
  std::string short_binary = binary_stl("", {kA, kB}, 2);
  // Leaves 183 bytes where a count of 2 needs 184.
  short_binary.pop_back();
  struct Row {
    const char* name;
    std::string bytes;
  };
  // The huge count needs 84 + 50 * 4294967295 bytes. In 32-bit arithmetic that would wrap to 34
  // and seem to fit the 134-byte file, so the length must be computed in a wider type. The 83
  // zeros are one byte short of the header and count alone.
  const Row rows[] = {
      {"one byte short of its records", short_binary},
      {"huge count in a small file", binary_stl("", {kA}, 0xFFFFFFFFu)},
      {"83 bytes of zeros", std::string(83, '\0')},
      {"empty file", ""},
      {"only the word solid", "solid"},
      {"solid line without a second line", "solid x\n"},
      {"solid glued to a name", "solidcube\nvertex 1 2 3\n"},
      {"not UTF-8", "solid x\nvertex 1 2 \xff\n"},
      {"lower-case text without solid", "facet normal 0 0 1\nvertex 1 2 3\n"},
  };
  for (const Row& r : rows) {
    auto scene = import_bytes(dir, "bad.stl", r.bytes);
    ASSERT_FALSE(scene) << r.name;
    EXPECT_EQ(scene.error().kind, SceneIoError::Kind::UnsupportedFormat) << r.name;
  }
  // A missing file keeps its read error and is not reported as an unsupported format, unlike the
  // embedded file below.
  auto missing = import_stl(filesys::PersistentFile::file_system(dir.path() / "none.stl"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), SceneIoError::of(SceneIoError::Kind::IoError, "No such file or directory"));
  auto embedded = import_stl(filesys::PersistentFile::embedded("builtin/cube.stl"));
  ASSERT_FALSE(embedded);
  EXPECT_EQ(embedded.error().kind, SceneIoError::Kind::UnsupportedFormat);
}

TEST(StlImport, AsciiStatements) {
  ScratchFolder dir;
  struct Row {
    const char* name;
    std::string text;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::uint16_t> face_sizes;
  };
  // The normal that corners get when no facet line has come before them.
  const Vec3 z{0, 0, 1};
  // Corners are kept even when they complete no face: seven vertices without an endfacet give
  // seven positions but 7 / 3 = 2 faces. A bare "facet normal" sets the normal to zero, whereas a
  // "facet" line without the word normal leaves the previous one in force.
  const Row rows[] = {
      {"two facets",
       "solid two\r\n  facet normal 1 0 0\r\n outer loop\n  vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n"
       "endfacet\nfacet normal 0 -1 0\nouter loop\nvertex 2 0 0\nvertex 3 0 0\nvertex 2 1 0\nendloop\nendfacet\n"
       "endsolid two\n",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}},
       {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}},
       {3, 3}},
      {"no endfacet: faces from the corner count",
       "solid\nvertex 1 0 0\nvertex 2 0 0\nvertex 3 0 0\nvertex 4 0 0\nvertex 5 0 0\nvertex 6 0 0\nvertex 7 0 0\n",
       {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}},
       {z, z, z, z, z, z, z},
       {3, 3}},
      {"malformed and missing numbers read as zero",
       "solid x\nfacet normal\nvertex 1 2\nvertex 1 2 3abc\nvertex +1.5e1 -.5 7.\nendfacet\n",
       {{1, 2, 0}, {1, 2, 0}, {15, -0.5f, 7}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {3}},
      {"keywords are case-sensitive; facet without normal keeps the normal",
       "solid x\nVERTEX 9 9 9\nfacet normal 0 1 0\nfacet 5 5 5\nvertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nEndfacet\n",
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
       {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
       {3}},
      {"solid alone then a vertex", "solid\nvertex 1 2 3", {{1, 2, 3}}, {z}, {}},
      {"Unicode whitespace after solid and between numbers",
       "solid\xc2\xa0part\nvertex\xe3\x80\x80" "1\xe2\x80\x83" "2 3\n",
       {{1, 2, 3}}, {z}, {}},
      {"UTF-8 byte-order mark before solid", "\xef\xbb\xbfsolid bom\nvertex 4 5 6\n", {{4, 5, 6}}, {z}, {}},
      {"endfacet after an incomplete facet adds nothing", "solid\nvertex 1 1 1\nvertex 2 2 2\nendfacet\n",
       {{1, 1, 1}, {2, 2, 2}}, {z, z}, {}},
  };
  for (const Row& r : rows) {
    auto scene = import_bytes(dir, "a.stl", r.text);
    ASSERT_TRUE(scene) << r.name;
    const auto& mesh = scene->meshes.at(0);
    EXPECT_EQ(mesh.positions, r.positions) << r.name;
    ASSERT_TRUE(mesh.normals) << r.name;
    EXPECT_EQ(*mesh.normals, r.normals) << r.name;
    EXPECT_EQ(mesh.face_sizes, r.face_sizes) << r.name;
    // Indices simply count up, one for each position: equal corners are not merged, and corners
    // left outside a face are indexed too.
    std::vector<std::uint64_t> expected_indices(r.positions.size());
    for (std::size_t i = 0; i < expected_indices.size(); ++i) expected_indices[i] = i;
    EXPECT_EQ(mesh.indices, expected_indices) << r.name;
  }
}

// Only the last extension is dropped, in either case of letters. A name that is nothing but ".stl"
// counts as a stem without extension, as in std::filesystem, and stays whole.
TEST(StlImport, NamesComeFromTheFileStem) {
  ScratchFolder dir;
  const std::string text = "solid\nvertex 1 2 3\n";
  struct Row {
    const char* file;
    const char* name;
  };
  const Row rows[] = {{"model.tar.stl", "model.tar"}, {".stl", ".stl"}, {"Part.STL", "Part"}};
  for (const Row& r : rows) {
    auto scene = import_bytes(dir, r.file, text);
    ASSERT_TRUE(scene) << r.file;
    EXPECT_EQ(scene->name, r.name);
    EXPECT_EQ(scene->meshes.at(0).name, r.name);
    EXPECT_EQ(scene->instances.at(0).name, r.name);
  }
}

// A token is a number as a whole or not at all; there is no partial result for "1.5f". The
// importer turns such a refusal into zero, as the "3abc" vertex above shows. Values too large for
// a float become infinity and are not refused.
TEST(StlTextRules, NumbersAreWholeDecimalLiteralsCorrectlyRounded) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* token;
    std::optional<float> value;
  };
  // The row just above the halfway point also rules out parsing by way of double: the last digit
  // is too small for a double, which would hold the exact tie and then round down to 1.
  const Row rows[] = {
      {"1.5", 1.5f}, {"+2", 2.0f}, {"-3", -3.0f}, {"1e3", 1000.0f}, {"1E-2", 0.01f}, {".5", 0.5f},
      {"5.", 5.0f}, {"0.1", 0.1f}, {"-1.25e+1", -12.5f},
      // 1 + 2^-24 is halfway between 1 and the next float: ties to even; a hair more rounds up.
      {"1.000000059604644775390625", 1.0f},
      {"1.0000000596046447753906251", 1.00000011920928955078125f},
      {"3.4028235e38", 3.4028235e38f}, {"1e40", inf}, {"-1e400", -inf},
      {"inf", inf}, {"-Infinity", -inf}, {"+INF", inf},
      {"1e", std::nullopt}, {"e5", std::nullopt}, {".", std::nullopt}, {"", std::nullopt},
      {"+-1", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
      {"nan(1)", std::nullopt}, {"infin", std::nullopt}, {"1.5f", std::nullopt}, {" 1", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_f32(r.token), r.value) << r.token;
  const auto tiny = parse_f32("-1e-50");
  ASSERT_TRUE(tiny);
  // Negative zero equals 0.0f, so the sign has to be checked separately.
  EXPECT_TRUE(*tiny == 0.0f && std::signbit(*tiny));
  EXPECT_EQ(parse_f32("1e-40"), 1e-40f);  // subnormal, not flushed
  // NaN is unequal even to itself and so cannot be a row of the table.
  const auto nan = parse_f32("-NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(StlTextRules, LinesTrimmingAndTokens) {
  struct LineRow {
    const char* text;
    std::vector<std::string_view> lines;
  };
  // A line end closes a line and opens no empty one after it, so "a\n" is one line and "a\n\n"
  // two. Just one \r is taken off with the \n.
  const LineRow line_rows[] = {
      {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\n", {"a", ""}},
      {"a\r\r\n", {"a\r"}},
  };
  for (const auto& r : line_rows) {
    std::vector<std::string_view> got;
    LineReader lines(r.text);
    while (auto l = lines.next()) got.push_back(*l);
    EXPECT_EQ(got, r.lines) << r.text;
  }
  std::vector<std::string_view> tokens;
  split_tokens("\xe2\x80\x80 v\t1\xc2\x85" "2\xe2\x80\xa9\xe3\x80\x80" "3 \xc2\xa9x", tokens);
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"v", "1", "2", "3", "\xc2\xa9x"}));
  EXPECT_EQ(trim_whitespace("\xe1\x9a\x80 a b\xe2\x81\x9f\x0b"), "a b");
}

}  // namespace
}  // namespace duviraza::scene::stl

namespace duviraza::scene {
namespace {

// The mixed-case extension must still be recognised. No endfacet is given, so the single face
// comes from the corner count.
TEST(StlImport, SceneEntryRoutesStlFiles) {
  ScratchFolder dir;
  const auto path = dir.write("Part.StL", "solid\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\n");
  auto scene = load_scene_file(filesys::PersistentFile::file_system(path), true);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->meshes.at(0).face_sizes, std::vector<std::uint16_t>{3});
}

}  // namespace
}  // namespace duviraza::scene
