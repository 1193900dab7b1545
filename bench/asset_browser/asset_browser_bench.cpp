// A frame of the interface with the docked asset browser open over 10,000
// assets in 10 folders and the search text "bk", thumbnails still pending
// (their requests go to a channel nobody answers): every frame lists the
// assets, matches and orders them, asks the thumbnail service for each match
// and builds (the tiles in and around the view), lays out and paints the
// browser, as the program does while the user types. One core; main.cpp prints it against the toolkit's scrolling
// list frame (scroll_frame_bench.cpp) of the same program.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/state.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "product/product.hpp"
#include "toolkit/testing/harness.hpp"
#include "ui/panels/assets/asset_browser.hpp"
#include "ui/partials/state_access.hpp"

namespace {

namespace tk = toolkit::core;
namespace asset = core::state::asset;

// The layer's root: the docked browser of the frame's core state.
class BrowserRoot final : public tk::Widget {
 public:
  std::unique_ptr<tk::Widget> clone_box() const override { return std::make_unique<BrowserRoot>(*this); }
  std::optional<std::vector<tk::Node>> build_children(const tk::BuildContext& ctx) override {
    std::vector<tk::Node> out;
    if (const core::state::State* state = ui::partials::find_state(ctx.state)) {
      tk::Node node = ui::panels::assets::build_docked_asset_browser(*state);
      node.layout.min_override = node.layout.preferred_override = tk::LuPair{1200 * tk::kLuPixel, 220 * tk::kLuPixel};
      out.push_back(std::move(node));
    }
    return out;
  }
};

// Names a user's texture folders hold: some match "bk" (b before k), most
// do not.
std::string asset_name(int folder, int i) {
  static const char* const stems[] = {"brick", "bark", "stone", "kb_tile", "concrete", "book", "rust", "plank"};
  return std::string(stems[i % 8]) + "_" + std::to_string(folder) + "_" + std::to_string(i) + ".png";
}

void BM_AssetBrowserFrame(benchmark::State& bench) {
  static const bool stored = [] {
    product::Product::init(product::quoda_product());
    return true;
  }();
  (void)stored;
  filesys::testing::TempTree tree;
  core::state::StartEnvironment env;
  const auto data = std::filesystem::path(tree.dir("data"));
  const auto config = std::filesystem::path(tree / "config");
  env.data_dir = [data] { return std::optional(filesys::make_shared_path(data)); };
  env.config_dir = [config] { return std::optional(filesys::make_shared_path(config)); };
  env.print_line = [](std::string_view) {};
  env.preferred_languages = [] { return std::vector<std::string>{}; };
  env.system_dark = [] { return true; };
  std::unique_ptr<core::state::State> state = core::state::start_services(env);
  state->editor.initial_setup.reset();

  // Channel ends nobody serves: thumbnail requests stay pending.
  auto requests = support::make_channel<asset::ThumbnailRequest>();
  auto results = support::make_channel<asset::ThumbnailResult>();
  state->assets.thumbnails = asset::ThumbnailService(std::move(requests.first), std::move(results.second));
  const int count = static_cast<int>(bench.range(0));
  state->assets.folders.clear();
  for (int f = 0; f < 10; ++f) {
    asset::FolderLoaded loaded;
    for (int i = 0; i < count / 10; ++i) {
      const std::string name = asset_name(f, i);
      loaded.entries.push_back({asset::SharedText(name), asset::asset_id(data / std::to_string(f) / name), asset::AssetKind::Color});
    }
    state->assets.folders.push_back(
        {std::move(loaded), asset::SharedText("Folder " + std::to_string(f)), filesys::make_shared_path(data / std::to_string(f))});
  }
  state->assets.selected_folder.reset();
  state->assets.search_text = "bk";

  toolkit::testing::HarnessOptions options;
  options.window = std::pair{1280, 800};
  options.app_state = state.get();
  toolkit::testing::Harness h(options);
  h.push_root(std::make_unique<BrowserRoot>(), "ui");
  h.settle();
  for (auto _ : bench) {
    // The search text changed (as after a keystroke): the browser's layer
    // is built again from the state.
    h.rebuild_all();
    h.frame();
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_AssetBrowserFrame)->Arg(10000);

}  // namespace
