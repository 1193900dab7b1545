// A user paints a red stroke on the demonstration document, then exports its
// textures with the mouse (the X server's pointer): the Doc tab, "Configure Export Profile", "Create
// Default Export", a press outside the editor to close it, "Export All" into
// a folder (the folder picker answered from a script). Every image file is
// there, and its pixels are what the layers give for each exported channel,
// the stroke included. "Share All" then ends in the copy the share dialog was
// answered with.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "duviraza/image/load.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::act;
using testing::click;
using testing::Step;
using testing::StepRun;
using testing::wait;

// How an exported image compares with the layers it was made from.
struct Comparison {
  std::size_t compared = 0;
  std::size_t differing = 0;
  std::size_t pure = 0;  // pure red pixels of the file (the stroke's colour)
  std::string problem;  // why nothing could be compared
};

scene_ir::scene::IrTexture read_image(const fs::path& file) {
  auto read = duviraza::image::load_image_file(filesys::PersistentFile::file_system(file), false);
  return read ? std::move(*read) : scene_ir::scene::IrTexture{};
}

// The value of channel `c` (0 red ... 3 alpha) of a colour.
float component(const mathlib::color::Color& colour, std::uint64_t c) {
  switch (c) {
    case 0: return colour.r;
    case 1: return colour.g;
    case 2: return colour.b;
    case 3: return colour.a;
    default: return 0.0f;
  }
}

// The stroke's colour, within an 8-bit step: nothing of the demonstration
// document is this red before the stroke.
bool pure_red(float r, float g, float b) { return r > 0.99f && g < 0.01f && b < 0.01f; }

// Compares the PNG of export texture `texture` with what the texture set's
// layers give, pixel by pixel, at every pixel of a grid and at every reddish
// pixel of the file: each channel slot holds its domain's channel of the
// layers' composite sampled at the pixel's centre (rows written from the
// top of the texture, which is v = 1). An 8-bit file is within one step.
Comparison compare_with_layers(const core::model::Model& model, const core::model::ExportTexture& texture,
                               const fs::path& file) {
  Comparison out;
  const auto picture = read_image(file);
  if (picture.pixels.empty()) {
    out.problem = "unreadable " + file.string();
    return out;
  }
  if (texture.texture_set >= model.texture_sets.size()) {
    out.problem = "no texture set";
    return out;
  }
  const auto& set = model.texture_sets[texture.texture_set];
  std::shared_lock lock(set.canvas_lock);
  const auto view = core::model::layer::LayerStackView::of_texture_set(set);
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  constexpr float kStep = 1.01f / 255.0f;
  auto check = [&](std::uint32_t x, std::uint32_t row) {
    const auto& p = picture.pixels[std::size_t{row} * w + x];
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
    const std::uint32_t y = h - 1 - row;
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
    const float got[4] = {p.x, p.y, p.z, p.w};
    bool same = true;
    for (int slot = 0; slot < 4; ++slot) {
      const auto& channel = texture.channels[static_cast<std::size_t>(slot)];
      if (!channel) continue;
      const auto colour = core::model::layer::CanvasLayer::sample_uv(view, channel->source_domain, u, v,
                                                                      static_cast<std::int32_t>(x),
                                                                      static_cast<std::int32_t>(y));
      if (std::abs(got[slot] - component(colour, channel->source_channel)) > kStep) same = false;
    }
    ++out.compared;
    if (!same) ++out.differing;
  };
  for (std::uint32_t row = 0; row < h; row += 7)
    for (std::uint32_t x = 0; x < w; x += 7) check(x, row);
  for (std::uint32_t row = 0; row < h; ++row)
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto& p = picture.pixels[std::size_t{row} * w + x];
      if (pure_red(p.x, p.y, p.z)) ++out.pure;
      if (testing::reddish(p.x, p.y, p.z)) check(x, row);
    }
  return out;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  const std::string ba((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
  const std::string bb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
  return !ba.empty() && ba == bb;
}

bool has_notice(const core::state::State& state, std::string_view prefix) {
  for (const auto& n : state.notifications->snapshot())
    if (n.message.starts_with(prefix)) return true;
  return false;
}

// A step that clicks where `at` says (a node's centre, say), the press and
// a frame later the release, every twenty frames until `done` holds: for
// buttons that toggle, or whose effect shows some frames later. The run
// fails naming `what` after a thousand frames.
Step click_until(std::string what, std::function<bool(UiApp&)> done,
                 std::function<std::optional<std::pair<float, float>>(UiApp&)> at) {
  auto pressed = std::make_shared<std::optional<std::pair<float, float>>>();
  return [what = std::move(what), done = std::move(done), at = std::move(at), pressed](CallbackState& s, StepRun& run,
                                                                                        int f) {
    if (*pressed) {
      run.input->release((*pressed)->first, (*pressed)->second);
      pressed->reset();
      return false;
    }
    if (done(s.app)) return true;
    if (f % 20 == 1) {
      *pressed = at(s.app);
      if (*pressed) run.input->press((*pressed)->first, (*pressed)->second);
    }
    if (f > 1000) run.failure = "clicking never brought " + what;
    return false;
  };
}

// The centre of the node with id `id`, once laid out.
std::function<std::optional<std::pair<float, float>>(UiApp&)> centre_of_node(std::string id) {
  return [id = std::move(id)](UiApp& app) -> std::optional<std::pair<float, float>> {
    const toolkit::core::Node* node = testing::find_node(app, id);
    if (!node || node->layout.size.x <= 0) return std::nullopt;
    return testing::centre_of(*node);
  };
}

TEST(WindowExport, ExportAllWritesWhatTheLayersGiveAndShareAllEndsInTheChosenCopy) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const fs::path exported = user.dir("exported");
  const fs::path shared = user.dir("shared");
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_pick_folder(exported);  // Export All's folder
  dialogs->answer_pick_folder(shared);    // then Share All's "Save file to..."

  std::size_t painted = 0, pure_before = 0;
  std::vector<std::string> names;       // the active export textures' files
  std::vector<Comparison> comparisons;  // one per file
  const std::vector<Step> steps = {
      act([&](CallbackState& s, StepRun&) {
        pure_before = testing::count_texels(
            s.app.state().model, [](const mathlib::color::Color& c) { return pure_red(c.r, c.g, c.b); });
        testing::choose_brush_colour(s.app, {1, 0, 0, 1});
      }),
      testing::stroke(),
      wait(30),
      act([&](CallbackState& s, StepRun&) { painted = testing::red_texels(s.app.state().model); }),
      // The Doc button toggles its tab: pressed only while another shows.
      click_until(
          "the Doc tab",
          [](UiApp& app) { return app.state().editor.open_inspector == core::state::editor::InspectorKind::Document; },
          centre_of_node("Doc")),
      click_until(
          "the export profile's editor",
          [](UiApp& app) { return testing::find_node(app, "export_profile_outliner") != nullptr; },
          centre_of_node("document.export.configure")),
      click_until(
          "the default export", [](UiApp& app) { return !app.state().model.export_profile.textures.empty(); },
          centre_of_node("export.profile.create_default")),
      // A press outside a modal closes it.
      click_until(
          "the editor closed", [](UiApp& app) { return testing::find_node(app, "export_profile_outliner") == nullptr; },
          [](UiApp&) { return std::optional(std::pair{4.0f, 4.0f}); }),
      act([&](CallbackState& s, StepRun&) {
        for (const auto& t : s.app.state().model.export_profile.textures)
          if (t.active.get()) names.push_back(std::string(t.name_format.view()) + ".png");
      }),
      click("Export All", [&](UiApp& app) {
        return testing::find_node(app, "Export All (" + std::to_string(names.size()) + ")");
      }),
      [&](CallbackState& s, StepRun& run, int) {
        core::state::State& state = s.app.state();
        if (has_notice(state, "Failed") || has_notice(state, "No directory")) run.failure = "the export failed";
        if (!has_notice(state, "Exported")) return false;
        for (std::size_t i = 0; i < state.model.export_profile.textures.size(); ++i) {
          const auto& t = state.model.export_profile.textures[i];
          if (t.active.get())
            comparisons.push_back(
                compare_with_layers(state.model, t, exported / (std::string(t.name_format.view()) + ".png")));
        }
        (void)state.notifications->take_all();
        return true;
      },
      click("Share All", [&](UiApp& app) {
        return testing::find_node(app, "Share All (" + std::to_string(names.size()) + ")");
      }),
      [&](CallbackState&, StepRun&, int) { return dialogs->dialogs.size() >= 2 && !fs::is_empty(shared); },
  };
  testing::StepOptions options;
  options.launch.file_dialogs = dialogs;
  options.width = 1280;
  options.height = 800;
  options.max_frames = 6000;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_EQ(pure_before, 0u) << "the stroke's red is the stroke's alone";
  ASSERT_GT(painted, 500u) << "the stroke painted the canvas";

  // Export All: the one folder picker, every active texture's file in it.
  ASSERT_FALSE(names.empty()) << "the default export has active textures";
  ASSERT_GE(dialogs->dialogs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<toolkit::core::PickFolderDialog>(dialogs->dialogs[0]));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(exported)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  ASSERT_EQ(comparisons.size(), names.size());
  std::size_t pure = 0;
  for (std::size_t i = 0; i < comparisons.size(); ++i) {
    const Comparison& c = comparisons[i];
    EXPECT_TRUE(c.problem.empty()) << c.problem;
    EXPECT_GT(c.compared, 1000u) << names[i];
    EXPECT_EQ(c.differing, 0u) << names[i] << ": pixels that are not what the layers give";
    pure += c.pure;
  }
  EXPECT_GT(pure, 1000u) << "the red stroke is in the exported colour";

  // Share All: the share dialog's answer holds the copy, the same picture.
  ASSERT_EQ(dialogs->dialogs.size(), 2u);
  const auto* share = std::get_if<toolkit::core::PickFolderDialog>(&dialogs->dialogs[1]);
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->title, "Save file to...");
  const fs::path copy = names.size() == 1 ? shared / names[0] : shared / "export.zip";
  ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
  if (names.size() == 1) {
    // The share wrote the same picture again into its own folder, and the
    // platform copied that file: the same bytes as the exported one.
    EXPECT_TRUE(same_bytes(exported / names[0], copy)) << "the shared copy is the exported picture";
  }
}

}  // namespace
}  // namespace launcher
