#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "codec_samples.hpp"
#include "core/model/layer/display_tile.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "editor_test_support.hpp"

// A document of finite values keeps them finite through the layer stack:
// composites in every blend mode of the largest floats of both signs (a
// float file's infinities as read), of values from 1e19 to 1e30 and of
// colour over vanishing alphas, their display tiles, the layer merged down
// and the stack collapsed, and the OpenEXR and float TIFF exports of colour
// and height. Where the exact value passes a float's range it is the
// largest float of its sign.
namespace editor_test {
namespace {

using core::model::ChannelPolicty;
using core::model::ExportChannel;
using core::model::ExportTexture;
using core::model::ImageFormat;
using core::model::layer::BlendMode;
using core::model::layer::LayerStackEntry;
using core::model::layer::LayerStackView;

constexpr float kMax = std::numeric_limits<float>::max();

// Column by column, the lower and the upper layer's colour (premultiplied;
// a height layer takes the red).
struct Column {
  Color lower, upper;
};
const Column kColumns[] = {
    {{kMax, kMax, kMax, 1}, {kMax, kMax, kMax, 1}},
    // An OpenEXR's +inf at alpha 0.5 over another: colour multiplied by
    // alpha as the file holds it.
    {{kMax, kMax, kMax, 1}, {kMax, kMax, kMax, 0.5f}},
    {{-kMax, -kMax, -kMax, 1}, {kMax, kMax, kMax, 1}},
    {{kMax, -kMax, kMax, 1}, {-kMax, kMax, 0, 1}},
    {{1e19f, 3e19f, -1e19f, 1}, {3e19f, 1e19f, 1e19f, 1}},
    {{1e30f, 1e25f, -1e30f, 1}, {-5e29f, 5e29f, 0.1f, 0.5f}},
    {{0.5f, 0.5f, 0.5f, 1e-40f}, {0.5f, 0.5f, 0.5f, 1}},
    {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1e-40f}},
    {{0.5f, 0.5f, 0.5f, 1e-30f}, {0.375f, 0.25f, 0.125f, 0.5f}},
    {{0.2f, 0.4f, 0.6f, 1}, {0.3f, 0.2f, 0.1f, 0.5f}},
};
constexpr std::int32_t kWidth = static_cast<std::int32_t>(std::size(kColumns));

bool finite(const Color& c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

std::string describe(const Color& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

class FiniteComposite : public EditorTest {
 protected:
  // Domains: the mask, "Paint" (FloatColor), "Height" (FloatChannel). One
  // texture set per blend mode: an empty bottom layer, the lower layer
  // (Mix) and the upper layer in that mode at opacity 0.8, each kWidth x 1.
  void SetUp() override {
    EditorTest::SetUp();
    add_custom_domain("Paint", CanvasFormat::FloatColor, DomainUsage::Color);
    add_custom_domain("Height", CanvasFormat::FloatChannel, DomainUsage::Bump);
    for (BlendMode mode : mathlib::color::kAllBlendModes) {
      std::vector<CanvasLayer> layers;
      layers.push_back(layer_of("Bottom", kWidth, 1, std::vector<DomainStorage>(3)));
      for (bool upper : {false, true}) {
        auto colour = [&](std::int32_t x, std::int32_t) {
          const Column& c = kColumns[x];
          return upper ? c.upper : c.lower;
        };
        CanvasLayer l = layer_of(upper ? "Upper" : "Lower", kWidth, 1,
                                 {DomainStorage::disabled(), DomainStorage::canvas(canvas_of(PixelKind::Rgba32F, kWidth, 1, colour)),
                                  DomainStorage::canvas(canvas_of(PixelKind::R32F, kWidth, 1, colour))});
        l.blend_mode = upper ? mode : BlendMode::Mix;
        l.blend_factor = upper ? 0.8f : 1.0f;
        layers.push_back(std::move(l));
      }
      model.texture_sets.push_back(set_of(std::move(layers), 2));
    }
  }

  // The stack of texture set `s` as the exports and the display see it.
  LayerStackView view_of(std::size_t s) const {
    LayerStackView v;
    for (const CanvasLayer& l : model.texture_sets[s].layers) v.entries.push_back(LayerStackEntry::of_layer(l));
    return v;
  }

  // An active export of texture set `s`: the paint domain's colour and
  // alpha, or the height alone.
  void add_export(std::size_t s, std::string name, ImageFormat format, bool height) {
    ExportTexture t;
    t.texture_set = s;
    t.name_format = core::model::SharedText(std::move(name));
    t.file_format.set(format);
    t.channel_policy.set(height ? ChannelPolicty::SingleChannel : ChannelPolicty::RGBAChannels);
    t.resolution_policy.set(core::model::ResultionPolicy::LargestLayer);
    t.active.set(true);
    if (height)
      t.channels = {ExportChannel{2, 0}, std::nullopt, std::nullopt, std::nullopt};
    else
      t.channels = {ExportChannel{1, 0}, ExportChannel{1, 1}, ExportChannel{1, 2}, ExportChannel{1, 3}};
    model.export_profile.textures.push_back(std::move(t));
  }
};

TEST_F(FiniteComposite, StackMergeAndExportsOfFiniteValuesAreFinite) {
  const std::size_t modes = mathlib::color::kAllBlendModes.size();
  std::vector<float> u(kWidth);
  for (std::int32_t x = 0; x < kWidth; ++x) u[static_cast<std::size_t>(x)] = (x + 0.5f) / kWidth;

  // The composite of each stack, colour and height, and its display tile.
  std::vector<std::vector<Color>> composites(modes);
  for (std::size_t s = 0; s < modes; ++s) {
    const std::string mode(mathlib::color::blend_mode_name(mathlib::color::kAllBlendModes[s]));
    const LayerStackView v = view_of(s);
    for (std::size_t domain : {1u, 2u}) {
      std::vector<Color> row(kWidth);
      CanvasLayer::sample_uv_row(v, domain, u, 0.5f, 0, 0, row);
      for (std::int32_t x = 0; x < kWidth; ++x)
        EXPECT_TRUE(finite(row[static_cast<std::size_t>(x)]))
            << mode << " domain " << domain << " column " << x << ": " << describe(row[static_cast<std::size_t>(x)]);
      if (domain == 1) composites[s] = row;
    }
    std::vector<std::uint32_t> tile(kWidth), second(kWidth);
    core::model::layer::run_display_tile_job({{0, 0}, kWidth, 0, 1, {kWidth, 1}, &v, {1, 2, std::nullopt}, tile, second});
    for (std::int32_t x = 0; x < kWidth; ++x)
      EXPECT_EQ(tile[static_cast<std::size_t>(x)], core::model::layer::pack_color_rgba8(composites[s][static_cast<std::size_t>(x)]))
          << mode << " column " << x;
  }
  // Known answers. Mix: 0.8 x 1.5 of the largest float is held; multiply:
  // the largest float squared is held; 0.5 under an alpha of 1e-40 blends
  // as 0.5 (as held), weighing nothing: grey stays grey; screen: max + max
  // - max^2, far below the range.
  struct Known {
    BlendMode mode;
    std::int32_t column;
    Color want;
    std::uint32_t shown;
  };
  const Known known[] = {
      {BlendMode::Mix, 1, {kMax, kMax, kMax, 1}, 0xFFFFFFFFu},
      {BlendMode::Multiply, 0, {kMax, kMax, kMax, 1}, 0xFFFFFFFFu},
      {BlendMode::Multiply, 1, {kMax, kMax, kMax, 1}, 0xFFFFFFFFu},
      {BlendMode::Multiply, 7, {0.5f, 0.5f, 0.5f, 1}, 0xFF808080u},
      {BlendMode::Screen, 0, {-kMax, -kMax, -kMax, 1}, 0xFF000000u},
  };
  for (const Known& k : known) {
    const auto s = static_cast<std::size_t>(k.mode);
    const Color got = composites[s][static_cast<std::size_t>(k.column)];
    EXPECT_EQ(got, k.want) << mathlib::color::blend_mode_name(k.mode) << " column " << k.column << ": " << describe(got);
  }

  // The exports, read back with the codec library.
  std::filesystem::create_directories(tmp_ / "out");
  for (std::size_t s = 0; s < modes; ++s) {
    const std::string mode(mathlib::color::blend_mode_name(mathlib::color::kAllBlendModes[s]));
    add_export(s, mode + " paint exr", ImageFormat::Exr, false);
    add_export(s, mode + " paint tiff", ImageFormat::Tiff, false);
    add_export(s, mode + " height exr", ImageFormat::Exr, true);
    add_export(s, mode + " height tiff", ImageFormat::Tiff, true);
  }
  dispatch(ExportAllTextures{filesys::make_shared_path(tmp_ / "out")});
  ASSERT_EQ(last_message(), "Exported " + std::to_string(4 * modes) + " textures");
  for (const auto& entry : std::filesystem::directory_iterator(tmp_ / "out")) {
    const auto back = read_stored_samples(entry.path());
    ASSERT_EQ(back.pixels.size(), static_cast<std::size_t>(kWidth)) << entry.path();
    for (std::size_t x = 0; x < back.pixels.size(); ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(std::isfinite(back.pixels[x][c])) << entry.path().filename() << " column " << x << " channel " << c;
  }

  // The upper layer merged into the lower, then everything collapsed into
  // one bottom layer: the merge composites texel by texel, the collapse
  // flattens the stack.
  for (std::size_t s = 0; s < modes; ++s) {
    const std::string mode(mathlib::color::blend_mode_name(mathlib::color::kAllBlendModes[s]));
    dispatch(MergeLayerDown{s, 2});
    ASSERT_EQ(model.texture_sets[s].layers.size(), 2u) << mode;
    auto check = [&](const char* what) {
      const CanvasLayer& l = model.texture_sets[s].layers.back();
      for (std::size_t domain : {1u, 2u}) {
        const CanvasStorage* canvas = l.domain_storages[domain].canvas();
        ASSERT_NE(canvas, nullptr) << mode << " " << what;
        for (std::int32_t x = 0; x < kWidth; ++x) {
          const Color c = canvas->get_pixel(static_cast<std::uint64_t>(x), 0);
          EXPECT_TRUE(finite(c)) << mode << " " << what << " domain " << domain << " column " << x << ": "
                                 << describe(c);
        }
      }
      for (const Known& k : known) {
        if (static_cast<std::size_t>(k.mode) != s) continue;
        EXPECT_EQ(l.domain_storages[1].canvas()->get_pixel(static_cast<std::uint64_t>(k.column), 0), k.want)
            << mode << " " << what << " column " << k.column;
      }
    };
    check("merged down");
    dispatch(CollapseAllBelow{s, 1});
    ASSERT_EQ(model.texture_sets[s].layers.size(), 1u) << mode;
    check("collapsed");
  }
}

}  // namespace
}  // namespace editor_test
