// A user sets a tool with the mouse (the X server's pointer) in the running
// program (Xvfb and lavapipe): opens the Tool inspector, picks the fill in the gallery and its
// Settings tab, and fills the model under a click, first with the preset's
// element (the UV island under the pointer), then, after undo, with "Single
// Triangle" picked in the Element row: the choice reaches the fill preset and
// the next fill covers one triangle of the island.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/state/tool/tool_state.hpp"
#include "launcher/callbacks.hpp"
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
namespace t = core::state::tool;
using testing::act;
using testing::click;
using testing::click_text;
using testing::Step;
using testing::StepRun;


// The fill element of the fill preset the gallery selects.
std::optional<t::TopologyElement> fill_element(core::state::State& state) {
  const auto& tool = state.editor.tools.selected;
  if (!tool) return std::nullopt;
  std::shared_lock lock(tool->lock);
  const auto* fill = tool->options.get_if<t::FillOptions>();
  return fill ? std::optional(fill->element.get()) : std::nullopt;
}

TEST(WindowToolSettings, PickingSingleTriangleForTheFillFillsOneTriangleWhereTheUvIslandFillsTheIsland) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;

  std::optional<t::TopologyElement> element_before, element_after;
  std::size_t island_texels = 0, undone_texels = 0, single_texels = 0;
  std::optional<std::string> renderer_error;
  auto count = [](std::size_t& into) {
    return act([&into](CallbackState& s, StepRun&) { into = testing::red_texels(s.app.state().model); });
  };
  // The user's clicks, each followed by ten frames for the interface to
  // settle, and the test's own actions between them.
  const std::vector<Step> steps = testing::settled({
      act([&](CallbackState& s, StepRun&) {
        renderer_error = s.app.state().render.renderer_error;
        // Red paint, so that the filled texels stand out from the model's
        // own colours.
        for (core::model::Domain& domain : s.app.state().model.domains.custom)
          domain.paint_color.borrow_mut()->primary.overwrite(
              mathlib::color::PickedColor(mathlib::color::Color{1, 0, 0, 1}));
      }),
      click("Tool"),
      click("tool::fill"),
      click_text("tool_inspector_tabs", "Settings"),
      act([&](CallbackState& s, StepRun&) { element_before = fill_element(s.app.state()); }),
      click("v0"),  // the model, with the preset's element
      count(island_texels),
      act([](CallbackState& s, StepRun&) { testing::post_undo(s.app); }),
      count(undone_texels),
      click_text("Element", "Single Triangle"),
      act([&](CallbackState& s, StepRun&) { element_after = fill_element(s.app.state()); }),
      click("v0"),  // the model, with a single triangle
      count(single_texels),
  });
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  EXPECT_FALSE(renderer_error.has_value()) << *renderer_error;
  EXPECT_EQ(element_before, t::TopologyElement::UvIsland) << "the fill preset starts on the UV island";
  EXPECT_EQ(element_after, t::TopologyElement::SingleTriangle) << "the Element row's choice reached the preset";
  EXPECT_GT(island_texels, 2000u) << "the island under the click is filled";
  EXPECT_EQ(undone_texels, 0u);
  EXPECT_GT(single_texels, 0u) << "a single triangle is filled";
  // The island is a grid of many triangles (its mirror copy fills along with
  // it in both fills).
  EXPECT_GT(island_texels, 20 * single_texels) << "island " << island_texels << ", triangle " << single_texels;
}

}  // namespace
}  // namespace launcher
