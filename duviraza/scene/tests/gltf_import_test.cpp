/*
 * Checks the glTF import stage by stage and then as a whole. Accessor readers turn blob bytes into
 * typed lists, placement copies primitives through the node tree and spreads their attributes over
 * the corners, and the material conversion decodes images and splits or scales their values. The
 * import tests then feed small GLB files, built in code, through import_gltf, where these stages
 * meet. Expected numbers follow from the byte layouts of the fixtures, so a change to a fixture's
 * offsets or values must be carried into the tables that read it.
 */
#include "duviraza/scene/format_gltf/import_gltf.hpp"
#include "duviraza/scene/import.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>

#include "duviraza/scene/format_gltf/accessor.hpp"
#include "duviraza/scene/format_gltf/materials.hpp"
#include "duviraza/scene/format_gltf/placement.hpp"
#include "gltf_fixture.hpp"

namespace duviraza::scene::gltf {
namespace {

using namespace testing;
using filesys::PersistentFile;
using K = SceneIoError::Kind;

// Text that fails to parse records a test failure and yields a default value, so the caller goes
// on. EXPECT is used because ASSERT cannot stand in a function that returns a value.
JsonValue json(const std::string& text) {
  auto v = parse_json(bytes_of(text));
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : JsonValue();
}

// ---- accessors ------------------------------------------------------------

TEST(GltfAccessor, ReadersDecodeAndStopAtTheEnd) {
  // Ten floats fill the 40 bytes, with the value i at byte 4 * i. An accessor at byte offset 8
  // therefore starts with 2, 3, 4.
  Bytes bin(40, 0);
  for (int i = 0; i < 10; ++i) {
    Bytes f;
    put_f32(f, static_cast<float>(i));
    std::copy(f.begin(), f.end(), bin.begin() + i * 4);
  }
  // Read by the integer accessors further down: bytes 0 to 5 as indices, 2 to 5 as two 16-bit
  // numbers, 6 to 8 as an RGB colour and 9 to 12 as an RGBA colour.
  Bytes small{255, 0, 0xff, 0xff, 0x00, 0x80, 255, 128, 0, 255, 255, 255, 128};
  const JsonValue views = json(
      "[{\"byteOffset\":0},{\"byteOffset\":0,\"byteStride\":0},{\"byteOffset\":0,\"byteStride\":7}]");
  // `reader` 0 picks the three-float reader and any other value the tangent reader. `count` is how
  // many elements come back, and `first` is the first of them, empty when there is none.
  struct Row { const char* name; std::string accessor; int reader; std::size_t count; std::vector<float> first; };
  // A list stops at the last element that fits. From offset 8 a vec3 takes bytes 8 to 19 and 20 to
  // 31; the third would end at 44, past 40, so two remain. A count of 2^64 - 1 likewise gives 40 /
  // 12 = 3. A component type other than float gives an empty list, and an absent one is read as
  // float. An offset near 2^64 must not wrap round into the blob.
  const Row rows[] = {
      {"position ends early", "{\"bufferView\":0,\"byteOffset\":8,\"count\":3}", 0, 2, {2, 3, 4}},
      {"position short type", "{\"bufferView\":0,\"count\":1,\"componentType\":5123}", 0, 0, {}},
      {"position float-typed number", "{\"bufferView\":0,\"count\":1,\"componentType\":5126.0}", 0, 1, {0, 1, 2}},
      {"stride zero repeats", "{\"bufferView\":1,\"byteOffset\":4,\"count\":4}", 0, 4, {1, 2, 3}},
      // A huge count over a zero stride is not trusted past one copy per blob byte.
      {"stride zero huge count", "{\"bufferView\":1,\"byteOffset\":4,\"count\":1152921504606846976}", 0, 40, {1, 2, 3}},
      {"position count beyond the blob", "{\"bufferView\":0,\"count\":18446744073709551615}", 0, 3, {0, 1, 2}},
      {"offset overflow", "{\"bufferView\":0,\"byteOffset\":18446744073709551615,\"count\":1}", 0, 0, {}},
      {"no count", "{\"bufferView\":0}", 0, 0, {}},
      {"tangent short type", "{\"bufferView\":0,\"count\":1,\"componentType\":5122}", 4, 0, {}},
      {"tangent", "{\"bufferView\":0,\"count\":1}", 4, 1, {0, 1, 2, 3}},
  };
  // The accessor list is null here; the loop copies this source and points the copy at its own
  // row's list.
  const AccessorSource src_floats{nullptr, &views, bin};
  for (const auto& r : rows) {
    const JsonValue accessors = json("[" + r.accessor + "]");
    AccessorSource src = src_floats;
    src.accessors = &accessors;
    std::vector<float> first;
    std::size_t count = 0;
    if (r.reader == 0) {
      auto list = read_vec3_f32_accessor(src, 0);
      count = list.size();
      if (count) first.assign(list[0].begin(), list[0].end());
    } else {
      auto list = read_tangent_accessor(src, 0);
      count = list.size();
      if (count) first.assign(list[0].begin(), list[0].end());
    }
    EXPECT_EQ(count, r.count) << r.name;
    EXPECT_EQ(first, r.first) << r.name;
  }

  // Integer readers over the small blob.
  const JsonValue accessors = json(
      "[{\"bufferView\":2,\"count\":6,\"componentType\":5121},"
      "{\"bufferView\":0,\"count\":1,\"componentType\":5121},"
      "{\"bufferView\":0,\"byteOffset\":2,\"count\":1,\"componentType\":5123},"
      "{\"bufferView\":0,\"byteOffset\":6,\"count\":1,\"componentType\":5121,\"type\":\"VEC3\"},"
      "{\"bufferView\":0,\"byteOffset\":9,\"count\":1,\"componentType\":5121,\"type\":\"VEC4\"},"
      "{\"bufferView\":0,\"count\":1,\"componentType\":5120}]");
  const AccessorSource src{&accessors, &views, small};
  // The view's stride of 7 is not applied to indices: the six values are bytes 0 to 5 in a row.
  // With the stride, the second would be byte 7, which is 128.
  EXPECT_EQ(read_index_accessor(src, 0), (std::vector<std::uint32_t>{255, 0, 255, 255, 0, 128}));
  // Unsigned bytes are scaled to 0..1, so 255 and 0 become 1 and 0.
  EXPECT_EQ(read_uv_accessor(src, 1)[0], (std::array<float, 2>{1.0f, 0.0f}));
  // Bytes 0x00 0x80 at offsets 4 and 5 are little-endian 0x8000, 32768, which is divided by the
  // 16-bit maximum.
  EXPECT_FLOAT_EQ(read_uv_accessor(src, 2)[0][1], 32768.0f / 65535.0f);
  // A three-component colour gets alpha 1.
  EXPECT_EQ(read_color_accessor(src, 3)[0], (std::array<float, 4>{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
  const float a = 128 / 255.0f;
  // The colour comes back multiplied by its alpha: the bytes 255, 255, 255, 128 give 1 * 128 / 255
  // in red, green and blue, the same as the alpha itself.
  EXPECT_EQ(read_color_accessor(src, 4)[0], (std::array<float, 4>{a, a, a, a}));
  // Signed bytes are no index type, and accessor 99 does not exist; both give an empty list, not
  // an error.
  EXPECT_TRUE(read_index_accessor(src, 5).empty());
  EXPECT_TRUE(read_index_accessor(src, 99).empty());
}

// ---- placement ------------------------------------------------------------

// Two triangles over four vertices, with the attribute lists one per
// accessor element as the import converts them: the corners reach the
// elements through the index list (0 1 2, 2 1 3), and the normals have no
// element for vertex 3, which takes the default normal.
GltfPrimitive primitive() {
  GltfPrimitive p;
  p.mesh.name = "quad";
  p.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  p.mesh.indices = {0, 1, 2, 2, 1, 3};
  p.mesh.face_sizes = {3, 3};
  p.uvs = std::vector<mathlib::Vec2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // The first normal is not of unit length, which shows whether a path normalises: it stays (1, 1,
  // 0) when passed through and becomes (0.707, 0.707, 0) when placed by a node.
  p.normals = std::vector<mathlib::Vec3>{{1, 1, 0}, {0, 0, 1}, {0, 0, 1}};
  // Vertex 1 alone has w = -1, so its tangent can be followed through any reordering of the
  // corners.
  p.tangents = std::vector<mathlib::Vec4>{{1, 0, 0, 1}, {0, 1, 0, -1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  // Differs from the listed normals, so a corner that fell back to the default can be told from
  // one that read an element.
  p.normal_default = {0, 1, 0};
  return p;
}

// Returns the placed meshes for the node tree in `document`. With the default single copy, nodes
// reach the sample primitive as mesh 0.
std::vector<IrMesh> place(const std::string& document, std::size_t copies = 1) {
  return place_gltf_primitives(json(document), std::vector<GltfPrimitive>(copies, primitive()),
                               std::vector<std::vector<std::uint64_t>>(copies, {0}));
}

void expect_near(const std::vector<mathlib::Vec3>& got, const std::vector<mathlib::Vec3>& want, const char* what) {
  // ASSERT leaves only this helper, not the calling test, but it keeps the loop from reading past
  // the shorter list.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[i][c], want[i][c], 1e-6f) << what << " corner " << i << " component " << c;
}

TEST(GltfPlacement, NodesPlaceTransformedCopies) {
  const float s = 1.0f / std::sqrt(2.0f);
  // Without nodes: the lists go to the corners as they are.
  {
    auto out = place("{}");
    ASSERT_EQ(out.size(), 1u);
    const IrMesh& m = out[0];
    EXPECT_EQ(m.positions[3], (mathlib::Vec3{1, 1, 0}));
    // Indices and positions stay per vertex, while the attribute lists below are spread out to one
    // entry per corner, six in all.
    EXPECT_EQ(m.indices, (std::vector<std::uint64_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(*m.uvs, (std::vector<mathlib::Vec2>{{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}}));
    // The last corner points at vertex 3, for which there is no normal, and so takes the default
    // (0, 1, 0). Nothing is normalised without a node.
    EXPECT_EQ(*m.normals,
              (std::vector<mathlib::Vec3>{{1, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}}));
    EXPECT_EQ(*m.tangents, (std::vector<mathlib::Vec4>{
                               {1, 0, 0, 1}, {0, 1, 0, -1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, -1}, {1, 0, 0, 1}}));
  }
  // Two nodes: the first gets a copy, the last the primitive itself; both go
  // through the same steps.
  {
    // Two nodes share one mesh, so the copy made for the first must not disturb what the second
    // starts from: the second one's positions show no trace of the translation.
    auto out = place("{\"nodes\":[{\"mesh\":0,\"translation\":[1,2,3],\"name\":\"\"},{\"mesh\":0,\"scale\":[2,1,1]}]}");
    ASSERT_EQ(out.size(), 2u);
    // An empty "name" is still a string and replaces the mesh's name; the second node has none and
    // keeps "quad".
    EXPECT_EQ(out[0].name, "");
    EXPECT_EQ(out[0].positions[0], (mathlib::Vec3{1, 2, 3}));
    // A translation does not turn normals, but they are normalised on the way, so (1, 1, 0)
    // becomes (s, s, 0).
    expect_near(*out[0].normals, {{s, s, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}}, "moved");
    EXPECT_EQ(out[1].name, "quad");
    EXPECT_EQ(out[1].positions[1], (mathlib::Vec3{2, 0, 0}));
    // Normals by the inverse transpose, diag(1/2, 1, 1), then normalised:
    // (1, 1, 0) becomes (1, 2, 0) / sqrt(5); the default stays (0, 1, 0).
    const float a = 1.0f / std::sqrt(5.0f);
    expect_near(*out[1].normals, {{a, 2 * a, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}}, "stretched");
    // Texture coordinates do not depend on the node's transform.
    EXPECT_EQ(*out[1].uvs, *out[0].uvs);
  }
  // A flattening scale: the normals it cannot carry become zero, the
  // default included.
  {
    auto out = place("{\"nodes\":[{\"mesh\":0,\"scale\":[0,1,1]}]}");
    // A transform without an inverse does not drop the mesh; only its normals are lost.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ((*out[0].normals)[1], (mathlib::Vec3{0, 0, 0}));
    EXPECT_EQ((*out[0].normals)[5], (mathlib::Vec3{0, 0, 0}));
  }
}

TEST(GltfPlacement, MirroredPlacementKeepsFacesOutward) {
  // A negative scale on one axis gives the transform a negative determinant. That would turn the
  // faces inside out if the corner order stayed the same.
  auto out = place("{\"nodes\":[{\"mesh\":0,\"scale\":[-1,1,1]}]}");
  ASSERT_EQ(out.size(), 1u);
  const auto& m = out[0];
  // Corner order reversed after each face's first corner; the attributes
  // follow their corners, defaults included.
  EXPECT_EQ(m.indices, (std::vector<std::uint64_t>{0, 2, 1, 2, 3, 1}));
  // Corners now visit vertices 0 2 1 2 3 1, so the second and third entries of each triangle trade
  // places.
  EXPECT_EQ(*m.uvs, (std::vector<mathlib::Vec2>{{0, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}, {1, 0}}));
  const float s = 1.0f / std::sqrt(2.0f);
  expect_near(*m.normals, {{-s, s, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}}, "mirrored");
  // Only the direction is mirrored, (1, 0, 0) to (-1, 0, 0); w keeps its sign. The -1 of vertex 1
  // has moved with its corner to positions 2 and 5.
  EXPECT_EQ(*m.tangents,
            (std::vector<mathlib::Vec4>{
                {-1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, -1}, {-1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, -1}}));
  // For face 0 the corners are (0, 0), (0, 1) and (-1, 0), so the z of the cross product is 0 * 0
  // - 1 * (-1) = 1. In the old order it would be -1.
  for (std::size_t f = 0; f < 2; ++f) {
    const auto e1 = m.positions[m.indices[3 * f + 1]] - m.positions[m.indices[3 * f]];
    const auto e2 = m.positions[m.indices[3 * f + 2]] - m.positions[m.indices[3 * f]];
    EXPECT_GT(mathlib::cross(e1, e2).z, 0.0f) << "face " << f;  // still faces +z, like the source
  }
}

TEST(GltfPlacement, HierarchyCyclesAndScenes) {
  // Node 1 is a child of 0 and 0 of 1: the walk ends, node 1 gets local0 * local1.
  auto out = place(
      "{\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[1],\"translation\":[1,0,0]},"
      "{\"mesh\":0,\"children\":[0],\"translation\":[0,1,0]},{\"mesh\":0,\"translation\":[0,0,5]}]}");
  // One mesh comes out per node that names one, in node order, including node 2, which the scene
  // does not reach.
  ASSERT_EQ(out.size(), 2u);
  // The two translations add up, (1, 0, 0) + (0, 1, 0). Following the cycle once more would have
  // added the first again.
  EXPECT_EQ(out[0].positions[0], (mathlib::Vec3{1, 1, 0}));
  // Node 2 is reached by no root: identity, not its own translation.
  EXPECT_EQ(out[1].positions[0], (mathlib::Vec3{0, 0, 0}));

  // "scene": 1 with one scene falls back to all nodes as roots.
  auto fallback = place("{\"scene\":1,\"scenes\":[{\"nodes\":[]}],\"nodes\":[{\"mesh\":0,\"translation\":[0,0,5]}]}");
  // The chosen scene index is out of range and the one scene present lists no nodes, so the
  // translation shows that node 0 was taken as a root.
  EXPECT_EQ(fallback[0].positions[0], (mathlib::Vec3{0, 0, 5}));

  // A 9-number matrix is ignored; a non-normalised rotation with x=y=z=0 is identity.
  const auto local = gltf_node_local_transform(json("{\"matrix\":[1,2,3,4,5,6,7,8,9],\"rotation\":[0,0,0,2]}"));
  EXPECT_EQ(local, mathlib::Mat4::identity());
}

// ---- materials ------------------------------------------------------------

Bytes png_rgba(int w, int h, const std::vector<std::uint8_t>& px) {
  // The PNG is encoded into this buffer; "x.png" only selects the format by its extension and no
  // such file is created.
  OIIO::Filesystem::IOVecOutput memory;
  auto out = OIIO::ImageOutput::create("x.png");
  OIIO::ImageSpec spec(w, h, 4, OIIO::TypeDesc::UINT8);
  // Marks the pixels as not multiplied by alpha. Otherwise OpenImageIO takes them as premultiplied
  // and divides by alpha when writing PNG, which would change the bytes of a half-transparent
  // pixel.
  spec.attribute("oiio:UnassociatedAlpha", 1);
  // Has to be set before open, which would otherwise create a real file.
  out->set_ioproxy(&memory);
  out->open("x.png", spec);
  out->write_image(OIIO::TypeDesc::UINT8, px.data());
  // The PNG is complete only after close, so the buffer is read after it.
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

TEST(GltfMaterials, ImagesTexturesAndFactors) {
  // Half-transparent red: shows whether alpha is mixed into the colour.
  const Bytes png = png_rgba(1, 1, {255, 0, 0, 128});
  // glTF keeps roughness in green and metalness in blue: 51 / 255 = 0.2 and 204 / 255 = 0.8.
  const Bytes mr = png_rgba(1, 1, {0, 51, 204, 255});
  const std::string uri = "data:image/png;base64," + base64(png);
  const std::string mr_uri = "data:image/png;base64," + base64(mr);
  GltfDocument doc;
  // Textures 0 and 1 share image 0, and image 1 is used by no texture. Material 0 names a normal
  // texture 7 that does not exist, material 1 shares the metallic-roughness texture, material 2
  // has a factor with one number, and the last entry is not an object.
  doc.json = json(
      "{\"images\":[{\"uri\":\"" + uri + "\"},{\"uri\":\"" + uri + "\",\"name\":\"unused\"},{\"uri\":\"" + mr_uri +
      "\",\"name\":\"wood\"}],"
      "\"textures\":[{\"source\":0},{\"source\":0},{\"source\":2}],"
      "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1},\"baseColorFactor\":[0.5,0.5,0.5,0.5],"
      "\"metallicRoughnessTexture\":{\"index\":2},\"roughnessFactor\":0.25},\"normalTexture\":{\"index\":7}},"
      "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.5,0.5,0.5],\"metallicRoughnessTexture\":{\"index\":2}}},"
      "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.2]}}, 5]}");
  auto result = convert_gltf_materials(doc, PersistentFile::file_system("/nowhere/x.gltf"));
  ASSERT_TRUE(result.has_value()) << result.error().debug_string();
  const auto& t = result->textures;
  ASSERT_EQ(t.size(), 4u);  // image 0, image 2, then the split pair once
  // An image without a name is named after its index; split textures add a suffix to the image's
  // name, as in "wood_metallic".
  EXPECT_EQ(t[0].name, "texture_0");
  // Colour apart from alpha, through 8 bits, as every importer's texture
  // holds it: a colour canvas multiplies it by its alpha.
  const float a = 128 / 255.0f;
  EXPECT_EQ(t[0].pixels[0].x, 1.0f);
  EXPECT_EQ(t[0].pixels[0].y, 0.0f);
  EXPECT_NEAR(t[0].pixels[0].w, a, 1e-6f);
  EXPECT_EQ(t[2].name, "wood_metallic");
  EXPECT_NEAR(t[2].pixels[0].x, 0.8f, 1e-6f);
  EXPECT_EQ(t[3].name, "wood_roughness");
  EXPECT_NEAR(t[3].pixels[0].x, 0.2f, 1e-6f);

  const auto& m = result->materials;
  // The entry that is just the number 5 still takes a slot with default values. Dropping it would
  // shift the indices by which primitives name later materials.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].base_color_texture, 0u);
  // The factor's colour is multiplied by its alpha, 0.5 * 0.5 = 0.25, while alpha stays 0.5. The
  // texture's pixels above are not.
  EXPECT_EQ(m[0].base_color, (mathlib::Vec4{0.25f, 0.25f, 0.25f, 0.5f}));
  EXPECT_EQ(m[0].roughness, 0.25f);
  // The indices point into the result's texture list, not the document's: glTF texture 2 became
  // entries 2 and 3. Material 1 reuses the same pair.
  EXPECT_EQ(m[0].metalness_texture, 2u);
  EXPECT_EQ(m[0].roughness_texture, 3u);
  // A texture index with no entry leaves the slot empty and does not fail the conversion.
  EXPECT_EQ(m[0].normal_texture, std::nullopt);
  EXPECT_EQ(m[1].metalness_texture, 2u);
  EXPECT_EQ(m[1].base_color, (mathlib::Vec4{0.5f, 0.5f, 0.5f, 1.0f}));
  // Components missing from the factor are taken as 1, so [0.2] gives (0.2, 1, 1, 1).
  EXPECT_EQ(m[2].base_color, (mathlib::Vec4{0.2f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(m[3].base_color, (mathlib::Vec4{1, 1, 1, 1}));
}

// A metallic-roughness or normal texture's values are not colour: its
// alpha leaves them as they are (they were multiplied by it with the base
// colour's).
TEST(GltfMaterials, ChannelAndNormalTexturesKeepTheirValuesWhateverTheirAlpha) {
  const std::string uri = "data:image/png;base64," + base64(png_rgba(1, 1, {0, 51, 204, 128}));
  GltfDocument doc;
  doc.json = json("{\"images\":[{\"uri\":\"" + uri + "\"}],\"textures\":[{\"source\":0}],"
                  "\"materials\":[{\"pbrMetallicRoughness\":{\"metallicRoughnessTexture\":{\"index\":0}},"
                  "\"normalTexture\":{\"index\":0}}]}");
  auto result = convert_gltf_materials(doc, PersistentFile::file_system("/nowhere/x.gltf"));
  ASSERT_TRUE(result.has_value()) << result.error().debug_string();
  const auto& t = result->textures;
  // One image serves two uses: entry 0 is the whole image for the normal map, and entries 1 and 2
  // are the split metalness and roughness.
  ASSERT_EQ(t.size(), 3u);
  const auto& m = result->materials.at(0);
  ASSERT_EQ(m.metalness_texture, 1u);
  ASSERT_EQ(m.roughness_texture, 2u);
  // Multiplied by the alpha of 128 / 255, blue would come out near 0.4 instead of 0.8.
  EXPECT_NEAR(t[1].pixels.at(0).x, 0.8f, 1e-6f);
  EXPECT_NEAR(t[2].pixels.at(0).x, 0.2f, 1e-6f);
  ASSERT_EQ(m.normal_texture, 0u);
  EXPECT_NEAR(t[0].pixels.at(0).y, 0.2f, 1e-6f);
  EXPECT_NEAR(t[0].pixels.at(0).z, 0.8f, 1e-6f);
}

TEST(GltfMaterials, ImagesInTheBlobAndMissingFiles) {
  const Bytes opaque = png_rgba(1, 1, {10, 20, 30, 255});
  GltfDocument doc;
  doc.binary = opaque;
  const std::string size = std::to_string(opaque.size());
  // View 0 covers the PNG exactly, view 1 is one byte longer than the blob and view 2 has an
  // offset but no length. Image 3 names view 9, which is not there.
  doc.json = json("{\"bufferViews\":[{\"byteLength\":" + size + "},{\"byteLength\":" + std::to_string(opaque.size() + 1) +
                  "},{\"byteOffset\":1}],"
                  "\"images\":[{\"bufferView\":0},{\"bufferView\":1},{\"bufferView\":2},{\"bufferView\":9}],"
                  "\"textures\":[{\"source\":0},{\"source\":1},{\"source\":2},{\"source\":3}],"
                  "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}},"
                  "\"normalTexture\":{\"index\":1},\"occlusionTexture\":{\"index\":2}},"
                  "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":3}}}]}");
  auto result = convert_gltf_materials(doc, PersistentFile::file_system("/nowhere/x.glb"));
  ASSERT_TRUE(result.has_value()) << result.error().debug_string();
  // Only the view that lies inside the blob decodes: past the end, without
  // "byteLength" or naming a missing view, the image is skipped.
  ASSERT_EQ(result->textures.size(), 1u);
  EXPECT_EQ(result->textures[0].name, "texture_0");
  EXPECT_NEAR(result->textures[0].pixels[0].x, 10 / 255.0f, 1e-6f);
  EXPECT_EQ(result->textures[0].pixels[0].w, 1.0f);  // opaque: a = 1
  const auto& m = result->materials;
  // Skipped images leave their material slots empty, and the image that did decode still gets its
  // slot.
  EXPECT_EQ(m[0].base_color_texture, 0u);
  EXPECT_EQ(m[0].normal_texture, std::nullopt);
  EXPECT_EQ(m[0].occlusion_texture, std::nullopt);
  EXPECT_EQ(m[1].base_color_texture, std::nullopt);

  TempFolder dir;
  const auto file = PersistentFile::file_system(dir.write("scene.gltf", bytes_of("{}")));
  // An image file that cannot be read fails the whole conversion, unlike a bad view in the blob.
  // This happens though no material uses the texture, and the error gives the URI undecoded.
  GltfDocument missing;
  missing.json = json("{\"images\":[{\"uri\":\"tex%20a.png\"}],\"textures\":[{\"source\":0}]}");
  EXPECT_EQ(convert_gltf_materials(missing, file).error(),
            SceneIoError::of(K::ExternalDependencyUnavailable, "tex%20a.png"));
}

// One GLB holding a single mesh with the given primitive over a fixed blob:
// 8 positions (accessor 0; also read as float "indices", 4), 10 and 5
// colours (1, 2), one tangent (3), 8 normals (5), 2 UVs (6), 4 positions
// (7) and an empty position list (8).
Bytes primitive_glb(const std::string& primitive) {
  // Built once and shared by the calls. The offsets follow from the element sizes: 8 positions of
  // 12 bytes end at 96, 10 colours of 16 at 256, and one tangent of 16 at 272.
  static const Bytes bin = [] {
    Bytes b;
    // Position i is (i, 0, 1).
    for (int i = 0; i < 8; ++i)
      for (float f : {static_cast<float>(i), 0.f, 1.f}) put_f32(b, f);  // 0..95
    // Red is i / 10, so a colour tells which element it was read from.
    for (int i = 0; i < 10; ++i)
      for (float f : {static_cast<float>(i) / 10, 0.5f, 0.25f, 1.f}) put_f32(b, f);  // 96..255
    for (float f : {1.f, 0.f, 0.f, 1.f}) put_f32(b, f);                       // 256..271
    for (float f : {0.25f, 0.5f, 0.75f, 1.f}) put_f32(b, f);                  // 272..287
    return b;
  }();
  // The views have no "byteLength" and there is no "buffers" list; the accessors read straight
  // from the BIN chunk.
  const std::string json =
      "{\"asset\":{\"version\":\"2.0\"},"
      "\"bufferViews\":[{\"byteOffset\":0},{\"byteOffset\":96},{\"byteOffset\":256},{\"byteOffset\":272}],"
      "\"accessors\":[{\"bufferView\":0,\"count\":8},{\"bufferView\":1,\"count\":10},{\"bufferView\":1,\"count\":5},"
      "{\"bufferView\":2,\"count\":1},{\"bufferView\":0,\"count\":3,\"componentType\":5126},"
      "{\"bufferView\":0,\"count\":8},{\"bufferView\":3,\"count\":2},{\"bufferView\":0,\"count\":4},"
      "{\"bufferView\":0,\"count\":0}],"
      "\"meshes\":[{\"primitives\":[" + primitive + "]}]}";
  return make_glb(json, &bin);
}

TEST(GltfImport, PrimitiveRules) {
  // Rows that expect no mesh leave the remaining fields unused. `colors` is the number of corner
  // colours, `last_color` the one at corner 7, and `tangent_w` the w shared by the corners; an
  // empty optional means the list must be absent.
  struct Row {
    const char* name;
    std::string primitive;
    std::size_t meshes;
    std::vector<std::uint64_t> indices;
    std::size_t faces;
    std::optional<std::size_t> colors;
    mathlib::Vec4 last_color;
    std::optional<float> tangent_w;
  };
  // Without an index list the corners simply count through the positions.
  const std::vector<std::uint64_t> eight{0, 1, 2, 3, 4, 5, 6, 7};
  const mathlib::Vec4 white{1, 1, 1, 1};
  // Faces are whole triangles: eight corners make 8 / 3 = 2 faces and four make 1, yet the corners
  // left over stay in the index list. With ten colours corner 7 reads element 7, red 0.7; with
  // five it lies past the list and is white. Float indices leave no corners and no faces, though
  // the mesh and its positions remain.
  const Row rows[] = {
      {"points", "{\"mode\":0,\"attributes\":{\"POSITION\":0}}", 0, {}, 0, {}, {}, {}},
      {"lines", "{\"mode\":1,\"attributes\":{\"POSITION\":0}}", 0, {}, 0, {}, {}, {}},
      {"triangle strip", "{\"mode\":5,\"attributes\":{\"POSITION\":0}}", 0, {}, 0, {}, {}, {}},
      {"mode 4.0 is triangles", "{\"mode\":4.0,\"attributes\":{\"POSITION\":0}}", 1, eight, 2, {}, {}, {}},
      {"mode absent is triangles", "{\"attributes\":{\"POSITION\":0}}", 1, eight, 2, {}, {}, {}},
      {"four positions, no indices", "{\"attributes\":{\"POSITION\":7}}", 1, {0, 1, 2, 3}, 1, {}, {}, {}},
      {"float indices keep the positions only", "{\"attributes\":{\"POSITION\":0},\"indices\":4}", 1, {}, 0, {}, {}, {}},
      {"no attributes", "{\"indices\":4}", 0, {}, 0, {}, {}, {}},
      {"empty positions", "{\"attributes\":{\"POSITION\":8}}", 0, {}, 0, {}, {}, {}},
      {"10 colours on 8 positions", "{\"attributes\":{\"POSITION\":0,\"COLOR_0\":1}}", 1, eight, 2, 8u,
       {0.7f, 0.5f, 0.25f, 1}, {}},
      {"5 colours on 8 positions", "{\"attributes\":{\"POSITION\":0,\"COLOR_0\":2}}", 1, eight, 2, 8u, white, {}},
      {"tangent without uvs keeps w", "{\"attributes\":{\"POSITION\":0,\"TANGENT\":3}}", 1, eight, 2, {}, {}, 1.0f},
      {"tangent with uvs negates w", "{\"attributes\":{\"POSITION\":0,\"TANGENT\":3,\"TEXCOORD_0\":6}}", 1, eight, 2,
       {}, {}, -1.0f},
  };
  TempFolder dir;
  for (const auto& r : rows) {
    // Adds the row's name to failures inside the loop, whose assertions do not print it
    // themselves.
    SCOPED_TRACE(r.name);
    auto scene = import_gltf(PersistentFile::file_system(dir.write("p.glb", primitive_glb(r.primitive))), false);
    ASSERT_TRUE(scene.has_value()) << scene.error().debug_string();
    ASSERT_EQ(scene->meshes.size(), r.meshes);
    if (!r.meshes) continue;
    const auto& m = scene->meshes[0];
    // Accessor 7 holds four positions; the other rows that yield a mesh use accessor 0 with eight.
    EXPECT_EQ(m.positions.size(), r.primitive.find("\"POSITION\":7") != std::string::npos ? 4u : 8u);
    EXPECT_EQ(m.indices, r.indices);
    EXPECT_EQ(m.face_sizes, std::vector<std::uint16_t>(r.faces, 3));
    ASSERT_EQ(m.colors.has_value(), r.colors.has_value());
    if (r.colors) {
      EXPECT_EQ(m.colors->size(), *r.colors);
      EXPECT_NEAR((*m.colors)[7].x, r.last_color.x, 1e-6f);
      EXPECT_EQ((*m.colors)[7].y, r.last_color.y);
    }
    ASSERT_EQ(m.tangents.has_value(), r.tangent_w.has_value());
    if (r.tangent_w) {
      // The accessor has a single tangent, so the other corners take the default, whose w is also
      // 1. Both are negated when texture coordinates are present, which is why one value fits the
      // whole list.
      for (const auto& t : *m.tangents) EXPECT_EQ(t.w, *r.tangent_w);
    }
  }

  // Float indices: the attributes that are present stay present, with no corners.
  auto empty = import_gltf(PersistentFile::file_system(dir.write("e.glb", primitive_glb(
                               "{\"attributes\":{\"POSITION\":0,\"NORMAL\":5,\"TEXCOORD_0\":6,\"TANGENT\":3},"
                               "\"indices\":4}"))),
                           false);
  ASSERT_TRUE(empty.has_value());
  const auto& m = empty->meshes[0];
  // A list that is present but empty is not the same as an absent one, so the optionals are tested
  // first and their contents after.
  ASSERT_TRUE(m.normals && m.uvs && m.tangents);
  EXPECT_TRUE(m.normals->empty() && m.uvs->empty() && m.tangents->empty());
}

// ---- whole import ---------------------------------------------------------

// One triangle primitive with positions, two UVs, tangents and an index 5.
Bytes primitive_bin() {
  // Index 5 lies past the three positions, the two UVs and the single tangent, so the last corner
  // shows what a missing element becomes. Vertex 2 is not indexed.
  Bytes b;
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) put_f32(b, f);  // 0..35 positions
  for (float f : {0.25f, 0.25f, 1.f, 0.f}) put_f32(b, f);                       // 36..51 uvs (2)
  for (float f : {1.f, 0.f, 0.f, 1.f}) put_f32(b, f);                           // 52..67 tangent (1)
  for (std::uint16_t i : {0, 1, 5}) put_u16(b, i);                              // 68..73 indices
  return b;
}

// `extra_primitive` is pasted in after "indices" inside the first primitive, so it must be empty
// or begin with a comma. The line primitive and the mesh "named", which has no primitives, must
// add nothing to the scene.
std::string primitive_json(const std::string& extra_primitive) {
  return "{\"asset\":{\"version\":\"2.0\"},"
         "\"bufferViews\":[{\"byteOffset\":0,\"byteLength\":36},{\"byteOffset\":36,\"byteLength\":16},"
         "{\"byteOffset\":52,\"byteLength\":16},{\"byteOffset\":68,\"byteLength\":6}],"
         "\"accessors\":[{\"bufferView\":0,\"count\":3},{\"bufferView\":1,\"count\":2},{\"bufferView\":2,\"count\":1},"
         "{\"bufferView\":3,\"count\":3,\"componentType\":5123}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1,\"TANGENT\":2},\"indices\":3" +
         extra_primitive + "},{\"mode\":1,\"attributes\":{\"POSITION\":0}}]},{\"name\":\"named\"}]}";
}

TEST(GltfImport, PrimitivesBecomeMeshes) {
  TempFolder dir;
  const Bytes bin = primitive_bin();
  const auto file = PersistentFile::file_system(dir.write("Model.gltf", make_glb(primitive_json(",\"material\":1"), &bin)));
  auto scene = import_gltf(file, false);
  ASSERT_TRUE(scene.has_value()) << scene.error().debug_string();
  // The scene takes the file's name without its extension. The content is a GLB despite the .gltf
  // name.
  EXPECT_EQ(scene->name, "Model");
  ASSERT_EQ(scene->meshes.size(), 1u);
  const auto& m = scene->meshes[0];
  // A mesh without a name is called after its index in the document.
  EXPECT_EQ(m.name, "mesh_0");
  // The index 5 is handed on as read, although the mesh has only three positions.
  EXPECT_EQ(m.indices, (std::vector<std::uint64_t>{0, 1, 5}));
  EXPECT_EQ(m.face_sizes, (std::vector<std::uint16_t>{3}));
  ASSERT_TRUE(m.uvs);
  // The v coordinate is flipped: 1 - 0.25 = 0.75.
  EXPECT_EQ((*m.uvs)[0], (mathlib::Vec2{0.25f, 0.75f}));
  EXPECT_EQ((*m.uvs)[2], (mathlib::Vec2{0.0f, 1.0f}));  // index past the list: default (0, 0), flipped
  ASSERT_TRUE(m.tangents);
  EXPECT_EQ((*m.tangents)[0], (mathlib::Vec4{1, 0, 0, -1}));  // w negated with UVs present
  EXPECT_EQ((*m.tangents)[1], (mathlib::Vec4{1, 0, 0, -1}));  // default (1,0,0,1), negated
  // One entry per face, not per corner.
  EXPECT_EQ(m.face_materials, (std::vector<std::uint8_t>{1}));
  EXPECT_FALSE(m.normals);
  EXPECT_FALSE(m.colors);
  ASSERT_EQ(scene->instances.size(), 1u);

  // The same file read with the flag set: the geometry comes through, but face materials and the
  // material list are left out.
  auto mesh_only = import_gltf(file, true);
  ASSERT_TRUE(mesh_only.has_value());
  EXPECT_FALSE(mesh_only->meshes[0].face_materials);
  EXPECT_TRUE(mesh_only->materials.empty());
}

// The import places its converted primitives through the placement: the
// attribute defaults of corners past the accessors'
// elements move with the rest, and a mirroring node keeps faces outward.
TEST(GltfImport, NodesPlaceThePrimitivesAttributesAndDefaults) {
  TempFolder dir;
  const Bytes bin = primitive_bin();
  std::string json = primitive_json("");
  // Removes the closing brace of the root object so that "nodes" can be appended; this needs
  // primitive_json to end with exactly that brace.
  json.pop_back();
  json += ",\"nodes\":[{\"mesh\":0,\"translation\":[0,0,2]},{\"mesh\":0,\"scale\":[-1,1,1],\"name\":\"mirror\"}]}";
  auto scene = import_gltf(PersistentFile::file_system(dir.write("placed.glb", make_glb(json, &bin))), false);
  ASSERT_TRUE(scene.has_value()) << scene.error().debug_string();
  ASSERT_EQ(scene->meshes.size(), 2u);

  const auto& moved = scene->meshes[0];
  EXPECT_EQ(moved.name, "mesh_0");
  EXPECT_EQ(moved.positions, (std::vector<mathlib::Vec3>{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}));
  EXPECT_EQ(moved.indices, (std::vector<std::uint64_t>{0, 1, 5}));
  // The corners read elements 0, 1 and 5; the last has none and gets (0, 0), flipped to (0, 1).
  // The translation leaves them alone.
  EXPECT_EQ(*moved.uvs, (std::vector<mathlib::Vec2>{{0.25f, 0.75f}, {1, 1}, {0, 1}}));
  EXPECT_EQ(*moved.tangents, (std::vector<mathlib::Vec4>(3, {1, 0, 0, -1})));

  // Corner order reversed after its first corner, every list with it; the
  // tangent directions (the read one and the default) mirrored, w kept.
  const auto& mirrored = scene->meshes[1];
  EXPECT_EQ(mirrored.name, "mirror");
  // Positions keep their vertex order and only x changes sign; the reversal of the face is done in
  // the indices alone.
  EXPECT_EQ(mirrored.positions, (std::vector<mathlib::Vec3>{{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}));
  // From 0 1 5, the first corner stays and the other two trade places, the out-of-range index
  // among them.
  EXPECT_EQ(mirrored.indices, (std::vector<std::uint64_t>{0, 5, 1}));
  EXPECT_EQ(*mirrored.uvs, (std::vector<mathlib::Vec2>{{0.25f, 0.75f}, {0, 1}, {1, 1}}));
  EXPECT_EQ(*mirrored.tangents, (std::vector<mathlib::Vec4>(3, {-1, 0, 0, -1})));
}

// Face materials are stored in one byte, so 257 would wrap to 1 and silently pick another
// material. The import reports an error that names the mesh instead.
TEST(GltfImport, MaterialIndexPastAByteIsAnError) {
  TempFolder dir;
  const Bytes bin = primitive_bin();
  auto scene = import_gltf(
      PersistentFile::file_system(dir.write("m.glb", make_glb(primitive_json(",\"material\":257"), &bin))), false);
  ASSERT_FALSE(scene.has_value());
  EXPECT_EQ(scene.error(), SceneIoError::of(K::TooManyMaterials,
                                            "mesh 'mesh_0' uses material 257, past the limit of 256 materials per scene"));
  // A material index written as 1.0 is treated as no material, without an error, whereas a "mode"
  // of 4.0 is accepted as 4.
  auto float_index = import_gltf(
      PersistentFile::file_system(dir.write("f.glb", make_glb(primitive_json(",\"material\":1.0"), &bin))), false);
  ASSERT_TRUE(float_index.has_value());
  EXPECT_FALSE(float_index->meshes[0].face_materials);
}

TEST(GltfImport, EntryRoutesGltfFiles) {
  TempFolder dir;
  const Bytes bin = primitive_bin();
  // The general entry point must send a .vrm file, a glTF container under another extension, to
  // this importer.
  const auto path = dir.write("avatar.vrm", make_glb(primitive_json(""), &bin));
  auto scene = load_scene_file(PersistentFile::file_system(path), true);
  ASSERT_TRUE(scene.has_value());
  EXPECT_EQ(scene->meshes.size(), 1u);
}

TEST(GltfImport, MeshNamesAndMissingMeshes) {
  TempFolder dir;
  const Bytes bin = primitive_bin();
  const std::string prim = "{\"attributes\":{\"POSITION\":0}}";
  // Left open, so that each case appends its own meshes and nodes, or just the closing brace.
  const std::string head = "{\"asset\":{\"version\":\"2.0\"},\"bufferViews\":[{\"byteOffset\":0}],"
                           "\"accessors\":[{\"bufferView\":0,\"count\":3}]";
  // Three meshes give nothing: one without "primitives", one with an empty list and one whose
  // "primitives" is a number.
  auto named = import_gltf(PersistentFile::file_system(dir.write(
                               "n.glb", make_glb(head + ",\"meshes\":[{},{\"primitives\":[]},{\"primitives\":7},"
                                                        "{\"primitives\":[" + prim + "," + prim + "]}]}",
                                                 &bin))),
                           false);
  ASSERT_TRUE(named.has_value()) << named.error().debug_string();
  ASSERT_EQ(named->meshes.size(), 2u);
  // The number is the mesh's index in the document, not its place among the results. Two
  // primitives of one mesh share the name, so names are not unique.
  EXPECT_EQ(named->meshes[0].name, "mesh_3");
  EXPECT_EQ(named->meshes[1].name, "mesh_3");

  // A node whose "name" is not a string leaves the mesh's own name.
  auto placed = import_gltf(PersistentFile::file_system(dir.write(
                                "p.glb", make_glb(head + ",\"meshes\":[{\"name\":\"hull\",\"primitives\":[" + prim +
                                                         "]}],\"nodes\":[{\"mesh\":0,\"name\":7}]}",
                                                  &bin))),
                            false);
  ASSERT_TRUE(placed.has_value());
  ASSERT_EQ(placed->meshes.size(), 1u);
  EXPECT_EQ(placed->meshes[0].name, "hull");

  // A document without a "meshes" list imports as an empty scene, not as an error.
  auto none = import_gltf(PersistentFile::file_system(dir.write("none.glb", make_glb(head + "}", &bin))), false);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->meshes.empty());
  EXPECT_TRUE(none->instances.empty());
}

}  // namespace
}  // namespace duviraza::scene::gltf
