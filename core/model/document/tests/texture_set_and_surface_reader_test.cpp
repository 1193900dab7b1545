/*
 * Checks the readers for texture sets, canvas layers, domain storages, mesh surfaces and the
 * surface container, mostly through tables of encoded input and expected text. Each row names a
 * run function, which hands the bytes to read_everywhere with one reader and a formatter; the text
 * that comes back is the formatted value or the error message, so accepted and refused inputs
 * share a table. Inputs start from base entries such as kSet, kLayer or kSurface, which record
 * copies with entries dropped or added. The last test looks at decoded mesh values, where the
 * surface table shows little more than sizes.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "body_test_support.hpp"
#include "core/model/document/surface_reader.hpp"
#include "core/model/document/texture_set_reader.hpp"
#include "core/model/document/variant_names.hpp"

namespace core::model::document {
namespace {

using namespace body_test;
using layer::CanvasStorage;
using layer::DomainStorage;

// Flattens a set into one line so that a single string comparison covers its fields. Layers appear
// just as a count, and an unset active layer prints as none. The enum values index the name
// tables, so both must keep the same order.
std::string show_set(const TextureSet& t) {
  return fmt::format("{} active {} {} layers {}x{} pad {} transparent {} {} {} {}", t.name,
                     t.active_layer_idx ? std::to_string(*t.active_layer_idx) : "none", t.layers.size(),
                     t.reference_resolution.x, t.reference_resolution.y, t.padding, t.transparent,
                     kInterpolationModeNames[int(t.interpolation_mode)], kDisplayModeNames[int(t.display_mode)],
                     kUvAspectRatioNames[int(t.uv_aspect_ratio)]);
}
std::string run_set(const Bytes& b) { return read_everywhere(b, read_texture_set, show_set); }
// A list is summarised by its length, since the contents of a set are covered by the run_set rows.
std::string run_sets(const Bytes& b) {
  return read_everywhere(b, read_texture_sets,
                         [](const std::vector<TextureSet>& sets) { return fmt::format("{} sets", sets.size()); });
}

// The four keys without which a set is refused. One row picks entries by position, kSet[2] and
// kSet[3], to leave out name and layers, so the order here matters.
const Entries kSet = {
    {s("name"), s("Body")}, {s("layers"), arr({})}, {s("reference_resolution"), arr({u(1024), u(512)})}, {s("padding"), u(4)}};

// Fields also have numbers: padding is 4 and transparent is 5, and a name and its number count as
// the same key, which makes padding followed by key 4 a duplicate. When several required fields
// are absent, the first in field order is reported, so leaving out name and layers complains about
// name.
TEST(TextureSetReader, FormsDefaultsAndRefusals) {
  // Everything after the padding is absent from kSet and comes from the reader's defaults. A nil
  // active layer and layers given as an empty byte string must end in this same line.
  const std::string defaults = "Body active none 0 layers 1024x512 pad 4 transparent false Nearest CpuDeferred ReferenceResolution";
  // The first five fields in positional order. The active layer index sits second here, though
  // kSet does not hold it. Its value 1 is accepted beside an empty layer list, so the reader does
  // not compare the two.
  const Bytes head[] = {s("Body"), u(1), arr({}), arr({u(1024), u(512)}), u(4)};
  // The array rows walk along the lengths: four elements lack the padding and fail, five are
  // enough, six add transparent, and ten exceed the nine fields. The integer rows sit on the
  // limits: 4294967296 is 2^32, one past the largest u32, and hex ff is the one-byte form of -1.
  // Enum values are accepted by index, by exact name or as a map of one entry; a map of two is
  // refused.
  const Case cases[] = {
      {"four required keys", run_set, record(kSet), defaults},
      {"every key", run_set,
       record(kSet, {}, {{s("active_layer_idx"), u(1)}, {s("transparent"), yes}, {s("interpolation_mode"), u(1)},
                         {s("display_mode"), s("GpuForward")}, {s("uv_aspect_ratio"), variant("Square", nil)}}),
       "Body active 1 0 layers 1024x512 pad 4 transparent true Linear GpuForward Square"},
      {"transparent by position, key 9 skipped", run_set, record(kSet, {}, {{u(5), yes}, {u(9), map({{u(1), nil}})}}),
       "Body active none 0 layers 1024x512 pad 4 transparent true Nearest CpuDeferred ReferenceResolution"},
      {"no padding", run_set, record(kSet, "padding"), "missing field `padding`"},
      {"no name nor layers", run_set, record({kSet[2], kSet[3]}), "missing field `name`"},
      {"padding then key 4", run_set, record(kSet, {}, {{u(4), u(1)}}), "duplicate field `padding`"},
      {"transparent twice", run_set, record(kSet, {}, {{s("transparent"), no}, {s("transparent"), no}}),
       "duplicate field `transparent`"},
      {"array of five", run_set, arr({head[0], head[1], head[2], head[3], head[4]}),
       "Body active 1 0 layers 1024x512 pad 4 transparent false Nearest CpuDeferred ReferenceResolution"},
      {"array of six", run_set, arr({head[0], head[1], head[2], head[3], head[4], yes}),
       "Body active 1 0 layers 1024x512 pad 4 transparent true Nearest CpuDeferred ReferenceResolution"},
      {"array of four", run_set, arr({head[0], head[1], head[2], head[3]}),
       "invalid length 4, expected struct TextureSet with 9 elements"},
      {"array of ten", run_set, arr({head[0], head[1], head[2], head[3], head[4], no, u(0), u(0), u(0), nil}),
       "ElementCountMismatch: 9"},
      {"padding -1", run_set, record(kSet, "padding", {{s("padding"), hex("ff")}}), "invalid value: integer `-1`, expected u32"},
      {"padding 2^32", run_set, record(kSet, "padding", {{s("padding"), u(4294967296u)}}),
       "invalid value: integer `4294967296`, expected u32"},
      {"transparent 1", run_set, record(kSet, {}, {{s("transparent"), u(1)}}), "invalid type: integer `1`, expected a boolean"},
      {"active layer nil", run_set, record(kSet, {}, {{s("active_layer_idx"), nil}}), defaults},
      {"active layer -1", run_set, record(kSet, {}, {{s("active_layer_idx"), hex("ff")}}),
       "invalid value: integer `-1`, expected usize"},
      {"interpolation 2", run_set, record(kSet, {}, {{s("interpolation_mode"), u(2)}}),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"interpolation lower case", run_set, record(kSet, {}, {{s("interpolation_mode"), s("linear")}}),
       "unknown variant `linear`, expected `Nearest` or `Linear`"},
      {"interpolation map of two", run_set,
       record(kSet, {}, {{s("interpolation_mode"), map({{s("Linear"), nil}, {s("Nearest"), nil}})}}),
       "ElementCountMismatch: 2"},
      {"display mode 2", run_set, record(kSet, {}, {{s("display_mode"), u(2)}}),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"layers as an empty byte string", run_set, record(kSet, "layers", {{s("layers"), bin({})}}), defaults},
      {"layers as a byte string", run_set, record(kSet, "layers", {{s("layers"), bin({1})}}),
       "invalid type: integer `1`, expected struct CanvasLayer"},
      {"set byte string", run_set, bin({1}), "invalid type: integer `1`, expected a string"},
      {"set empty byte string", run_set, bin({}), "invalid length 0, expected struct TextureSet with 9 elements"},
      {"list", run_sets, arr({record(kSet), record(kSet)}), "2 sets"},
      {"list empty byte string", run_sets, bin({}), "0 sets"},
      {"list byte string", run_sets, bin({2}), "invalid type: integer `2`, expected struct TextureSet"},
      {"list map", run_sets, map({}), "invalid type: map, expected a sequence"},
  };
  // Every row brings its own run function, so the loop need not know which reader is under test.
  // EXPECT_EQ lets later rows run after a failure.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// Branches on the kind before touching the contents: constant_color() and canvas() are
// dereferenced just in the branch of their own kind.
std::string show_storage(const DomainStorage& d) {
  switch (d.kind()) {
    case DomainStorage::Kind::Disabled: return "Disabled";
    case DomainStorage::Kind::Constant: {
      const auto& c = *d.constant_color();
      return fmt::format("Constant ({} {} {} {})", num(c.r), num(c.g), num(c.b), num(c.a));
    }
    case DomainStorage::Kind::Canvas: {
      const CanvasStorage& c = *d.canvas();
      std::string out = fmt::format("Canvas {} {}x{}", kCanvasStorageNames[int(c.kind())], c.width(), c.height());
      // Shows at most four pixels, to keep the expected strings short: the 7x1 canvas prints four
      // of its seven, and a 0x0 canvas prints none. The template argument is spelled out so that
      // the count and the literal 4 share one type.
      for (std::uint64_t i = 0; i < std::min<std::uint64_t>(c.pixel_count(), 4); ++i) {
        // Each pixel comes back as four numbers whatever the storage kind. An R8 byte fills red,
        // green and blue with alpha 1, so byte 9 prints 9 / 255 = 0.03529412 three times, then 1.
        const auto p = c.read_index(i);
        out += fmt::format(" ({} {} {} {})", num(p.r), num(p.g), num(p.b), num(p.a));
      }
      return out;
    }
  }
  // Each case above returns, so this is reached just for a kind outside the three.
  return "?";
}
std::string run_storage(const Bytes& b) { return read_everywhere(b, read_domain_storage, show_storage); }
// Wraps a map of width, height and pages in two variants, the pixel kind inside and Canvas
// outside. The pages arrive already encoded, which lets a row pass a map, a byte string or a bare
// array header in their place.
Bytes canvas(std::string_view kind, std::uint64_t w, std::uint64_t h, const Bytes& pages) {
  return variant("Canvas", variant(kind, map({{s("width"), u(w)}, {s("height"), u(h)}, {s("pages"), pages}})));
}

std::string run_layer(const Bytes& b) {
  return read_everywhere(b, read_canvas_layer, [](const layer::CanvasLayer& l) {
    return fmt::format("{} visible {} {} {} {}x{} {} storages lock {}", l.name, l.visible, num(l.blend_factor),
                       mathlib::color::blend_mode_name(l.blend_mode), l.resolution.x, l.resolution.y,
                       l.domain_storages.size(), l.alpha_lock);
  });
}

// Leaves out alpha_lock, which then reads as false. The width is hex ff, that is -1, to show that
// a layer's resolution is signed.
const Entries kLayer = {
    {s("name"), s("Base")}, {s("visible"), yes},          {s("blend_factor"), f32(0.5f)},
    {s("blend_mode"), s("Exclusion")}, {s("resolution"), arr({hex("ff"), u(300)})}, {s("domain_storages"), arr({s("Disabled")})}};

TEST(TextureSetReader, LayersStoragesAndCanvases) {
  // Expected from both the map form and the six-element array, where u(12) stands for Exclusion.
  const std::string layer = "Base visible true 0.5 Exclusion -1x300 1 storages lock false";
  Bytes one_float(4);
  const float one = 1.0f;
  // The four object bytes of 1.0f become the page of the r32f row. On a little-endian machine they
  // are 00 00 80 3f.
  std::memcpy(one_float.data(), &one, 4);
  // Page rows separate two checks. A page must hold whole pixels: 6 bytes do not divide by the 4
  // of Rgba8, nor 20 by the 16 of Rgba32F. The pages must then add up to width times height: 12
  // bytes are three whole Rgba8 pixels where 2x2 needs four. A surplus page is refused even when
  // empty. The oversized canvases have no pages at all, yet report overflow and not a mismatch, so
  // the size is judged first. The last row announces 4294967295 pages with no data behind them and
  // must end in a read error.
  const Case cases[] = {
      {"layer without alpha lock", run_layer, record(kLayer), layer},
      {"layer array of six", run_layer, arr({s("Base"), yes, f32(0.5f), u(12), arr({hex("ff"), u(300)}), arr({u(0)})}), layer},
      {"layer array of five", run_layer, arr({s("Base"), yes, f32(0.5f), u(12), arr({u(1), u(1)})}),
       "invalid length 5, expected struct CanvasLayer with 7 elements"},
      {"blend mode 13", run_layer, record(kLayer, "blend_mode", {{s("blend_mode"), u(13)}}),
       "invalid value: integer `13`, expected variant index 0 <= i < 13"},
      {"resolution past i32", run_layer, record(kLayer, "resolution", {{s("resolution"), arr({u(2147483648u), u(1)})}}),
       "invalid value: integer `2147483648`, expected i32"},
      {"layer true", run_layer, yes, "invalid type: boolean `true`, expected struct CanvasLayer"},
      {"storages as a byte string", run_layer, record(kLayer, "domain_storages", {{s("domain_storages"), bin({0})}}),
       "invalid type: integer `0`, expected enum DomainStorage"},
      {"disabled by name", run_storage, s("Disabled"), "Disabled"},
      {"disabled by index", run_storage, u(0), "Disabled"},
      {"disabled as a map", run_storage, variant("Disabled", nil), "Disabled"},
      {"constant", run_storage, variant("Constant", floats({1, 0.5f, 0, 1})), "Constant (1 0.5 0 1)"},
      {"constant by index", run_storage, map({{u(1), map({{s("r"), u(1)}, {s("g"), u(0)}, {s("b"), u(0)}, {s("a"), u(1)}})}}),
       "Constant (1 0 0 1)"},
      {"constant bare", run_storage, s("Constant"), "invalid type: unit variant, expected newtype variant"},
      {"canvas bare index", run_storage, u(2), "invalid type: unit variant, expected newtype variant"},
      {"storage index 3", run_storage, u(3), "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"storage int 8 0", run_storage, hex("d0 00"), "invalid type: integer `0`, expected variant identifier"},
      {"storage unknown", run_storage, s("Empty"),
       "unknown variant `Empty`, expected one of `Disabled`, `Constant`, `Canvas`"},
      {"empty canvas", run_storage, canvas("Rgba8", 0, 0, arr({})), "Canvas Rgba8 0x0"},
      {"rgba8 canvas", run_storage, canvas("Rgba8", 2, 1, arr({bin({255, 0, 0, 255, 0, 0, 0, 0})})),
       "Canvas Rgba8 2x1 (1 0 0 1) (0 0 0 0)"},
      {"r8 canvas of seven", run_storage, canvas("R8", 7, 1, arr({bin({0, 255, 0, 0, 0, 0, 0})})),
       "Canvas R8 7x1 (0 0 0 1) (1 1 1 1) (0 0 0 1) (0 0 0 1)"},
      {"r32f canvas", run_storage, canvas("R32F", 1, 1, arr({bin(one_float)})), "Canvas R32F 1x1 (1 1 1 1)"},
      {"canvas by index", run_storage,
       map({{u(2), map({{u(2), map({{u(0), u(1)}, {u(1), u(1)}, {u(2), arr({bin({9})})}})}})}}), "Canvas R8 1x1 (0.03529412 0.03529412 0.03529412 1)"},
      {"canvas array form", run_storage, variant("Canvas", variant("R8", arr({u(1), u(1), arr({bin({9})})}))),
       "Canvas R8 1x1 (0.03529412 0.03529412 0.03529412 1)"},
      {"rgba32f page of 20 bytes", run_storage, canvas("Rgba32F", 1, 1, arr({bin(Bytes(20, 0))})),
       "page byte length not aligned to element size"},
      {"rgba8 page of 6 bytes", run_storage, canvas("Rgba8", 1, 1, arr({bin(Bytes(6, 0))})),
       "page byte length not aligned to element size"},
      {"pages short of the size", run_storage, canvas("Rgba8", 2, 2, arr({bin(Bytes(12, 0))})),
       "canvas pages do not match its width and height"},
      {"pages past the size", run_storage, canvas("R8", 1, 1, arr({bin({1}), bin({})})),
       "canvas pages do not match its width and height"},
      {"size past the largest canvas", run_storage, canvas("R8", 1u << 20, 1u << 20, arr({})), "canvas resolution overflow"},
      {"size past i64", run_storage, canvas("R8", 18446744073709551615u, 1, arr({})), "canvas resolution overflow"},
      {"canvas without width", run_storage, variant("Canvas", variant("R8", map({{s("height"), u(1)}, {s("pages"), arr({})}}))),
       "missing field `width`"},
      {"canvas without height and pages", run_storage, variant("Canvas", variant("R8", map({{s("width"), u(1)}}))),
       "missing field `height`"},
      {"canvas width twice", run_storage,
       variant("Canvas", variant("R8", map({{s("width"), u(1)}, {u(0), u(1)}}))), "duplicate field `width`"},
      {"canvas of two fields", run_storage, variant("Canvas", variant("R8", arr({u(1), u(1)}))),
       "invalid length 2, expected struct CanvasData with 3 elements"},
      {"canvas as bytes", run_storage, variant("Canvas", variant("R8", bin({1, 1, 1}))),
       "invalid type: integer `1`, expected a sequence of byte arrays"},
      {"pages as a map", run_storage, canvas("R8", 1, 1, map({})), "invalid type: map, expected a sequence of byte arrays"},
      {"pages as a byte string", run_storage, canvas("R8", 1, 1, bin({1})), "invalid type: integer `1`, expected byte array"},
      {"page as numbers", run_storage, canvas("R8", 1, 1, arr({arr({u(1)})})), "invalid type: sequence, expected byte array"},
      {"pixel kind bare", run_storage, variant("Canvas", s("R8")), "invalid type: unit variant, expected newtype variant"},
      {"pixel kind 4", run_storage, variant("Canvas", map({{u(4), map({})}})),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"four billion pages announced", run_storage, canvas("R8", 1, 1, hex("dd ff ff ff ff")),
       "MarkerReadFailed: failed to fill whole buffer"},
  };
  // As in the set table, the row's name is printed on failure to identify the input.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// Prints element counts, not bytes: v, i, uv, n and t count positions, indices, uvs, normals and
// tangents. The normal map shows as present or absent, and an unset texture set as none.
std::string show_surface(const MeshSurface& m) {
  return fmt::format("{} {}v {}i {}uv {}n {}t {} states normal map {} set {} mute {} solo {}", m.name,
                     m.source_mesh.positions.size(), m.source_mesh.indices.size(), m.source_mesh.uvs.size(),
                     m.source_mesh.normals.size(), m.source_mesh.tangents.size(), m.source_triangle_states.size(),
                     m.normal_map ? "yes" : "no", m.texture_set_idx ? std::to_string(*m.texture_set_idx) : "none",
                     m.visibility_mute, m.visibility_solo);
}
std::string run_surface(const Bytes& b) { return read_everywhere(b, read_mesh_surface, show_surface); }
// Reduces a container to its number of surfaces and its active index; the surfaces themselves are
// covered by run_surface.
std::string run_surfaces(const Bytes& b) {
  return read_everywhere(b, read_surface_container, [](const SurfaceContainer& c) {
    return fmt::format("{} surfaces active {}", c.surfaces.size(),
                       c.active_surface_idx ? std::to_string(*c.active_surface_idx) : "none");
  });
}

// Two positions, one triangle of indices 0.
Bytes mesh_with(const Bytes& indices) {
  // The byte lengths fix the counts in the expected text: 24 / 12 = 2 positions, 16 / 8 = 2 uvs
  // and 32 / 16 = 2 tangents. Normals are empty beside two positions, and the reader accepts that.
  // Indices are left to the caller so that range checks can be tried against exactly two
  // positions.
  return map({{s("positions"), bin(Bytes(24, 0))}, {s("indices"), indices}, {s("uvs"), bin(Bytes(16, 0))},
              {s("normals"), bin({})}, {s("tangents"), bin(Bytes(32, 0))}});
}
// Twelve zero bytes are three 32-bit indices, each naming position 0.
const Bytes kMesh = mesh_with(bin(Bytes(12, 0)));
// An identity matrix and mirroring flags, without the optional uv_local_space. It needs to be
// valid, or rows aimed at other fields would fail on it.
const Bytes kSymmetry = map({{s("local_space"), floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
                             {s("axis"), arr({yes, no, no})},
                             {s("uv_axis"), arr({no, no})}});
// A state takes two bytes, so the two given here are one state for the one triangle of kMesh.
// normal_map and texture_set_idx are left out because they are optional in the map form.
const Entries kSurface = {
    {s("name"), s("Hull")},       {s("source_mesh"), kMesh},   {s("source_triangle_states"), bin({1, 1})},
    {s("symmetry"), kSymmetry},   {s("visibility_mute"), no},  {s("visibility_solo"), yes}};

// A surface given as an array needs its eight elements, with nil standing for an absent normal map
// or texture set. A container array likewise needs both of its elements, while its map form may
// omit the active index.
TEST(SurfaceReader, FormsAndRefusals) {
  // The line for an unmodified kSurface. Rows whose change must not alter the result, such as
  // explicit nil values or indices equal to 1, expect it too.
  const std::string read = "Hull 2v 3i 2uv 0n 2t 1 states normal map no set none mute false solo true";
  // With two positions, index 1 is the last one allowed and 2 is out of range; the bytes 0, 0, 0,
  // 0x80 are 2^31 and must not pass as a negative number. Triangles are counted whole: two indices
  // make none, which is accepted. States may outnumber the triangles but not fall short. The
  // seven-element array also has no states, yet reports its length, so that error comes before the
  // comparison with the triangles. In the row with surfaces twice, the second value is the
  // reserved marker c1; the duplicate is reported because the key is refused before its value is
  // read.
  const Case cases[] = {
      {"surface without optional keys", run_surface, record(kSurface), read},
      {"normal map nil", run_surface, record(kSurface, {}, {{s("normal_map"), nil}, {s("texture_set_idx"), nil}}), read},
      {"normal map and set", run_surface,
       record(kSurface, {}, {{s("normal_map"), map({{u(1), arr({u(1), u(1)})}, {u(0), bin({1, 2, 3})}, {u(2), yes}})},
                             {s("texture_set_idx"), u(3)}}),
       "Hull 2v 3i 2uv 0n 2t 1 states normal map yes set 3 mute false solo true"},
      {"no symmetry", run_surface, record(kSurface, "symmetry"), "missing field `symmetry`"},
      {"array of eight", run_surface, arr({s("Hull"), kMesh, bin({1, 1}), nil, nil, kSymmetry, no, no}),
       "Hull 2v 3i 2uv 0n 2t 1 states normal map no set none mute false solo false"},
      {"an index past the positions", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), mesh_with(bin({0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}))}}),
       "mesh index out of range"},
      {"an index at the last position", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), mesh_with(bin({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}))}}),
       read},
      {"an index past 2^31", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), mesh_with(bin({0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}))}}),
       "mesh index out of range"},
      {"indices that are not whole triangles", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), mesh_with(bin({1, 0, 0, 0, 0, 0, 0, 0}))}}),
       "Hull 2v 2i 2uv 0n 2t 1 states normal map no set none mute false solo true"},
      {"fewer triangle states than triangles", run_surface,
       record(kSurface, "source_triangle_states", {{s("source_triangle_states"), bin({})}}),
       "fewer triangle states than triangles"},
      {"more triangle states than triangles", run_surface,
       record(kSurface, "source_triangle_states", {{s("source_triangle_states"), bin({1, 1, 0, 1})}}),
       "Hull 2v 3i 2uv 0n 2t 2 states normal map no set none mute false solo true"},
      {"array of seven", run_surface, arr({s("Hull"), kMesh, bin({}), nil, nil, kSymmetry, no}),
       "invalid length 7, expected struct MeshSurface with 8 elements"},
      {"states of three bytes", run_surface, record(kSurface, "source_triangle_states", {{s("source_triangle_states"), bin({1, 1, 1})}}),
       "byte length not aligned to element size"},
      {"states as numbers", run_surface, record(kSurface, "source_triangle_states", {{s("source_triangle_states"), arr({u(1), u(1)})}}),
       "invalid type: sequence, expected byte array"},
      {"positions of 25 bytes", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), map({{s("positions"), bin(Bytes(25, 0))}})}}),
       "byte length not aligned to element size"},
      {"tangents of 24 bytes", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), map({{s("tangents"), bin(Bytes(24, 0))}})}}),
       "byte length not aligned to element size"},
      {"mesh of two arrays", run_surface,
       record(kSurface, "source_mesh", {{s("source_mesh"), arr({bin({}), bin({})})}}),
       "invalid length 2, expected struct TriangleMesh with 5 elements"},
      {"mesh integer", run_surface, record(kSurface, "source_mesh", {{s("source_mesh"), u(7)}}),
       "invalid type: integer `7`, expected struct TriangleMesh"},
      {"surface nil", run_surface, nil, "invalid type: unit value, expected struct MeshSurface"},
      {"surface float", run_surface, f32(0.5f), "invalid type: floating point `0.5`, expected struct MeshSurface"},
      {"container", run_surfaces, map({{s("surfaces"), arr({record(kSurface)})}, {u(1), u(0)}, {u(2), arr({})}}),
       "1 surfaces active 0"},
      {"only surfaces", run_surfaces, map({{s("surfaces"), arr({})}}), "0 surfaces active none"},
      {"only the active index", run_surfaces, map({{s("active_surface_idx"), u(0)}}), "missing field `surfaces`"},
      {"array of one", run_surfaces, arr({arr({})}), "invalid length 1, expected struct SurfaceContainer with 2 elements"},
      {"array with nil", run_surfaces, arr({arr({}), nil}), "0 surfaces active none"},
      {"surfaces twice", run_surfaces, map({{s("surfaces"), arr({})}, {s("surfaces"), hex("c1")}}),
       "duplicate field `surfaces`"},
      {"container nil", run_surfaces, nil, "invalid type: unit value, expected struct SurfaceContainer"},
  };
  // Surface and container rows share this loop, as each carries the run function for its own type.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// Guards against swapped bytes and swapped members, which zero-filled arrays and element counts
// cannot reveal.
TEST(SurfaceReader, MeshArraysKeepTheirLittleEndianValues) {
  // 1.0f, 2.0f, -0.5f as the first of eight positions; 7 as an index; (1,
  // 0) and (255, 1) as states.
  const Bytes positions =
      bin(concat({{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xbf}, Bytes(7 * 12, 0)}));
  // Index 7 is why the positions are padded to eight: 12 + 7 * 12 = 96 bytes. A single index makes
  // no whole triangle, so the state in kSurface is still enough.
  const Bytes mesh = map({{s("positions"), positions}, {s("indices"), bin({7, 0, 0, 0})}, {s("uvs"), bin({})},
                          {s("normals"), bin({})}, {s("tangents"), bin({})}});
  const Bytes surface = record(kSurface, "source_mesh", {{s("source_mesh"), mesh}});
  // Reads back the first position and the first index. In the positions, 00 00 80 3f must become
  // 1; taken in the opposite byte order it would be a different number.
  EXPECT_EQ(read_everywhere(concat({surface}), read_mesh_surface, [](const MeshSurface& m) {
              const auto p = m.source_mesh.positions[0];
              return fmt::format("({} {} {}) {} ", num(p.x), num(p.y), num(p.z), m.source_mesh.indices[0]);
            }),
            "(1 2 -0.5) 7 ");
  // Two states of two bytes each, one more than the mesh has triangles, which the reader allows.
  const Bytes states = record(kSurface, "source_triangle_states", {{s("source_triangle_states"), bin({1, 0, 255, 1})}});
  EXPECT_EQ(read_everywhere(states, read_mesh_surface, [](const MeshSurface& m) {
              std::string out;
              // The first byte of a pair is selected and the second visible. The value 255 must
              // come back as 255, so the bytes are kept as they are and not reduced to 0 or 1.
              for (auto t : m.source_triangle_states) out += fmt::format("({} {})", t.selected, t.visible);
              return out;
            }),
            "(1 0)(255 1)");
}

}  // namespace
}  // namespace core::model::document
