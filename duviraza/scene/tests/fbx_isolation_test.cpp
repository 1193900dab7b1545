#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "duviraza/scene/format_fbx/reader_limits.hpp"
#include "duviraza/scene/import.hpp"
#include "fbx_ascii_writer.hpp"
#include "fbx_binary_writer.hpp"
#include "stl_scratch_folder.hpp"
#include "test_allocator.hpp"

namespace duviraza::scene::fbx {
namespace {

using mathlib::Vec4;

TEST(FbxIsolatedParse, EmbeddedTextureOfAnAsciiFileLoads) {
  ScratchFolder dir;
  const auto path = dir.write("tri.fbx", ascii_fbx_with_embedded_texture(base64(kRedBlue)));
  testing::internal::CaptureStderr();
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), false, QUODA_FBX_READER);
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
      auto scene = import_fbx(filesys::PersistentFile::file_system(path), mesh_only, QUODA_FBX_READER);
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
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), true, QUODA_FBX_READER);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->meshes.size(), 1u);
}

TEST(FbxIsolatedParse, ChildReportsParseErrorsAsText) {
  const std::string text = "Kaydara FBX Binary  ";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto scene = read_fbx_scene_isolated(bytes, false, fbx_reader_run(QUODA_FBX_READER, bytes));
  ASSERT_FALSE(scene);
  EXPECT_FALSE(scene.error().empty());
}

// This test program has no reader beside it (the program's own has one:
// launcher/tests), and looks nowhere else: an FBX import fails as a parse
// that could not start, whatever reader this build made elsewhere.
TEST(FbxIsolatedParse, AProgramWithoutItsReaderBesideItHasNone) {
  const auto program = find_fbx_reader_program();
  ASSERT_FALSE(program) << *program;
  EXPECT_EQ(program.error(), "could not start the FBX parser: its program quoda-fbx-reader is missing");
  ScratchFolder dir;
  const auto path = dir.write("tri.fbx", ascii_fbx_with_embedded_texture(base64(kRedBlue)));
  testing::internal::CaptureStderr();
  auto scene = load_scene_file(filesys::PersistentFile::file_system(path), false);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(scene);
  EXPECT_EQ(scene.error().kind, SceneIoError::Kind::UnsupportedFormat);
  EXPECT_NE(log.find("[formatio::fbx] Failed to parse 'tri.fbx': could not start the FBX parser: its program "
                     "quoda-fbx-reader is missing\n"),
            std::string::npos)
      << log;
}

// ---- The reader program -------------------------------------------------------

// A stand-in for the reader program: a shell script with `body`.
std::filesystem::path reader_script(const ScratchFolder& dir, const std::string& name, const std::string& body) {
  const auto path = dir.write(name, "#!/bin/sh\nulimit -c 0\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The answer a reader gives for `scene`: its status byte, its length, its
// bytes.
std::vector<std::uint8_t> framed_scene(const FbxScene& scene) {
  const std::vector<std::uint8_t> encoded = encode_fbx_scene(scene);
  std::vector<std::uint8_t> answer{1};
  const std::uint64_t length = encoded.size();
  for (int i = 0; i < 8; ++i) answer.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  answer.insert(answer.end(), encoded.begin(), encoded.end());
  return answer;
}

// `bytes` as octal escapes for the shell's printf.
std::string printf_escaped(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\%03o", b);
    out += escaped;
  }
  return out;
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
  using std::chrono::seconds;
  const std::string empty_scene = printf_escaped(framed_scene(FbxScene{}));
  struct Row {
    const char* name;
    std::string body;  // empty: no such program
    std::string error;
    seconds cpu_limit = seconds(60);
    milliseconds wall_limit = milliseconds(30'000);
    std::uint64_t memory_limit = 12345;
  } rows[] = {
      {"never answers", "exec sleep 600", "the FBX parser stopped on damaged data (no answer within 1 s)", seconds(60),
       milliseconds(300)},
      {"spins", "while :; do :; done", "the FBX parser stopped on damaged data (no answer within 1 s)", seconds(1),
       milliseconds(600'000)},
      {"spins on past the processor limit's signal", "trap '' XCPU\nwhile :; do :; done",
       "the FBX parser stopped on damaged data (no answer within 1 s)", seconds(1), milliseconds(600'000)},
      {"stops on a bad read", "kill -SEGV $$", "the FBX parser stopped on damaged data (signal SIGSEGV, 11)"},
      {"aborts", "kill -ABRT $$", "the FBX parser stopped on damaged data (signal SIGABRT, 6)"},
      {"is terminated", "kill -TERM $$\ni=0\nwhile [ $i -lt 100000 ]; do i=$((i + 1)); done",
       "the FBX parser stopped on damaged data (signal SIGTERM, 15)"},
      {"ends without a word", "exit 0", "the FBX parser ended without an answer"},
      {"answers a scene cut short", "printf '\\001'", "the FBX parser's answer is incomplete: "},
      {"answers a scene and more", "printf '" + empty_scene + "x'", "the FBX parser's answer goes on past its scene"},
      {"answers past its limit", "printf '\\000'\nexec head -c 3000000 /dev/zero",
       "the FBX parser's answer is larger than its limit of 1 MiB", seconds(60), milliseconds(30'000), 1 << 20},
      {"announces a scene past its limit", "printf '\\001\\377\\377\\377\\377\\377\\377\\377\\177'\nexec sleep 600",
       "the FBX parser's answer is larger than its limit of 1 MiB", seconds(60), milliseconds(30'000), 1 << 20},
      {"reports a parse error", "printf '\\000no FBX here'", "no FBX here"},
      {"reads the bytes", "printf '\\000'\nexec cat", text},
      {"reads its arguments", "printf '\\000%s %s' \"$1\" \"$2\"", "full 12345"},
      {"sees only its standard streams",
       "if [ " + leaked_target + " ]; then printf '\\000inherited'; else printf '\\000closed'; fi", "closed"},
      {"cannot be started", "", "could not start the FBX parser: No such file or directory"},
  };
  for (const Row& row : rows) {
    const auto program = row.body.empty() ? dir.path() / "missing" : reader_script(dir, row.name, row.body);
    auto scene = read_fbx_scene_isolated(bytes, false,
                                         FbxReaderRun{program, row.cpu_limit, row.wall_limit, row.memory_limit});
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
  FbxReaderRun run = fbx_reader_run(QUODA_FBX_READER, bytes);
  const auto usual = read_fbx_scene_isolated(bytes, false, run);
  ASSERT_TRUE(usual) << usual.error();
  EXPECT_EQ(usual->meshes.size(), 1u);
  run.memory_limit = 1 << 20;
  const auto tight = read_fbx_scene_isolated(bytes, false, run);
  ASSERT_FALSE(tight);
  EXPECT_EQ(tight.error(), "the FBX parser ran out of memory (limit 1 MiB)");
}

// A mesh of 20000 triangles: its answer holds arrays of 240 kB.
std::vector<std::uint8_t> strip_of_20000_triangles() {
  const std::string file = fbx_strip_file(200, 50, FbxArrayEncoding::Deflate);
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

// The answer is decoded as it arrives, straight into the scene: the most
// this process holds at once while reading it is the scene itself, never a
// second copy of it (the answer's bytes, or a list grown by doubling).
TEST(FbxIsolatedParse, TheAnswerIsDecodedWithoutACopy) {
  const std::string file = fbx_strip_file(1000, 100, FbxArrayEncoding::Deflate);
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const FbxReaderRun run = fbx_reader_run(QUODA_FBX_READER, bytes);
  const test_allocator::AllocationPeak peak;
  auto scene = read_fbx_scene_isolated(bytes, true, run);
  const std::size_t most = peak.bytes();
  ASSERT_TRUE(scene) << scene.error();
  ASSERT_EQ(scene->meshes.size(), 1u);
  ASSERT_EQ(scene->meshes[0].faces.size(), 200'000u);
  const std::uint64_t answer = fbx_scene_wire_size(*scene);
  EXPECT_GT(answer, std::uint64_t{16} << 20);
  EXPECT_LT(most, answer + answer / 8) << "answer " << answer;
}

// Memory that runs out while the answer is decoded fails the parse in words
// of its own, and the reader is ended and reaped like on every other way
// out.
TEST(FbxIsolatedParse, AnAnswerThatDoesNotFitInMemoryFailsTheParse) {
  const std::vector<std::uint8_t> bytes = strip_of_20000_triangles();
  const FbxReaderRun run = fbx_reader_run(QUODA_FBX_READER, bytes);
  std::expected<FbxScene, std::string> scene;
  {
    const test_allocator::AllocationCeiling ceiling(128 << 10);
    scene = read_fbx_scene_isolated(bytes, true, run);
  }
  ASSERT_FALSE(scene);
  EXPECT_TRUE(scene.error().starts_with("the FBX parser's answer does not fit in memory")) << scene.error();
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // Memory back, the same file parses.
  auto again = read_fbx_scene_isolated(bytes, true, run);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->meshes.at(0).faces.size(), 20'000u);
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

// A list that announces more elements than the bytes after it could hold,
// each element taking at least the bytes of an empty one, is refused before
// anything is allocated for it. Each row puts a count of 65536 in one list,
// followed by 65536 bytes: enough for as many one-byte elements, far too few
// for elements of the adapter, whose smallest takes 24 bytes. The decoder
// never holds more than a few times the bytes it was given.
TEST(FbxSceneWire, AListClaimingMoreElementsThanItsBytesCanHoldIsRefused) {
  FbxScene one_mesh;
  one_mesh.meshes.emplace_back();
  struct Row {
    const char* list;
    FbxScene scene;
    std::size_t count_from_end;  // where the count lies, in bytes from the end
  } rows[] = {
      {"nodes", {}, 44},      {"meshes", {}, 36}, {"materials", {}, 28}, {"textures", {}, 20},
      {"videos", {}, 12},     {"a mesh's UV sets", one_mesh, 36},
  };
  constexpr std::uint64_t kClaimed = 1 << 16;
  for (const Row& row : rows) {
    std::vector<std::uint8_t> bytes = encode_fbx_scene(row.scene);
    const std::size_t at = bytes.size() - row.count_from_end;
    std::uint64_t count = 0;
    std::memcpy(&count, bytes.data() + at, sizeof count);
    ASSERT_EQ(count, 0u) << row.list;
    std::memcpy(bytes.data() + at, &kClaimed, sizeof kClaimed);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at + sizeof kClaimed), kClaimed, 0);
    std::expected<FbxScene, std::string> scene;
    {
      const test_allocator::AllocationCeiling ceiling(4 * bytes.size());
      scene = decode_fbx_scene(bytes);
    }
    ASSERT_FALSE(scene) << row.list;
    EXPECT_EQ(scene.error(), "a count runs past the end of the scene bytes") << row.list;
  }
}

}  // namespace
}  // namespace duviraza::scene::fbx
