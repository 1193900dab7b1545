/*
 * Checks the document and model readers from both ends: models written by the real writer must
 * come back equal, and records assembled by hand must give an exact result or an exact error text.
 * Nearly all reads go through helpers that repeat them over several byte sources and compare the
 * outcomes. Because those helpers return text, each test turns a model into a short string and
 * compares strings. The remaining tests cover change stamps, nesting depth, truncation, oversized
 * counts and the repair of stored numbers.
 */
#include "core/model/document/document_reader.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "body_test_support.hpp"
#include "core/model/document/document_writer.hpp"
#include "document_test_support.hpp"

namespace core::model::document {
namespace {

using namespace body_test;

using document_test::document_bytes;
using document_test::model_bytes;

// The lambda reduces a model to a word, since the helper compares strings. A source that disagrees
// with the first one fails inside the helper, and a shared wrong result fails here.
TEST(DocumentReader, WrittenModelsReadBackEqualFromEverySource) {
  // The rich model has a transparent and an opaque texture set.
  const Model models[] = {Model::make_empty(), document_test::make_rich_model()};
  for (const Model& model : models) {
    EXPECT_EQ(read_everywhere(document_bytes(model), read_document,
                              [&](const Document& d) { return std::string(d.model == model ? "equal" : "differs"); }),
              "equal");
    // The "model" snapshot holds the model record alone.
    EXPECT_EQ(read_everywhere(model_bytes(model), read_model,
                              [&](const Model& m) { return std::string(m == model ? "equal" : "differs"); }),
              "equal");
  }
}

TEST(DocumentReader, ReadBackHoldsNoRunTimeState) {
  Model model = document_test::make_rich_model();
  // The selection is set before writing so that the later check means something: index 0 would
  // show up if it were stored and read back.
  model.export_profile.selected_texture = 0;
  const Bytes bytes = document_bytes(model);
  core::model::codec::MemorySource source(bytes);
  ValueDecoder d(source);
  auto back = read_document(d);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_FALSE(back->model.export_profile.selected_texture);
  for (const auto& panel : back->model.layout.panels) EXPECT_FALSE(panel.runtime.has_value());
  for (const auto& surface : back->model.surfaces.surfaces) {
    EXPECT_FALSE(surface.runtime.has_value());
    // Only one of the two surfaces has a normal map, so the optional must be tested before it is
    // dereferenced.
    if (surface.normal_map) {
      EXPECT_FALSE(surface.normal_map->gpu.has_value());
    }
  }
  for (const auto& set : back->model.texture_sets) EXPECT_FALSE(set.display.has_value());
}

TEST(DocumentReader, StampsAreFreshAndFollowTheReadingOrder) {
  const Bytes bytes = document_bytes(document_test::make_rich_model());
  // A stamp drawn just before reading is a lower bound: anything stamped later compares greater.
  // The chain of comparisons below then pins down the order in which the reader creates tracked
  // values, so moving a field in the reader can break this test even when the values are right.
  const std::uint64_t before = application::tracked::ChangeStamp::next();
  core::model::codec::MemorySource source(bytes);
  ValueDecoder d(source);
  auto back = read_document(d);
  ASSERT_TRUE(back);
  const Model& m = back->model;
  // Domains come first, the layout after them, the export profile last;
  // within the layout the panels' settings come before the split ratio.
  const auto colors = m.domains.custom.back().paint_color.try_borrow();
  // A borrow can be refused, so it is checked before the colours are reached through it. It stays
  // open while the stamps are read.
  ASSERT_TRUE(colors);
  const std::uint64_t primary = (*colors)->primary.stamp(), secondary = (*colors)->secondary.stamp();
  const std::uint64_t settings = m.layout.panels.back().settings_reference_board.background_color.stamp();
  const std::uint64_t ratio = m.layout.split_ratio.stamp();
  const std::uint64_t export_active = m.export_profile.textures.back().active.stamp();
  EXPECT_LT(before, primary);
  EXPECT_LT(primary, secondary);
  EXPECT_LT(secondary, settings);
  EXPECT_LT(settings, ratio);
  EXPECT_LT(ratio, export_active);
}

// A model record by hand, every field empty but valid, as map entries.
const Bytes kDomains = map({{s("mask"), map({{s("name"), s("Mask")},
                                             {s("format"), s("ByteChannel")},
                                             {s("usage"), s("LayerMask")},
                                             {s("edit_enabled"), no},
                                             {s("paint_color"), map({{s("primary"), arr({floats({1, 1, 1, 1}), floats({0, 0, 1}), floats({0, 0, 1})})},
                                                                     {s("secondary"), arr({floats({0, 0, 0, 1}), floats({0, 0, 0}), floats({0, 0, 0})})}})}})},
                            {s("custom"), arr({})}});
const Bytes kTextureSets = arr({});
// Leaves out the optional active index, which the reader must accept as none.
const Bytes kSurfaces = map({{s("surfaces"), arr({})}});
// The two enums are given in different forms, one by variant name and one by number, and both must
// be accepted.
const Bytes kLayout = map({{s("panels"), arr({})}, {s("distribution"), s("Split")}, {s("split_direction"), u(1)},
                           {s("split_ratio"), f32(0.25f)}});
// The outer array is the record in its positional form and the inner one its empty image list.
const Bytes kReferences = arr({arr({})});
// Combines two less common forms: a field named by its number, and an empty byte string standing
// for an empty list.
const Bytes kExportProfile = map({{u(0), bin({})}});

// The other parts are empty in the hand-made model, so the ratio is the one value here that proves
// content was really read.
std::string show_model(const Model& m) {
  return fmt::format("{} custom, {} sets, {} surfaces, {} panels, ratio {}, {} images, {} textures", m.domains.custom.size(),
                     m.texture_sets.size(), m.surfaces.surfaces.size(), m.layout.panels.size(), *m.layout.split_ratio,
                     m.references.images.size(), m.export_profile.textures.size());
}

// Runs each hand-made encoding of a model record through all sources and expects either the same
// summary or one exact error. The texts are compared whole, so rewording an error in the codec or
// a record name in a reader fails this table.
TEST(DocumentReader, ModelForms) {
  const std::string read = "0 custom, 0 sets, 0 surfaces, 0 panels, ratio 0.25, 0 images, 0 textures";
  // The reference form, with the six fields in declaration order; the same order gives their
  // numbers 0 to 5 and their places in the array form.
  const Bytes in_order = map({{s("domains"), kDomains},
                              {s("texture_sets"), kTextureSets},
                              {s("surfaces"), kSurfaces},
                              {s("layout"), kLayout},
                              {s("references"), kReferences},
                              {s("export_profile"), kExportProfile}});
  // Field numbers end at 5, so key 6 is unknown and skipped, as is "Layout", because names are
  // case-sensitive. The nested unknown value holds an extension and text that is not UTF-8, which
  // shows that skipping does not validate text. In the row with surfaces by name and by position,
  // the second value is a reserved marker, yet the error is the duplicate: the key is refused
  // before its value is read. When several fields are missing, the first in declaration order is
  // reported.
  struct Case {
    const char* name;
    Bytes model;
    std::string expected;
  } const cases[] = {
      {"map in declaration order", in_order, read},
      {"keys reversed", map({{s("export_profile"), kExportProfile}, {s("references"), kReferences}, {s("layout"), kLayout},
                             {s("surfaces"), kSurfaces}, {s("texture_sets"), kTextureSets}, {s("domains"), kDomains}}),
       read},
      {"positions and byte keys, unknown keys skipped",
       map({{u(0), kDomains}, {bin({'t', 'e', 'x', 't', 'u', 'r', 'e', '_', 's', 'e', 't', 's'}), kTextureSets},
            {s("camera"), map({{s("nested"), arr({map({}), hex("d4 01 00"), hex("a2 ff fe")})}})}, {u(2), kSurfaces},
            {u(6), yes}, {u(3), kLayout}, {s("Layout"), nil}, {u(4), kReferences}, {u(5), kExportProfile}}),
       read},
      {"array of six", arr({kDomains, kTextureSets, kSurfaces, kLayout, kReferences, kExportProfile}), read},
      {"array of five", arr({kDomains, kTextureSets, kSurfaces, kLayout, kReferences}),
       "invalid length 5, expected struct Model with 6 elements"},
      {"array of seven", arr({kDomains, kTextureSets, kSurfaces, kLayout, kReferences, kExportProfile, nil}),
       "ElementCountMismatch: 6"},
      {"no layout", map({{s("domains"), kDomains}, {s("texture_sets"), kTextureSets}, {s("surfaces"), kSurfaces},
                         {s("references"), kReferences}, {s("export_profile"), kExportProfile}}),
       "missing field `layout`"},
      {"neither surfaces nor layout", map({{s("domains"), kDomains}, {s("texture_sets"), kTextureSets}}),
       "missing field `surfaces`"},
      {"surfaces twice", map({{s("surfaces"), kSurfaces}, {s("surfaces"), kSurfaces}}), "duplicate field `surfaces`"},
      {"surfaces by name and by position", map({{s("surfaces"), kSurfaces}, {u(2), hex("c1")}}),
       "duplicate field `surfaces`"},
      {"key with a signed marker", map({{hex("d0 00"), kDomains}}), "invalid type: integer `0`, expected field identifier"},
      {"empty byte string", bin({}), "invalid length 0, expected struct Model with 6 elements"},
      {"byte string", bin({5}), "invalid type: integer `5`, expected struct DomainContainer"},
      {"text", s("x"), "invalid type: string \"x\", expected struct Model"},
      {"text not UTF-8", hex("a1 ff"), "InvalidUtf8"},
      {"extension", hex("d4 01 00"), "invalid type: newtype struct, expected struct Model"},
      {"nil", nil, "invalid type: unit value, expected struct Model"},
      {"float", f32(2), "invalid type: floating point `2.0`, expected struct Model"},
      {"reserved marker", hex("c1"), "UnexpectedMarker: c1"},
      {"nothing", {}, "MarkerReadFailed: failed to fill whole buffer"},
      {"domains announced and missing", concat({hex("81"), s("domains"), hex("8f")}), "MarkerReadFailed: failed to fill whole buffer"},
  };
  // The byte string rows follow from treating each byte as one field: the single byte 5 is offered
  // as the first field, so the error names the domain container, while an empty string fails on
  // its length. An array that is too long reports the six elements expected, not the seven found.
  for (const auto& c : cases) EXPECT_EQ(read_everywhere(c.model, read_model, show_model), c.expected) << c.name;
}

TEST(DocumentReader, DocumentForms) {
  // The array form keeps the model short, so these rows vary only the document around it.
  const Bytes model = arr({kDomains, kTextureSets, kSurfaces, kLayout, kReferences, kExportProfile});
  auto run = [](const Bytes& b) {
    return read_everywhere(b, read_document, [](const Document& d) { return show_model(d.model); });
  };
  const std::string read = "0 custom, 0 sets, 0 surfaces, 0 panels, ratio 0.25, 0 images, 0 textures";
  // Bytes after a complete document are left unread, even reserved markers, so the trailing row
  // succeeds. A second "model" key is refused before its value is looked at. The byte 7 is offered
  // as the model field, which is why that error names the model and not the document.
  struct Case {
    const char* name;
    Bytes document;
    std::string expected;
  } cases[] = {
      {"map", map({{s("model"), model}}), read},
      {"array of the model", arr({model}), read},
      {"key 0", map({{u(0), model}}), read},
      {"unknown keys before and after", map({{s("version"), map({{u(1), arr({})}})}, {s("model"), model}, {u(1), nil}}),
       read},
      {"bytes after the document", concat({map({{s("model"), model}}), hex("c1 c1")}), read},
      {"only Model", map({{s("Model"), model}}), "missing field `model`"},
      {"model twice", map({{s("model"), model}, {s("model"), hex("c1")}}), "duplicate field `model`"},
      {"empty array", arr({}), "invalid length 0, expected struct Document with 1 element"},
      {"array of two", arr({model, u(1)}), "ElementCountMismatch: 1"},
      {"empty byte string", bin({}), "invalid length 0, expected struct Document with 1 element"},
      {"byte string", bin({7}), "invalid type: integer `7`, expected struct Model"},
      {"float 2", f32(2), "invalid type: floating point `2.0`, expected struct Document"},
      {"nil", nil, "invalid type: unit value, expected struct Document"},
      {"int 8 -3", hex("d0 fd"), "invalid type: integer `-3`, expected struct Document"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.document), c.expected) << c.name;
}

TEST(DocumentReader, NestingBudgetCountsTheDocumentAndModelMaps) {
  // The document map and the model map are levels 1 and 2; an unknown key
  // of the model holds the rest, so `arrays` + 2 levels are open at once.
  auto document = [&](std::size_t arrays) {
    // The header 87 announces seven entries: the unknown key and the six real fields. It is
    // written by hand, so adding a field to the model means raising it.
    return map({{s("model"), concat({hex("87"), s("x"), codec_test::nested_arrays(arrays), s("domains"), kDomains,
                                     s("texture_sets"), kTextureSets, s("surfaces"), kSurfaces, s("layout"), kLayout,
                                     s("references"), kReferences, s("export_profile"), kExportProfile})}});
  };
  // 1021 arrays plus the two maps make 1023 open levels, which pass; one more makes 1024 and is
  // refused. The pair fixes the limit from both sides.
  EXPECT_EQ(outcome_everywhere(document(1021), read_document), "ok");
  EXPECT_EQ(outcome_everywhere(document(1022), read_document), "NestingTooDeep");
}

TEST(DocumentReader, EveryCutDocumentFails) {
  // A document cut anywhere fails with a read failure: nothing is read past
  // the end and nothing half read is returned.
  for (const Model& model : {Model::make_empty(), document_test::make_rich_model()}) {
    const Bytes whole = document_bytes(model);
    // Limits the work to roughly 300 cuts for a large document: 900 bytes give a step of 3. Below
    // 600 bytes the step is 1, so each possible length is tried. The lower bound of 1 keeps the
    // loop advancing when the division gives 0.
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 300);
    // Starts with no bytes at all and stops short of the full size, since the whole document would
    // read successfully.
    for (std::size_t n = 0; n < whole.size(); n += step) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
      const std::string got = outcome_everywhere(cut, read_document);
      // Which of the two errors appears depends on where the cut falls: before a value's marker,
      // or within the bytes that belong to one.
      EXPECT_TRUE(got.starts_with("MarkerReadFailed") || got.starts_with("DataReadFailed")) << n << ": " << got;
    }
  }
}

TEST(DocumentReader, AnnouncedCountsAreNotTrusted) {
  // Lists and texts that announce four billion entries or bytes and end at
  // once: the read fails on the missing data without reserving for them.
  const Bytes huge_list = map({{s("model"), map({{s("texture_sets"), hex("dd ff ff ff ff")}})}});
  const Bytes huge_name = map({{s("model"), map({{s("domains"), map({{s("mask"), map({{s("name"), hex("db ff ff ff ff 61")}})}})}})}});
  const Bytes huge_map = map({{s("model"), hex("df ff ff ff ff")}});
  // The list and the map end right after their count, so the next marker is what is missing. The
  // name still has one of its announced bytes, so it fails while reading data instead.
  EXPECT_EQ(outcome_everywhere(huge_list, read_document), "MarkerReadFailed: failed to fill whole buffer");
  EXPECT_EQ(outcome_everywhere(huge_name, read_document), "DataReadFailed: failed to fill whole buffer");
  EXPECT_EQ(outcome_everywhere(huge_map, read_document), "MarkerReadFailed: failed to fill whole buffer");
}

// A document saved with samples no canvas may hold (a NaN, an infinity, a
// colour alpha past [0, 1]: by an earlier version, by a fault, by hand)
// reopens with finite ones, each colour alpha within [0, 1], from every
// source and in the "model" snapshot alike: NaN 0, an infinity the largest
// float of its sign, an alpha above 1 at 1 over the colour divided by it,
// one below 0 transparent black. Sound samples and byte canvases read back
// as written; so does a domain's paint colour, which a brush lays on
// canvases.
TEST(DocumentReader, StoredSamplesReadBackFiniteWithAlphaWithinUnit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float most = std::numeric_limits<float>::max();
  // The rows cover non-finite channels, alpha above 1, infinite alpha, negative alpha and two
  // colours that must pass unchanged, one of them with alpha 0 but visible channels.
  const layer::Color stored_colors[] = {{nan, 0.5f, inf, 1.0f},        {1.0f, 0.8f, 0.6f, 2.0f},
                                        {most, 0.0f, -inf, inf},       {0.5f, 0.5f, 0.5f, -0.25f},
                                        {0.25f, 0.125f, 0.5f, 0.5f},   {0.5f, 0.5f, 1.0f, 0.0f}};
  const float stored_values[] = {nan, inf, -inf, 0.25f, -3.0f};
  Model model;
  TextureSet set;
  layer::CanvasLayer l;
  l.resolution = {6, 1};
  auto colors = layer::Canvas::create(layer::PixelKind::Rgba32F, 6, 1).value();
  for (std::uint64_t x = 0; x < 6; ++x) colors.set_pixel(x, 0, stored_colors[x]);
  auto values = layer::Canvas::create(layer::PixelKind::R32F, 5, 1).value();
  for (std::uint64_t x = 0; x < 5; ++x) values.set_pixel(x, 0, {stored_values[x], 0.0f, 0.0f, 1.0f});
  // The lowest byte is red, so 0x80ff0040 holds red 64, green 0, blue 255 and alpha 128. These are
  // the numbers the expected text divides down to unit range.
  auto bytes = layer::Canvas::create_filled(1, 1, std::uint32_t{0x80ff0040}).value();
  l.domain_storages = {layer::DomainStorage::canvas(std::move(colors)), layer::DomainStorage::canvas(std::move(values)),
                       layer::DomainStorage::constant({inf, nan, 0.5f, 2.0f}),
                       layer::DomainStorage::canvas(std::move(bytes))};
  set.layers.push_back(std::move(l));
  model.texture_sets.push_back(std::move(set));
  // The colour a brush paints with, as stored: made sound by the same rule.
  model.domains.custom.push_back(Domain::make("Paint", CanvasFormat::FloatColor, DomainUsage::Color));
  {
    auto colors = model.domains.custom[0].paint_color.try_borrow_mut();
    ASSERT_TRUE(colors);
    (*colors)->primary.set(mathlib::color::PickedColor(layer::Color{nan, 0.5f, inf, 2.0f}));
    (*colors)->secondary.set(mathlib::color::PickedColor(layer::Color{0.25f, 0.5f, 0.125f, 0.5f}));
  }

  // Prints the paint colours first, then each storage of the layer closed by a bar, so a lost or
  // moved storage changes the text. A storage is either a constant or a canvas here, and the
  // accessor for the other kind gives null. Numbers are printed in their shortest exact form, so
  // equal text means equal floats.
  const auto show_layers = [](const Model& m) {
    std::string out;
    {
      auto colors = m.domains.custom.at(0).paint_color.try_borrow();
      for (const auto& c : {(*colors)->primary->rgba, (*colors)->secondary->rgba})
        out += fmt::format("({} {} {} {}) ", num(c.r), num(c.g), num(c.b), num(c.a));
      out += "| ";
    }
    for (const auto& storage : m.texture_sets.at(0).layers.at(0).domain_storages) {
      std::vector<layer::Color> pixels;
      if (const auto* c = storage.constant_color()) pixels.push_back(*c);
      if (const auto* canvas = storage.canvas())
        for (std::uint64_t i = 0; i < canvas->pixel_count(); ++i) pixels.push_back(canvas->read_index(i));
      for (const auto& p : pixels) out += fmt::format("({} {} {} {}) ", num(p.r), num(p.g), num(p.b), num(p.a));
      out += "| ";
    }
    return out;
  };
  // Must format pixels exactly as `show_layers` does, or the comparison fails on layout instead of
  // on values.
  const auto text = [](std::initializer_list<layer::Color> pixels) {
    std::string out;
    for (const auto& p : pixels) out += fmt::format("({} {} {} {}) ", num(p.r), num(p.g), num(p.b), num(p.a));
    return out + "| ";
  };
  // Non-finite channels are replaced before the division by alpha. The stored (1, 0.8, 0.6, 2)
  // becomes (0.5, 0.4, 0.3, 1). With infinite alpha, both alpha and the largest float become the
  // same number, so their quotient is 1, and the negative infinity gives -1. The single-channel
  // canvas reads back with its value in red, green and blue and alpha 1; its -3 survives because
  // only alpha has a range.
  const std::string want =
      text({{0, 0.25f, most / 2, 1}, {0.25f, 0.5f, 0.125f, 0.5f}}) +
      text({{0, 0.5f, most, 1}, {0.5f, 0.4f, 0.3f, 1}, {1, 0, -1, 1}, {0, 0, 0, 0}, {0.25f, 0.125f, 0.5f, 0.5f},
            {0.5f, 0.5f, 1, 0}}) +
      text({{0, 0, 0, 1}, {most, most, most, 1}, {-most, -most, -most, 1}, {0.25f, 0.25f, 0.25f, 1},
            {-3, -3, -3, 1}}) +
      text({{most / 2, 0, 0.25f, 1}}) + text({{64 * layer::kByteToUnit, 0, 255 * layer::kByteToUnit, 128 * layer::kByteToUnit}});
  EXPECT_EQ(read_everywhere(document_bytes(model), read_document, [&](const Document& d) { return show_layers(d.model); }),
            want);
  EXPECT_EQ(read_everywhere(model_bytes(model), read_model, show_layers), want);
}

// A layer's opacity weighs it in every composite: one outside [0, 1] (or NaN),
// as an earlier version or a damaged file may store, reads back held within.
TEST(DocumentReader, StoredOpacitiesReadBackWithinUnit) {
  // One value for each way out of range, plus 0.25 as the control that must not change.
  const float stored[] = {std::numeric_limits<float>::quiet_NaN(), 2.0f, -0.5f, std::numeric_limits<float>::infinity(),
                          0.25f};
  Model model;
  TextureSet set;
  for (float factor : stored) {
    layer::CanvasLayer l;
    l.resolution = {1, 1};
    l.blend_factor = factor;
    set.layers.push_back(std::move(l));
  }
  model.texture_sets.push_back(std::move(set));
  const auto show_opacities = [](const Model& m) {
    std::string out;
    for (const auto& l : m.texture_sets.at(0).layers) out += fmt::format("{} ", num(l.blend_factor));
    return out;
  };
  // NaN becomes 0, while infinity is held at 1 like any other value above the range. The order of
  // the layers is part of the expected text.
  const std::string want = "0 1 0 1 0.25 ";
  EXPECT_EQ(read_everywhere(document_bytes(model), read_document, [&](const Document& d) { return show_opacities(d.model); }),
            want);
  EXPECT_EQ(read_everywhere(model_bytes(model), read_model, show_opacities), want);
}

}  // namespace
}  // namespace core::model::document
