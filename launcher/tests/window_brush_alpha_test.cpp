// A user shapes the brush with an image of their asset folder: with a 64 x 64
// picture whose left half is white and right half black in the user's
// "Assets/Alpha" folder, the running program (Xvfb and lavapipe) opens the
// docked asset browser, a click on the picture's tile opens its usage menu,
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
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
namespace tool = core::state::tool;
using testing::Mouse;
using testing::push_mouse;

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

// The laid-out node of `hash` in the program's layers.
const tk::Node* node_of(UiApp& app, std::uint64_t hash) {
  for (tk::Layer& layer : app.driver().layers())
    if (layer.root)
      if (const tk::Node* f = testing::find_node(*layer.root, hash)) return f;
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
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  write_half_picture(user.dir("data") / "quoda" / "Assets" / "Alpha" / "half.png");
  enum class Step { Loading, OpenBrowser, ClickTile, ChooseUsage, WaitSlot, Dab, Undo, Clear, DabAgain, Done };
  Step step = Step::Loading;
  std::optional<std::size_t> half_dab, round_dab;
  int frames = 0, step_frame = 0;
  float cx = 0, cy = 0;
  // A click's release goes out a frame after its press; a dab's press is
  // followed by a move of 12 pixels down and then the release (a click that
  // does not move paints nothing yet).
  std::optional<std::pair<float, float>> release_at;
  std::optional<std::pair<float, float>> drag_to;
  std::string failure;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1200, 800);
    const tk::Node* panel = testing::find_node(s.app, "v0");
    if (drag_to) {
      push_mouse(window, Mouse::Drag, drag_to->first, drag_to->second);
      release_at = drag_to;
      drag_to.reset();
      return;
    }
    if (release_at) {
      push_mouse(window, Mouse::Release, release_at->first, release_at->second);
      release_at.reset();
      return;
    }
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    auto click_at = [&](float x, float y) {
      push_mouse(window, Mouse::Press, x, y);
      release_at = std::pair{x, y};
    };
    auto dab_at = [&](float x, float y) {
      push_mouse(window, Mouse::Press, x, y);
      drag_to = std::pair{x, y + 12};
    };
    auto click = [&](const tk::Node& node) {
      const auto [x, y] = testing::centre_of(node);
      click_at(x, y);
    };
    const int waited = frames - step_frame;
    switch (step) {
      case Step::Loading:
        if (state.render.environment.processed && !state.model.surfaces.surfaces.empty() && panel &&
            s.app.frames_presented() >= 5 && half_entry(state)) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            if (const tk::Node* b = testing::find_node(s.app, "assets_browser_button")) click(*b);
            next(Step::OpenBrowser);
          }
        }
        break;
      case Step::OpenBrowser:
        if (waited >= 10) {
          if (const tk::Node* tile = node_of(s.app, half_entry(state)->id)) {
            click(*tile);
            next(Step::ClickTile);
          } else if (waited > 200) {
            failure = "the picture's tile never showed";
            next(Step::Done);
          }
        }
        break;
      case Step::ClickTile:
        if (waited >= 10) {
          if (const tk::Node* entry = testing::find_node(s.app, "Brush Alpha")) {
            click(*entry);
            next(Step::ChooseUsage);
          } else if (waited > 200) {
            failure = "the usage menu never offered Brush Alpha";
            next(Step::Done);
          }
        }
        break;
      case Step::ChooseUsage:
        if (brush_alpha_filled(state)) {
          // The browser's strip covers the lower part of the window: close
          // it so the panel shows the model whole.
          s.app.driver().post(editor::box_editor_action(editor::SetAssetBrowserVisible{false}));
          next(Step::WaitSlot);
        } else if (waited > 200) {
          failure = "Brush Alpha did not fill the slot";
          next(Step::Done);
        }
        break;
      case Step::WaitSlot:
        if (waited >= 15 && panel) {
          std::tie(cx, cy) = testing::centre_of(*panel);
          dab_at(cx, cy);
          next(Step::Dab);
        }
        break;
      case Step::Dab:
        if (waited == 30) {
          half_dab = testing::red_texels(state.model);
          s.app.driver().post(
              std::make_unique<application::command::HistoryCommand>(application::command::HistoryCommand::undo(1)));
          next(Step::Undo);
        }
        break;
      case Step::Undo:
        if (waited == 20) {
          // As the slot's clear button does.
          s.app.driver().post(editor::box_editor_action(editor::SetAssetSlot{1}));
          next(Step::Clear);
        }
        break;
      case Step::Clear:
        if (waited >= 10 && !brush_alpha_filled(state)) {
          dab_at(cx, cy);
          next(Step::DabAgain);
        }
        break;
      case Step::DabAgain:
        if (waited == 30) {
          round_dab = testing::red_texels(state.model);
          next(Step::Done);
        }
        break;
      case Step::Done: break;
    }
    if (step == Step::Done || frames > 5000) testing::close_discarding_changes(s.app, window, frames);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_TRUE(half_dab && round_dab) << "the program never showed the demonstration model";
  EXPECT_GT(*round_dab, 50u) << "a dab paints a round disc";
  // Half of the disc: about half the round dab's texels (the disc's edge and
  // the model's texel density leave some slack).
  EXPECT_GT(*half_dab * 10, *round_dab * 3) << "half " << *half_dab << " round " << *round_dab;
  EXPECT_LT(*half_dab * 10, *round_dab * 7) << "half " << *half_dab << " round " << *round_dab;
}

}  // namespace
}  // namespace launcher
