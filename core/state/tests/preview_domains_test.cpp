// The domains a tool's preview does not paint, as the core state shows them:
// while a tool previews its paint in a panel, every other domain shows as the
// document holds it (pixel for pixel), and the domains it paints show the
// preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state/tests/display_fixtures.hpp"

namespace core::state {
namespace {

namespace editor = core::state::editor;
using display_fixture::GpuToolPreview;
using viewport::GBufferTexel;

// The panel of `GpuToolPreview` over a document with a metalness, a
// roughness and a height domain besides the colour, none of them edited:
// the layer under the active one ("Base", grey) holds a metal band down the
// plane, a roughness ramp and a constant height. The stacks differ in the
// layer the tools paint: the base itself, or a new layer over it whose
// other domains hold nothing, or a layer over it whose half-transparent
// mask weighs its own metalness and roughness.
class GpuPreviewDomains : public GpuToolPreview {
 protected:
  enum class Stack { BandOnTheActiveLayer, BandUnderAnEmptyLayer, BandUnderAMaskedLayer };
  static constexpr std::size_t kMetal = 2, kRough = 3, kHeight = 4;

  void SetUp() override {
    GpuToolPreview::SetUp();
    if (HasFatalFailure()) return;
    auto& domains = state->model.domains.custom;
    domains.push_back(model::Domain::make("Metallic", model::CanvasFormat::ByteChannel, model::DomainUsage::Metalness));
    domains.push_back(model::Domain::make("Roughness", model::CanvasFormat::ByteChannel, model::DomainUsage::Roughness));
    domains.push_back(model::Domain::make("Height", model::CanvasFormat::FloatChannel, model::DomainUsage::Bump));
  }

  // The texture set's layers made anew as `stack` has them (what a tool
  // painted is gone), the top one active, and shown.
  void build(Stack stack) {
    using model::layer::DomainStorage;
    using model::layer::PixelKind;
    auto r8 = [](auto value) {
      auto c = tool::fixture::canvas(PixelKind::R8, 16, 16);
      for (std::uint64_t y = 0; y < 16; ++y)
        for (std::uint64_t x = 0; x < 16; ++x) {
          const float v = value(x, y);
          c.set_pixel(x, y, {v, v, v, 1.0f});
        }
      return DomainStorage::canvas(std::move(c));
    };
    model::TextureSet& set = state->model.texture_sets[0];
    set.layers.resize(1);
    model::layer::CanvasLayer& base = set.layers[0];
    base.domain_storages.resize(5);
    auto grey = tool::fixture::canvas(PixelKind::Rgba8, 16, 16);
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) grey.set_pixel(x, y, {0.5f, 0.5f, 0.5f, 1.0f});
    base.domain_storages[1] = DomainStorage::canvas(std::move(grey));
    base.domain_storages[kMetal] = r8([](std::uint64_t x, std::uint64_t) { return x >= 5 && x < 9 ? 1.0f : 0.0f; });
    base.domain_storages[kRough] = r8([](std::uint64_t, std::uint64_t y) { return 0.1f + 0.05f * static_cast<float>(y); });
    base.domain_storages[kHeight] = DomainStorage::constant({0.5f, 0.5f, 0.5f, 1.0f});
    set.active_layer_idx = 0;
    if (stack != Stack::BandOnTheActiveLayer) {
      model::layer::CanvasLayer top;
      top.name = "Top";
      top.resolution = {16, 16};
      top.domain_storages.resize(5);
      // A grey glaze the filter can turn red.
      auto glaze = tool::fixture::canvas(PixelKind::Rgba8, 16, 16);
      for (std::uint64_t y = 0; y < 16; ++y)
        for (std::uint64_t x = 0; x < 16; ++x) glaze.set_pixel(x, y, {0.4f, 0.4f, 0.4f, 0.8f});
      top.domain_storages[1] = DomainStorage::canvas(std::move(glaze));
      if (stack == Stack::BandUnderAMaskedLayer) {
        top.domain_storages[0] = r8([](std::uint64_t, std::uint64_t y) { return y < 8 ? 1.0f : 0.25f; });
        top.domain_storages[kMetal] = DomainStorage::constant({0.6f, 0.6f, 0.6f, 1.0f});
        top.domain_storages[kRough] = r8([](std::uint64_t x, std::uint64_t) { return x < 8 ? 0.9f : 0.2f; });
      }
      set.layers.push_back(std::move(top));
      set.active_layer_idx = 1;
    }
    show_all();
  }

  // The whole panel drawn and composed again, and shown.
  void show_all() {
    viewport::queue_whole_viewport(viewport(), true);
    apply(editor::SetSceneInspectorTab{1});
  }

  // Pixels whose metalness, roughness or height differ from `before`, with
  // the first few named.
  static int material_changes(const std::vector<GBufferTexel>& before, const std::vector<GBufferTexel>& now,
                              std::string& named) {
    if (before.size() != now.size()) {
      named = "the panel changed size";
      return static_cast<int>(std::max(before.size(), now.size()));
    }
    int n = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
      const GBufferTexel& a = before[i];
      const GBufferTexel& b = now[i];
      if (a.metalness == b.metalness && a.roughness == b.roughness && a.bump == b.bump) continue;
      if (++n <= 4)
        named += " pixel " + std::to_string(i % 48) + "," + std::to_string(i / 48) + ": metal " +
                 std::to_string(a.metalness) + " -> " + std::to_string(b.metalness) + ", rough " +
                 std::to_string(a.roughness) + " -> " + std::to_string(b.roughness) + ", height " +
                 std::to_string(a.bump) + " -> " + std::to_string(b.bump) + ";";
    }
    return n;
  }
  static int metal_pixels(const std::vector<GBufferTexel>& texels) {
    int n = 0;
    for (const GBufferTexel& t : texels) n += t.metalness > 200;
    return n;
  }
};

// While every tool that shows a preview holds the button (and after its
// release), the panel shows the metalness, roughness and height that the
// document holds, pixel for pixel: the tools paint only the colour. The
// colour they paint shows in the preview. In the 3D and the UV panel, with
// the mirror symmetry off and on.
TEST_F(GpuPreviewDomains, APreviewShowsTheDomainsItDoesNotPaintAsTheDocumentHoldsThem) {
  using Phase = toolkit::core::PointerPhase;
  struct Gesture {
    const char* name;
    editor::ToolKind tool;
    std::vector<mathlib::Vec2> path;  // the press, then moves
  };
  const Gesture gestures[] = {
      {"gradient", editor::ToolKind::Gradient, {{14, 18}, {19, 18}, {24, 18}, {29, 18}}},
      {"fill", editor::ToolKind::Fill, {{24, 18}, {26, 18}}},
      {"filter", editor::ToolKind::Filter, {{14, 18}, {18, 18}, {22, 18}, {26, 18}, {30, 18}}},
      {"shape clip", editor::ToolKind::ShapeClip, {{15, 9}, {33, 9}, {33, 27}, {15, 27}, {15, 10}}},
      {"stamp", editor::ToolKind::Stamp, {{24, 18}, {27, 18}, {30, 18}}},
      {"decal", editor::ToolKind::Decal, {{20, 18}, {24, 18}}},
      {"paint brush", editor::ToolKind::PaintBrush, {{12, 18}, {16, 18}, {20, 18}, {24, 18}, {28, 18}}},
      {"smudge brush", editor::ToolKind::SmudgeBrush, {{12, 18}, {16, 18}, {20, 18}, {24, 18}}},
  };
  struct Setting {
    const char* name;
    Stack stack;
    model::ViewportSceneContent content;
    bool symmetry;
  };
  const Setting settings[] = {
      {"band under an empty layer, 3D", Stack::BandUnderAnEmptyLayer, model::ViewportSceneContent::Scene3d, false},
      {"band on the active layer, 3D", Stack::BandOnTheActiveLayer, model::ViewportSceneContent::Scene3d, false},
      {"band under a masked layer, 3D", Stack::BandUnderAMaskedLayer, model::ViewportSceneContent::Scene3d, false},
      {"band under an empty layer, 3D, symmetry", Stack::BandUnderAnEmptyLayer, model::ViewportSceneContent::Scene3d,
       true},
      {"band under an empty layer, UV", Stack::BandUnderAnEmptyLayer, model::ViewportSceneContent::Uv2d, false},
  };
  state->editor.global_tool_state.radius[0].set(0.15f);
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    build(setting.stack);
    apply(editor::SelectSurface{0});
    apply(editor::SetSymmetry{0, 0, setting.symmetry});
    apply(editor::SetPanelContent{0, setting.content});
    if (setting.content == model::ViewportSceneContent::Uv2d) {
      apply(editor::FrameScene{0});
      for (int i = 0; i < 40; ++i) (void)state->tick(0.01, {});
    }
    show_all();
    const std::vector<GBufferTexel> document = viewport().cpu_texels.texels;
    ASSERT_GT(metal_pixels(document), 30) << "the band on screen";
    ASSERT_EQ(red_texels(), 0);
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(g.name);
      apply(editor::SelectTool{g.tool});
      pointer(g.path[0].x, g.path[0].y, Phase::Down);
      for (std::size_t k = 1; k < g.path.size(); ++k) pointer(g.path[k].x, g.path[k].y, Phase::Move);
      std::string named;
      EXPECT_EQ(material_changes(document, viewport().cpu_texels.texels, named), 0)
          << "while the button is held:" << named;
      if (g.tool != editor::ToolKind::SmudgeBrush) {
        EXPECT_GT(red_texels(), 0) << "the colour previews";
      }
      pointer(g.path.back().x, g.path.back().y, Phase::Up);
      named.clear();
      EXPECT_EQ(material_changes(document, viewport().cpu_texels.texels, named), 0) << "after the release:" << named;
      build(setting.stack);
    }
  }
}

// A preview that paints the metalness, or the mask of the layer over the
// band, shows in the panel's metalness while the button is held, about as
// the release then commits it; with the colour not edited the colour shown
// stays as the document holds it.
TEST_F(GpuPreviewDomains, APreviewOfTheMetalnessOrTheMaskShowsInTheMetalness) {
  using Phase = toolkit::core::PointerPhase;
  struct Case {
    const char* name;
    Stack stack;
    std::size_t domain;  // the one domain edited, in white
    bool colour_kept;
  };
  const Case cases[] = {
      {"metalness", Stack::BandUnderAnEmptyLayer, kMetal, true},
      {"metalness on the active layer", Stack::BandOnTheActiveLayer, kMetal, true},
      {"mask", Stack::BandUnderAMaskedLayer, 0, false},
  };
  const std::vector<mathlib::Vec2> drag = {{14, 18}, {19, 18}, {24, 18}, {29, 18}};
  auto& domains = state->model.domains;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.stack);
    if (c.stack != Stack::BandOnTheActiveLayer) {
      // The layer over the band holds a metalness canvas to paint.
      auto& top = state->model.texture_sets[0].layers[1];
      if (c.domain == kMetal)
        top.domain_storages[kMetal] =
            model::layer::DomainStorage::canvas(tool::fixture::canvas(model::layer::PixelKind::R8, 16, 16));
      show_all();
    }
    domains.custom[0].edit_enabled = false;
    model::Domain& edited = c.domain == 0 ? domains.mask : domains.custom[c.domain - 1];
    edited.edit_enabled = true;
    edited.paint_color.borrow_mut()->primary.set(mathlib::color::PickedColor({1, 1, 1, 1}));
    const std::vector<GBufferTexel> document = viewport().cpu_texels.texels;
    apply(editor::SelectTool{editor::ToolKind::Gradient});
    pointer(drag[0].x, drag[0].y, Phase::Down);
    for (std::size_t k = 1; k < drag.size(); ++k) pointer(drag[k].x, drag[k].y, Phase::Move);
    const std::vector<GBufferTexel> held = viewport().cpu_texels.texels;
    pointer(drag.back().x, drag.back().y, Phase::Up);
    const std::vector<GBufferTexel>& released = viewport().cpu_texels.texels;
    ASSERT_EQ(held.size(), document.size());
    ASSERT_EQ(released.size(), document.size());
    int previewed = 0, committed_apart = 0, colours_changed = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
      previewed += std::abs(held[i].metalness - document[i].metalness) > 16;
      committed_apart += std::abs(held[i].metalness - released[i].metalness) > 8;
      colours_changed += held[i].color != document[i].color;
    }
    EXPECT_GT(previewed, 100) << "pixels whose metalness the preview changed";
    EXPECT_LT(committed_apart, 20) << "pixels the release showed otherwise";
    if (c.colour_kept) {
      EXPECT_EQ(colours_changed, 0);
    }
    edited.edit_enabled = false;
    domains.custom[0].edit_enabled = true;
  }
}

}  // namespace
}  // namespace core::state
