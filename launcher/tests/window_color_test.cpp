// A user picks a paint colour by its hexadecimal text and paints with it: in
// the running program (Xvfb and lavapipe), with only the Color domain
// editable, the compact strip's swatch opens the colour popover, the chart menu
// switches the hex field on, "#3366CC" is typed into it on the keyboard, a
// click elsewhere ends the edit, and a stroke across the model puts that
// colour into the canvas and onto the 3D panel. Mouse and keyboard go through
// the X server (XTest), as a user's do: the typed text reaches the field only
// through the program's own text input.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/model/domain.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/color/hsv.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using testing::act;
using testing::click;
using testing::Step;
using testing::StepRun;
using testing::wait;

// The colour typed in, as the picker stores it: linear, opaque.
constexpr float kR = 0x33 / 255.0f, kG = 0x66 / 255.0f, kB = 0xCC / 255.0f;

// The texels of the document within two 8-bit steps of the typed colour.
std::size_t typed_texels(const core::model::Model& model) {
  return testing::count_texels(model, [](const mathlib::color::Color& c) {
    return std::abs(c.r - kR) < 0.02f && std::abs(c.g - kG) < 0.02f && std::abs(c.b - kB) < 0.02f && c.a > 0.98f;
  });
}

// The screen pixels (0xRRGGBB) inside the node's box whose hue is the typed
// colour's (220 degrees, within 25) and as saturated as it, nearly: the lit
// model shows the colour brighter or darker, never of another hue, while the
// demonstration model's own bluish parts are greyer.
std::size_t typed_hue_pixels(const testing::ScreenImage& image, const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  const float target = mathlib::color::rgb_to_hsv({kR, kG, kB}).x;
  std::size_t n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (auto p = image.at(x, y)) {
        const mathlib::Vec3 hsv = mathlib::color::rgb_to_hsv(
            {(*p >> 16 & 0xFFu) / 255.0f, (*p >> 8 & 0xFFu) / 255.0f, (*p & 0xFFu) / 255.0f});
        if (std::abs(hsv.x - target) < 25.0f / 360.0f && hsv.y > 0.5f && hsv.z > 0.15f) ++n;
      }
  return n;
}

struct Seen {
  std::size_t texels = 0;
  std::size_t pixels = 0;
};

// The screen pixels inside the node's box that are light grey, as the field's
// text is on its dark box (the caret and the focus frame are the accent blue).
std::size_t text_pixels(const testing::ScreenImage& image, const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  std::size_t n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (auto p = image.at(x, y); p && (*p >> 16 & 0xFFu) > 150 && (*p >> 8 & 0xFFu) > 150 && (*p & 0xFFu) > 150) ++n;
  return n;
}

TEST(WindowColor, AHexColourTypedInTheStripsPopoverIsPaintedIntoTheCanvasAndOntoTheScreen) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<Seen> before, painted;
  std::optional<mathlib::color::Color> stored;
  std::optional<std::size_t> shown_while_typing;
  auto look = [](CallbackState& s, const StepRun& run) -> Seen {
    const tk::Node* panel = testing::find_node(s.app, "v0");
    return {typed_texels(s.app.state().model), panel ? typed_hue_pixels(run.screen(), *panel) : 0};
  };
  const std::vector<Step> steps = {
      act([&](CallbackState& s, StepRun& run) {
        core::state::State& state = s.app.state();
        // Only the Color domain is editable, and the paint brush is the tool.
        state.model.domains.mask.edit_enabled = false;
        for (core::model::Domain& d : state.model.domains.custom)
          d.edit_enabled = d.usage == core::model::DomainUsage::Color;
        s.app.driver().post(core::state::editor::box_editor_action(
            core::state::editor::SelectTool{core::state::editor::ToolKind::PaintBrush}));
        before = look(s, run);
      }),
      wait(5),
      click("color_button"),
      wait(5),
      click("color_contextual_button"),
      wait(5),
      click("hex_color_switch"),
      // The first click closes the chart menu (a press outside a popover
      // reaches nothing below it); the second gives the field the focus.
      [](CallbackState& s, StepRun& run, int f) {
        if (!testing::find_node(s.app, "color_chart_contextual")) return true;
        if (f % 10 == 5) run.input->click(5, 5);
        if (f > 300) run.failure = "the chart menu stayed open";
        return false;
      },
      wait(5),
      click("hex_color_input"),
      wait(5),
      // Select the shown text and type over it.
      testing::key(XK_a, {XK_Control_L}),
      act([](CallbackState&, StepRun& run) {
        if (!run.input->type("#3366CC")) run.failure = "a character of the colour has no key";
      }),
      wait(3),
      // The pointer still rests on the field it clicked: the typed text shows
      // in the hovered field.
      act([&](CallbackState& s, StepRun& run) {
        if (const tk::Node* field = testing::find_node(s.app, "hex_color_input"))
          shown_while_typing = text_pixels(run.screen(), *field);
      }),
      wait(2),
      // A click on the panel's far corner from the popover ends the edit (and
      // closes the popover without painting).
      act([](CallbackState& s, StepRun& run) {
        const tk::Node* panel = testing::find_node(s.app, "v0");
        const tk::Node* field = testing::find_node(s.app, "hex_color_input");
        const float px = panel->layout.absolute.x / 256.0f, py = panel->layout.absolute.y / 256.0f;
        const float pw = panel->layout.size.x / 256.0f, ph = panel->layout.size.y / 256.0f;
        const float fx = field ? testing::centre_of(*field).first : 0;
        const float x = fx > px + pw / 2 ? px + 20 : px + pw - 20;
        run.input->click(x, py + ph - 20);
      }),
      wait(20),
      act([&](CallbackState& s, StepRun& run) {
        for (const core::model::Domain& d : s.app.state().model.domains.custom)
          if (d.usage == core::model::DomainUsage::Color) stored = d.paint_color.borrow()->primary.get().rgba;
        std::tie(run.cx, run.cy) = testing::centre_of(*testing::find_node(s.app, "v0"));
      }),
      testing::stroke(),
      wait(30),
      act([&](CallbackState& s, StepRun& run) { painted = look(s, run); }),
  };
  testing::StepOptions options;
  options.validation = true;
  options.max_frames = 5000;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(before && painted) << "the program never got through the steps";
  ASSERT_TRUE(shown_while_typing.has_value());
  EXPECT_GT(*shown_while_typing, 30u) << "the typed text shows in the field under the pointer";
  ASSERT_TRUE(stored.has_value());
  EXPECT_NEAR(stored->r, kR, 1e-6f);
  EXPECT_NEAR(stored->g, kG, 1e-6f);
  EXPECT_NEAR(stored->b, kB, 1e-6f);
  EXPECT_EQ(stored->a, 1.0f);
  EXPECT_EQ(before->texels, 0u) << "nothing of that colour before the stroke";
  EXPECT_GT(painted->texels, 500u);
  EXPECT_GT(painted->pixels, before->pixels + 2000) << "before " << before->pixels;
}

}  // namespace
}  // namespace launcher
