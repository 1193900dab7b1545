// A new canvas layer changes nothing until it is painted. Added with the
// inspector's New Canvas over painted colour, roughness, metalness and
// height, over an imported model's constants and over both, and set to each
// blend mode, it leaves the composite of every domain, the display
// textures, the viewport's g-buffer texels and the exported files as they
// were; merged down, the stack still composites the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/model/layer/display_tile.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/state/viewport/display_blit.hpp"
#include "core/state/viewport/tests/pick_texel.hpp"
#include "duviraza/image/load.hpp"
#include "ui/panels/layer/tests/layer_test_support.hpp"

namespace ui::layer_test {
namespace {

namespace fs = std::filesystem;
using core::model::layer::BlendMode;
using core::model::layer::CanvasStorage;
using core::model::layer::LayerStackView;
using core::model::layer::PixelKind;
using core::state::viewport::GBufferTexel;
using core::state::viewport::PickTexel;

constexpr std::int32_t kWidth = 8, kHeight = 4;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// The layers under the new one.
enum class Under { PaintedBase, ImportedConstants, PaintedOverImported };

// What a user sees and exports of texture set 0: the composite of domains
// 1 to 4 pixel by pixel, the display textures' two tiles, the viewport's
// g-buffer texels at the texel centres, and every exported file's pixels
// (files by name).
struct Look {
  std::vector<std::vector<Color>> composite;
  std::vector<std::uint32_t> display_color, display_second;
  std::vector<GBufferTexel> viewport;
  std::vector<std::pair<std::string, std::vector<mathlib::Vec4>>> exports;
};

// The pixel kinds of domains 1 to 4.
constexpr PixelKind kKinds[] = {PixelKind::Rgba8, PixelKind::R8, PixelKind::R8, PixelKind::R32F};

// `c` as a canvas of `kind` holds it: written and read by the pixel rules.
Color stored_as(PixelKind kind, Color c) {
  auto canvas = core::model::layer::Canvas::create(kind, 1, 1).value();
  canvas.set_pixel(0, 0, c);
  return canvas.get_pixel(0, 0);
}

// How many entries of `a` and `b` differ (a missing one counts).
template <typename T>
std::size_t changed(const std::vector<T>& a, const std::vector<T>& b) {
  std::size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] == b[i] ? 0 : 1;
  return n;
}

class NewCanvasLayer : public testing::PanelTest {
 protected:
  NewCanvasLayer() : PanelTest(panels::layer::build_layer_inspector) {}

  // A Basic PBR document and a one-channel height domain: the mask, "Color"
  // (ByteColor), "Roughness" and "Metallic" (ByteChannel), "Height"
  // (FloatChannel); one surface showing texture set "Body" of kWidth x
  // kHeight layers `under`, the top one active, and the default export
  // profile.
  void document(Under under) {
    auto& model = state->model;
    model.domains.custom.clear();
    using core::model::Domain;
    model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Albedo));
    model.domains.custom.push_back(Domain::make("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness));
    model.domains.custom.push_back(Domain::make("Metallic", CanvasFormat::ByteChannel, DomainUsage::Metalness));
    model.domains.custom.push_back(Domain::make("Height", CanvasFormat::FloatChannel, DomainUsage::Bump));

    core::model::TextureSet set;
    set.name = "Body";
    set.reference_resolution = {kWidth, kHeight};
    // An imported model's layer: its material's factors as constants.
    if (under != Under::PaintedBase)
      set.layers.push_back(layer_of("Imported", kWidth, kHeight,
                                    {DomainStorage::disabled(), DomainStorage::constant({0.8f, 0.7f, 0.6f, 1.0f}),
                                     DomainStorage::constant({1, 1, 1, 1}), DomainStorage::constant({1, 1, 1, 1}),
                                     DomainStorage::constant({0.5f, 0.5f, 0.5f, 1.0f})}));
    // Painted maps: colour partly see-through, roughness 0.21 on the left
    // and varied on the right, a metal band of 1.0 over columns 2 to 4, and
    // heights below 0 and above 1.
    if (under != Under::ImportedConstants) {
      using Pixel = std::function<Color(std::int32_t, std::int32_t)>;
      auto canvas = [](PixelKind kind, const Pixel& pixel) {
        auto c = core::model::layer::Canvas::create(kind, kWidth, kHeight).value();
        for (std::int32_t y = 0; y < kHeight; ++y)
          for (std::int32_t x = 0; x < kWidth; ++x) c.set_pixel(std::uint64_t(x), std::uint64_t(y), pixel(x, y));
        return DomainStorage::canvas(std::move(c));
      };
      auto grey = [](float v) { return Color{v, v, v, 1.0f}; };
      const Pixel colour = [](std::int32_t x, std::int32_t y) {
        return x % 3 == 0 ? Color{0.1f, 0.2f, 0.05f, 0.5f} : Color{x / 8.0f, y / 4.0f, 0.5f, 1.0f};
      };
      const Pixel roughness = [&](std::int32_t x, std::int32_t y) {
        return grey(x < 4 ? 0.21f : static_cast<float>(x * 30 + y * 7) / 255.0f);
      };
      const Pixel metal = [&](std::int32_t x, std::int32_t) { return grey(x >= 2 && x < 5 ? 1.0f : 0.0f); };
      const Pixel height = [&](std::int32_t x, std::int32_t y) { return grey(0.37f * x - 1.5f * y); };
      set.layers.push_back(layer_of("Paint", kWidth, kHeight,
                                    {DomainStorage::disabled(), canvas(PixelKind::Rgba8, colour),
                                     canvas(PixelKind::R8, roughness), canvas(PixelKind::R8, metal),
                                     canvas(PixelKind::R32F, height)}));
    }
    set.active_layer_idx = set.layers.size() - 1;
    model.texture_sets.clear();
    model.texture_sets.push_back(std::move(set));
    model.surfaces.surfaces.clear();
    model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
    model.surfaces.surfaces.back().texture_set_idx = 0;
    state->apply(editor::GenerateDefaultExportProfile{});
  }

  core::model::TextureSet& body() { return state->model.texture_sets.at(0); }

  // The stack's composite of domains 1 to 4 at the texel centres.
  std::vector<std::vector<Color>> composite() {
    const LayerStackView view = LayerStackView::of_texture_set(body());
    std::vector<float> u(kWidth);
    for (std::int32_t x = 0; x < kWidth; ++x) u[std::size_t(x)] = (static_cast<float>(x) + 0.5f) / kWidth;
    std::vector<std::vector<Color>> out;
    for (std::size_t domain = 1; domain <= 4; ++domain) {
      std::vector<Color> all;
      for (std::int32_t y = 0; y < kHeight; ++y) {
        std::vector<Color> row(kWidth);
        CanvasLayer::sample_uv_row(view, domain, u, (static_cast<float>(y) + 0.5f) / kHeight, 0, y, row);
        all.insert(all.end(), row.begin(), row.end());
      }
      out.push_back(std::move(all));
    }
    return out;
  }

  // Everything a user sees and exports now; the exports go to the folder
  // `name` of the test's tree.
  Look look(const std::string& name) {
    Look l;
    l.composite = composite();

    // The display textures, as the frame fills a marked tile: colour, and
    // roughness and metalness in the second texture.
    const LayerStackView view = LayerStackView::of_texture_set(body());
    const auto slots = state->model.domains.find_usage_slots();
    l.display_color.assign(kPixels, 0xFF000000u);
    l.display_second.assign(kPixels, 0xFF000000u);
    core::model::layer::run_display_tile_job({{0, 0},
                                              kWidth,
                                              0,
                                              kHeight,
                                              {kWidth, kHeight},
                                              &view,
                                              {slots[0], slots[1], slots[2]},
                                              l.display_color,
                                              l.display_second});

    // The viewport: one pixel on each texel's centre.
    std::vector<PickTexel> pick;
    for (std::int32_t y = 0; y < kHeight; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x)
        pick.push_back(core::state::viewport::testing::pick_texel(0, (static_cast<float>(x) + 0.5f) / kWidth,
                                                                  (static_cast<float>(y) + 0.5f) / kHeight));
    l.viewport.resize(kPixels);
    core::state::viewport::compose_gbuffer_texels(pick, l.viewport, kWidth, kHeight, {0, 0, kWidth, kHeight},
                                                  state->model.texture_sets, state->model);

    const fs::path folder = tree.dir("exports/" + name);
    state->apply(editor::ExportAllTextures{filesys::make_shared_path(folder)});
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      auto picture = duviraza::image::load_image_file(filesys::PersistentFile::file_system(file), false);
      EXPECT_TRUE(picture.has_value()) << file;
      l.exports.emplace_back(file.filename().string(), picture ? picture->pixels : std::vector<mathlib::Vec4>{});
    }
    EXPECT_EQ(l.exports.size(), 4u) << "one file per domain";
    return l;
  }

  // Fails the test for every part of `after` that differs from `before`.
  static void expect_same(const Look& before, const Look& after, const std::string& what) {
    static const char* const kDomainNames[] = {"Color", "Roughness", "Metallic", "Height"};
    for (std::size_t d = 0; d < before.composite.size(); ++d)
      EXPECT_EQ(changed(before.composite[d], after.composite.at(d)), 0u)
          << what << ": composite pixels of " << kDomainNames[d] << " changed";
    EXPECT_EQ(changed(before.display_color, after.display_color), 0u) << what << ": display colour texels changed";
    EXPECT_EQ(changed(before.display_second, after.display_second), 0u)
        << what << ": display roughness and metalness texels changed";
    EXPECT_EQ(changed(before.viewport, after.viewport), 0u) << what << ": viewport texels changed";
    ASSERT_EQ(before.exports.size(), after.exports.size()) << what;
    for (std::size_t f = 0; f < before.exports.size(); ++f) {
      EXPECT_EQ(before.exports[f].first, after.exports[f].first) << what;
      EXPECT_EQ(changed(before.exports[f].second, after.exports[f].second), 0u)
          << what << ": exported pixels of " << before.exports[f].first << " changed";
    }
  }
};

TEST_F(NewCanvasLayer, ChangesNothingSeenOrExportedInAnyBlendModeNorOnceMergedDown) {
  struct Row {
    const char* name;
    Under under;
  };
  const Row rows[] = {{"painted base", Under::PaintedBase},
                      {"imported constants", Under::ImportedConstants},
                      {"painted over imported", Under::PaintedOverImported}};
  for (const Row& r : rows) {
    for (const BlendMode mode : mathlib::color::kAllBlendModes) {
      const std::string what = std::string(r.name) + ", " + std::string(mathlib::color::blend_mode_name(mode));
      SCOPED_TRACE(what);
      document(r.under);
      const std::size_t below = body().layers.size();
      const Look before = look(what + " before");

      click("inspector.layer.new_canvas");
      ASSERT_EQ(body().layers.size(), below + 1);
      ASSERT_EQ(body().active_layer_idx, below) << "the new layer lies on top";
      state->apply(editor::SetLayerBlendMode{0, below, mode});
      ASSERT_EQ(body().layers[below].blend_mode, mode);
      expect_same(before, look(what + " added"), what);

      // Merged down: domain by domain into the layer below, which keeps its
      // storages; over layer 0 the two are flattened into canvases, which
      // hold what was seen by the pixel rules (a constant's colour rounded
      // to bytes).
      state->apply(editor::MergeLayerDown{0, below});
      ASSERT_EQ(body().layers.size(), below);
      const auto merged = composite();
      for (std::size_t d = 0; d < merged.size(); ++d) {
        std::vector<Color> expected = before.composite[d];
        if (below == 1)
          for (Color& c : expected) c = stored_as(kKinds[d], c);
        EXPECT_EQ(changed(expected, merged[d]), 0u) << what << ": merged composite of domain " << d + 1;
      }
    }
  }
}

// What the new layer holds: a canvas for colour, nothing for a channel
// domain and for the mask, as the inspector's cards show.
TEST_F(NewCanvasLayer, HoldsACanvasForColourAndNothingForChannelsOrTheMask) {
  document(Under::PaintedBase);
  click("inspector.layer.new_canvas");
  const CanvasLayer& added = body().layers.at(1);
  ASSERT_EQ(added.domain_storages.size(), 5u);
  EXPECT_TRUE(added.domain_storages[0].is_disabled()) << "the mask";
  const CanvasStorage* colour = added.domain_storages[1].canvas();
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->kind(), PixelKind::Rgba8);
  EXPECT_EQ(colour->get_pixel(3, 2), (Color{0, 0, 0, 0})) << "transparent";
  for (std::size_t d = 2; d <= 4; ++d) EXPECT_TRUE(added.domain_storages[d].is_disabled()) << "domain " << d;
}

}  // namespace
}  // namespace ui::layer_test
