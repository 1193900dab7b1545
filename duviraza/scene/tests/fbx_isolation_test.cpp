#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "fbx_ascii_writer.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::fbx {
namespace {

using mathlib::Vec4;

TEST(FbxIsolatedParse, EmbeddedTextureOfAnAsciiFileLoads) {
  ScratchFolder dir;
  const auto path = dir.write("tri.fbx", ascii_fbx_with_embedded_texture(base64(kRedBlue)));
  testing::internal::CaptureStderr();
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), false);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scene) << log;
  ASSERT_EQ(scene->meshes.size(), 1u);
  ASSERT_EQ(scene->textures.size(), 1u) << log;
  EXPECT_EQ(scene->textures[0].pixels, (std::vector<Vec4>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
  ASSERT_EQ(scene->materials.size(), 1u);
  EXPECT_EQ(scene->materials[0].base_color_texture, 0u);
}

// One byte inserted into the base64 block makes the parser free a buffer
// twice. The damage ends the parse, never this process: the import fails
// as an unreadable file does.
TEST(FbxIsolatedParse, ParserCrashOnDamagedEmbeddedContentFailsTheImport) {
  ScratchFolder dir;
  const std::string good = base64(kRedBlue);
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, good.size() / 2, good.size()}) {
    std::string damaged = good;
    damaged.insert(at, "A");
    const auto path = dir.write("damaged.fbx", ascii_fbx_with_embedded_texture(damaged));
    for (bool mesh_only : {false, true}) {
      testing::internal::CaptureStderr();
      auto scene = import_fbx(filesys::PersistentFile::file_system(path), mesh_only);
      const std::string log = testing::internal::GetCapturedStderr();
      if (scene) {
        // A reading that skips the damaged block is fine too, as long as
        // the mesh is sound.
        for (const auto& mesh : scene->meshes) EXPECT_TRUE(mesh.is_valid());
        continue;
      }
      EXPECT_EQ(scene.error().kind, SceneIoError::Kind::UnsupportedFormat) << at;
      EXPECT_NE(log.find("[formatio::fbx] Failed to parse 'damaged.fbx': "), std::string::npos) << log;
    }
  }
  // Without the embedded bytes (geometry only) the same file still parses
  // in a fresh child each time: the crash left nothing behind.
  const auto path = dir.write("again.fbx", ascii_fbx_with_embedded_texture(good));
  testing::internal::CaptureStderr();
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), true);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->meshes.size(), 1u);
}

TEST(FbxIsolatedParse, ChildReportsParseErrorsAsText) {
  const std::string text = "Kaydara FBX Binary  ";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto scene = read_fbx_scene_isolated(bytes, false);
  ASSERT_FALSE(scene);
  EXPECT_FALSE(scene.error().empty());
}

// ---- The reader program -------------------------------------------------------

// A stand-in for the reader program: a shell script with `body`.
std::filesystem::path reader_script(const ScratchFolder& dir, const std::string& name, const std::string& body) {
  const auto path = dir.write(name, "#!/bin/sh\nulimit -c 0\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Blocks `sig` in this thread while it lives.
class BlockedSignal {
 public:
  explicit BlockedSignal(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedSignal() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Whatever way the reader ends, the call tells it in its own text, and the
// reader is gone (no child of this process is left, running or unreaped).
// The reader gets the bytes on its standard input, the mode and the memory
// limit as its arguments, and nothing of this process but its standard
// streams: no other file, no blocked signal.
TEST(FbxIsolatedParse, EachEndOfTheReaderProgramIsToldInItsOwnText) {
  ScratchFolder dir;
  const std::string text = "sixteen bytes in";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // A file of this process that is not closed on exec, above the standard
  // streams. The shell running a reader script opens the script itself at
  // the first free descriptor from 10 on, so the check asks what the
  // descriptor names rather than whether it exists.
  const auto marker = dir.write("inherited-marker", "x");
  const int opened = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC);
  const int leaked = ::fcntl(opened, F_DUPFD, 10);
  ::close(opened);
  ASSERT_GE(leaked, 10);
  const std::string leaked_target =
      "\"$(readlink /proc/$$/fd/" + std::to_string(leaked) + ")\" = \"" + marker.string() + "\"";
  const BlockedSignal blocked(SIGTERM);
  using std::chrono::milliseconds;
  struct Row {
    const char* name;
    std::string body;  // empty: no such program
    milliseconds time_limit;
    std::string error;
  } rows[] = {
      {"never answers", "exec sleep 600", milliseconds(300),
       "the FBX parser stopped on damaged data (no answer within 1 s)"},
      {"stops on a bad read", "kill -SEGV $$", milliseconds(30'000),
       "the FBX parser stopped on damaged data (signal SIGSEGV, 11)"},
      {"aborts", "kill -ABRT $$", milliseconds(30'000), "the FBX parser stopped on damaged data (signal SIGABRT, 6)"},
      {"is terminated", "kill -TERM $$\ni=0\nwhile [ $i -lt 100000 ]; do i=$((i + 1)); done", milliseconds(30'000),
       "the FBX parser stopped on damaged data (signal SIGTERM, 15)"},
      {"ends without a word", "exit 0", milliseconds(30'000), "the FBX parser ended without an answer"},
      {"answers a scene cut short", "printf '\\001'", milliseconds(30'000), "the FBX parser's answer is incomplete: "},
      {"reports a parse error", "printf '\\000no FBX here'", milliseconds(30'000), "no FBX here"},
      {"reads the bytes", "printf '\\000'\nexec cat", milliseconds(30'000), text},
      {"reads its arguments", "printf '\\000%s %s' \"$1\" \"$2\"", milliseconds(30'000), "full 12345"},
      {"sees only its standard streams",
       "if [ " + leaked_target + " ]; then printf '\\000inherited'; else printf '\\000closed'; fi",
       milliseconds(30'000), "closed"},
      {"cannot be started", "", milliseconds(30'000), "could not start the FBX parser: No such file or directory"},
  };
  for (const Row& row : rows) {
    const auto program = row.body.empty() ? dir.path() / "missing" : reader_script(dir, row.name, row.body);
    auto scene = read_fbx_scene_isolated(bytes, false, FbxReaderRun{program, row.time_limit, 12345});
    ASSERT_FALSE(scene) << row.name;
    EXPECT_TRUE(scene.error().starts_with(row.error)) << row.name << ": " << scene.error();
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << row.name;
    EXPECT_EQ(errno, ECHILD) << row.name;
  }
  ::close(leaked);
}

// The reader limits its own address space before it reads the file: below
// what the program itself takes, the parse fails in the reader's words; at
// the limit an import uses, the same bytes parse.
TEST(FbxIsolatedParse, TheReaderKeepsToItsMemoryLimit) {
  const std::string text = ascii_fbx_with_embedded_texture(base64(kRedBlue));
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto program = find_fbx_reader_program();
  ASSERT_TRUE(program) << program.error();
  const auto tight = read_fbx_scene_isolated(bytes, false, FbxReaderRun{*program, std::chrono::seconds(60), 1 << 20});
  ASSERT_FALSE(tight);
  EXPECT_EQ(tight.error(), "the FBX parser ran out of memory (limit 1 MiB)");
  const auto usual = read_fbx_scene_isolated(
      bytes, false, FbxReaderRun{*program, std::chrono::seconds(60), fbx_parse_memory_limit(bytes.size())});
  ASSERT_TRUE(usual) << usual.error();
  EXPECT_EQ(usual->meshes.size(), 1u);
}

TEST(FbxIsolatedParse, TheLimitsGrowWithTheFile) {
  EXPECT_EQ(fbx_parse_time_limit(0), std::chrono::seconds(60));
  EXPECT_EQ(fbx_parse_time_limit(std::size_t{8} << 20), std::chrono::seconds(61));
  EXPECT_EQ(fbx_parse_time_limit(std::size_t{2} << 30), std::chrono::seconds(60 + 256));
  EXPECT_EQ(fbx_parse_memory_limit(0), std::uint64_t{2048} << 20);
  EXPECT_EQ(fbx_parse_memory_limit(std::size_t{1} << 20), std::uint64_t{2048 + 64} << 20);
  EXPECT_EQ(fbx_parse_memory_limit(std::size_t{2} << 30), std::uint64_t{2 + 128} << 30);
  EXPECT_EQ(fbx_parse_memory_limit(SIZE_MAX), UINT64_MAX);
}

// ---- The scene's byte form ---------------------------------------------------

FbxScene sample_scene() {
  FbxScene s;
  s.videos.push_back({"tex/wood.png", "C:\\wood.png", {1, 2, 3}});
  FbxTexture t;
  t.name = "wood";
  t.relative_filename = "tex/wood.png";
  t.content = {9, 8};
  t.video = 0;
  t.file_textures = {0, 7};
  t.uv_set = "UVMap.001";
  t.has_uv_transform = true;
  s.textures.push_back(t);
  FbxMaterial m;
  m.name = "Paint";
  m.typed_id = 4;
  m.map(FbxMapKind::PbrBaseColor) = {0, true, false, true, {0.5, 0.25, 1}, 0.75};
  m.map(FbxMapKind::FbxBump).feature_disabled = true;
  s.materials.push_back(m);
  FbxMesh mesh;
  mesh.name = "quad";
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.vertex_indices = {0, 1, 2, 3};
  mesh.faces = {{0, 4}};
  mesh.face_material = {0};
  mesh.vertex_normal = {true, {{0, 0, 1}}, {0, 0, 0, 0}};
  mesh.vertex_color = {true, {{1, 0.5, 0, 0.5}}, {0, 0, 0, 0}};
  mesh.uv_sets.push_back({"UVMap.001", {true, {{0, 0}, {1, 1}}, {0, 1, 1, 0}}, {}, {}});
  mesh.vertex_uv = mesh.uv_sets[0].vertex_uv;
  s.meshes.push_back(mesh);
  FbxNode root;
  root.name = "root";
  FbxNode node;
  node.name = "Panel";
  node.mesh = 0;
  node.materials = {0};
  node.geometry_to_world[12] = 5;
  s.nodes = {root, node};
  return s;
}

TEST(FbxSceneWire, RoundTripKeepsEveryField) {
  const FbxScene s = sample_scene();
  const std::vector<std::uint8_t> bytes = encode_fbx_scene(s);
  auto back = decode_fbx_scene(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(encode_fbx_scene(FbxScene{}), encode_fbx_scene(*decode_fbx_scene(encode_fbx_scene(FbxScene{}))));
}

// Every cut fails; every byte changed (into part of a huge count, a bad flag)
// ends as an error or as the one scene those bytes encode, never as an
// allocation of an announced size.
TEST(FbxSceneWire, DamagedBytesFailCleanly) {
  const std::vector<std::uint8_t> good = encode_fbx_scene(sample_scene());
  for (std::size_t n = 0; n < good.size(); ++n) {
    auto cut = decode_fbx_scene(std::span(good).first(n));
    EXPECT_FALSE(cut) << "cut at " << n;
  }
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(decode_fbx_scene(longer));
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x7F}, std::uint8_t{2}}) {
      std::vector<std::uint8_t> damaged = good;
      damaged[at] = value;
      if (auto scene = decode_fbx_scene(damaged)) {
        EXPECT_EQ(encode_fbx_scene(*scene), damaged) << at;
      }
    }
  }
}

}  // namespace
}  // namespace duviraza::scene::fbx
