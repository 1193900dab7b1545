/*
 * Checks how a glTF document gets from disk to parsed JSON plus one binary blob. The lower steps
 * (version check, required extensions, percent and base64 decoding, URI lookup) are called
 * directly, and the later tests run the whole path through load_gltf_document on files written to
 * a temporary folder. Most tests walk a table whose rows hold an optional: either the expected
 * value or error, or nothing for the opposite outcome. Side files must be written before the load,
 * because buffer URIs are resolved and read during it.
 */
#include "duviraza/scene/format_gltf/document.hpp"

#include <gtest/gtest.h>

#include "gltf_fixture.hpp"

namespace duviraza::scene::gltf {
namespace {

using namespace testing;
using K = SceneIoError::Kind;
using filesys::PersistentFile;

// Has no outer braces, so a caller adds "{" in front and can append more members after it before
// closing the object.
constexpr const char* kAsset = "\"asset\":{\"version\":\"2.0\"}";

// Relative buffer URIs resolve beside the written file, so a test that needs side files puts them
// in the same `dir` before calling this.
std::expected<GltfDocument, SceneIoError> load_text(const TempFolder& dir, const std::string& json,
                                                    bool mesh_only = false, const char* name = "scene.gltf") {
  return load_gltf_document(PersistentFile::file_system(dir.write(name, bytes_of(json))), mesh_only);
}

TEST(GltfDocument, AssetVersionRules) {
  struct Row { const char* asset; std::optional<SceneIoError> error; };
  // The error carries the major number read from the text: "2.1" is refused with 2, "1.0" with 1.
  // Text whose major part is no unsigned 32-bit number gives 0, as "4294967296" does, being 2^32
  // and one past the largest. "2" and "+2.0" are refused although their major part is 2. The JSON
  // number 2.0 is not a string, so it counts as no version at all.
  const Row rows[] = {
      {"{\"version\":\"2.0\"}", std::nullopt},
      {"{\"version\":\"2.1\"}", SceneIoError::unsupported_gltf_version(2)},
      {"{\"version\":\"2\"}", SceneIoError::unsupported_gltf_version(2)},
      {"{\"version\":\"+2.0\"}", SceneIoError::unsupported_gltf_version(2)},
      {"{\"version\":\"1.0\"}", SceneIoError::unsupported_gltf_version(1)},
      {"{\"version\":\"abc\"}", SceneIoError::unsupported_gltf_version(0)},
      {"{\"version\":\"-1.0\"}", SceneIoError::unsupported_gltf_version(0)},
      {"{\"version\":\"4294967296\"}", SceneIoError::unsupported_gltf_version(0)},
      {"{\"version\":2.0}", SceneIoError::of(K::InvalidGltf, "the document has no asset version")},
      {"[]", SceneIoError::of(K::InvalidGltf, "the document has no asset version")},
  };
  for (const auto& r : rows) {
    // The row becomes the value of "asset", so "[]" tests an asset that is an array and not an
    // object.
    auto root = parse_json(bytes_of(std::string("{\"asset\":") + r.asset + "}"));
    ASSERT_TRUE(root.has_value());
    auto result = check_asset_version(*root);
    if (!r.error) EXPECT_TRUE(result.has_value()) << r.asset;
    else EXPECT_EQ(result.error(), *r.error) << r.asset;
  }
}

TEST(GltfDocument, RequiredExtensions) {
  // Mixes in a vendor name, a number and a repeated entry: none of them may add to the reported
  // text.
  auto root = parse_json(bytes_of(
      "{\"extensionsRequired\":[\"KHR_texture_basisu\",\"VENDOR_unknown\",\"KHR_mesh_quantization\",7,"
      "\"KHR_mesh_quantization\"]}"));
  // Names come in list order, joined by a comma and a space, with the repeated one given once.
  // Passing true drops the texture extension but keeps the quantization one, which changes how the
  // geometry itself is stored.
  EXPECT_EQ(find_unsupported_required_extensions(*root, false), "KHR_texture_basisu, KHR_mesh_quantization");
  EXPECT_EQ(find_unsupported_required_extensions(*root, true), "KHR_mesh_quantization");
  auto accepted = parse_json(bytes_of("{\"extensionsRequired\":[\"KHR_texture_basisu\",\"X\"]}"));
  // With nothing to report the result is no value, not an empty string; the unknown "X" does not
  // block the document.
  EXPECT_EQ(find_unsupported_required_extensions(*accepted, true), std::nullopt);
}

TEST(GltfDocument, PercentDecodingAndStrictBase64) {
  // "%20" and "%2F" decode to a space and a slash. Broken escapes ("%zz", "%4+" and a lone final
  // "%") stay as written, and "+" is not turned into a space.
  EXPECT_EQ(percent_decode("a%20b%2Fc%zz%4+x%"), "a b/c%zz%4+x%");
  EXPECT_EQ(percent_decode("plain"), "plain");
  struct Row { const char* text; std::optional<Bytes> bytes; };
  // "AR==" shows the unused bits: A is 000000 and R is 010001, so the first eight bits make 1 and
  // the 0001 left over is not zero. "AQ==" leaves 0000 and decodes to 1. "A===" has only six bits,
  // too few for one byte.
  const Row rows[] = {
      {"", Bytes{}},
      {"AQID", Bytes{1, 2, 3}},
      {"AQI=", Bytes{1, 2}},
      {"AQ==", Bytes{1}},
      {"AQ=", std::nullopt},       // length not a multiple of 4
      {"AR==", std::nullopt},      // unused bits set
      {"AQ I", std::nullopt},      // space
      {"A===", std::nullopt},
      {"AQ==AQID", std::nullopt},  // padding in the middle
  };
  for (const auto& r : rows) EXPECT_EQ(decode_base64_strict(r.text), r.bytes) << r.text;
}

TEST(GltfDocument, DataUris) {
  // The folder need not exist: a data URI carries its own bytes, so the document's path plays no
  // part in these rows.
  const auto doc = PersistentFile::file_system("/nowhere/scene.gltf");
  struct Row { std::string uri; std::optional<Bytes> bytes; };
  // Without ";base64" the payload is taken as plain text, so "AQID" stays four letters. With it,
  // percent escapes are decoded first: "AQ%3D%3D" becomes "AQ==" and then 1. The payload starts
  // after the first comma, which keeps the second one in "a,b"; a URI with no comma is an error.
  const Row rows[] = {
      {"data:application/octet-stream;base64," + base64(Bytes{9, 8, 7, 6}), Bytes{9, 8, 7, 6}},
      {"data:application/octet-stream,AQID", bytes_of("AQID")},
      {"data:;base64,AQ%3D%3D", Bytes{1}},
      {"data:x,a,b", bytes_of("a,b")},
      {"data:application/octet-stream;base64,AQ=", std::nullopt},
      {"data:base64", std::nullopt},
  };
  for (const auto& r : rows) {
    auto result = resolve_uri_bytes(doc, r.uri);
    if (r.bytes) {
      ASSERT_TRUE(result.has_value()) << r.uri;
      EXPECT_EQ(*result, *r.bytes) << r.uri;
    } else {
      ASSERT_FALSE(result.has_value()) << r.uri;
      EXPECT_EQ(result.error().kind, K::InvalidGltf) << r.uri;
    }
  }
}

// The document lies in model/, one buffer below it and one in the sibling folder textures/, so the
// rows have to both descend and climb out of the document's folder.
TEST(GltfDocument, FileUrisResolveAgainstTheDocumentFolder) {
  TempFolder dir;
  dir.write("model/data/my buffer.bin", Bytes{1, 2, 3});
  const auto sibling = dir.write("textures/wood.bin", Bytes{4, 5});
  const auto doc = PersistentFile::file_system(dir.write("model/scene.gltf", bytes_of("{}")));
  struct Row {
    std::string uri;
    std::optional<Bytes> bytes;  // none: ExternalDependencyUnavailable with the uri
  };
  // Backslashes count as separators, as in files written on Windows, and an absolute path is used
  // as it stands. "data/../../textures/wood.bin" goes down from model/, up twice and so reaches
  // textures/. A web address is reported like a missing file.
  const Row rows[] = {
      {"data/my%20buffer.bin", Bytes{1, 2, 3}},
      {"data\\my buffer.bin", Bytes{1, 2, 3}},
      {"../textures/wood.bin", Bytes{4, 5}},
      {"..\\textures\\wood.bin", Bytes{4, 5}},
      {"data/../../textures/wood.bin", Bytes{4, 5}},
      {sibling.string(), Bytes{4, 5}},
      {"data/missing%20file.bin", std::nullopt},
      {"https://example.invalid/x.bin", std::nullopt},
      {"../nowhere/x.bin", std::nullopt},
  };
  for (const Row& r : rows) {
    auto result = resolve_uri_bytes(doc, r.uri);
    if (r.bytes) {
      ASSERT_TRUE(result.has_value()) << r.uri << ": " << result.error().debug_string();
      EXPECT_EQ(*result, *r.bytes) << r.uri;
    } else {
      ASSERT_FALSE(result.has_value()) << r.uri;
      // The error repeats the URI as the document writes it, with "%20" still undecoded.
      EXPECT_EQ(result.error(), SceneIoError::of(K::ExternalDependencyUnavailable, r.uri));
    }
  }
  // An embedded document has no folder on disk to resolve a relative URI against, so the buffer is
  // unavailable.
  EXPECT_EQ(resolve_uri_bytes(PersistentFile::embedded("scene.gltf"), "a.bin").error(),
            SceneIoError::of(K::ExternalDependencyUnavailable, "a.bin"));
  EXPECT_EQ(resolve_uri_bytes(PersistentFile::file_system("/"), "a.bin").error(),
            SceneIoError::of(K::ExternalDependencyUnavailable, "a.bin"));

  // A document named without a folder resolves beside itself, in the current folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto bare = resolve_uri_bytes(PersistentFile::file_system("scene.gltf"), "model/data/my%20buffer.bin");
  // The current folder belongs to the whole process. It is restored before the assertions, since a
  // failing ASSERT returns at once and would leave later tests in a folder that is about to be
  // removed.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(bare.has_value()) << bare.error().debug_string();
  EXPECT_EQ(*bare, (Bytes{1, 2, 3}));
}

TEST(GltfDocument, ContainerIsChosenByContent) {
  TempFolder dir;
  const Bytes bin{1, 2, 3, 4};
  const std::string json = std::string("{") + kAsset + "}";
  // `binary` is the expected size of the loaded blob; it is not compared when `error` is set.
  struct Row { const char* name; Bytes content; std::optional<SceneIoError> error; std::size_t binary; };
  Bytes version1 = make_glb(json, &bin);
  // Byte 4 is the low byte of the little-endian version that follows the "glTF" magic.
  version1[4] = 1;
  Bytes past_end = make_glb(json, nullptr);
  // Byte 12 is the low byte of the JSON chunk's length. It goes from 28 to 200 while the whole
  // file has 12 + 8 + 28 = 48 bytes.
  past_end[12] = 200;
  Bytes truncated_bin = make_glb(json, &bin);
  // The BIN chunk still claims 4 bytes but holds 3. Such a chunk is dropped, not shortened, and
  // the load succeeds with an empty blob.
  truncated_bin.resize(truncated_bin.size() - 1);
  Bytes short_glb = make_glb(json, &bin);
  // Sixteen bytes end right after the JSON length, before the chunk type.
  short_glb.resize(16);
  Bytes not_json_chunk = make_glb(json, &bin);
  // Byte 16 is the first letter of the chunk type "JSON".
  not_json_chunk[16] = 'X';
  Bytes not_bin_chunk = make_glb(json, &bin);
  not_bin_chunk[20 + 28 + 4] = 'X';  // after the 28-byte JSON chunk: BIN length, then type
  // A text document needs a "buffers" list, even an empty one, while a GLB loads without it:
  // compare "no buffers" with "glb without bin chunk".
  const Row rows[] = {
      {"glb named gltf", make_glb(json, &bin), std::nullopt, 4},
      {"glb without bin chunk", make_glb(json, nullptr), std::nullopt, 0},
      {"glb with truncated bin chunk", truncated_bin, std::nullopt, 0},
      {"glb version 1", version1, SceneIoError::unsupported_gltf_version(1), 0},
      {"glb shorter than 20 bytes", short_glb, SceneIoError::of(K::InvalidGltf, "the GLB container has no JSON chunk"), 0},
      {"glb first chunk not json", not_json_chunk,
       SceneIoError::of(K::InvalidGltf, "the GLB container has no JSON chunk"), 0},
      {"glb second chunk not bin", not_bin_chunk, std::nullopt, 0},
      {"json text named glb", bytes_of(std::string("{") + kAsset + ",\"buffers\":[]}"), std::nullopt, 0},
      {"glb json past the end", past_end,
       SceneIoError::of(K::InvalidGltf, "the GLB JSON chunk runs past the end of the file"), 0},
      {"empty file", Bytes{}, SceneIoError::of(K::InvalidGltf, "JSON: EOF while parsing a value at line 1 column 0"), 0},
      {"invalid utf-8", Bytes{'{', 0xff, '}'}, SceneIoError::of(K::InvalidGltf, "the JSON text is not valid UTF-8"), 0},
      {"no buffers", bytes_of(json), SceneIoError::of(K::InvalidGltf, "the document has no buffers list"), 0},
  };
  for (const auto& r : rows) {
    // The name's extension never decides the container.
    const char* name = std::string(r.name).find("glb") == 0 ? "x.gltf" : "x.glb";
    auto result = load_gltf_document(PersistentFile::file_system(dir.write(name, r.content)), false);
    if (r.error) {
      ASSERT_FALSE(result.has_value()) << r.name;
      EXPECT_EQ(result.error(), *r.error) << r.name;
    } else {
      ASSERT_TRUE(result.has_value()) << r.name << ": " << result.error().debug_string();
      EXPECT_EQ(result->binary.size(), r.binary) << r.name;
    }
  }
}

TEST(GltfDocument, UsedBuffersAreConcatenatedAndViewsRebased) {
  TempFolder dir;
  // One byte longer than the declared length of 8: the trailing 99 must not reach the blob, or it
  // would shift the bytes of b.bin.
  dir.write("a.bin", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 99});
  dir.write("b.bin", Bytes{10, 11, 12, 13});
  // Success depends on following only what triangle primitives use. The third buffer's file is not
  // written, and its view is named by no accessor; the second primitive is made of lines, so its
  // accessor 99, which does not exist, is not looked up.
  const std::string json = std::string("{") + kAsset +
                           ",\"buffers\":[{\"uri\":\"a.bin\",\"byteLength\":8},{\"uri\":\"b.bin\",\"byteLength\":4},"
                           "{\"uri\":\"never-read.bin\",\"byteLength\":4}],"
                           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":8},{\"buffer\":1,\"byteOffset\":2,\"byteLength\":2},"
                           "{\"buffer\":2,\"byteLength\":4}],"
                           "\"accessors\":[{\"bufferView\":0},{\"bufferView\":1}],"
                           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1}},"
                           "{\"mode\":1,\"attributes\":{\"POSITION\":99}}]}]}";
  auto doc = load_text(dir, json);
  ASSERT_TRUE(doc.has_value()) << doc.error().debug_string();
  EXPECT_EQ(Bytes(doc->binary.begin(), doc->binary.end()), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13}));
  // Buffer 1 starts at byte 8 of the blob, after a.bin, so the view's own offset 2 becomes 8 + 2 =
  // 10 and its buffer becomes 0.
  const JsonValue* view = doc->json.find("bufferViews")->at(1);
  EXPECT_EQ(view->find("buffer")->as_unsigned(), 0u);
  EXPECT_EQ(view->find("byteOffset")->as_unsigned(), 10u);
  // The unused third view is left as written.
  EXPECT_EQ(doc->json.find("bufferViews")->at(2)->find("buffer")->as_unsigned(), 2u);
}

TEST(GltfDocument, BrokenReferencesFail) {
  TempFolder dir;
  dir.write("a.bin", Bytes(8, 0));
  // Leaves the object open, so that a row can add its views, accessors and meshes and close it.
  const std::string head = std::string("{") + kAsset + ",\"buffers\":[{\"uri\":\"a.bin\",\"byteLength\":8}],";
  struct Row { const char* name; std::string json; K kind; };
  // The view row starts at 4 and asks for 8 bytes, ending at 12 in a buffer of 8. A file shorter
  // than its "byteLength" (8 against 9) is invalid glTF, whereas a file that is not there is an
  // unavailable dependency.
  const Row rows[] = {
      {"accessor out of range", head + "\"bufferViews\":[],\"accessors\":[],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]}",
       K::InvalidGltf},
      {"view outside buffer", head + "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":4,\"byteLength\":8}],\"accessors\":[{\"bufferView\":0}],"
       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]}", K::InvalidGltf},
      {"buffer longer than file", std::string("{") + kAsset + ",\"buffers\":[{\"uri\":\"a.bin\",\"byteLength\":9}],"
       "\"bufferViews\":[{\"buffer\":0,\"byteLength\":4}],\"accessors\":[{\"bufferView\":0}],"
       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]}", K::InvalidGltf},
      {"missing buffer file", std::string("{") + kAsset + ",\"buffers\":[{\"uri\":\"gone.bin\",\"byteLength\":4}],"
       "\"bufferViews\":[{\"buffer\":0,\"byteLength\":4}],\"accessors\":[{\"bufferView\":0}],"
       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]}", K::ExternalDependencyUnavailable},
  };
  for (const auto& r : rows) {
    auto doc = load_text(dir, r.json);
    ASSERT_FALSE(doc.has_value()) << r.name;
    EXPECT_EQ(doc.error().kind, r.kind) << r.name << ": " << doc.error().debug_string();
  }
}

}  // namespace
}  // namespace duviraza::scene::gltf
