/*
 * Feeds hand-built MessagePack values to the readers of reference images and texture domains and
 * compares the outcome as a line of text. A table row goes through one of the run helpers, which
 * hands read_everywhere a reader and a function that prints the value; what comes back is that
 * print or the error message, so accepted and refused input share one comparison. Many rows start
 * from the entry lists kImage and kDomain, with entries left out, replaced or added by record. The
 * last two tests tie usage names to their numbers and check the order of the change stamps on
 * paint colours.
 */
#include <functional>

#include <gtest/gtest.h>

#include "application/tracked/change_stamp.hpp"
#include "body_test_support.hpp"
#include "core/model/document/domain_reader.hpp"
#include "core/model/document/reference_reader.hpp"
#include "core/model/document/variant_names.hpp"
#include "reader_test_support.hpp"

namespace core::model::document {
namespace {

using namespace body_test;

std::string show_pixel(U8Color c) { return fmt::format("{} {} {} {}", c.r, c.g, c.b, c.a); }
std::string run_pixel(const Bytes& b) { return read_everywhere(b, read_u8_color, show_pixel); }
// The text starts with the number of images, so an empty list still gives a definite answer, and
// then adds one bracket per image.
std::string run_images(const Bytes& b) {
  return read_everywhere(b, read_image_references, [](const std::vector<ImageReference>& images) {
    std::string out = fmt::format("{} images", images.size());
    // Only the number of pixels is printed, not their channels. Rows whose pixels have other
    // values, such as 1 1 1 1 three times, can therefore expect the same text as kImage.
    for (const auto& i : images)
      out += fmt::format(" [{} {}px {}x{} {} ({} {}) {}]", i.name.str(), i.pixels.size(), i.resolution.x,
                         i.resolution.y, i.visible, num(i.position.x), num(i.position.y), num(i.scale));
    return out;
  });
}
std::string run_references(const Bytes& b) {
  // Prints just the image count, since the rows for the container are about its own shape; the
  // images inside are covered through run_images.
  return read_everywhere(b, read_references_container,
                         [](const ReferencesContainer& c) { return fmt::format("{} images", c.images.size()); });
}

// A valid image whose three pixels use the three accepted forms: a map, a byte string and an
// array. Three pixels fit the 3 by 1 resolution, so a row that changes one of the two must keep
// them equal or expect a refusal. Rows also pick entries by index (0 name, 1 pixels, 2 resolution,
// 3 visible, 4 position, 5 scale), so the order here must not change.
const Entries kImage = {
    {s("name"), s("Sketch")},    {s("pixels"), arr({map({{s("r"), u(1)}, {s("g"), u(2)}, {s("b"), u(3)}, {s("a"), u(4)}}), bin({5, 6, 7, 8}), arr({u(9), u(9), u(9), u(9)})})},
    {s("resolution"), arr({u(3), u(1)})}, {s("visible"), yes}, {s("position"), arr({u(1), u(2)})}, {s("scale"), u(2)}};

// The pixel count must equal width times height: 3 pixels pass for 3 by 1 and fail for 2 by 2 (4)
// and 1 by 1 (1). No pixels pass for 0 by 2, but not for 512 by 512, which needs 262144. The
// arrays of five and seven values also carry no pixels for a 2 by 2 resolution, yet expect a
// length error, so the shape of the record is judged before its pixel count.
TEST(ReferenceReader, FormsAndRefusals) {
  // Shared by the map, numbered-key and array forms of the same image, which must read alike. In
  // the numbered form, keys 0 to 5 are the fields in order, while key 6 and "opacity" are unknown
  // and skipped with their values.
  const std::string read = "1 images [Sketch 3px 3x1 true (1 2) 2]";
  // An array that is too short gives "invalid length" with the count found, and one that is too
  // long gives "ElementCountMismatch" with the count wanted. A byte string for a pixel differs: a
  // fifth byte is ignored. Where a list or record is wanted, a byte string is taken as a sequence
  // of integers, so its first byte is what the error names. Integers are judged by value, not by
  // width: d1 00 c8 is a 16-bit 200 and fits a channel, while ff is -1 and does not. When several
  // fields are missing, the first in field order is named.
  const Case cases[] = {
      {"pixel map", run_pixel, map({{s("r"), u(255)}, {s("g"), u(0)}, {s("b"), u(128)}, {s("a"), u(255)}}), "255 0 128 255"},
      {"pixel array", run_pixel, arr({u(255), u(0), u(128), u(255)}), "255 0 128 255"},
      {"pixel bytes", run_pixel, bin({255, 0, 128, 255}), "255 0 128 255"},
      {"pixel five bytes", run_pixel, bin({255, 0, 128, 255, 7}), "255 0 128 255"},
      {"pixel three bytes", run_pixel, bin({1, 2, 3}), "invalid length 3, expected struct U8Color with 4 elements"},
      {"pixel five numbers", run_pixel, arr({u(1), u(2), u(3), u(4), u(5)}), "ElementCountMismatch: 4"},
      {"channel 256", run_pixel, arr({u(256), u(0), u(0), u(0)}), "invalid value: integer `256`, expected u8"},
      {"channel -1", run_pixel, arr({hex("ff"), u(0), u(0), u(0)}), "invalid value: integer `-1`, expected u8"},
      {"channel int 16 200", run_pixel, arr({hex("d1 00 c8"), u(0), u(0), u(0)}), "200 0 0 0"},
      {"channel float", run_pixel, arr({f32(1), u(0), u(0), u(0)}), "invalid type: floating point `1.0`, expected u8"},
      {"r twice", run_pixel, map({{s("r"), u(1)}, {s("r"), u(1)}}), "duplicate field `r`"},
      {"capital R", run_pixel, map({{s("R"), u(1)}, {s("g"), u(1)}, {s("b"), u(1)}, {s("a"), u(1)}}), "missing field `r`"},
      {"pixel empty map", run_pixel, map({}), "missing field `r`"},
      {"image", run_images, arr({record(kImage)}), read},
      {"image by positions with skipped keys", run_images,
       arr({map({{u(5), u(2)}, {u(4), arr({u(1), u(2)})}, {u(3), yes}, {u(2), arr({u(3), u(1)})}, {s("opacity"), map({})},
                 {u(1), arr({bin({1, 1, 1, 1}), bin({1, 1, 1, 1}), bin({1, 1, 1, 1})})}, {u(6), nil}, {u(0), s("Sketch")}})}),
       read},
      {"image array", run_images,
       arr({arr({s("Sketch"), arr({bin({1, 2, 3, 4}), bin({1, 2, 3, 4}), bin({1, 2, 3, 4})}), arr({u(3), u(1)}), yes,
                 floats({1, 2}), f32(2)})}),
       read},
      {"image array of five", run_images, arr({arr({s("Sketch"), arr({}), arr({u(2), u(2)}), yes, floats({1, 2})})}),
       "invalid length 5, expected struct ImageReference with 6 elements"},
      {"image array of seven", run_images,
       arr({arr({s("Sketch"), arr({}), arr({u(2), u(2)}), yes, floats({1, 2}), f32(2), nil})}), "ElementCountMismatch: 6"},
      {"no scale", run_images, arr({record(kImage, "scale")}), "missing field `scale`"},
      {"no pixels nor visible", run_images,
       arr({record({kImage[0], kImage[2], kImage[4], kImage[5]})}), "missing field `pixels`"},
      {"empty map", run_images, arr({map({})}), "missing field `name`"},
      {"scale twice", run_images, arr({record(kImage, {}, {{s("scale"), u(1)}})}), "duplicate field `scale`"},
      {"visible as 1", run_images, arr({record(kImage, "visible", {{s("visible"), u(1)}})}),
       "invalid type: integer `1`, expected a boolean"},
      {"pixels as an empty byte string", run_images,
       arr({record({kImage[0], kImage[3], kImage[4], kImage[5]}, {},
                   {{s("pixels"), bin({})}, {s("resolution"), arr({u(0), u(2)})}})}),
       "1 images [Sketch 0px 0x2 true (1 2) 2]"},
      {"fewer pixels than the resolution", run_images,
       arr({record(kImage, "resolution", {{s("resolution"), arr({u(2), u(2)})}})}),
       "reference pixels do not match its resolution"},
      {"more pixels than the resolution", run_images,
       arr({record(kImage, "resolution", {{s("resolution"), arr({u(1), u(1)})}})}),
       "reference pixels do not match its resolution"},
      {"512 by 512 without pixels", run_images,
       arr({record({kImage[0], kImage[3], kImage[4], kImage[5]}, {},
                   {{s("pixels"), arr({})}, {s("resolution"), arr({u(512), u(512)})}})}),
       "reference pixels do not match its resolution"},
      {"pixels as a byte string", run_images, arr({record(kImage, "pixels", {{s("pixels"), bin({5})}})}),
       "invalid type: integer `5`, expected struct U8Color"},
      {"image list as a byte string", run_images, bin({3}), "invalid type: integer `3`, expected struct ImageReference"},
      {"image byte string", run_images, arr({bin({3})}), "invalid type: integer `3`, expected a string"},
      {"container map", run_references, map({{s("images"), arr({record(kImage)})}}), "1 images"},
      {"container array", run_references, arr({arr({})}), "0 images"},
      {"container key 0", run_references, map({{u(0), arr({})}, {u(1), yes}}), "0 images"},
      {"container empty map", run_references, map({}), "missing field `images`"},
      {"container array of two", run_references, arr({arr({}), arr({})}), "ElementCountMismatch: 1"},
      {"container nil", run_references, nil, "invalid type: unit value, expected struct ReferencesContainer"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
  // tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// Prints the primary colour's rgba and hsv only; the secondary colour and the hsl values are read
// but do not show in the text, so a row cannot detect a change in them.
std::string show_domain(const Domain& d) {
  // The borrow has to succeed because it is dereferenced at once, so the domain must not be
  // mutably borrowed elsewhere. It stays in a local variable because p and hsv below refer into
  // what it gives access to.
  auto colors = d.paint_color.try_borrow();
  const auto& p = (*colors)->primary->rgba;
  const auto& hsv = (*colors)->primary->hsv;
  // The enum values index the name tables directly, which relies on the reader refusing numbers
  // past the last name, as the rows "format 4" and "usage 6" check.
  return fmt::format("{} {} {} edit {} dither {} primary ({} {} {} {}) hsv ({} {} {})", d.name.str(),
                     kCanvasFormatNames[int(d.format)], kDomainUsageNames[int(d.usage)], d.edit_enabled,
                     d.stochastic_dithering, num(p.r), num(p.g), num(p.b), num(p.a), num(hsv.x), num(hsv.y),
                     num(hsv.z));
}
std::string run_domain(const Bytes& b) { return read_everywhere(b, read_domain, show_domain); }
std::string run_domains(const Bytes& b) {
  return read_everywhere(b, read_domain_container, [](const DomainContainer& c) {
    // An absent override prints as "none", which keeps it apart from an override of 0.
    return fmt::format("{} + {} custom, override {}", c.mask.name.str(), c.custom.size(),
                       c.display_color_override ? std::to_string(*c.display_color_override) : "none");
  });
}

// Must stay a map with a one-byte header: the row "picked colour with hsla" drops that byte, puts
// 84 (a map of four) in its place and appends a fourth entry. It also has to stand above kDomain,
// whose initialiser uses it, since objects in one source file are initialised in the order they
// are defined.
const Bytes kPicked = map({{s("rgba"), floats({1, 0.5f, 0, 1})}, {s("hsv"), floats({0.1f, 1, 1})}, {s("hsl"), floats({0.1f, 1, 0.5f})}});
// The order matters here too, because the test below takes the paint colour as kDomain[4].
// Dithering is stored as false, the opposite of what the reader assumes when the field is missing,
// so the two cases give different texts.
const Entries kDomain = {
    {s("name"), s("Albedo")},
    {s("format"), s("ByteColor")},
    {s("usage"), s("Albedo")},
    {s("edit_enabled"), yes},
    {s("paint_color"), map({{s("primary"), kPicked}, {s("secondary"), kPicked}})},
    {s("stochastic_dithering"), no}};

TEST(DomainReader, FormsAndRefusals) {
  const std::string read = "Albedo ByteColor Albedo edit true dither false primary (1 0.5 0 1) hsv (0.1 1 1)";
  // The text expected when stochastic_dithering is left out, as a missing map entry or as a
  // five-value array: it then reads as true. A four-value array also lacks the paint colour, which
  // has no default, and is refused.
  const std::string dithered = "Albedo ByteColor Albedo edit true dither true primary (1 0.5 0 1) hsv (0.1 1 1)";
  const Bytes paint = kDomain[4].second;
  // Variants may come by name or number: usage 5 and format 3 are the last ones, and 6 and 4 are
  // refused. A field key is stricter than a value, so d0 00, an 8-bit signed 0, is no field
  // identifier. The container's override may be absent or nil in a map, but its array form needs
  // all three values, with nil for none. In "override as text", a1 is the marker of a
  // one-character string.
  const Case cases[] = {
      {"domain", run_domain, record(kDomain), read},
      {"without dithering", run_domain, record(kDomain, "stochastic_dithering"), dithered},
      {"array of six", run_domain, arr({s("Albedo"), u(0), u(3), yes, paint, no}), read},
      {"array of five", run_domain, arr({s("Albedo"), u(0), u(3), yes, paint}), dithered},
      {"array of four", run_domain, arr({s("Albedo"), u(0), u(3), yes}),
       "invalid length 4, expected struct Domain with 6 elements"},
      {"without name", run_domain, record(kDomain, "name"), "missing field `name`"},
      {"usage 5", run_domain, record(kDomain, "usage", {{s("usage"), u(5)}}),
       "Albedo ByteColor Roughness edit true dither false primary (1 0.5 0 1) hsv (0.1 1 1)"},
      {"usage 6", run_domain, record(kDomain, "usage", {{s("usage"), u(6)}}),
       "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {"format 3", run_domain, record(kDomain, "format", {{s("format"), u(3)}}),
       "Albedo FloatChannel Albedo edit true dither false primary (1 0.5 0 1) hsv (0.1 1 1)"},
      {"format 4", run_domain, record(kDomain, "format", {{s("format"), u(4)}}),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"picked colour with hsla", run_domain,
       record(kDomain, "paint_color",
              {{s("paint_color"), map({{s("primary"), concat({hex("84"), Bytes(kPicked.begin() + 1, kPicked.end()), s("hsla"), floats({1, 1, 1, 1})})},
                                       {s("secondary"), kPicked}})}}),
       read},
      {"picked colour of two", run_domain,
       record(kDomain, "paint_color", {{s("paint_color"), arr({arr({floats({1, 1, 1, 1}), floats({0, 0, 0})}), kPicked})}}),
       "invalid length 2, expected struct PickedColor with 3 elements"},
      {"hsv of four", run_domain,
       record(kDomain, "paint_color",
              {{s("paint_color"), arr({arr({floats({1, 1, 1, 1}), floats({0, 0, 0, 0}), floats({0, 0, 0})}), kPicked})}}),
       "ElementCountMismatch: 3"},
      {"paint colour key int 8", run_domain, record(kDomain, "paint_color", {{s("paint_color"), map({{hex("d0 00"), kPicked}})}}),
       "invalid type: integer `0`, expected field identifier"},
      {"paint colour without secondary", run_domain,
       record(kDomain, "paint_color", {{s("paint_color"), map({{s("primary"), kPicked}})}}), "missing field `secondary`"},
      {"domain as a float", run_domain, f32(0.5f), "invalid type: floating point `0.5`, expected struct Domain"},
      {"container", run_domains,
       map({{s("mask"), record(kDomain)}, {s("custom"), arr({record(kDomain), record(kDomain)})}, {s("display_color_override"), u(2)}}),
       "Albedo + 2 custom, override 2"},
      {"container without override", run_domains, map({{s("mask"), record(kDomain)}, {s("custom"), arr({})}}),
       "Albedo + 0 custom, override none"},
      {"container override nil", run_domains, arr({record(kDomain), arr({}), nil}), "Albedo + 0 custom, override none"},
      {"container array of two", run_domains, arr({record(kDomain), arr({})}),
       "invalid length 2, expected struct DomainContainer with 3 elements"},
      {"container without mask and custom", run_domains, map({{s("display_color_override"), nil}}), "missing field `mask`"},
      {"override -1", run_domains,
       map({{s("mask"), record(kDomain)}, {s("custom"), arr({})}, {s("display_color_override"), hex("ff")}}),
       "invalid value: integer `-1`, expected usize"},
      {"override as text", run_domains,
       map({{s("mask"), record(kDomain)}, {s("custom"), arr({})}, {s("display_color_override"), s("1")}}),
       "UnexpectedMarker: a1"},
      {"container byte string", run_domains, bin({1}), "invalid type: integer `1`, expected struct Domain"},
      {"custom as a byte string", run_domains, map({{s("mask"), record(kDomain)}, {s("custom"), bin({1})}}),
       "invalid type: integer `1`, expected struct Domain"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// Each usage by its number: the name a document stores, which reads back as
// that usage, and the name the interface shows. A number past the usages has
// neither: no other usage's name stands in for it.
TEST(DomainUsageNames, StoredAndShownNamesByNumber) {
  // The number is a plain int so that a row can also hold values past the last usage, such as 6
  // and 255.
  struct Row {
    int number;
    std::string_view stored;
    std::string_view shown;
  };
  const Row rows[] = {
      {0, "LayerMask", "Layer Mask"}, {1, "Color", "Color"},         {2, "Bump", "Bump"},
      {3, "Albedo", "Albedo"},        {4, "Metalness", "Metalness"}, {5, "Roughness", "Roughness"},
      {6, "", ""},                    {255, "", ""},
  };
  for (const Row& r : rows) {
    const auto usage = static_cast<DomainUsage>(r.number);
    EXPECT_EQ(variant_name(kDomainUsageNames, usage), r.stored) << r.number;
    EXPECT_EQ(domain_usage_display_name(usage), r.shown) << r.number;
    // A number past the usages has no stored name, so there is nothing to put in a document and
    // read back.
    if (r.stored.empty()) continue;
    // Swaps the usage entry of kDomain for the stored name and prints the usage that was read as a
    // number: "Roughness" must give 5. A refused name would give an error message instead, which
    // fails the comparison as well.
    const std::string read = read_everywhere(record(kDomain, "usage", {{s("usage"), s(r.stored)}}), read_domain,
                                             [](const Domain& d) { return std::to_string(int(d.usage)); });
    EXPECT_EQ(read, std::to_string(r.number)) << r.stored;
  }
}

TEST(DomainReader, PaintColoursAreStampedAsTheyAreRead) {
  // Taken before decoding, this is the mark that stamps given during the read must exceed.
  const std::uint64_t before = application::tracked::ChangeStamp::next();
  // The secondary colour comes first in the data, the reverse of the order in kDomain. Stamps
  // handed out in a fixed primary-then-secondary order would therefore fail the last check. Both
  // colours have equal content, so only the stamps tell them apart.
  auto colors = reader_test::decode(map({{s("secondary"), kPicked}, {s("primary"), kPicked}}), read_paint_color, true);
  ASSERT_TRUE(colors);
  EXPECT_GT(colors->secondary.stamp(), before);
  EXPECT_GT(colors->primary.stamp(), colors->secondary.stamp()) << "stamps follow the order of the data";
}

}  // namespace
}  // namespace core::model::document
