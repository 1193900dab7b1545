// A frame of the interface with the layer inspector open on a texture set of
// `n` layers: the inspector is built again from the core state (as every
// frame does), laid out, painted and its shape upload planned. The core
// state is a real one started in a temporary tree; the layers are small,
// each with a canvas-sized constant for the colour domain, every third one
// hidden. main.cpp prints it beside the toolkit's scrolling list frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/state.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "product/product.hpp"
#include "toolkit/testing/harness.hpp"
#include "ui/panels/layer/layer_inspector.hpp"

namespace {

namespace tk = toolkit::core;
using core::model::layer::CanvasLayer;
using core::model::layer::DomainStorage;

std::unique_ptr<core::state::State> start_state(const filesys::testing::TempTree& tree) {
  // The product descriptor is stored once per process.
  static const bool stored = (product::Product::init(product::quoda_product()), true);
  (void)stored;
  core::state::StartEnvironment env;
  const auto data = tree.dir("data");
  const auto config = tree.dir("config");
  env.data_dir = [data] { return std::optional(filesys::make_shared_path(data)); };
  env.config_dir = [config] { return std::optional(filesys::make_shared_path(config)); };
  env.print_line = [](std::string_view) {};
  env.preferred_languages = [] { return std::vector<std::string>{}; };
  env.system_dark = [] { return true; };
  return core::state::start_services(env);
}

void fill_document(core::state::State& state, int layers) {
  auto& model = state.model;
  model.domains.custom.push_back(
      core::model::Domain::make("Color", core::model::CanvasFormat::ByteColor, core::model::DomainUsage::Color));
  core::model::TextureSet set;
  set.name = "Body";
  set.reference_resolution = {1024, 1024};
  for (int i = 0; i < layers; ++i) {
    CanvasLayer l;
    l.name = "Layer " + std::to_string(i + 1);
    l.resolution = {1024, 1024};
    l.visible = i % 3 != 0;
    l.domain_storages = {DomainStorage::disabled(), DomainStorage::constant({0.5f, 0.25f, 0.125f, 1.0f})};
    set.layers.push_back(std::move(l));
  }
  set.active_layer_idx = static_cast<std::size_t>(layers / 2);
  model.texture_sets.push_back(std::move(set));
  model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
  model.surfaces.surfaces.back().texture_set_idx = 0;
}

void BM_LayerInspectorFrame(benchmark::State& bench) {
  filesys::testing::TmpdirOverride tree;
  std::unique_ptr<core::state::State> state = start_state(tree);
  fill_document(*state, static_cast<int>(bench.range(0)));
  toolkit::testing::HarnessOptions options;
  options.window = {400, 900};
  options.app_state = state.get();
  toolkit::testing::Harness h(options);
  core::state::State* s = state.get();
  h.push_layer(toolkit::testing::layer_of("ui", [s] {
    std::vector<tk::Node> out;
    tk::Node holder = tk::Node::create(1).with_child(ui::panels::layer::build_layer_inspector(*s).with_grow(true, true));
    const tk::LuPair size{400 * tk::kLuPixel, 900 * tk::kLuPixel};
    holder.layout.min_override = size;
    holder.layout.preferred_override = size;
    out.push_back(std::move(holder));
    return out;
  }));
  h.settle();
  for (auto _ : bench) {
    // The interface is rebuilt from the core state every frame.
    h.rebuild_all();
    h.frame();
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
  bench.counters["shapes"] = static_cast<double>(h.presented(*h.layer("ui"))->shapes.size());
}
BENCHMARK(BM_LayerInspectorFrame)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
