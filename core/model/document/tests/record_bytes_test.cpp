// Each record writer against bytes written out by hand from the format's
// rules and worked examples (hex with 'quoted' ASCII runs).

#include <gtest/gtest.h>

#include <limits>

#include "core/model/document/document_writer.hpp"
#include "core/model/document/domain_writer.hpp"
#include "core/model/document/export_profile_writer.hpp"
#include "core/model/document/layout_writer.hpp"
#include "core/model/document/reference_writer.hpp"
#include "core/model/document/surface_writer.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "document_test_support.hpp"

namespace {

using namespace document_test;
using namespace core::model::document;
using layer::CanvasLayer;
using layer::DomainStorage;
using layer::PixelKind;
using mathlib::color::Color;
using mathlib::color::PickedColor;

// How a row's expected bytes are held against the output. Whole pins the complete record, while
// the other three let a row pin one spot of a long record, so a change elsewhere in it breaks
// fewer rows.
enum class Match { Whole, Prefix, Suffix, Contains };

// One table entry: a writer call and the bytes it must give. The lambdas in the tests capture
// their fixtures by reference, so the fixtures must outlive the check_rows call that runs them.
struct BytesRow {
  std::string name;
  std::function<EncodeStatus(ValueEncoder&)> write;
  Bytes expected;
  Match match = Match::Whole;
};

// Encodes each row afresh and compares hex text instead of raw bytes, so that a failure prints in
// readable form. A mismatch is recorded and the loop goes on to the next row; the two length
// checks below are what can end it early.
void check_rows(const std::vector<BytesRow>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes got = encode(row.write);
    switch (row.match) {
      case Match::Whole:
        EXPECT_EQ(to_hex(got), to_hex(row.expected));
        break;
      case Match::Prefix:
        // This must come before the slice: with fewer bytes than expected, begin plus the expected
        // size would lie past the end. ASSERT returns from check_rows, so the rows after one that
        // is too short are not run.
        ASSERT_GE(got.size(), row.expected.size()) << to_hex(got);
        EXPECT_EQ(to_hex(Bytes(got.begin(), got.begin() + static_cast<long>(row.expected.size()))),
                  to_hex(row.expected));
        break;
      case Match::Suffix:
        ASSERT_GE(got.size(), row.expected.size()) << to_hex(got);
        EXPECT_EQ(to_hex(Bytes(got.end() - static_cast<long>(row.expected.size()), got.end())), to_hex(row.expected));
        break;
      case Match::Contains:
        EXPECT_TRUE(contains(got, row.expected)) << to_hex(got) << "\ndoes not contain\n" << to_hex(row.expected);
        break;
    }
  }
}

PickedColor picked(Color rgba, mathlib::Vec3 hsv, mathlib::Vec3 hsl) {
  PickedColor c;
  c.rgba = rgba;
  c.hsv = hsv;
  c.hsl = hsl;
  return c;
}

// Builds a domain through Domain::make and then replaces both paint colours, so the expected bytes
// do not depend on the colours a new domain starts with.
Domain domain_with_colors(std::string_view name, CanvasFormat format, DomainUsage usage, PickedColor primary,
                          PickedColor secondary) {
  Domain d = Domain::make(name, format, usage);
  auto colors = d.paint_color.try_borrow_mut();
  (*colors)->primary.set(primary);
  (*colors)->secondary.set(secondary);
  return d;
}

// The colours of a new domain, with their picker coordinates spelled out.
const PickedColor kWhite = picked({1, 1, 1, 1}, {0, 0, 1}, {0, 0, 1});
const PickedColor kBlack = picked({0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0});

// The picked colours above as written.
const char* const kWhiteBytes =
    "83 a4'rgba' 84 a1'r' ca3f800000 a1'g' ca3f800000 a1'b' ca3f800000 a1'a' ca3f800000"
    " a3'hsv' 93 ca00000000 ca00000000 ca3f800000 a3'hsl' 93 ca00000000 ca00000000 ca3f800000";
// The header 83 counts rgba, hsv and hsl. rgba is a map with one-letter keys, the other two are
// bare arrays of three, and each number is ca with a big-endian float, 1 being 3f800000.
const char* const kBlackBytes =
    "83 a4'rgba' 84 a1'r' ca00000000 a1'g' ca00000000 a1'b' ca00000000 a1'a' ca3f800000"
    " a3'hsv' 93 ca00000000 ca00000000 ca00000000 a3'hsl' 93 ca00000000 ca00000000 ca00000000";

// Gives a whole domain record as fixture text. The head must hold exactly the name, format and
// usage entries, because the header 86 counts those three plus edit_enabled, paint_color and
// stochastic_dithering.
std::string domain_bytes(std::string_view head, const char* primary, const char* secondary) {
  return fmt::format("86 {} ac'edit_enabled' c2 ab'paint_color' 82 a7'primary' {} a9'secondary' {} "
                     "b4'stochastic_dithering' c3",
                     head, primary, secondary);
}

TEST(DocumentRecordBytes, DomainsAndPaintColours) {
  auto color = domain_with_colors("Color", CanvasFormat::ByteColor, DomainUsage::Color, kWhite, kBlack);
  auto rough = domain_with_colors("R", CanvasFormat::FloatChannel, DomainUsage::Roughness, kWhite, kWhite);
  auto mask = domain_with_colors("Mask", CanvasFormat::ByteChannel, DomainUsage::LayerMask, kWhite, kBlack);
  const std::string mask_bytes =
      domain_bytes("a4'name' a4'Mask' a6'format' ab'ByteChannel' a5'usage' a9'LayerMask'", kWhiteBytes, kBlackBytes);
  DomainContainer alone{mask, {}, std::nullopt};
  // The override is 0 on purpose. It must come out as 00; a writer that took 0 for absent would
  // give c0, the nil that the container without an override has.
  DomainContainer with_custom{mask, {color}, 0};
  check_rows({
      {"a domain record: six entries, both colours in full",
       [&](ValueEncoder& e) { return write_domain_record(e, color); },
       hex(domain_bytes("a4'name' a5'Color' a6'format' a9'ByteColor' a5'usage' a5'Color'", kWhiteBytes,
                        kBlackBytes))},
      {"equal primary and secondary colours are both written",
       [&](ValueEncoder& e) { return write_domain_record(e, rough); },
       hex(domain_bytes("a4'name' a1'R' a6'format' ac'FloatChannel' a5'usage' a9'Roughness'", kWhiteBytes,
                        kWhiteBytes))},
      {"a container without custom domains or override",
       [&](ValueEncoder& e) { return write_domain_container(e, alone); },
       hex("83 a4'mask' " + mask_bytes + " a6'custom' 90 b6'display_color_override' c0")},
      {"a custom domain and the override 0 (the mask)",
       [&](ValueEncoder& e) { return write_domain_container(e, with_custom); },
       hex("a6'custom' 91 86 a4'name' a5'Color'"), Match::Contains},
      {"the override 0 is the index, not nil", [&](ValueEncoder& e) { return write_domain_container(e, with_custom); },
       hex("b6'display_color_override' 00"), Match::Suffix},
  });
}

CanvasLayer layer_named(std::string name) {
  CanvasLayer l;
  l.name = std::move(name);
  return l;
}

// Makes a canvas with known content by filling its page 0. The pixels must be exactly as many
// bytes as that page holds: 2 for R8 at 2 by 1, 16 for Rgba32F at 1 by 1.
layer::CanvasStorage canvas_with(PixelKind kind, std::int64_t w, std::int64_t h, const Bytes& pixels) {
  auto canvas = layer::Canvas::create(kind, w, h);
  EXPECT_TRUE(canvas.has_value());
  auto page = canvas->page_bytes_mut(0);
  EXPECT_EQ(page.size(), pixels.size());
  std::memcpy(page.data(), pixels.data(), pixels.size());
  return std::move(*canvas);
}

TEST(DocumentRecordBytes, TextureSetsLayersAndCanvases) {
  // Both bytes have the top bit set, so they would get a cc prefix if written as numbers; in the
  // bin page they stand bare, as c4 02 80 ff.
  auto r8 = DomainStorage::canvas(canvas_with(PixelKind::R8, 2, 1, {0x80, 0xff}));
  // One Rgba32F pixel (0.5, 1, 0, 1): little-endian floats inside the page.
  auto rgba32f = DomainStorage::canvas(
      canvas_with(PixelKind::Rgba32F, 1, 1, hex("0000003f 0000803f 00000000 0000803f")));
  // 256 bytes is the first length that c4 with its one length byte cannot hold, which makes the
  // header c5 01 00.
  auto wide_r8 = DomainStorage::canvas(counting_canvas(PixelKind::R8, 256, 1, 0));
  // 65536 is one more than a 16-bit length holds, so the page header becomes c6 00 01 00 00, and
  // the width is written with ce for the same reason.
  auto huge_r8 = DomainStorage::canvas(counting_canvas(PixelKind::R8, 65536, 1, 0));
  // A default storage still names a pixel kind, Rgba8, and is 0 by 0; its page array is empty
  // rather than holding one empty page.
  auto empty = DomainStorage::canvas(layer::CanvasStorage{});

  CanvasLayer plain = layer_named("L");
  plain.blend_factor = 0.5f;
  plain.resolution = {-1, 300};
  plain.domain_storages = {DomainStorage::disabled()};
  CanvasLayer mixed = layer_named("M");
  mixed.domain_storages = {DomainStorage::disabled(), DomainStorage::constant(Color{1, 0.5f, 0, 1}), r8};

  TextureSet set;
  set.name = "T";
  set.reference_resolution = {2048, 2048};
  set.padding = 2;
  // The copies of set differ from it just where a row needs it, so the three texture set rows can
  // be compared directly. Here the active index 0 must come out as 00, not as the c0 of set.
  TextureSet layered = set;
  layered.active_layer_idx = 0;
  layered.layers = {plain};
  layered.interpolation_mode = TextureSetInterpolationMode::Linear;
  layered.display_mode = TextureSetDisplayMode::GpuForward;
  layered.uv_aspect_ratio = TextureSetUvAspectRatio::Square;
  TextureSet transparent = set;
  // Adds an entry rather than changing one: the opaque sets leave the key out, so the map header
  // goes from 88 to 89.
  transparent.transparent = true;

  // Split up: 81 and Canvas, 81 and R8, 83 with width 2 and height 1, then pages as an array of
  // one bin value holding 80 ff. The text is used again inside the layer that mixes storages.
  const char* const r8_storage =
      "81 A6 43 61 6E 76 61 73 81 A2 52 38 83 A5 77 69 64 74 68 02 A6 68 65 69 67 68 74 01 A5 70 61 67 65 73 91 C4 02 "
      "80 FF";
  // Checks the fixture itself before a row uses it, so that a slip in the hand-written text is not
  // mistaken for a writer error.
  ASSERT_EQ(hex(r8_storage).size(), 39u);
  const std::string plain_bytes =
      "87 a4'name' a1'L' a7'visible' c3 ac'blend_factor' ca3f000000 aa'blend_mode' a3'Mix'"
      " aa'resolution' 92 ff cd012c af'domain_storages' 91 a8'Disabled' aa'alpha_lock' c2";
  // Numbers written as MessagePack values are big-endian, but page content is little-endian: 0.5
  // is 3f000000 in the blend factor and 0000003f in the Rgba32F page.
  check_rows({
      {"the 39-byte R8 canvas storage", [&](ValueEncoder& e) { return write_domain_storage(e, r8); }, hex(r8_storage)},
      {"an Rgba32F page holds little-endian floats",
       [&](ValueEncoder& e) { return write_domain_storage(e, rgba32f); },
       hex("81 a6'Canvas' 81 a7'Rgba32F' 83 a5'width' 01 a6'height' 01 a5'pages' 91 c4 10"
           " 0000003f 0000803f 00000000 0000803f")},
      {"a canvas without pixels has no pages", [&](ValueEncoder& e) { return write_domain_storage(e, empty); },
       hex("81 a6'Canvas' 81 a5'Rgba8' 83 a5'width' 00 a6'height' 00 a5'pages' 90")},
      {"a page of 256 bytes takes c5", [&](ValueEncoder& e) { return write_domain_storage(e, wide_r8); },
       hex("a5'pages' 91 c5 01 00 00 01 02"), Match::Contains},
      {"a page of 65536 bytes takes c6", [&](ValueEncoder& e) { return write_domain_storage(e, huge_r8); },
       hex("a5'width' ce 00 01 00 00 a6'height' 01 a5'pages' 91 c6 00 01 00 00 00 01"), Match::Contains},
      {"Disabled is the bare name",
       [&](ValueEncoder& e) { return write_domain_storage(e, DomainStorage::disabled()); }, hex("a8'Disabled'")},
      {"Constant is a one-entry map holding the colour",
       [&](ValueEncoder& e) { return write_domain_storage(e, DomainStorage::constant(Color{1, 0.5f, 0, 1})); },
       hex("81 a8'Constant' 84 a1'r' ca3f800000 a1'g' ca3f000000 a1'b' ca00000000 a1'a' ca3f800000")},
      {"a layer record: signed resolution, bare Disabled",
       [&](ValueEncoder& e) { return write_canvas_layer(e, plain); }, hex(plain_bytes)},
      {"one storage list mixes names and maps", [&](ValueEncoder& e) { return write_canvas_layer(e, mixed); },
       hex(std::string("af'domain_storages' 93 a8'Disabled' 81 a8'Constant' 84 a1'r' ca3f800000 a1'g' ca3f000000"
                       " a1'b' ca00000000 a1'a' ca3f800000 ") +
           r8_storage + " aa'alpha_lock' c2"),
       Match::Contains},
      {"a layer without storages", [&](ValueEncoder& e) { return write_canvas_layer(e, layer_named("")); },
       hex("af'domain_storages' 90 aa'alpha_lock' c2"), Match::Suffix},
      {"an opaque texture set without layers or active layer: no \"transparent\"",
       [&](ValueEncoder& e) { return write_texture_set_record(e, set); },
       hex("88 a4'name' a1'T' b0'active_layer_idx' c0 a6'layers' 90 b4'reference_resolution' 92 cd0800 cd0800"
           " a7'padding' 02 b2'interpolation_mode' a7'Nearest' ac'display_mode' ab'CpuDeferred'"
           " af'uv_aspect_ratio' b3'ReferenceResolution'")},
      {"a texture set with a layer and the other enum names",
       [&](ValueEncoder& e) { return write_texture_set_record(e, layered); },
       hex("88 a4'name' a1'T' b0'active_layer_idx' 00 a6'layers' 91 " + plain_bytes +
           " b4'reference_resolution' 92 cd0800 cd0800 a7'padding' 02 b2'interpolation_mode' a6'Linear'"
           " ac'display_mode' aa'GpuForward' af'uv_aspect_ratio' a6'Square'")},
      {"a transparent texture set: nine entries, \"transparent\" after \"padding\"",
       [&](ValueEncoder& e) { return write_texture_set_record(e, transparent); },
       hex("89 a4'name' a1'T' b0'active_layer_idx' c0 a6'layers' 90 b4'reference_resolution' 92 cd0800 cd0800"
           " a7'padding' 02 ab'transparent' c3 b2'interpolation_mode' a7'Nearest' ac'display_mode' ab'CpuDeferred'"
           " af'uv_aspect_ratio' b3'ReferenceResolution'")},
  });
}

// Floats 1 and 0 as written in a matrix.
std::string matrix_bytes(int n) {
  std::string out;
  // Walks column by column, though for an identity matrix the order makes no difference. It gives
  // n x n floats and no array header, since the header depends on n: dc0010 for 16 floats, 99 for
  // 9.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) out += c == r ? " ca3f800000" : " ca00000000";
  return out;
}

// The counts are what the length headers depend on; the content is filler. Positions are (1, 0, 0)
// so that byte order and component order show in the output, and each vertex array gets the same
// number of elements.
TriangleMesh mesh_of(std::size_t vertices, std::size_t triangles) {
  TriangleMesh m;
  m.positions = SharedArray<mathlib::Vec3>(std::vector<mathlib::Vec3>(vertices, mathlib::Vec3{1, 0, 0}));
  m.indices = SharedArray<std::uint32_t>(std::vector<std::uint32_t>(triangles * 3, 1));
  m.uvs = SharedArray<mathlib::Vec2>(std::vector<mathlib::Vec2>(vertices));
  m.normals = SharedArray<mathlib::Vec3>(std::vector<mathlib::Vec3>(vertices));
  m.tangents = SharedArray<mathlib::Vec4>(std::vector<mathlib::Vec4>(vertices));
  return m;
}

TEST(DocumentRecordBytes, SurfacesAndMeshes) {
  // The default symmetry: identity matrices, the x axis on and both UV axes off. The 4 by 4 matrix
  // needs the 16-bit array header dc0010, because the one-byte form ends at 15 elements, while the
  // nine floats of the 3 by 3 matrix fit 99.
  const std::string identity_symmetry = "84 ab'local_space' dc0010" + matrix_bytes(4) +
                                        " a4'axis' 93 c3 c2 c2 a7'uv_axis' 92 c2 c2 ae'uv_local_space' 99" +
                                        matrix_bytes(3);
  ASSERT_EQ(hex(identity_symmetry).size(), 177u);
  MeshSurface empty = MeshSurface::make(TriangleMesh{});
  // One triangle shows the element sizes: three vertices give 36 bytes of positions (24 in hex),
  // 24 of uvs (18) and 48 of tangents (30).
  MeshSurface triangle = MeshSurface::make(mesh_of(3, 1));
  triangle.texture_set_idx = 0;
  triangle.source_triangle_states = {TriangleState{1, 0}};
  // A position takes 12 bytes, so 21 vertices give 252 and still fit a one-byte length, while 22
  // give 264, written c5 01 08. Likewise 100 vertices give 1200, which is 04 b0.
  MeshSurface wide = MeshSurface::make(mesh_of(22, 0));
  MeshSurface hundred = MeshSurface::make(mesh_of(100, 0));
  SymmetryConfig mirrored;
  mirrored.axis = {false, true, false};
  mirrored.uv_axis = {true, true};
  // Sets the fourth column, which moves the origin. Its 2 must be the 13th float, because the
  // matrix is written column by column; written by rows it would be the fourth.
  mirrored.local_space.cols[3] = {2.0f, 0, 0, 1};
  SurfaceContainer none;
  SurfaceContainer two{{empty, empty}, 1, {}};
  check_rows({
      {"a surface of an empty mesh, without normal map or texture set",
       [&](ValueEncoder& e) { return write_surface_record(e, empty); },
       hex("88 a4'name' a0 ab'source_mesh' 85 a9'positions' c400 a7'indices' c400 a3'uvs' c400 a7'normals' c400"
           " a8'tangents' c400 b6'source_triangle_states' c400 aa'normal_map' c0 af'texture_set_idx' c0"
           " a8'symmetry' " +
           identity_symmetry + " af'visibility_mute' c2 af'visibility_solo' c2")},
      {"a triangle's arrays, little-endian; texture set 0 is not nil",
       [&](ValueEncoder& e) { return write_surface_record(e, triangle); },
       hex("ab'source_mesh' 85 a9'positions' c4 24 0000803f 00000000 00000000 0000803f 00000000 00000000"
           " 0000803f 00000000 00000000 a7'indices' c4 0c 01000000 01000000 01000000 a3'uvs' c4 18"),
       Match::Contains},
      {"a triangle's other arrays", [&](ValueEncoder& e) { return write_surface_record(e, triangle); },
       hex("a8'tangents' c4 30"), Match::Contains},
      {"the triangle states, selection byte first",
       [&](ValueEncoder& e) { return write_surface_record(e, triangle); },
       hex("b6'source_triangle_states' c4 02 01 00 aa'normal_map' c0 af'texture_set_idx' 00"), Match::Contains},
      {"22 vertices take the 16-bit length", [&](ValueEncoder& e) { return write_surface_record(e, wide); },
       hex("a9'positions' c5 01 08"), Match::Contains},
      {"100 vertices", [&](ValueEncoder& e) { return write_surface_record(e, hundred); },
       hex("a9'positions' c5 04 b0"), Match::Contains},
      {"mirroring along y with both UV axes and a moved origin",
       [&](ValueEncoder& e) { return write_symmetry_config(e, mirrored); },
       hex("84 ab'local_space' dc0010 ca3f800000 ca00000000 ca00000000 ca00000000 ca00000000 ca3f800000"
           " ca00000000 ca00000000 ca00000000 ca00000000 ca3f800000 ca00000000 ca40000000 ca00000000 ca00000000"
           " ca3f800000 a4'axis' 93 c2 c3 c2 a7'uv_axis' 92 c3 c3 ae'uv_local_space' 99" +
           matrix_bytes(3))},
      {"the symmetry entry", [&](ValueEncoder& e) { return write_symmetry_field(e, SymmetryConfig{}); },
       hex("a8'symmetry' " + identity_symmetry)},
      {"no surfaces, none active", [&](ValueEncoder& e) { return write_surface_container(e, none); },
       hex("82 a8'surfaces' 90 b2'active_surface_idx' c0")},
      {"two surfaces, the second active", [&](ValueEncoder& e) { return write_surface_container(e, two); },
       hex("b2'active_surface_idx' 01"), Match::Suffix},
  });
}

// The key is written in both cases, and an absent map is nil under that key rather than a missing
// entry. The small map checks exact content; the large one checks the length header and how the
// pixels reach the sink.
TEST(DocumentRecordBytes, NormalMaps) {
  std::optional<NormalMapData> small = NormalMapData{SharedArray<std::uint8_t>({1, 2, 3}), {1, 1}, {}};
  check_rows({
      {"no normal map", [&](ValueEncoder& e) { return write_normal_map_field(e, std::nullopt); },
       hex("aa'normal_map' c0")},
      {"one pixel", [&](ValueEncoder& e) { return write_normal_map_field(e, small); },
       hex("aa'normal_map' 82 a6'pixels' c4 03 01 02 03 aa'resolution' 92 01 01")},
  });
  // 1024 x 1024 pixels: one header and 3,145,728 bytes in a single write.
  std::optional<NormalMapData> large =
      NormalMapData{SharedArray<std::uint8_t>(std::vector<std::uint8_t>(3u << 20, 7)), {1024, 1024}, {}};
  // The expected text below has <> where the pixels would be, which keeps it short although the
  // map holds about 3 MB.
  HeaderSink sink;
  ValueEncoder encoder(sink);
  ASSERT_TRUE(write_normal_map_field(encoder, large));
  // 1024 x 1024 x 3 is 3,145,728, or 00300000 in hex, which needs the 32-bit length of c6. The
  // sides, 0400 in hex, take cd.
  EXPECT_EQ(to_hex(sink.kept()), to_hex(hex("aa'normal_map' 82 a6'pixels' c6 00 30 00 00 '<>'"
                                             " aa'resolution' 92 cd0400 cd0400")));
  // A single recorded size equal to the whole array shows that the pixels were not split into
  // chunks.
  EXPECT_EQ(sink.large_writes(), std::vector<std::size_t>{3u << 20});
}

// A new panel's cameras and settings, as written.
const std::string kNewCamera3d =
    "a9'camera_3d' 82 a6'camera' 86 a8'position' 93 ca00000000 ca00000000 ca40a00000"
    " a7'forward' 93 ca00000000 ca00000000 cabf800000 a2'up' 93 ca00000000 ca3f800000 ca00000000"
    " a4'near' ca3c23d70a a3'far' ca42c80000 aa'projection' 81 ab'Perspective' ca3f0efa35"
    " a6'origin' 93 ca00000000 ca00000000 ca00000000";
const std::string kNewCamera2d =
    "81 a6'camera' 83 a8'position' 92 ca00000000 ca00000000 a2'up' 92 ca00000000 ca3f800000 a4'size' ca41200000";
// Must be defined before kNewSettings: strings at namespace scope that are built at run time are
// built in order of definition, and kNewSettings copies this one while it is being built.
const std::string kGrey = "b0'background_color' 84 a1'r' ca3f000000 a1'g' ca3f000000 a1'b' ca3f000000 a1'a' ca3f800000";
// Holds the three entries that end a panel record, with 12, 6 and 2 entries of their own.
// Intensities, opacities and similar scalars are wrapped in an array of one, hence 91 before ca.
// The text ends with kGrey, on which the row for the layout's tail relies.
const std::string kNewSettings =
    "ab'settings_3d' 8c ac'shading_mode' a6'Shaded' b2'use_normal_mapping' c3 ac'light_anchor' a6'Camera'"
    " b6'shaded_light_intensity' 91 ca3fc00000 b8'shaded_ambient_intensity' 91 ca3f000000"
    " af'shaded_specular' 91 ca3f800000 b0'shaded_roughness' 91 ca3f19999a aa'background' a7'Default' " +
    kGrey +
    " ae'hdri_intensity' 91 ca3f800000 af'wireframe_value' 91 ca3dcccccd b1'wireframe_opacity' 91 ca00000000"
    " ab'settings_2d' 86 ae'use_pixel_grid' c3 ad'uv_wire_value' 91 ca3dcccccd af'uv_wire_opacity' 91 ca3ecccccd"
    " b2'uv_padding_opacity' 91 ca3f000000 aa'background' a7'Default' " +
    kGrey + " b8'settings_reference_board' 82 aa'background' a7'Default' " + kGrey;

// Replaces the id that new_panel gives with a known one, since the expected bytes can be written
// out only for a known id; the rest of the panel keeps its new state.
Panel panel_with_id(std::uint64_t id) {
  Panel p = new_panel();
  p.id_hash = id;
  return p;
}

TEST(DocumentRecordBytes, LayoutPanelsAndCameras) {
  Panel fresh = panel_with_id(0);
  // 127 is the largest positive number that fits in a single byte, and 128 below needs cc in
  // front, so the two ids stand on either side of that border.
  Panel uv = panel_with_id(0x7f);
  uv.content = ViewportSceneContent::Uv2d;
  Panel board = panel_with_id(0x80);
  board.content = ViewportSceneContent::ReferenceBoard;
  board.camera_3d.camera.projection = mathlib::camera::Orthographic{2.0f};
  Panel ones = panel_with_id(std::numeric_limits<std::uint64_t>::max());
  ones.camera_3d.camera.projection = mathlib::camera::Perspective{1.0f};
  PanelLayout no_panels;
  no_panels.distribution = PanelDistribution::Single;
  no_panels.split_direction = PanelSplitDirection::Vertical;
  PanelLayout one = PanelLayout::make_default();
  one.panels[0].id_hash = 5;
  one.distribution = PanelDistribution::Split;
  // write_layout puts out the key layout and then the map, write_panel_layout just the map, so its
  // expectation starts at 84.
  check_rows({
      {"a new panel, every entry", [&](ValueEncoder& e) { return write_panel(e, fresh); },
       hex("88 a7'content' a7'Scene3d' a7'id_hash' 00 " + kNewCamera3d + " a9'camera_2d' " + kNewCamera2d +
           " b6'camera_reference_board' " + kNewCamera2d + " " + kNewSettings)},
      {"a UV panel and the id 0x7f", [&](ValueEncoder& e) { return write_panel(e, uv); },
       hex("88 a7'content' a4'Uv2d' a7'id_hash' 7f a9'camera_3d'"), Match::Prefix},
      {"a UV panel still writes the 3D camera", [&](ValueEncoder& e) { return write_panel(e, uv); },
       hex(kNewCamera3d), Match::Contains},
      {"a reference board panel and the id 0x80", [&](ValueEncoder& e) { return write_panel(e, board); },
       hex("88 a7'content' ae'ReferenceBoard' a7'id_hash' cc 80"), Match::Prefix},
      {"an orthographic projection", [&](ValueEncoder& e) { return write_panel(e, board); },
       hex("aa'projection' 81 ac'Orthographic' ca40000000"), Match::Contains},
      {"the largest id", [&](ValueEncoder& e) { return write_panel(e, ones); },
       hex("a7'id_hash' cf ffffffffffffffff a9'camera_3d'"), Match::Contains},
      {"a perspective of 1 radian", [&](ValueEncoder& e) { return write_panel(e, ones); },
       hex("aa'projection' 81 ab'Perspective' ca3f800000"), Match::Contains},
      {"no panels; Single with Vertical as they are",
       [&](ValueEncoder& e) { return write_layout(e, no_panels); },
       hex("a6'layout' 84 a6'panels' 90 ac'distribution' a6'Single' af'split_direction' a8'Vertical'"
           " ab'split_ratio' 91 ca3f000000")},
      {"one panel, Split", [&](ValueEncoder& e) { return write_panel_layout(e, one); },
       hex("84 a6'panels' 91 88 a7'content' a7'Scene3d' a7'id_hash' 05 a9'camera_3d' 82 a6'camera' 86 a8'position' 93"),
       Match::Prefix},
      {"the layout's tail", [&](ValueEncoder& e) { return write_panel_layout(e, one); },
       hex(kGrey + " ac'distribution' a5'Split' af'split_direction' aa'Horizontal' ab'split_ratio' 91 ca3f000000"),
       Match::Suffix},
  });
}

TEST(DocumentRecordBytes, ReferenceImages) {
  ImageReference bare;
  bare.visible = false;
  bare.scale = 1.0f;
  ImageReference odd;
  odd.name = SharedText("x");
  // Two pixels against a resolution of 5 by 5, which would need 25. The array header must be 92,
  // the length of the list, since the writer neither pads nor refuses.
  odd.pixels = {{255, 255, 255, 255}, {0, 0, 0, 0}};
  odd.resolution = {5, 5};
  odd.position = {0.5f, -1.0f};
  odd.scale = 2.0f;
  ReferencesContainer none;
  // Pixel channels are numbers in a map, not bin bytes, so the length depends on the values: 255
  // takes cc ff and 0 takes one byte, giving 1 + 4 x 4 = 17 and 1 + 4 x 3 = 13.
  check_rows({
      {"no references", [&](ValueEncoder& e) { return write_references_entry(e, none); },
       hex("aa'references' 81 a6'images' 90")},
      {"opaque white pixel, 17 bytes", [&](ValueEncoder& e) { return write_u8_color(e, {255, 255, 255, 255}); },
       hex("84 a1'r' ccff a1'g' ccff a1'b' ccff a1'a' ccff")},
      {"transparent black pixel, 13 bytes", [&](ValueEncoder& e) { return write_u8_color(e, {0, 0, 0, 0}); },
       hex("84 a1'r' 00 a1'g' 00 a1'b' 00 a1'a' 00")},
      {"a hidden image without name or pixels", [&](ValueEncoder& e) { return write_image_reference(e, bare); },
       hex("86 a4'name' a0 a6'pixels' 90 aa'resolution' 92 00 00 a7'visible' c2 a8'position' 92 ca00000000"
           " ca00000000 a5'scale' ca3f800000")},
      {"a pixel list shorter than the resolution is written as it is",
       [&](ValueEncoder& e) { return write_image_reference(e, odd); },
       hex("86 a4'name' a1'x' a6'pixels' 92 84 a1'r' ccff a1'g' ccff a1'b' ccff a1'a' ccff"
           " 84 a1'r' 00 a1'g' 00 a1'b' 00 a1'a' 00 aa'resolution' 92 05 05 a7'visible' c3"
           " a8'position' 92 ca3f000000 cabf800000 a5'scale' ca40000000")},
  });
}

ExportTexture albedo_texture() {
  ExportTexture t;
  t.name_format = SharedText("albedo");
  t.file_format.set(ImageFormat::Png);
  t.texture_set = 0;
  t.channel_policy.set(ChannelPolicty::RGBAChannels);
  t.layer_policy.set(LayerPolicy::AllLayers);
  t.layer_export_index.set(0);
  t.resolution_policy.set(ResultionPolicy::Override);
  t.resolution_override.set({2048, 2048});
  t.active.set(true);
  // One filled slot and three empty ones: the filled one is a map with source_domain 1 and
  // source_channel 2, the others are nil, and the array still has length 4, as it does with no
  // slot filled.
  t.channels = {ExportChannel{1, 2}, std::nullopt, std::nullopt, std::nullopt};
  return t;
}

TEST(DocumentRecordBytes, ExportProfile) {
  const Bytes albedo_bytes = hex(
      "8a ab'name_format' a6'albedo' ab'file_format' a3'Png' ab'texture_set' 00 ae'channel_policy' ac'RGBAChannels'"
      " ac'layer_policy' a9'AllLayers' b2'layer_export_index' 00 b1'resolution_policy' a8'Override'"
      " b3'resolution_override' 92 cd0800 cd0800 a6'active' c3 a8'channels' 94"
      " 82 ad'source_domain' 01 ae'source_channel' 02 c0 c0 c0");
  ASSERT_EQ(albedo_bytes.size(), 227u);
  ExportTexture blank;  // inactive, empty slots
  // 200 is above 127 and takes cc c8, whereas each side of the resolution below, 100, still fits
  // in one byte, 64 in hex.
  blank.texture_set = 200;
  blank.resolution_override.set({100, 100});
  blank.file_format.set(ImageFormat::Tiff);
  blank.channel_policy.set(ChannelPolicty::SingleChannel);
  blank.layer_policy.set(LayerPolicy::SingleLayer);
  blank.resolution_policy.set(ResultionPolicy::LargestLayer);
  ExportTexture long_name;
  // The one-byte string header ends at length 31, so 40 bytes take d9 with the length 28 in hex.
  long_name.name_format = SharedText(std::string(40, 'n'));
  long_name.file_format.set(ImageFormat::Exr);
  long_name.channel_policy.set(ChannelPolicty::RGBChannels);
  ExportProfile profile;
  profile.textures = {albedo_texture(), blank};
  check_rows({
      {"the 227-byte export texture", [&](ValueEncoder& e) { return write_export_texture(e, albedo_texture()); },
       albedo_bytes},
      {"an inactive texture with every slot empty", [&](ValueEncoder& e) { return write_export_texture(e, blank); },
       hex("8a ab'name_format' a0 ab'file_format' a4'Tiff' ab'texture_set' cc c8 ae'channel_policy' ad'SingleChannel'"
           " ac'layer_policy' ab'SingleLayer' b2'layer_export_index' 00 b1'resolution_policy' ac'LargestLayer'"
           " b3'resolution_override' 92 64 64 a6'active' c2 a8'channels' 94 c0 c0 c0 c0")},
      {"a 40-byte name and the remaining names",
       [&](ValueEncoder& e) { return write_export_texture(e, long_name); },
       concat({hex("8a ab'name_format' d9 28"), Bytes(40, 'n'),
               hex("ab'file_format' a3'Exr' ab'texture_set' 00 ae'channel_policy' ab'RGBChannels'")}),
       Match::Prefix},
      {"an empty profile", [&](ValueEncoder& e) { return write_export_profile_entry(e, ExportProfile{}); },
       hex("ae'export_profile' 81 a8'textures' 90")},
      {"two textures in list order", [&](ValueEncoder& e) { return write_export_profile(e, profile); },
       concat({hex("81 a8'textures' 92"), albedo_bytes, hex("8a ab'name_format' a0")}), Match::Prefix},
  });
}

// Pins the joints between the six entries of the model, whose details the tests above cover. The
// rows stop before the default panel's contents and pick up after them, so its id, which is not
// set here, stays out of the expectations.
TEST(DocumentRecordBytes, DocumentAndModelRoot) {
  const Document document = Document::make_empty();
  check_rows({
      {"the document wrapper, then the model's first entry",
       [&](ValueEncoder& e) { return write_document(e, document); },
       hex("81 A5 6D 6F 64 65 6C 86 a7'domains' 83 a4'mask' 86 a4'name' a4'Mask'"), Match::Prefix},
      {"texture sets and surfaces of the empty model", [&](ValueEncoder& e) { return write_document(e, document); },
       hex("b6'display_color_override' c0 ac'texture_sets' 90 a8'surfaces' 82 a8'surfaces' 90"
           " b2'active_surface_idx' c0 a6'layout' 84 a6'panels' 91 88"),
       Match::Contains},
      {"references and export profile close the model", [&](ValueEncoder& e) { return write_document(e, document); },
       hex("ab'split_ratio' 91 ca3f000000 aa'references' 81 a6'images' 90 ae'export_profile' 81 a8'textures' 90"),
       Match::Suffix},
  });
}

}  // namespace
