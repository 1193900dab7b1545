// The whole document read back by msgpack-c++ as an independent decoder
// (document_writer_sinks_test.cpp: every sink, twice, failing sinks).

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstring>

#include "core/model/codec/compressed_sink.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "core/model/document/writer_support.hpp"
#include "document_test_support.hpp"

namespace {

using namespace document_test;
using namespace core::model::document;
using core::model::codec::EncodeErrorKind;
using core::model::codec::IoError;
using core::model::codec::IoErrorKind;
using core::model::codec::MemorySink;

// ---- reading the written bytes with msgpack-c++ ----------------------------

struct Unpacked {
  // Owns the memory of the decoded tree. Every reference taken from root(), including those that
  // at() returns, is valid only while this handle lives.
  msgpack::object_handle handle;
  const msgpack::object& root() const { return handle.get(); }
};

// The decoder stops after the first value and sets offset to the bytes it used, so trailing bytes
// show up as an offset below the size. Malformed or truncated input throws instead of returning.
Unpacked unpack_whole(const Bytes& bytes) {
  std::size_t offset = 0;
  Unpacked u{msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset)};
  EXPECT_EQ(offset, bytes.size()) << "one value fills the whole content";
  return u;
}

// Lists the keys in the order they were written, so comparing the result checks the order of
// fields as well as their names, and a repeated key would appear twice.
std::vector<std::string> keys(const msgpack::object& map) {
  EXPECT_EQ(map.type, msgpack::type::MAP);
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < map.via.map.size; ++i) out.push_back(map.via.map.ptr[i].key.as<std::string>());
  return out;
}

// Looks a key up and returns a reference into the decoded tree. A failed lookup records a test
// failure and yields a nil object, which lets nested calls such as at(at(x, "a"), "b") go on
// without touching invalid memory.
const msgpack::object& at(const msgpack::object& map, std::string_view key) {
  // Static, so that the returned reference outlives the call; a default-constructed object is nil.
  static const msgpack::object missing;
  if (map.type != msgpack::type::MAP) {
    ADD_FAILURE() << "not a map at key " << key;
    return missing;
  }
  for (std::uint32_t i = 0; i < map.via.map.size; ++i)
    if (map.via.map.ptr[i].key.as<std::string>() == key) return map.via.map.ptr[i].val;
  ADD_FAILURE() << "no key " << key;
  return missing;
}

// The array counterpart of the lookup by key, with the same nil result on failure. The type is
// tested before the size because the array fields have a meaning only for an array.
const msgpack::object& at(const msgpack::object& array, std::size_t i) {
  static const msgpack::object missing;
  if (array.type != msgpack::type::ARRAY || i >= array.via.array.size) {
    ADD_FAILURE() << "no element " << i;
    return missing;
  }
  return array.via.array.ptr[i];
}

std::size_t length(const msgpack::object& array) {
  EXPECT_EQ(array.type, msgpack::type::ARRAY);
  return array.via.array.size;
}

// Copies the values as they lie in memory. Comparing a bin value with the result therefore demands
// that the writer stored the elements' own bytes, with no conversion or per-element headers.
template <typename T>
Bytes bytes_of(std::span<const T> values) {
  auto b = std::as_bytes(values);
  return Bytes(reinterpret_cast<const std::uint8_t*>(b.data()), reinterpret_cast<const std::uint8_t*>(b.data()) + b.size());
}

// The decoder hands out plain chars; building Bytes converts each one to its unsigned value, so a
// char of -1 becomes 255.
Bytes bin(const msgpack::object& o) {
  EXPECT_EQ(o.type, msgpack::type::BIN);
  if (o.type != msgpack::type::BIN) return {};
  return Bytes(o.via.bin.ptr, o.via.bin.ptr + o.via.bin.size);
}

// The type is checked separately because as<float>() would also accept a 64-bit float or an
// integer and hide a wrong encoding.
float f32(const msgpack::object& o) {
  EXPECT_EQ(o.type, msgpack::type::FLOAT32);
  return o.as<float>();
}

// Requires an array whose elements are each stored as a 32-bit float. A bare float is not accepted
// as a list of one.
std::vector<float> floats(const msgpack::object& array) {
  std::vector<float> out;
  for (std::size_t i = 0; i < length(array); ++i) out.push_back(f32(at(array, i)));
  return out;
}

// Every key is a string, every float 32-bit; no extension values occur.
void check_value_kinds(const msgpack::object& o, std::string path) {
  // Walks the tree depth first and extends the path on the way down, so a failure names its place,
  // for example "document.model.domains.custom[0].name". A failure does not stop the walk.
  switch (o.type) {
    case msgpack::type::FLOAT64:
    case msgpack::type::EXT:
      ADD_FAILURE() << "unexpected value kind at " << path;
      break;
    case msgpack::type::MAP:
      for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
        // Checked before the recursive call below converts the key to a string, since that
        // conversion throws for a key of another type.
        EXPECT_EQ(o.via.map.ptr[i].key.type, msgpack::type::STR) << path;
        check_value_kinds(o.via.map.ptr[i].val, path + "." + o.via.map.ptr[i].key.as<std::string>());
      }
      break;
    case msgpack::type::ARRAY:
      for (std::uint32_t i = 0; i < o.via.array.size; ++i)
        check_value_kinds(o.via.array.ptr[i], path + "[" + std::to_string(i) + "]");
      break;
    default:
      // The remaining kinds are leaves with nothing below them to visit.
      break;
  }
}

using Keys = std::vector<std::string>;
// These lists are compared with the result of keys(), so they must follow the written order.
// Moving a field in the writer means moving it here.
const Keys kDomainKeys = {"name", "format", "usage", "edit_enabled", "paint_color", "stochastic_dithering"};
// The keys of an opaque set. A transparent set has one more, which the test spells out in full.
const Keys kTextureSetKeys = {"name",    "active_layer_idx",   "layers",       "reference_resolution",
                              "padding", "interpolation_mode", "display_mode", "uv_aspect_ratio"};
const Keys kLayerKeys = {"name", "visible", "blend_factor", "blend_mode", "resolution", "domain_storages", "alpha_lock"};
const Keys kSurfaceKeys = {"name",           "source_mesh",     "source_triangle_states", "normal_map",
                           "texture_set_idx", "symmetry",       "visibility_mute",        "visibility_solo"};
const Keys kPanelKeys = {"content",     "id_hash",     "camera_3d",   "camera_2d", "camera_reference_board",
                         "settings_3d", "settings_2d", "settings_reference_board"};
const Keys kExportTextureKeys = {"name_format",        "file_format",       "texture_set",         "channel_policy",
                                 "layer_policy",       "layer_export_index", "resolution_policy", "resolution_override",
                                 "active",             "channels"};

// Writes the rich model once, decodes it with a library that shares no code with the writer, and
// goes through the records in document order. Expected values are partly literals that must agree
// with make_rich_model() and partly read from the model itself, so a change to that model usually
// needs a change here.
TEST(DocumentWriter, IndependentDecoderReadsEveryRecordBack) {
  const Model model = make_rich_model();
  const Bytes bytes = document_bytes(model);
  ASSERT_FALSE(bytes.empty());
  // Kept in a local variable for the whole test, because all the references below point into the
  // tree it owns.
  auto unpacked = unpack_whole(bytes);
  const auto& root = unpacked.root();
  // Runs over the entire tree first, so value kinds are checked even in fields that no line below
  // looks at.
  check_value_kinds(root, "document");
  EXPECT_EQ(keys(root), Keys{"model"});
  const auto& m = at(root, "model");
  EXPECT_EQ(keys(m), (Keys{"domains", "texture_sets", "surfaces", "layout", "references", "export_profile"}));

  // Domains.
  const auto& domains = at(m, "domains");
  EXPECT_EQ(keys(domains), (Keys{"mask", "custom", "display_color_override"}));
  EXPECT_EQ(keys(at(domains, "mask")), kDomainKeys);
  EXPECT_EQ(at(domains, "display_color_override").as<std::uint64_t>(), 3u);
  ASSERT_EQ(length(at(domains, "custom")), 3u);
  const auto& albedo = at(at(domains, "custom"), 0);
  EXPECT_EQ(at(albedo, "usage").as<std::string>(), "Albedo");
  EXPECT_TRUE(at(albedo, "edit_enabled").as<bool>());
  EXPECT_FALSE(at(at(at(domains, "custom"), 1), "stochastic_dithering").as<bool>());
  EXPECT_EQ(at(at(at(domains, "custom"), 1), "format").as<std::string>(), "FloatChannel");
  const auto& emission_colors = at(at(at(domains, "custom"), 2), "paint_color");
  EXPECT_EQ(keys(emission_colors), (Keys{"primary", "secondary"}));
  EXPECT_EQ(keys(at(emission_colors, "primary")), (Keys{"rgba", "hsv", "hsl"}));
  {
    // A shared borrow gives access to the model's own colours for comparison; the enclosing block
    // ends it as soon as they have been compared.
    auto held = model.domains.custom[2].paint_color.try_borrow();
    const auto& primary = *(*held)->primary;
    const auto& secondary = *(*held)->secondary;
    // Exact comparison is right here: the values are 32-bit floats on both sides, so a round trip
    // loses nothing and needs no tolerance.
    EXPECT_EQ(floats(at(at(emission_colors, "primary"), "hsv")),
              (std::vector<float>{primary.hsv.x, primary.hsv.y, primary.hsv.z}));
    EXPECT_EQ(floats(at(at(emission_colors, "primary"), "hsl")),
              (std::vector<float>{primary.hsl.x, primary.hsl.y, primary.hsl.z}));
    const auto& rgba = at(at(emission_colors, "secondary"), "rgba");
    EXPECT_EQ(keys(rgba), (Keys{"r", "g", "b", "a"}));
    EXPECT_EQ(f32(at(rgba, "g")), secondary.rgba.g);
    EXPECT_EQ(f32(at(rgba, "a")), 0.5f);
  }

  // Texture sets, layers, storages and pages.
  const auto& sets = at(m, "texture_sets");
  ASSERT_EQ(length(sets), 2u);
  EXPECT_EQ(keys(at(sets, 0)),
            (Keys{"name", "active_layer_idx", "layers", "reference_resolution", "padding", "transparent",
                  "interpolation_mode", "display_mode", "uv_aspect_ratio"}))
      << "a transparent set says so after its padding";
  EXPECT_TRUE(at(at(sets, 0), "transparent").as<bool>());
  EXPECT_EQ(keys(at(sets, 1)), kTextureSetKeys) << "an opaque set has no \"transparent\"";
  EXPECT_EQ(at(at(sets, 0), "display_mode").as<std::string>(), "GpuForward");
  // An absent index is stored as nil under its key, not left out. A missing key would not pass as
  // nil, since at() records a failure for it.
  EXPECT_TRUE(at(at(sets, 0), "active_layer_idx").is_nil());
  const auto& body = at(sets, 1);
  EXPECT_EQ(at(body, "active_layer_idx").as<std::uint64_t>(), 1u);
  // 300 does not fit in one byte, so the encoder needs a wider integer form. The conversion
  // accepts any width that holds the value, so this line checks the number and not its encoding.
  EXPECT_EQ(at(body, "padding").as<std::uint32_t>(), 300u);
  EXPECT_EQ(at(body, "reference_resolution").as<std::vector<std::uint32_t>>(), (std::vector<std::uint32_t>{4, 3}));
  ASSERT_EQ(length(at(body, "layers")), 2u);
  const auto& base = at(at(body, "layers"), 0);
  EXPECT_EQ(keys(base), kLayerKeys);
  const auto& base_storages = at(base, "domain_storages");
  ASSERT_EQ(length(base_storages), 4u);
  // The order must match that of the layer's domain_storages, because the index d picks both the
  // name expected in the document and the storage read from the model.
  const char* arms[] = {"R8", "Rgba8", "R32F", "Rgba32F"};
  for (std::size_t d = 0; d < 4; ++d) {
    SCOPED_TRACE(arms[d]);
    // A storage with content is nested by name: "Canvas" leads to the pixel kind, and that leads
    // to the canvas data.
    const auto& data = at(at(at(base_storages, d), "Canvas"), arms[d]);
    EXPECT_EQ(keys(data), (Keys{"width", "height", "pages"}));
    EXPECT_EQ(at(data, "width").as<std::uint64_t>(), 4u);
    EXPECT_EQ(at(data, "height").as<std::uint64_t>(), 3u);
    // Even the widest kind needs only 4 * 3 * 16 = 192 bytes for this canvas, so one page holds it
    // all.
    ASSERT_EQ(length(at(data, "pages")), 1u);
    auto page = model.texture_sets[1].layers[0].domain_storages[d].canvas()->page_bytes(0);
    EXPECT_EQ(bin(at(at(data, "pages"), 0)), bytes_of(page));
  }
  const auto& top = at(at(body, "layers"), 1);
  EXPECT_FALSE(at(top, "visible").as<bool>());
  EXPECT_EQ(f32(at(top, "blend_factor")), 0.5f);
  EXPECT_EQ(at(top, "blend_mode").as<std::string>(), "SoftLight");
  // Read as signed numbers, because the layer's resolution may hold a negative value such as the
  // -1 here.
  EXPECT_EQ(at(top, "resolution").as<std::vector<std::int32_t>>(), (std::vector<std::int32_t>{-1, 300}));
  EXPECT_TRUE(at(top, "alpha_lock").as<bool>());
  const auto& top_storages = at(top, "domain_storages");
  // A storage without content is the bare name as a string, whereas Constant and Canvas are maps
  // from the name to their content.
  EXPECT_EQ(at(top_storages, 0).as<std::string>(), "Disabled");
  EXPECT_EQ(f32(at(at(at(top_storages, 1), "Constant"), "g")), 0.5f);
  // A canvas may have no pages at all; it still names its pixel kind and writes an empty list.
  EXPECT_EQ(length(at(at(at(at(top_storages, 3), "Canvas"), "Rgba8"), "pages")), 0u);

  // Surfaces.
  const auto& surfaces = at(m, "surfaces");
  EXPECT_EQ(keys(surfaces), (Keys{"surfaces", "active_surface_idx"}));
  EXPECT_EQ(at(surfaces, "active_surface_idx").as<std::uint64_t>(), 0u);
  const auto& head = at(at(surfaces, "surfaces"), 0);
  EXPECT_EQ(keys(head), kSurfaceKeys);
  const auto& source = model.surfaces.surfaces[0];
  const auto& mesh = at(head, "source_mesh");
  EXPECT_EQ(keys(mesh), (Keys{"positions", "indices", "uvs", "normals", "tangents"}));
  // Each mesh attribute is one bin value holding the raw elements, so these five comparisons cover
  // every byte of the mesh.
  EXPECT_EQ(bin(at(mesh, "positions")), bytes_of(source.source_mesh.positions.span()));
  EXPECT_EQ(bin(at(mesh, "indices")), bytes_of(source.source_mesh.indices.span()));
  EXPECT_EQ(bin(at(mesh, "uvs")), bytes_of(source.source_mesh.uvs.span()));
  EXPECT_EQ(bin(at(mesh, "normals")), bytes_of(source.source_mesh.normals.span()));
  EXPECT_EQ(bin(at(mesh, "tangents")), bytes_of(source.source_mesh.tangents.span()));
  // One byte per entry, stored as bin and not as a list of integers.
  EXPECT_EQ(bin(at(head, "source_triangle_states")), (Bytes{0, 1}));
  // Three bytes a pixel: the resolution of 2 x 1 checked next gives 2 * 1 * 3 = 6 bytes.
  EXPECT_EQ(bin(at(at(head, "normal_map"), "pixels")), (Bytes{128, 128, 255, 127, 129, 250}));
  EXPECT_EQ(at(at(head, "normal_map"), "resolution").as<std::vector<std::uint32_t>>(),
            (std::vector<std::uint32_t>{2, 1}));
  EXPECT_EQ(at(head, "texture_set_idx").as<std::uint64_t>(), 1u);
  const auto& symmetry = at(head, "symmetry");
  // The matrix is a flat list of sixteen floats, not four nested rows. The uneven values 0.5, -2
  // and 3 at indices 12 to 14 would reveal a transposed order.
  EXPECT_EQ(floats(at(symmetry, "local_space")),
            (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -2.0f, 3.0f, 1}));
  EXPECT_EQ(at(symmetry, "axis").as<std::vector<bool>>(), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(at(symmetry, "uv_axis").as<std::vector<bool>>(), (std::vector<bool>{true, false}));
  // The same flat form with nine floats; the two values of 0.5 at indices 6 and 7 fix the order.
  EXPECT_EQ(floats(at(symmetry, "uv_local_space")), (std::vector<float>{1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(at(head, "visibility_solo").as<bool>());
  const auto& bare = at(at(surfaces, "surfaces"), 1);
  // The second surface has neither a normal map nor a texture set, and both keys are still
  // written, with nil as their value.
  EXPECT_TRUE(at(bare, "normal_map").is_nil());
  EXPECT_TRUE(at(bare, "texture_set_idx").is_nil());
  EXPECT_TRUE(at(bare, "visibility_mute").as<bool>());

  // Layout.
  const auto& layout = at(m, "layout");
  EXPECT_EQ(keys(layout), (Keys{"panels", "distribution", "split_direction", "split_ratio"}));
  EXPECT_EQ(at(layout, "distribution").as<std::string>(), "Split");
  EXPECT_EQ(at(layout, "split_direction").as<std::string>(), "Vertical");
  // The ratio is stored as a list even when it has a single element.
  EXPECT_EQ(floats(at(layout, "split_ratio")), std::vector<float>{0.25f});
  ASSERT_EQ(length(at(layout, "panels")), 2u);
  const auto& uv = at(at(layout, "panels"), 1);
  EXPECT_EQ(keys(uv), kPanelKeys);
  EXPECT_EQ(at(uv, "content").as<std::string>(), "Uv2d");
  EXPECT_EQ(at(uv, "id_hash").as<std::uint64_t>(), 300u);
  const auto& camera = at(at(uv, "camera_3d"), "camera");
  EXPECT_EQ(keys(camera), (Keys{"position", "forward", "up", "near", "far", "projection"}));
  // The projection is a map from the name of the chosen kind to its value, like the layer storages
  // above.
  EXPECT_EQ(f32(at(at(camera, "projection"), "Orthographic")), 2.0f);
  EXPECT_EQ(floats(at(at(uv, "camera_3d"), "origin")), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(f32(at(at(at(uv, "camera_2d"), "camera"), "size")), 3.5f);
  const auto& s3 = at(uv, "settings_3d");
  // Only the number of keys is checked for this record; the lines below look up three of them by
  // name.
  EXPECT_EQ(keys(s3).size(), 12u);
  EXPECT_EQ(at(s3, "shading_mode").as<std::string>(), "Pbr");
  EXPECT_EQ(at(s3, "background").as<std::string>(), "Environment");
  EXPECT_EQ(floats(at(s3, "hdri_intensity")), std::vector<float>{2.0f});
  const auto& s2 = at(uv, "settings_2d");
  EXPECT_EQ(keys(s2), (Keys{"use_pixel_grid", "uv_wire_value", "uv_wire_opacity", "uv_padding_opacity", "background",
                            "background_color"}));
  EXPECT_FALSE(at(s2, "use_pixel_grid").as<bool>());
  EXPECT_EQ(at(s2, "background").as<std::string>(), "Color");
  EXPECT_EQ(f32(at(at(at(uv, "settings_reference_board"), "background_color"), "r")), 0.0f);

  // References.
  const auto& images = at(at(m, "references"), "images");
  ASSERT_EQ(length(images), 2u);
  const auto& photo = at(images, 0);
  EXPECT_EQ(keys(photo), (Keys{"name", "pixels", "resolution", "visible", "position", "scale"}));
  EXPECT_EQ(at(photo, "name").as<std::string>(), "photo.png");
  // Reference pixels are a list with one map per pixel, unlike the normal map's pixels, which form
  // a single bin value.
  const auto& pixel = at(at(photo, "pixels"), 2);
  EXPECT_EQ(keys(pixel), (Keys{"r", "g", "b", "a"}));
  // The channels are integers, not floats, which is why f32() is not used for them.
  EXPECT_EQ(at(pixel, "g").as<std::uint32_t>(), 100u);
  EXPECT_EQ(at(pixel, "a").as<std::uint32_t>(), 128u);
  EXPECT_EQ(floats(at(photo, "position")), (std::vector<float>{-1.5f, 2.0f}));
  EXPECT_EQ(f32(at(photo, "scale")), 0.25f);
  EXPECT_FALSE(at(at(images, 1), "visible").as<bool>());

  // Export profile.
  const auto& textures = at(at(m, "export_profile"), "textures");
  ASSERT_EQ(length(textures), 2u);
  const auto& exported = at(textures, 0);
  EXPECT_EQ(keys(exported), kExportTextureKeys);
  EXPECT_EQ(at(exported, "name_format").as<std::string>(), "$mesh_albedo");
  EXPECT_EQ(at(exported, "file_format").as<std::string>(), "Exr");
  EXPECT_EQ(at(exported, "layer_policy").as<std::string>(), "SingleLayer");
  EXPECT_EQ(at(exported, "layer_export_index").as<std::uint64_t>(), 1u);
  EXPECT_EQ(at(exported, "resolution_override").as<std::vector<std::uint32_t>>(),
            (std::vector<std::uint32_t>{128, 64}));
  const auto& channels = at(exported, "channels");
  ASSERT_EQ(length(channels), 4u);
  // An empty slot is written as nil so that the list keeps its four positions: the filled slot
  // after it is still found at index 3.
  EXPECT_TRUE(at(channels, 2).is_nil());
  EXPECT_EQ(keys(at(channels, 3)), (Keys{"source_domain", "source_channel"}));
  EXPECT_EQ(at(at(channels, 3), "source_channel").as<std::uint64_t>(), 3u);
  EXPECT_FALSE(at(at(textures, 1), "active").as<bool>());
}

}  // namespace
