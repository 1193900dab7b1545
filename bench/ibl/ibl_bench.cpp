// The environment's image-based-lighting build for the built-in studio
// environment at 1k ("builtin/HDRI/machine_shop_01_1k.exr", 1024 x 512:
// faces of 128) and at 4k (4096 x 2048 from the same generator: faces of
// 512), with the program's settings (blur sigma 5, prefiltered 256 x 256 in
// 8 levels at 512 samples). Each pass runs alone on the software Vulkan
// driver (lavapipe) and is timed to its end; the CPU reference of the tests
// computes the same passes on every hardware thread. The BRDF look-up
// texture is made once with the renderer and is timed the same way. The
// ratios are GPU / CPU (ours over the reference's); after them a table lists
// every pass with both times and its ratio.

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "core/render/environment.hpp"
#include "core/render/ibl_passes.hpp"
#include "core/render/renderer.hpp"
#include "duviraza/image/load.hpp"
#include "filesys/persistent_file.hpp"
#include "gfx/gfx.hpp"
#include "ibl_gpu.hpp"
#include "ibl_reference.hpp"
#include "tools/make_assets/assets.hpp"

namespace {

using core::render::Environment;
namespace ref = core::render::reference;
using Clock = std::chrono::steady_clock;

// Times the environment passes on the GPU and in a CPU reference, and pairs the results by pass
// label. Images, environments and the GPU device are made on first use and kept for the whole run,
// so the benchmarks share their inputs. The GPU and CPU benchmarks report their own wall time to
// the library and also store seconds per pass in gpu_times and cpu_times. print_table joins those
// two maps, so it has to run after the benchmarks.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The software adapter, its device, and the renderer made on it.
struct Gpu {
  // Members are destroyed in reverse order, so the renderer goes first and the instance last,
  // after everything made from it.
  gfx::Instance instance;
  gfx::Device device;
  gfx::Queue queue;
  std::optional<core::render::Renderer> renderer;
  double renderer_seconds = 0;
};

// The static is built by the first call only. A run filtered down to CPU benchmarks never calls
// this and so needs no adapter.
Gpu& gpu() {
  static Gpu g = [] {
    Gpu out;
    out.instance = gfx::Instance::create({}).value();
    const gfx::Adapter adapter = out.instance.request_adapter({gfx::PowerPreference::None, true, nullptr}).value();
    // The mask keeps Float32Filterable only if the adapter reports it, so the device request does
    // not ask for a feature the adapter lacks.
    const gfx::Features features = adapter.features() & gfx::Feature::Float32Filterable;
    auto device = adapter.request_device({"bench::ibl", features, gfx::clamp_limits(gfx::Limits{}, adapter.limits())});
    out.device = device.value().first;
    out.queue = device.value().second;
    // The clock runs from before the renderer's creation until after the poll, so renderer_seconds
    // is the cost of the whole renderer and not of the look-up texture alone.
    const auto start = Clock::now();
    out.renderer = core::render::Renderer::create(out.device, out.queue).value();
    (void)out.device.poll(true);
    out.renderer_seconds = seconds_since(start);
    std::printf("Adapter: %s\n", adapter.get_info().name.c_str());
    return out;
  }();
  return g;
}

const char* kSizes[] = {"1k", "4k"};

// The equirectangular image of size 0 (1k, the built-in file when it has
// been made) or 1 (4k).
const scene_ir::scene::IrTexture& image(int size) {
  // Adding an entry to a std::map leaves references to the others valid, so the image returned for
  // one size can still be used after the other is made.
  static std::map<int, scene_ir::scene::IrTexture> images;
  auto it = images.find(size);
  if (it != images.end()) return it->second;
  scene_ir::scene::IrTexture made;
  const std::filesystem::path file = std::filesystem::path(QUODA_ASSETS_DIR) / "builtin/HDRI/machine_shop_01_1k.exr";
  // Only size 0 can come from the file. Without it, the generator makes the image at a width of
  // 1024, so the benchmark also runs before the assets are built.
  if (size == 0 && std::filesystem::exists(file)) {
    made = duviraza::image::load_image_file(filesys::PersistentFile::file_system(file), false).value();
  } else {
    made = tools::make_assets::make_studio_environment(size == 0 ? 1024 : 4096);
  }
  return images.emplace(size, std::move(made)).first->second;
}

Environment& environment(int size) {
  static std::map<int, Environment> environments;
  auto it = environments.find(size);
  if (it != environments.end()) return it->second;
  const auto& img = image(size);
  return environments.emplace(size, Environment::from_equirect({img.width, img.height, img.pixels})).first->second;
}

// Seconds per pass label, for the table.
std::map<std::string, std::map<std::string, double>> gpu_times, cpu_times;

void BM_FromEquirect(benchmark::State& state) {
  const auto& img = image(static_cast<int>(state.range(0)));
  // Calls from_equirect directly, because environment() would hand back its stored result after
  // the first call. The image is loaded before the loop and stays out of the timing.
  for (auto _ : state) benchmark::DoNotOptimize(Environment::from_equirect({img.width, img.height, img.pixels}));
  state.SetLabel(kSizes[state.range(0)]);
}

void BM_GpuPasses(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Environment& env = environment(size);
  Gpu& g = gpu();
  for (auto _ : state) {
    std::vector<core::render::testing::PassTime> times;
    const auto start = Clock::now();
    core::render::testing::process_on_gpu(g.device, g.queue, *g.renderer, env, &times);
    // This is the wall time around the whole call, while the table's total is the sum of the
    // separate pass times, so the two can differ.
    state.SetIterationTime(seconds_since(start));
    for (const auto& t : times) gpu_times[kSizes[size]][t.label] = t.seconds;
  }
  state.SetLabel(kSizes[size]);
}

void BM_CpuPasses(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const Environment& env = environment(size);
  const core::render::IblSettings& s = env.settings;
  for (auto _ : state) {
    auto& times = cpu_times[kSizes[size]];
    const auto start = Clock::now();
    // Building the first cube level counts towards the iteration's time but has no entry in the
    // table, since the pass clock starts after it.
    const ref::CubeLevel cube = ref::environment_level(env);
    auto t = Clock::now();
    // The blurred cube is thrown away: the downsampling below starts from the unblurred cube, so
    // the blur is run only to be timed.
    benchmark::DoNotOptimize(ref::blur(cube, core::render::blur_params(cube.size, s.blur_sigma)));
    times[core::render::blur_pass_labels().pass] = seconds_since(t);
    const std::uint32_t d = core::render::downsampled_face_size(cube.size);
    ref::CubeChain chain;
    for (std::uint32_t i = 0; i < core::render::ibl_mip_count(d); ++i) {
      t = Clock::now();
      // Each level is made from the one before it, and the first from the cube, as the chain is
      // still empty then. The new level is complete before push_back changes the chain, so
      // chain.back() still means the previous level.
      chain.push_back(ref::downsample(i == 0 ? cube : chain.back(), core::render::downsample_params(d, i).face_size));
      times[core::render::downsample_pass_labels(i).pass] = seconds_since(t);
    }
    const std::uint32_t m = core::render::prefiltered_mip_count(s);
    // Every prefiltered level reads the whole chain, so all the downsampling must be finished
    // before this loop.
    for (std::uint32_t i = 0; i < m; ++i) {
      t = Clock::now();
      benchmark::DoNotOptimize(ref::prefilter(chain, core::render::roughness_params(i, m, s, d)));
      // The label is the key that print_table uses to find the CPU time for a GPU pass, so it must
      // equal the GPU side's label exactly.
      times[core::render::roughness_pass_labels(i).pass] = seconds_since(t);
    }
    state.SetIterationTime(seconds_since(start));
  }
  state.SetLabel(kSizes[size]);
}

void BM_BrdfLut(benchmark::State& state) {
  const bool on_gpu = state.range(0) == 0;
  for (auto _ : state) {
    if (on_gpu) {
      // Nothing is run here for the GPU: the time was measured once, when gpu() made the renderer,
      // and is only reported.
      state.SetIterationTime(gpu().renderer_seconds);
      gpu_times["brdf"]["ibl::brdf_lut_compute_pass (with the renderer)"] = gpu().renderer_seconds;
    } else {
      const auto start = Clock::now();
      std::vector<std::array<float, 2>> lut(core::render::kBrdfLutSize * core::render::kBrdfLutSize);
      // Each task writes its own row of the table, so the threads need no lock. The half added to
      // x and y samples at texel centres, which keeps both inputs strictly between 0 and 1.
      tbb::parallel_for(std::uint32_t{0}, core::render::kBrdfLutSize, [&](std::uint32_t y) {
        for (std::uint32_t x = 0; x < core::render::kBrdfLutSize; ++x)
          lut[y * core::render::kBrdfLutSize + x] =
              ref::integrate_brdf((x + 0.5f) / core::render::kBrdfLutSize, (y + 0.5f) / core::render::kBrdfLutSize);
      });
      benchmark::DoNotOptimize(lut.data());
      state.SetIterationTime(seconds_since(start));
      cpu_times["brdf"]["ibl::brdf_lut_compute_pass (with the renderer)"] = seconds_since(start);
    }
  }
  state.SetLabel(on_gpu ? "GPU" : "CPU");
}

BENCHMARK(BM_FromEquirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
// Argument 0 is the GPU and 1 the CPU here, whereas in the other benchmarks the argument picks the
// size, 1k or 4k. With manual time, the library uses what SetIterationTime was given.
BENCHMARK(BM_BrdfLut)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GpuPasses)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CpuPasses)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void print_table() {
  for (const char* group : {"brdf", "1k", "4k"}) {
    const auto& gpu_group = gpu_times[group];
    const auto& cpu_group = cpu_times[group];
    // Looking up a group that was not run creates an empty one, and a group empty on both sides is
    // left out.
    if (gpu_group.empty() && cpu_group.empty()) continue;
    std::printf("\n%-50s %12s %12s %10s\n", group, "GPU ms", "CPU ms", "GPU/CPU");
    double gpu_total = 0, cpu_total = 0;
    for (const auto& [pass, g] : gpu_group) {
      const auto c = cpu_group.find(pass);
      // A pass with no CPU time counts as 0 and prints a ratio of 0.0 instead of dividing by zero.
      // With 0.25 s on the GPU and 0.05 s on the CPU, the row reads 250.0, 50.0 and 5.000.
      const double cpu = c == cpu_group.end() ? 0 : c->second;
      gpu_total += g;
      cpu_total += cpu;
      std::printf("%-50s %12.1f %12.1f %10.3f\n", pass.c_str(), g * 1e3, cpu * 1e3, cpu > 0 ? g / cpu : 0.0);
    }
    std::printf("%-50s %12.1f %12.1f %10.3f\n", "total", gpu_total * 1e3, cpu_total * 1e3,
                cpu_total > 0 ? gpu_total / cpu_total : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // In each entry the GPU benchmark comes first and the CPU one second, with the argument after
  // the slash.
  quoda_bench::RatioReporter reporter({
      {"BM_BrdfLut/0", "BM_BrdfLut/1", "BRDF look-up texture GPU/CPU"},
      {"BM_GpuPasses/0", "BM_CpuPasses/0", "1k passes GPU/CPU"},
      {"BM_GpuPasses/1", "BM_CpuPasses/1", "4k passes GPU/CPU"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_table();
  benchmark::Shutdown();
  return 0;
}
