// Results that arrive in the background show in the running program (Xvfb
// and lavapipe) as soon as they are there, with nothing more from the user:
// a folder added to the docked asset browser with Add Folder (the folder
// chosen in the dialog, answered from a script) shows its picture's tile
// and thumbnail once its scan ends, and so it does again after Reload from
// the folder's menu; a reference image imported in the Scene inspector shows
// its thumbnail in the References list once the GPU has made it. Clicks go
// through the X server, and the picture is looked for on the screen.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "duviraza/image/export.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"
#include "toolkit/widget/element/texture_image.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace tk = toolkit::core;
using testing::act;
using testing::click;
using testing::Step;
using testing::StepRun;
using testing::wait;

// Writes a 64 x 64 magenta picture as a PNG at `path`: nothing else the
// program shows has that colour.
void write_magenta_picture(const fs::path& path) {
  scene_ir::scene::IrTexture image;
  image.width = 64;
  image.height = 64;
  image.pixels.assign(64 * 64, mathlib::Vec4{1, 0, 1, 1});
  auto bytes = duviraza::image::encode_image(image, duviraza::image::ImageFormat::Png, false);
  ASSERT_TRUE(bytes.has_value());
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The screen pixels of `node`'s box that show the picture's magenta.
std::size_t magenta_pixels(const testing::ScreenImage& image, const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int w = node.layout.size.x / tk::kLuPixel, h = node.layout.size.y / tk::kLuPixel;
  std::size_t n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (auto p = image.at(x, y); p && (*p >> 16 & 0xFFu) > 200 && (*p >> 8 & 0xFFu) < 60 && (*p & 0xFFu) > 200) ++n;
  return n;
}

// Whether `node`'s subtree draws a texture (a thumbnail made on the GPU).
bool shows_texture(const tk::Node& node) {
  if (dynamic_cast<const toolkit::widget::TextureImage*>(node.widget.get())) return true;
  for (const tk::Node& c : node.children)
    if (shows_texture(c)) return true;
  return false;
}

// The laid-out label showing `text` in any layer of the program (a menu's
// entry), topmost first.
const tk::Node* label_of(UiApp& app, std::string_view text) {
  const std::span<tk::Layer> layers = app.driver().layers();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    if (it->root)
      if (const tk::Node* f = testing::find_text(*it->root, text)) return f;
  return nullptr;
}

// What the window shows of a picture: its node, whether that draws a
// texture, and how many of its pixels on the screen are the picture's.
struct Look {
  bool laid_out = false;
  bool texture = false;
  std::size_t pixels = 0;
};

Look look_at(const tk::Node* node, const StepRun& run) {
  Look out;
  if (!node || node->layout.size.x <= 0 || node->layout.size.y <= 0) return out;
  out.laid_out = true;
  out.texture = shows_texture(*node);
  out.pixels = magenta_pixels(run.screen(), *node);
  return out;
}

// A step that waits up to `frames` frames for `done`; the run fails naming
// `what` after that.
Step until(std::string what, std::function<bool(CallbackState&)> done, int frames = 600) {
  return [what = std::move(what), done = std::move(done), frames](CallbackState& s, StepRun& run, int f) {
    if (done(s)) return true;
    if (f > frames) run.failure = what;
    return false;
  };
}

// ---------------------------------------------------------------------------
// The asset browser

const core::state::asset::AssetFolder* folder_at(const core::state::State& state, const fs::path& path) {
  for (const auto& folder : state.assets.folders)
    if (folder.path && *folder.path == path) return &folder;
  return nullptr;
}

// The tile of the picture in the asset browser, once its folder lists it.
const tk::Node* picture_tile(UiApp& app, const fs::path& folder) {
  const auto* registered = folder_at(app.state(), folder);
  const auto* entries = registered ? registered->entries() : nullptr;
  if (!entries) return nullptr;
  for (const auto& e : *entries)
    if (e.name.view() == "magenta.png") return testing::find_node(app, e.id);
  return nullptr;
}

TEST(WindowBackgroundResults, AddFolderAndReloadShowTheFoldersPicturesOnceTheScanEnds) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const fs::path folder = user.dir("pictures") / "Magenta";
  write_magenta_picture(folder / "magenta.png");
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_pick_folder(folder);

  const std::string no_assets = "No Assets";
  std::optional<Look> after_add, after_reload;
  bool empty_while_rescanned = false;
  const auto loaded = [&](CallbackState& s) {
    const auto* f = folder_at(s.app.state(), folder);
    return f && f->is_loaded();
  };
  const std::vector<Step> steps = {
      click("assets_browser_button"),
      // The thumbnails of the pictures the browser shows first come in.
      wait(60),
      click("asset_browser_scan_btn"),
      until("the chosen folder was never scanned", loaded),
      // No input from here on: the scan's end, then the thumbnail, show by
      // themselves.
      wait(60),
      act([&](CallbackState& s, StepRun& run) { after_add = look_at(picture_tile(s.app, folder), run); }),
      // The selected folder's row ends in its menu button.
      click("the folder's menu button",
            [&](UiApp& app) -> const tk::Node* {
              const tk::Node* row = testing::find_node(app, folder.string());
              if (!row || row->children.empty() || row->children[0].children.empty()) return nullptr;
              return &row->children[0].children.back();
            }),
      wait(10),
      click("Reload", [](UiApp& app) { return label_of(app, "Reload"); }),
      // The folder is registered anew and scanned again: the frame that
      // takes the Reload shows it empty.
      until("Reload did not scan the folder again",
            [&](CallbackState& s) {
              if (loaded(s)) return false;
              empty_while_rescanned = testing::find_node(s.app, no_assets) != nullptr;
              return true;
            }),
      until("the reloaded folder was never scanned", loaded),
      wait(60),
      act([&](CallbackState& s, StepRun& run) { after_reload = look_at(picture_tile(s.app, folder), run); }),
  };
  testing::StepOptions options;
  options.launch.file_dialogs = dialogs;
  options.validation = true;
  options.width = 1200;
  options.height = 800;
  options.max_frames = 5000;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_EQ(dialogs->dialogs.size(), 1u) << "Add Folder asked for a folder once";
  EXPECT_TRUE(std::holds_alternative<tk::PickFolderDialog>(dialogs->dialogs[0]));
  EXPECT_TRUE(empty_while_rescanned) << "the grid was empty while the folder was scanned again";
  struct Row {
    const char* name;
    const std::optional<Look>& look;
  };
  for (const Row& r : {Row{"after Add Folder", after_add}, Row{"after Reload", after_reload}}) {
    ASSERT_TRUE(r.look.has_value()) << r.name;
    EXPECT_TRUE(r.look->laid_out) << r.name << ": the picture's tile is in the grid";
    EXPECT_TRUE(r.look->texture) << r.name << ": the tile shows the thumbnail";
    // The 64 x 64 thumbnail of a magenta picture.
    EXPECT_GT(r.look->pixels, 2000u) << r.name << ": the thumbnail is on the screen";
  }
}

// ---------------------------------------------------------------------------
// Reference images

TEST(WindowBackgroundResults, AnImportedReferenceShowsItsThumbnailOnceItIsMade) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const fs::path picture = user.dir("pictures") / "magenta.png";
  write_magenta_picture(picture);
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_pick_files({picture});

  std::optional<Look> shown;
  const std::vector<Step> steps = {
      click("Scene"),
      wait(10),
      testing::click_text("scene_inspector_tabs", "References"),
      wait(10),
      click("inspector.scene.reference.import"),
      until("the picture was never imported as a reference",
            [](CallbackState& s) {
              const auto& images = s.app.state().model.references.images;
              return images.size() == 1 && images[0].gpu.get() != nullptr;
            }),
      // No input from here on: the thumbnail, made on the GPU after the
      // list was built, shows by itself.
      wait(30),
      act([&](CallbackState& s, StepRun& run) { shown = look_at(testing::find_node(s.app, "reference_thumbnail"), run); }),
  };
  testing::StepOptions options;
  options.launch.file_dialogs = dialogs;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->laid_out) << "the reference's entry is in the list";
  EXPECT_TRUE(shown->texture) << "the entry shows the thumbnail";
  EXPECT_GT(shown->pixels, 2000u) << "the 64 x 64 thumbnail is on the screen";
}

}  // namespace
}  // namespace launcher
