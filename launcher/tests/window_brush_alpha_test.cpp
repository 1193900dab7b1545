// A user shapes the brush with an image of their asset folder: with a 64 x 64
// picture whose left half is white and right half black in the user's
// "Assets/Alpha" folder, the running program (Xvfb and lavapipe), driven
// with the X server's pointer, opens the docked asset browser, a click on the picture's tile opens its usage menu,
// "Brush Alpha" puts it into the brush's alpha slot, and a dab on the model
// (a press moved by 12 pixels) paints only one half of its disc. With
// the slot emptied again the next dab at the same place is round: about
// twice as many texels.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "application/command/document_command.hpp"
#include "core/state/tool/asset_slots.hpp"
#include "core/state/tool/tool_state.hpp"
#include "duviraza/image/export.hpp"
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
namespace editor = core::state::editor;
namespace tool = core::state::tool;
using testing::act;
using testing::click;
using testing::Step;
using testing::StepRun;
using testing::wait;

// Writes the half-white, half-black picture as a PNG at `path`.
void write_half_picture(const std::filesystem::path& path) {
  scene_ir::scene::IrTexture image;
  image.width = 64;
  image.height = 64;
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) image.pixels.push_back(x < 32 ? mathlib::Vec4{1, 1, 1, 1} : mathlib::Vec4{0, 0, 0, 1});
  auto bytes = duviraza::image::encode_image(image, duviraza::image::ImageFormat::Png, false);
  ASSERT_TRUE(bytes.has_value());
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The listed entry of the picture, once its folder is scanned.
const core::state::asset::AssetEntry* half_entry(const core::state::State& state) {
  for (const auto& folder : state.assets.folders)
    if (const auto* entries = folder.entries())
      for (const auto& e : *entries)
        if (e.name.view() == "half.png") return &e;
  return nullptr;
}

bool brush_alpha_filled(const core::state::State& state) {
  const auto& active = state.editor.tools.active;
  if (!active) return false;
  std::shared_lock lock(active->lock);
  const tool::AssetSlots* slots = active->options.asset_slots();
  return slots && slots->get(tool::AssetSlotKind::BrushAlpha);
}

TEST(WindowBrushAlpha, AnAssetChosenAsBrushAlphaPaintsHalfADabAndEmptyingItMakesItRound) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  write_half_picture(user.dir("data") / "quoda" / "Assets" / "Alpha" / "half.png");
  std::optional<std::size_t> half_dab, round_dab;
  // Both dabs are a press moved by 12 pixels (a click that does not move
  // paints nothing yet) at the panel's centre.
  const std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      click("assets_browser_button"),
      wait(10),
      click("the picture's tile",
            [](UiApp& app) {
              const auto* entry = half_entry(app.state());
              return entry ? testing::find_node(app, entry->id) : nullptr;
            }),
      wait(10),
      click("Brush Alpha"),  // in the usage menu
      [](CallbackState& s, StepRun& run, int f) {
        if (brush_alpha_filled(s.app.state())) {
          // The browser's strip covers the lower part of the window: close
          // it so the panel shows the model whole.
          s.app.driver().post(editor::box_editor_action(editor::SetAssetBrowserVisible{false}));
          return true;
        }
        if (f > 200) run.failure = "Brush Alpha did not fill the slot";
        return false;
      },
      wait(15),
      testing::dab(),
      wait(30),
      act([&](CallbackState& s, StepRun&) {
        half_dab = testing::red_texels(s.app.state().model);
        testing::post_undo(s.app);
      }),
      wait(20),
      // As the slot's clear button does.
      act([](CallbackState& s, StepRun&) { s.app.driver().post(editor::box_editor_action(editor::SetAssetSlot{1})); }),
      wait(10),
      [](CallbackState& s, StepRun& run, int f) {
        if (f > 200) run.failure = "the slot stayed filled";
        return !brush_alpha_filled(s.app.state());
      },
      testing::dab(),
      wait(30),
      act([&](CallbackState& s, StepRun&) { round_dab = testing::red_texels(s.app.state().model); }),
  };
  testing::StepOptions options;
  options.validation = true;
  options.width = 1200;
  options.height = 800;
  options.max_frames = 5000;
  options.ready = [](UiApp& app) { return testing::shows_demonstration(app) && half_entry(app.state()); };
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(half_dab && round_dab) << "the program never showed the demonstration model";
  EXPECT_GT(*round_dab, 50u) << "a dab paints a round disc";
  // Half of the disc: about half the round dab's texels (the disc's edge and
  // the model's texel density leave some slack).
  EXPECT_GT(*half_dab * 10, *round_dab * 3) << "half " << *half_dab << " round " << *round_dab;
  EXPECT_LT(*half_dab * 10, *round_dab * 7) << "half " << *half_dab << " round " << *round_dab;
}

}  // namespace
}  // namespace launcher
