/*
 * Checks the readers for panel settings, cameras, panels and whole layouts against hand-built
 * MessagePack input. In the table tests each case pairs a run function with bytes; the run
 * function passes them to read_everywhere with a reader and a show function, and the resulting
 * text, either the shown value or the error, is compared with the expected string. The remaining
 * tests look at change stamps, which come from a shared counter: they draw one before a read and
 * compare later stamps with it, so nothing else may draw stamps in between. The last test takes
 * its input from the layout writer instead.
 */
#include "core/model/document/layout_reader.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "application/tracked/change_stamp.hpp"
#include "body_test_support.hpp"
#include "core/model/document/camera_reader.hpp"
#include "core/model/document/layout_writer.hpp"
#include "core/model/document/panel_settings_reader.hpp"
#include "core/model/document/variant_names.hpp"
#include "reader_test_support.hpp"

namespace core::model::document {
namespace {

using namespace body_test;
using application::tracked::ChangeStamp;

// Expected for both shaded_roughness and split_ratio. These accept a bare number or an array of
// exactly one number, and a value of another shape gives this single message, whatever was wrong
// with it.
const std::string kNoMatch = "data did not match any variant of untagged enum ScalarOrVector";

// Prints the twelve fields in stored order, so a value that lands in the wrong field changes the
// text. The enum's number indexes the name table directly, which requires the enumerators and the
// table to keep the same order.
std::string show_3d(const Scene3dPanelSettings& s) {
  return fmt::format("{} {} {} {} {} {} {} {} ({} {} {} {}) {} {} {}", kShadingModeNames[int(*s.shading_mode)],
                     *s.use_normal_mapping, kLightAnchorNames[int(*s.light_anchor)], num(*s.shaded_light_intensity),
                     num(*s.shaded_ambient_intensity), num(*s.shaded_specular), num(*s.shaded_roughness),
                     kBackground3dNames[int(*s.background)], num(s.background_color->r), num(s.background_color->g),
                     num(s.background_color->b), num(s.background_color->a), num(*s.hdri_intensity),
                     num(*s.wireframe_value), num(*s.wireframe_opacity));
}
// Six fields in stored order, with the colour in parentheses as its last field. The background
// uses the 2D name table, which has no Environment entry.
std::string show_2d(const Scene2dPanelSettings& s) {
  return fmt::format("{} {} {} {} {} ({} {} {} {})", *s.use_pixel_grid, num(*s.uv_wire_value), num(*s.uv_wire_opacity),
                     num(*s.uv_padding_opacity), kBackground2dNames[int(*s.background)], num(s.background_color->r),
                     num(s.background_color->g), num(s.background_color->b), num(s.background_color->a));
}
std::string show_board(const ReferenceBoardPanelSettings& s) {
  return fmt::format("{} ({} {} {} {})", kBackground2dNames[int(*s.background)], num(s.background_color->r),
                     num(s.background_color->g), num(s.background_color->b), num(s.background_color->a));
}

// These wrappers give the three settings readers one common signature, bytes in and text out, so
// that a single case table can hold rows for all of them.
std::string run_3d(const Bytes& b) { return read_everywhere(b, read_scene3d_panel_settings, show_3d); }
std::string run_2d(const Bytes& b) { return read_everywhere(b, read_scene2d_panel_settings, show_2d); }
std::string run_board(const Bytes& b) { return read_everywhere(b, read_reference_board_panel_settings, show_board); }

// Settings maps may omit any field, which then keeps its default, but settings arrays must supply
// every field. Unknown keys are skipped with their values, while a repeated known key is refused.
TEST(PanelSettingsReader, FormsAndRefusals) {
  // In order: shading mode, normal mapping, light anchor, light intensity 1.5, ambient 0.5,
  // specular 1, roughness 0.6, background and its colour, HDRI intensity 1, wireframe value 0.1
  // and opacity 0. The map cases below differ from this text just in the fields they set.
  const std::string defaults_3d = "Shaded true Camera 1.5 0.5 1 0.6 Default (0.5 0.5 0.5 1) 1 0.1 0";
  const Bytes grey = floats({0.5f, 0.5f, 0.5f, 1});
  // Integer keys are field positions counted from 0, so key 9 sets hdri_intensity to 3.
  // HDRI_intensity differs in case from the field name and is skipped, as are keys 12 and 255. A
  // key stored as a signed 8-bit integer is refused even when its value is 3. Byte strings are
  // read as arrays of integers, so the byte 5 is refused where the first field, an enum, is
  // expected. Eleven 3D elements fail as too short; seven 2D elements fail on the count once six
  // are read.
  const Case cases[] = {
      {"3D empty map", run_3d, map({}), defaults_3d},
      {"3D light anchor only", run_3d, map({{s("light_anchor"), s("World")}}),
       "Shaded true World 1.5 0.5 1 0.6 Default (0.5 0.5 0.5 1) 1 0.1 0"},
      {"3D roughness bare", run_3d, map({{s("shaded_roughness"), f64(0.25)}}),
       "Shaded true Camera 1.5 0.5 1 0.25 Default (0.5 0.5 0.5 1) 1 0.1 0"},
      {"3D roughness array", run_3d, map({{s("shaded_roughness"), floats({0.25f})}}),
       "Shaded true Camera 1.5 0.5 1 0.25 Default (0.5 0.5 0.5 1) 1 0.1 0"},
      {"3D roughness integer", run_3d, map({{s("shaded_roughness"), u(2)}}),
       "Shaded true Camera 1.5 0.5 1 2 Default (0.5 0.5 0.5 1) 1 0.1 0"},
      {"3D roughness two numbers", run_3d, map({{s("shaded_roughness"), floats({1, 2})}}), kNoMatch},
      {"3D key 9 and skipped keys", run_3d,
       map({{u(9), f32(3)}, {u(12), map({{s("x"), arr({})}})}, {s("HDRI_intensity"), f32(7)}, {u(255), nil}}),
       "Shaded true Camera 1.5 0.5 1 0.6 Default (0.5 0.5 0.5 1) 3 0.1 0"},
      {"3D environment", run_3d, map({{s("background"), s("Environment")}, {s("shading_mode"), u(2)}}),
       "Pbr true Camera 1.5 0.5 1 0.6 Environment (0.5 0.5 0.5 1) 1 0.1 0"},
      {"3D shading as a map", run_3d, map({{s("shading_mode"), variant("Pbr", nil)}}),
       "Pbr true Camera 1.5 0.5 1 0.6 Default (0.5 0.5 0.5 1) 1 0.1 0"},
      {"3D shading map with a value", run_3d, map({{s("shading_mode"), variant("Pbr", u(1))}}), "UnexpectedMarker: 01"},
      {"3D shading 3", run_3d, map({{s("shading_mode"), u(3)}}),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"3D unknown shading", run_3d, map({{s("shading_mode"), s("Toon")}}),
       "unknown variant `Toon`, expected one of `Flat`, `Shaded`, `Pbr`"},
      {"3D background twice", run_3d, map({{s("background"), u(0)}, {s("background"), u(0)}}),
       "duplicate field `background`"},
      {"3D key -1", run_3d, map({{hex("ff"), u(0)}}), "invalid type: integer `-1`, expected field identifier"},
      {"3D key int 8 3", run_3d, map({{hex("d0 03"), u(0)}}), "invalid type: integer `3`, expected field identifier"},
      {"3D bad colour", run_3d, map({{s("background_color"), floats({1, 2, 3})}}),
       "invalid length 3, expected struct Color with 4 elements"},
      {"3D array of 11", run_3d,
       arr({u(1), yes, u(0), f32(1), f32(1), f32(1), f32(1), u(0), grey, f32(1), f32(1)}),
       "invalid length 11, expected Scene3dPanelSettings"},
      {"3D empty array", run_3d, arr({}), "invalid length 0, expected Scene3dPanelSettings"},
      {"3D byte string", run_3d, bin({5}), "invalid type: integer `5`, expected enum ShadingMode"},
      {"3D string", run_3d, s("x"), "invalid type: string \"x\", expected Scene3dPanelSettings"},
      {"2D array of six", run_2d, arr({no, f32(0.2f), f64(0.3), floats({0.4f}), s("Color"), floats({1, 0, 0, 1})}),
       "false 0.2 0.3 0.4 Color (1 0 0 1)"},
      {"2D array of five", run_2d, arr({no, f32(0.2f), f64(0.3), floats({0.4f}), s("Color")}),
       "invalid length 5, expected Scene2dPanelSettings"},
      {"2D array of seven", run_2d, arr({no, f32(0.2f), f64(0.3), floats({0.4f}), s("Color"), grey, nil}),
       "ElementCountMismatch: 6"},
      {"2D environment", run_2d, map({{s("background"), s("Environment")}}),
       "unknown variant `Environment`, expected `Default` or `Color`"},
      {"2D grid as 1", run_2d, map({{s("use_pixel_grid"), u(1)}}), "invalid type: integer `1`, expected a boolean"},
      {"2D byte string", run_2d, bin({1}), "invalid type: integer `1`, expected a boolean"},
      {"2D integer", run_2d, u(5), "invalid type: integer `5`, expected Scene2dPanelSettings"},
      {"2D nil", run_2d, nil, "invalid type: unit value, expected Scene2dPanelSettings"},
      {"board empty map", run_board, map({}), "Default (0.5 0.5 0.5 1)"},
      {"board array", run_board, arr({u(1), floats({0, 0, 0, 1})}), "Color (0 0 0 1)"},
      {"board empty array", run_board, arr({}), "invalid length 0, expected ReferenceBoardPanelSettings"},
      {"board empty byte string", run_board, bin({}), "invalid length 0, expected ReferenceBoardPanelSettings"},
      {"board byte string", run_board, bin({0}), "invalid type: integer `0`, expected enum Background2d"},
      {"board nil", run_board, nil, "invalid type: unit value, expected ReferenceBoardPanelSettings"},
      {"board integer 7", run_board, u(7), "invalid type: integer `7`, expected ReferenceBoardPanelSettings"},
  };
  // Uses the non-fatal check, so one failing row does not hide the rows after it, and the case
  // name tells which one it was.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

TEST(PanelSettingsReader, StampsAreDrawnInFieldOrderWhenTheRecordBegins) {
  // Keys in reverse order: the stamps still rise with the field position.
  const Bytes reversed = map({{s("wireframe_opacity"), f32(0.5f)}, {s("background"), u(1)}, {s("shading_mode"), u(0)}});
  // Each draw raises the counter by one. If this returns 100, the twelve fields must carry 101 to
  // 112 and the draw at the end of the test must return 113.
  const std::uint64_t before = ChangeStamp::next();
  auto r = reader_test::decode(reversed, read_scene3d_panel_settings, true);
  ASSERT_TRUE(r);
  // Listed in field position order, the order that the exact comparison below relies on. A field
  // added to the record needs an entry here and new counts below.
  const std::uint64_t stamps[] = {r->shading_mode.stamp(),     r->use_normal_mapping.stamp(),
                                  r->light_anchor.stamp(),     r->shaded_light_intensity.stamp(),
                                  r->shaded_ambient_intensity.stamp(), r->shaded_specular.stamp(),
                                  r->shaded_roughness.stamp(), r->background.stamp(),
                                  r->background_color.stamp(), r->hdri_intensity.stamp(),
                                  r->wireframe_value.stamp(),  r->wireframe_opacity.stamp()};
  EXPECT_EQ(stamps[0], before + 1);
  // Demands consecutive values, not just rising ones, so an extra stamp drawn and thrown away
  // between two fields would be noticed.
  for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(stamps[i], stamps[0] + i) << i;
  EXPECT_EQ(ChangeStamp::next(), before + 13) << "twelve stamps and no more";
}

// The six stamps of a 2D record are spent as soon as it is recognised as a map, array or byte
// string, and a later failure does not give them back. Input of another type is refused before any
// stamp is drawn.
TEST(PanelSettingsReader, AFailedReadHasStillDrawnItsStamps) {
  struct Case {
    const char* name;
    Bytes input;
    // How many stamps the read itself must use up, without the two that the loop draws around it.
    std::uint64_t drawn;
  } const cases[] = {
      {"fails at the third entry", map({{s("use_pixel_grid"), yes}, {s("uv_wire_value"), u(1)}, {s("background"), u(7)}}), 6},
      {"short array", arr({yes}), 6},
      {"byte string", bin({1}), 6},
      {"nil takes none", nil, 0},
      {"text takes none", s("x"), 0},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = ChangeStamp::next();
    EXPECT_FALSE(reader_test::decode(c.input, read_scene2d_panel_settings, true)) << c.name;
    // The draw made here is one past those of the read, hence the extra subtraction. With before
    // at 100 and six stamps drawn, next returns 107, and 107 - 100 - 1 gives 6.
    EXPECT_EQ(ChangeStamp::next() - before - 1, c.drawn) << c.name;
  }
}

// Writes position, forward and up as three groups, then near, far and the projection. The
// projection's kind is spelled out because its number alone could not tell a field of view from a
// width.
std::string show_camera(const mathlib::camera::Camera& c) {
  std::string projection = std::visit(
      [](const auto& p) {
        // The test has to happen at compile time: the visitor is instantiated for each
        // alternative, and fov_y and width each exist on just one of them. The decay strips the
        // const reference from the deduced type, without which the comparison would never match.
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, mathlib::camera::Perspective>)
          return "perspective " + num(p.fov_y);
        else
          return "orthographic " + num(p.width);
      },
      c.projection);
  return fmt::format("({} {} {}) ({} {} {}) ({} {} {}) {} {} {}", num(c.position.x), num(c.position.y),
                     num(c.position.z), num(c.forward.x), num(c.forward.y), num(c.forward.z), num(c.up.x), num(c.up.y),
                     num(c.up.z), num(c.near), num(c.far), projection);
}
std::string run_camera(const Bytes& b) { return read_everywhere(b, read_camera, show_camera); }
// Shows the camera inside the viewport record, so both the wrapper and the inner 2D camera have to
// be read before any numbers appear.
std::string run_camera_2d(const Bytes& b) {
  return read_everywhere(b, read_viewport_camera_2d, [](const ViewportCamera2D& v) {
    const auto& c = v.camera;
    return fmt::format("({} {}) ({} {}) {}", num(c.position.x), num(c.position.y), num(c.up.x), num(c.up.y),
                       num(c.size));
  });
}
// Appends the origin to the plain camera text, and " saved" if a saved projection is present. The
// successful 3D cases expect no such suffix, so reading must leave saved_projection empty.
std::string run_camera_3d(const Bytes& b) {
  return read_everywhere(b, read_viewport_camera_3d, [](const ViewportCamera3D& v) {
    return show_camera(v.camera) + fmt::format(" origin ({} {} {}){}", num(v.origin.x), num(v.origin.y),
                                               num(v.origin.z), v.saved_projection ? " saved" : "");
  });
}

// The stored form of a valid camera, with its six fields in positional order. The camera and panel
// cases are built from it, and the text named stored in the test below has to change along with
// it.
const Entries kCamera = {{s("position"), floats({0, 0, 5})}, {s("forward"), floats({0, 0, -1})},
                         {s("up"), floats({0, 1, 0})},       {s("near"), f32(0.01f)},
                         {s("far"), f32(100)},               {s("projection"), variant("Perspective", f64(0.558505))}};

// To replace a field, name it in without and pass the new entry in extra. Passing it in extra
// alone leaves the key in twice, which is how the "near twice" case gets its duplicate-field
// error.
Bytes camera_with(std::initializer_list<std::pair<Bytes, Bytes>> extra, std::string_view without = {}) {
  return record(kCamera, without, extra);
}

// Unlike panel settings, cameras have no defaults to fall back on: a map without far, up or origin
// is refused with the name of the missing field. Unknown keys are still skipped, however deeply
// their values are nested.
TEST(CameraReaders, FormsAndRefusals) {
  const std::string stored = "(0 0 5) (0 0 -1) (0 1 0) 0.01 100 perspective 0.558505";
  // Integers stand in for floats in position and size, so the expected "(1 2) (0 1) 10" also shows
  // that whole numbers are accepted there.
  const Bytes camera_2d = map({{s("position"), arr({u(1), u(2)})}, {s("up"), floats({0, 1})}, {s("size"), u(10)}});
  // A projection is a map of exactly one entry, from a variant name or index to a number: {1: 3.5}
  // reads as orthographic with width 3.5. A bare name is refused because it carries no number, and
  // maps of zero or two entries fail on their count. Index 2 is out of range, since the two
  // variants are 0 and 1. A byte string stands for an array here too, so the byte 7 is refused
  // where the inner 2D camera is expected.
  const Case cases[] = {
      {"camera map", run_camera, camera_with({}), stored},
      {"camera array", run_camera,
       arr({floats({0, 0, 5}), floats({0, 0, -1}), floats({0, 1, 0}), f32(0.01f), u(100), variant("Perspective", f64(0.558505))}),
       stored},
      {"unknown key with nested values", run_camera, camera_with({{s("roll"), map({{u(1), arr({arr({})})}})}}), stored},
      {"orthographic integer width", run_camera, camera_with({{s("projection"), variant("Orthographic", u(10))}}, "projection"),
       "(0 0 5) (0 0 -1) (0 1 0) 0.01 100 orthographic 10"},
      {"projection by index", run_camera, camera_with({{s("projection"), map({{u(1), f32(3.5f)}})}}, "projection"),
       "(0 0 5) (0 0 -1) (0 1 0) 0.01 100 orthographic 3.5"},
      {"projection index 2", run_camera, camera_with({{s("projection"), map({{u(2), f32(3.5f)}})}}, "projection"),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"projection bare name", run_camera, camera_with({{s("projection"), s("Perspective")}}, "projection"),
       "invalid type: unit variant, expected newtype variant"},
      {"projection empty map", run_camera, camera_with({{s("projection"), map({})}}, "projection"),
       "ElementCountMismatch: 0"},
      {"projection two entries", run_camera,
       camera_with({{s("projection"), map({{s("Perspective"), u(1)}, {s("Orthographic"), u(1)}})}}, "projection"),
       "ElementCountMismatch: 2"},
      {"projection lower case", run_camera, camera_with({{s("projection"), variant("orthographic", u(1))}}, "projection"),
       "unknown variant `orthographic`, expected `Perspective` or `Orthographic`"},
      {"projection payload text", run_camera, camera_with({{s("projection"), variant("Perspective", s("1"))}}, "projection"),
       "UnexpectedMarker: a1"},
      {"no far", run_camera, camera_with({}, "far"), "missing field `far`"},
      {"near twice", run_camera, camera_with({{s("near"), f32(1)}}), "duplicate field `near`"},
      {"camera nil", run_camera, nil, "invalid type: unit value, expected struct Camera"},
      {"camera of five", run_camera, arr({floats({0, 0, 5}), floats({0, 0, -1}), floats({0, 1, 0}), u(0), u(1)}),
       "invalid length 5, expected struct Camera with 6 elements"},
      {"3D camera", run_camera_3d, map({{s("camera"), camera_with({})}, {s("origin"), arr({u(0), u(0), u(5)})}}),
       stored + " origin (0 0 5)"},
      {"3D camera array", run_camera_3d, arr({camera_with({}), floats({1, 2, 3})}), stored + " origin (1 2 3)"},
      {"3D camera short origin", run_camera_3d, map({{s("camera"), camera_with({})}, {s("origin"), arr({u(0), u(0)})}}),
       "invalid length 2, expected a sequence of 3 f32 values"},
      {"3D camera without origin", run_camera_3d, map({{s("camera"), camera_with({})}}), "missing field `origin`"},
      {"2D camera", run_camera_2d, map({{s("camera"), camera_2d}}), "(1 2) (0 1) 10"},
      {"2D camera by position, other keys skipped", run_camera_2d,
       map({{u(1), u(1)}, {u(0), camera_2d}, {u(2), nil}, {u(255), arr({})}}), "(1 2) (0 1) 10"},
      {"2D camera array", run_camera_2d, arr({arr({floats({1, 2}), floats({0, 1}), f32(10)})}), "(1 2) (0 1) 10"},
      {"2D camera without up", run_camera_2d, map({{s("camera"), map({{s("position"), floats({1, 2})}, {s("size"), u(1)}})}}),
       "missing field `up`"},
      {"2D camera empty array", run_camera_2d, arr({}), "invalid length 0, expected struct ViewportCamera2D with 1 element"},
      {"2D camera empty byte string", run_camera_2d, bin({}),
       "invalid length 0, expected struct ViewportCamera2D with 1 element"},
      {"2D camera byte string", run_camera_2d, bin({7}), "invalid type: integer `7`, expected struct Camera2D"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// A stored panel by hand: the writer's form of a new panel, then changes.
Bytes panel_map(std::initializer_list<std::pair<Bytes, Bytes>> extra = {}, std::string_view without = {}) {
  // Shared by the 2D and the reference board entries below, which hold the same kind of viewport
  // camera.
  const Bytes camera_2d =
      map({{s("camera"), map({{s("position"), floats({0, 0})}, {s("up"), floats({0, 1})}, {s("size"), f32(10)}})}});
  // All eight fields are needed for a panel to read, and they are listed in positional order. The
  // three settings can be empty maps because their readers fill in defaults, but the key itself
  // must be there: leaving out settings_2d is an error.
  const Entries entries = {{s("content"), s("Uv2d")},
                           {s("id_hash"), u(42)},
                           {s("camera_3d"), map({{s("camera"), record(kCamera)}, {s("origin"), floats({0, 0, 0})}})},
                           {s("camera_2d"), camera_2d},
                           {s("camera_reference_board"), camera_2d},
                           {s("settings_3d"), map({})},
                           {s("settings_2d"), map({})},
                           {s("settings_reference_board"), map({})}};
  return record(entries, without, extra);
}

// Writes the panel count before the layout's own fields, then one bracket per panel. An empty list
// therefore still shows as "0 panels", and the brackets reveal the order in which panels were
// read.
std::string show_layout(const PanelLayout& l) {
  std::string out = fmt::format("{} panels {} {} {}", l.panels.size(), kPanelDistributionNames[int(l.distribution)],
                                kPanelSplitDirectionNames[int(l.split_direction)], num(*l.split_ratio));
  for (const Panel& p : l.panels) out += fmt::format(" [{} {}]", kViewportSceneContentNames[int(p.content)], p.id_hash);
  return out;
}
std::string run_layout(const Bytes& b) { return read_everywhere(b, read_panel_layout, show_layout); }
// Shows just the content and the id, so a panel case can pass without its cameras or settings
// having the right values; the round trip at the end compares whole layouts.
std::string run_panel(const Bytes& b) {
  return read_everywhere(b, read_panel, [](const Panel& p) {
    return fmt::format("{} {}", kViewportSceneContentNames[int(p.content)], p.id_hash);
  });
}

// The ratio comes first among the parameters because most cases vary it, but it is written last. A
// refused panel list or distribution is therefore met before the ratio is read.
Bytes layout_with(const Bytes& ratio, const Bytes& panels = arr({}), const Bytes& distribution = s("Single")) {
  return map({{s("panels"), panels}, {s("distribution"), distribution}, {s("split_direction"), s("Vertical")},
              {s("split_ratio"), ratio}});
}

// The four layout fields and the eight panel fields are all required, in maps as in arrays. Map
// keys may come in any order, and when several fields are missing the error names the first in
// field order, as with panels in the case that gives just a split direction.
TEST(LayoutReader, FormsAndRefusals) {
  // In "panel by positions" keys 0 to 7 fill the fields, so content 2 reads as ReferenceBoard and
  // the id as 7, while key 8 is unknown and skipped. The largest id is the top of the unsigned
  // 64-bit range and must survive unrounded; ff is -1 and is refused. Three layout elements fail
  // on length, five on the count after four are read. An empty byte string is an empty panel list,
  // but as a whole layout it is a record of length 0 and refused.
  const Case cases[] = {
      {"panel", run_panel, panel_map(), "Uv2d 42"},
      {"panel with an extra key", run_panel, panel_map({{s("pinned"), map({{s("x"), yes}})}}), "Uv2d 42"},
      {"panel by positions", run_panel,
       map({{u(0), u(2)}, {u(1), u(7)}, {u(2), arr({camera_with({}), floats({0, 0, 0})})},
            {u(3), arr({arr({floats({0, 0}), floats({0, 1}), f32(1)})})},
            {u(4), arr({arr({floats({0, 0}), floats({0, 1}), f32(1)})})}, {u(5), map({})}, {u(6), map({})},
            {u(7), map({})}, {u(8), nil}}),
       "ReferenceBoard 7"},
      {"largest id", run_panel, panel_map({{s("id_hash"), u(18446744073709551615u)}}, "id_hash"),
       "Uv2d 18446744073709551615"},
      {"negative id", run_panel, panel_map({{s("id_hash"), hex("ff")}}, "id_hash"),
       "invalid value: integer `-1`, expected u64"},
      {"no 2D settings", run_panel, panel_map({}, "settings_2d"), "missing field `settings_2d`"},
      {"content Split", run_panel, panel_map({{s("content"), s("Split")}}, "content"),
       "unknown variant `Split`, expected one of `Scene3d`, `Uv2d`, `ReferenceBoard`"},
      {"content 3", run_panel, panel_map({{s("content"), u(3)}}, "content"),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"panel byte string", run_panel, bin({1, 2}), "invalid type: integer `1`, expected enum ViewportSceneContent"},
      {"panel empty byte string", run_panel, bin({}), "invalid length 0, expected struct Panel with 8 elements"},
      {"panel nil", run_panel, nil, "invalid type: unit value, expected struct Panel"},
      {"panel float", run_panel, f32(0.5f), "invalid type: floating point `0.5`, expected struct Panel"},
      {"panel key int 8", run_panel, map({{hex("d0 01"), u(1)}}), "invalid type: integer `1`, expected field identifier"},
      {"layout", run_layout, layout_with(floats({0.5f}), arr({panel_map(), panel_map()})),
       "2 panels Single Vertical 0.5 [Uv2d 42] [Uv2d 42]"},
      {"layout keys reversed", run_layout,
       map({{s("split_ratio"), f64(0.5)}, {s("split_direction"), u(0)}, {s("distribution"), variant("Split", nil)},
            {s("panels"), arr({})}}),
       "0 panels Split Horizontal 0.5"},
      {"layout array", run_layout, arr({arr({panel_map()}), u(1), s("Vertical"), u(1)}), "1 panels Split Vertical 1 [Uv2d 42]"},
      {"layout array of three", run_layout, arr({arr({}), u(1), u(1)}),
       "invalid length 3, expected struct PanelLayout with 4 elements"},
      {"layout array of five", run_layout, arr({arr({}), u(1), u(1), u(1), u(1)}), "ElementCountMismatch: 4"},
      {"no split ratio", run_layout, map({{s("panels"), arr({})}, {s("distribution"), u(0)}, {s("split_direction"), u(0)}}),
       "missing field `split_ratio`"},
      {"neither panels nor distribution", run_layout, map({{s("split_direction"), u(0)}}), "missing field `panels`"},
      {"distribution Split by index", run_layout, layout_with(u(1), arr({}), u(1)), "0 panels Split Vertical 1"},
      {"distribution map with a value", run_layout, layout_with(u(1), arr({}), variant("Split", u(1))),
       "UnexpectedMarker: 01"},
      {"distribution lower case", run_layout, layout_with(u(1), arr({}), s("split")),
       "unknown variant `split`, expected `Single` or `Split`"},
      {"distribution 2", run_layout, layout_with(u(1), arr({}), u(2)),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"ratio empty array", run_layout, layout_with(arr({})), kNoMatch},
      {"ratio two numbers", run_layout, layout_with(arr({u(1), u(2)})), kNoMatch},
      {"ratio nested array", run_layout, layout_with(arr({arr({u(1)})})), kNoMatch},
      {"ratio text", run_layout, layout_with(s("0.5")), kNoMatch},
      {"ratio nil", run_layout, layout_with(nil), kNoMatch},
      {"ratio boolean", run_layout, layout_with(yes), kNoMatch},
      {"ratio map", run_layout, layout_with(map({})), kNoMatch},
      {"ratio byte string", run_layout, layout_with(bin({1})), kNoMatch},
      {"panels as a map", run_layout, layout_with(u(1), map({})), "invalid type: map, expected a sequence"},
      {"panels as an empty byte string", run_layout, layout_with(u(1), bin({})), "0 panels Single Vertical 1"},
      {"panels as a byte string", run_layout, layout_with(u(1), bin({9})), "invalid type: integer `9`, expected struct Panel"},
      {"layout byte string", run_layout, bin({9}), "invalid type: integer `9`, expected a sequence"},
      {"layout empty byte string", run_layout, bin({}), "invalid length 0, expected struct PanelLayout with 4 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(c.input), c.expected) << c.name;
}

// Closes the loop between writer and reader: an edited layout must come back equal, with its panel
// ids unchanged and its stamps issued anew in reading order.
TEST(LayoutReader, WrittenLayoutsReadBackWithFreshStamps) {
  PanelLayout layout = PanelLayout::make_default();
  // The edits below go to index 1 so that the two panels differ. If the reader mixed up panels or
  // fell back to defaults, the comparison would fail.
  layout.panels.push_back(new_panel());
  layout.panels[1].content = ViewportSceneContent::ReferenceBoard;
  // Switches to the other projection variant, so the written form of a width is covered as well as
  // that of a field of view.
  layout.panels[1].camera_3d.camera.projection = mathlib::camera::Orthographic{12.5f};
  layout.panels[1].settings_3d.hdri_intensity.set(2.25f);
  layout.panels[1].settings_2d.background.set(Background2d::Color);
  layout.distribution = PanelDistribution::Split;
  layout.split_ratio.set(0.3f);
  // A failed ASSERT inside the lambda leaves just the lambda, not the test, so after a write error
  // the checks below still run on whatever bytes were produced.
  const Bytes bytes = reader_test::encode([&](auto& e) { ASSERT_TRUE(write_panel_layout(e, layout)); });
  // The show function returns a verdict instead of the fields, which makes it a full comparison; a
  // read error would appear in place of "equal". Equality has to disregard stamps, as the layout
  // read back carries new ones.
  EXPECT_EQ(read_everywhere(bytes, read_panel_layout,
                            [&](const PanelLayout& l) { return std::string(l == layout ? "equal" : "differs"); }),
            "equal");
  // Drawn after the comparison above, whose reads use up stamps of their own, so the floor belongs
  // to the decode that follows.
  const std::uint64_t before = ChangeStamp::next();
  auto back = reader_test::decode(bytes, read_panel_layout, true);
  ASSERT_TRUE(back);
  EXPECT_GT(back->panels[0].settings_3d.shading_mode.stamp(), before);
  // Panels are read one after the other, so the first stamp of the second panel must be later than
  // one from the last settings record of the first.
  EXPECT_GT(back->panels[1].settings_3d.shading_mode.stamp(), back->panels[0].settings_reference_board.background.stamp());
  EXPECT_GT(back->split_ratio.stamp(), back->panels[1].settings_reference_board.background_color.stamp())
      << "the ratio is stamped when its value is read, after the panels";
  EXPECT_EQ(back->panels[1].id_hash, layout.panels[1].id_hash) << "identities are kept, none is drawn";
}

}  // namespace
}  // namespace core::model::document
