/*
 * Checks how a stack of layers is composed into one colour at a texture coordinate and a display
 * pixel. The first tests build tiny stacks with layer_of and view_of and compare single samples
 * with values worked out by hand. The later ones take the single sample as the reference and
 * require rows, scattered points and display tiles to give the same result, mostly byte for byte.
 * Domain 0 is the mask domain throughout and domain 1 the colour. Views hold pointers to layers,
 * so the layers must stay alive and in place while a view is used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <tbb/task_arena.h>

#include "core/model/layer/display_tile.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/model/texture_set.hpp"

namespace core::model::layer {
namespace {

using mathlib::color::BlendMode;

// The result of create is dereferenced directly, so kind and size must be ones it accepts; the
// tests below go down to 0 x 0.
CanvasStorage canvas(PixelKind kind, std::int32_t w, std::int32_t h) { return *Canvas::create(kind, w, h); }

// A layer of one colour domain (index 1) with a Disabled mask.
CanvasLayer layer_of(DomainStorage colour, mathlib::IVec2 resolution = {4, 4}) {
  CanvasLayer l;
  l.resolution = resolution;
  l.domain_storages = {DomainStorage::disabled(), std::move(colour)};
  return l;
}

// The first layer given is the bottom of the stack. The entries point at the caller's layers, so
// pass layers that outlive the view.
LayerStackView view_of(std::initializer_list<const CanvasLayer*> layers) {
  LayerStackView v;
  for (const CanvasLayer* l : layers) v.entries.push_back(LayerStackEntry::of_layer(*l));
  return v;
}

// Samples as display pixel (0, 0), which matters only to override entries; u and w are the two
// texture coordinates. The default domain 1 is where layer_of puts the colour.
Color sample(const LayerStackView& v, float u, float w = 0.5f, std::size_t domain = 1) {
  return CanvasLayer::sample_uv(v, domain, u, w, 0, 0);
}

TEST(LayerSample, EmptyStackIsTransparent) {
  LayerStackView empty;
  // The default Color has all four channels at 0. The second check asks for the mask domain, which
  // has no active layer to read here.
  EXPECT_EQ(sample(empty, 0.3f), (Color{}));
  EXPECT_EQ(sample(empty, 0.3f, 0.5f, 0), (Color{}));
}

TEST(LayerSample, UvPicksTheNearestTexelWrappingIntoTheCanvas) {
  // Texel x of a 4 x 1 R32F canvas holds x / 10.
  CanvasStorage c = canvas(PixelKind::R32F, 4, 1);
  for (int x = 0; x < 4; ++x) c.set_pixel(x, 0, {x / 10.0f, 0, 0, 1});
  CanvasLayer l = layer_of(DomainStorage::canvas(c), {4, 1});
  LayerStackView v = view_of({&l});
  struct Row {
    float u;
    float texel;
  };
  // The expected texel is round(u * 4 - 0.5), kept within 0 to 3. For u = 0.75 that is round(2.5)
  // = 3, as halves round away from zero; for 0.99 it is round(3.46) = 3. For u = 1 the result 4 is
  // held at 3, and for u = 0 the result -1 is held at 0. NaN must land on the first texel.
  const Row rows[] = {
      {0.0f, 0.0f},   {1.0f, 0.3f},    // a whole number other than 0 is the last column
      {0.125f, 0.0f}, {0.375f, 0.1f},  // round(0.0) and round(1.0)
      {-0.25f, 0.3f}, {0.75f, 0.3f},   // -0.25 wraps to 0.75
      {2.0f, 0.3f},   {0.99f, 0.3f},  {NAN, 0.0f},
  };
  // Exact equality is fair here: R32F keeps the float as given, and 3 / 10.0f is the same float as
  // 0.3f.
  for (const Row& r : rows) EXPECT_EQ(sample(v, r.u).r, r.texel) << "u = " << r.u;
}

TEST(LayerSample, OneChannelLayerComposesAsOpaqueGrey) {
  CanvasStorage c = canvas(PixelKind::R8, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) c.set_pixel(x, y, {0.4f, 0, 0, 1});
  CanvasLayer l = layer_of(DomainStorage::canvas(c));
  // 0.4 is stored in 8 bits as 0.4 * 255 = 102. Reading it back gives 102 * kByteToUnit, which the
  // single channel spreads over red, green and blue with alpha 1.
  float x = 102 * kByteToUnit;
  EXPECT_EQ(sample(view_of({&l}), 0.6f), (Color{x, x, x, 1}));
}

TEST(LayerSample, MaskAndOpacityWeighTheLayer) {
  const Color white{1, 1, 1, 1};
  struct Row {
    const char* name;
    DomainStorage mask;
    float blend_factor;
    Color expected;
  };
  CanvasStorage mask_canvas = canvas(PixelKind::Rgba8, 4, 4);
  // Only the first channel separates the halves, 0 on the left and 1 on the right. The others hold
  // 0.9 everywhere, so a weight taken from the wrong channel would show in the result.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) mask_canvas.set_pixel(x, y, {x < 2 ? 0.0f : 1.0f, 0.9f, 0.9f, 0.9f});
  // Colours are premultiplied, so a weight scales alpha together with the other channels: white
  // under mask 0.5 and opacity 0.5 becomes 0.25 in all four. The constant masks carry different
  // values in the other channels to show that red alone is the weight.
  const Row rows[] = {
      {"disabled mask weighs 1", DomainStorage::disabled(), 1.0f, white},
      {"constant mask of 0.5 halves", DomainStorage::constant({0.5f, 0.1f, 0.1f, 0.1f}), 1.0f, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"opacity 0 removes", DomainStorage::disabled(), 0.0f, {}},
      {"opacity and mask multiply", DomainStorage::constant({0.5f, 0, 0, 0}), 0.5f, {0.25f, 0.25f, 0.25f, 0.25f}},
      {"canvas mask reads its first channel", DomainStorage::canvas(mask_canvas), 1.0f, white},
  };
  for (const Row& r : rows) {
    CanvasLayer l = layer_of(DomainStorage::constant(white));
    l.domain_storages[0] = r.mask;
    l.blend_factor = r.blend_factor;
    // u = 0.9 picks column round(3.1) = 3, in the right half of the mask canvas, where the weight
    // is 1.
    EXPECT_EQ(sample(view_of({&l}), 0.9f), r.expected) << r.name;
  }
  CanvasLayer masked = layer_of(DomainStorage::constant(white));
  masked.domain_storages[0] = DomainStorage::canvas(mask_canvas);
  // u = 0.1 picks column 0, where the mask canvas is 0.
  EXPECT_EQ(sample(view_of({&masked}), 0.1f), (Color{})) << "left half masked out";
}

TEST(LayerSample, LayersBlendBottomFirstWithTheirModes) {
  const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  struct Row {
    BlendMode mode;
    Color top;
    float expected;  // every colour channel; alpha stays 1
  };
  // With both alphas at 1 the rows reduce to the plain blend formulas: Screen is 0.5 + 0.5 - 0.25
  // = 0.75, Exclusion is 0.5 + 0.5 - 2 * 0.25 = 0.5 and Difference is 0.75 - 0.5 = 0.25. The
  // second Mix row adds 0.1 as it is, because it is already premultiplied, to 0.5 * (1 - 0.5),
  // which gives 0.35.
  const Row rows[] = {
      {BlendMode::Mix, {0.2f, 0.2f, 0.2f, 1.0f}, 0.2f},
      {BlendMode::Mix, {0.1f, 0.1f, 0.1f, 0.5f}, 0.35f},  // premultiplied half over grey
      {BlendMode::Multiply, grey, 0.25f},
      {BlendMode::Screen, grey, 0.75f},
      {BlendMode::Darken, {0.2f, 0.2f, 0.2f, 1.0f}, 0.2f},
      {BlendMode::Lighten, {0.2f, 0.2f, 0.2f, 1.0f}, 0.5f},
      {BlendMode::Difference, {0.75f, 0.75f, 0.75f, 1.0f}, 0.25f},
      {BlendMode::Exclusion, grey, 0.5f},
  };
  CanvasLayer bottom = layer_of(DomainStorage::constant(grey));
  for (const Row& r : rows) {
    CanvasLayer top = layer_of(DomainStorage::constant(r.top));
    top.blend_mode = r.mode;
    // The mode of the upper layer decides how it joins what lies under it, so it is set on top and
    // not on bottom.
    Color c = sample(view_of({&bottom, &top}), 0.5f);
    EXPECT_FLOAT_EQ(c.r, r.expected) << static_cast<int>(r.mode);
    EXPECT_FLOAT_EQ(c.a, 1.0f) << static_cast<int>(r.mode);
  }
}

TEST(LayerSample, DisabledStorageLeavesTheStackBelow) {
  CanvasLayer bottom = layer_of(DomainStorage::constant({0, 1, 0, 1}));
  // Disabled means different things by domain: as a mask it weighs 1, but as a colour it adds
  // nothing, so the green below must come through unchanged.
  CanvasLayer none = layer_of(DomainStorage::disabled());
  EXPECT_EQ(sample(view_of({&bottom, &none}), 0.5f), (Color{0, 1, 0, 1}));
}

TEST(LayerSample, MaskDomainIsTheActiveLayerAlone) {
  CanvasLayer a = layer_of(DomainStorage::constant({1, 0, 0, 1}));
  a.domain_storages[0] = DomainStorage::constant({0.25f, 0.5f, 0.75f, 1.0f});
  CanvasLayer b = layer_of(DomainStorage::constant({0, 1, 0, 1}));
  // The mask of the upper layer is solid white so that it would show at once if the entries were
  // composed for domain 0 as they are for colours.
  b.domain_storages[0] = DomainStorage::constant({1, 1, 1, 1});
  LayerStackView v = view_of({&a, &b});
  EXPECT_EQ(sample(v, 0.5f, 0.5f, 0), (Color{}));  // no active layer
  v.active = LayerStackEntry::of_layer(a);
  // All four channels of the constant come back here, whereas a mask used as a weight gives only
  // its red.
  EXPECT_EQ(sample(v, 0.5f, 0.5f, 0), (Color{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(LayerSample, CheckerboardReplacesWhatLiesBelow) {
  CanvasLayer below = layer_of(DomainStorage::constant({1, 0, 0, 1}));
  // A fully transparent layer on top must leave the squares as they are, while the red layer under
  // them must vanish completely.
  CanvasLayer clear = layer_of(DomainStorage::constant({0, 0, 0, 0}));
  LayerStackView v = view_of({&below});
  v.entries.push_back(LayerStackEntry::checkerboard());
  v.entries.push_back(LayerStackEntry::of_layer(clear));
  // The board has 128 squares along each direction of the unit square. A square is light (0.7)
  // when its column and row numbers add up to an even number and dark (0.3) otherwise.
  const float square = 1.0f / 128.0f;
  EXPECT_EQ(sample(v, 0.5f * square, 0.5f * square), (Color{0.7f, 0.7f, 0.7f, 1}));
  EXPECT_EQ(sample(v, 1.5f * square, 0.5f * square), (Color{0.3f, 0.3f, 0.3f, 1}));
  EXPECT_EQ(sample(v, 1.5f * square, 1.5f * square), (Color{0.7f, 0.7f, 0.7f, 1}));
  // Half a square left of zero is column -1, or column 127 once wrapped. Both are odd, so the
  // square is dark; cutting -0.5 down to column 0 would wrongly give a light one.
  EXPECT_EQ(sample(v, -0.5f * square, 0.5f * square), (Color{0.3f, 0.3f, 0.3f, 1}));
}

// The canvases of the painted domains stand in for the layer at the display
// pixel, weighed by the mask canvas; a domain not painted is the layer's
// own, weighed by the mask canvas only when that is painted.
TEST(LayerSample, OverrideCanvasesStandInForThePaintedDomainsAtTheDisplayPixel) {
  CanvasLayer layer = layer_of(DomainStorage::constant({1, 0, 0, 1}));
  // Not 1, so that the expected values also show that the layer's opacity applies to the canvases
  // standing in for it.
  layer.blend_factor = 0.5f;
  OverrideCanvases over;
  over.canvases.push_back(canvas(PixelKind::R8, 2, 2));      // weight
  over.canvases.push_back(canvas(PixelKind::Rgba32F, 2, 2));  // colour
  // Only pixel (1, 0) is filled, and the other pixels keep weight 0. The samples below use
  // coordinates 0.9, 0.9, which would pick the empty texel (1, 1), so a blue result proves that
  // the display pixel is the index.
  over.canvases[0].set_pixel(1, 0, {1, 0, 0, 1});
  over.canvases[1].set_pixel(1, 0, {0, 0, 1, 1});
  struct Case {
    const char* name;
    std::vector<bool> painted;
    Color at_1, at_0;  // at pixels (1, 0) (weight 1) and (0, 0) (weight 0)
  };
  const Color layer_red{0.5f, 0, 0, 0.5f};
  // In the first case the mask canvas weighs the colour although the mask itself is not marked as
  // painted: blue * 1 * 0.5 at pixel (1, 0) and nothing at (0, 0). With only the mask painted, the
  // layer's own red is weighed the same way. In the last case the mark for domain 2 has no canvas
  // behind it, so the layer appears unweighted at both pixels.
  const Case cases[] = {
      {"colour", {false, true}, {0, 0, 0.5f, 0.5f}, {}},
      {"colour and mask", {true, true}, {0, 0, 0.5f, 0.5f}, {}},
      {"mask", {true}, layer_red, {}},
      {"nothing", {}, layer_red, layer_red},
      {"a domain past the canvases", {false, false, true}, layer_red, layer_red},
  };
  for (const Case& c : cases) {
    over.painted = c.painted;
    LayerStackView v;
    v.entries.push_back(LayerStackEntry::of_override(layer, over));
    v.active = v.entries[0];
    EXPECT_EQ(CanvasLayer::sample_uv(v, 1, 0.9f, 0.9f, 1, 0), c.at_1) << c.name;
    EXPECT_EQ(CanvasLayer::sample_uv(v, 1, 0.9f, 0.9f, 0, 0), c.at_0) << c.name;
    // The mask domain itself: the painted canvas, or the layer's (Disabled).
    const Color mask = over.stands_in(0) ? Color{0.5f, 0.5f, 0.5f, 0.5f} : Color{};
    // Weight 1 from the one-channel canvas reads as opaque grey, and the opacity of 0.5 then
    // halves all four channels.
    EXPECT_EQ(CanvasLayer::sample_uv(v, 0, 0.9f, 0.9f, 1, 0), mask) << c.name;
  }
}

// Layers that break the model's invariants (as damaged outside data may)
// contribute nothing instead of reading outside their pixels.
TEST(LayerSample, BrokenLayersContributeNothing) {
  // Opaque and different from the white used in the layers under test, so any contribution from
  // them would change the result.
  const Color base{0.2f, 0.4f, 0.6f, 1.0f};
  CanvasLayer bottom = layer_of(DomainStorage::constant(base));
  CanvasStorage big = canvas(PixelKind::Rgba8, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) big.set_pixel(x, y, {1, 1, 1, 1});
  struct Row {
    const char* name;
    CanvasLayer layer;
  };
  std::vector<Row> rows;
  rows.push_back({"zero-size layer with a canvas", layer_of(DomainStorage::canvas(big), {0, 4})});
  rows.push_back({"negative-size layer", layer_of(DomainStorage::canvas(big), {-4, 4})});
  // The layer claims 4 x 4 texels but its canvas has 2 x 2, so the coordinate used below, 0.9 in
  // both directions, leads to texel (3, 3), outside the canvas.
  rows.push_back({"canvas smaller than the layer", layer_of(DomainStorage::canvas(canvas(PixelKind::Rgba8, 2, 2)))});
  rows.push_back({"empty canvas", layer_of(DomainStorage::canvas(canvas(PixelKind::Rgba8, 0, 0)))});
  CanvasLayer few = layer_of(DomainStorage::constant({1, 1, 1, 1}));
  few.domain_storages.pop_back();  // no storage for domain 1
  rows.push_back({"too few storages", few});
  CanvasLayer bad_mask = layer_of(DomainStorage::constant({1, 1, 1, 1}));
  // The colour is sound here and only the mask is too small. The whole layer must drop out; it
  // must not be drawn as if it had no mask.
  bad_mask.domain_storages[0] = DomainStorage::canvas(canvas(PixelKind::R8, 1, 1));
  rows.push_back({"mask canvas smaller than the layer", bad_mask});
  for (const Row& r : rows) {
    EXPECT_EQ(sample(view_of({&bottom, &r.layer}), 0.9f, 0.9f), base) << r.name;
  }
  CanvasLayer no_storages;
  no_storages.resolution = {4, 4};
  EXPECT_EQ(sample(view_of({&bottom, &no_storages}), 0.9f), base) << "no storages at all";
  LayerStackView mask_only;
  mask_only.active = LayerStackEntry::of_layer(no_storages);
  // The active layer is read for domain 0 without going through the entries, so the check for a
  // missing storage is needed on this path too.
  EXPECT_EQ(sample(mask_only, 0.5f, 0.5f, 0), (Color{})) << "active layer without a mask";

  // An override pixel outside its canvases, and an override without them.
  OverrideCanvases small;
  small.canvases.push_back(canvas(PixelKind::R8, 1, 1));
  small.canvases.push_back(canvas(PixelKind::Rgba8, 1, 1));
  small.canvases[0].set_pixel(0, 0, {1, 0, 0, 1});
  OverrideCanvases none;
  CanvasLayer stand_in = layer_of(DomainStorage::disabled());
  for (const OverrideCanvases* o : {&small, &none}) {
    LayerStackView v = view_of({&bottom});
    v.entries.push_back(LayerStackEntry::of_override(stand_in, *o));
    for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{5, 9}})
      EXPECT_EQ(CanvasLayer::sample_uv(v, 1, 0.5f, 0.5f, x, y), base) << x << "," << y;
  }
}

TEST(LayerSample, TheUsualViewListsVisibleLayersAndTheActiveOne) {
  TextureSet set;
  set.layers.resize(3);
  set.layers[1].visible = false;
  // The hidden layer is made the active one, to show that visibility filters the entries but not
  // the active entry.
  set.active_layer_idx = 1;
  LayerStackView v = LayerStackView::of_texture_set(set);
  ASSERT_EQ(v.entries.size(), 2u);
  // Entries must point into the texture set itself, not at copies, so a view is valid only as long
  // as the set keeps its layers in place.
  EXPECT_EQ(v.entries[0].layer, &set.layers[0]);
  EXPECT_EQ(v.entries[1].layer, &set.layers[2]);
  ASSERT_TRUE(v.active);
  EXPECT_EQ(v.active->layer, &set.layers[1]);
  // The index equals the number of layers, the first value out of range, and must give a view
  // without an active layer.
  set.active_layer_idx = 3;
  EXPECT_FALSE(LayerStackView::of_texture_set(set).active);
}

// A row shares its work between pixels, and so do pixels side by side whose
// texture coordinates differ in both directions (a surface in a viewport);
// every pixel must still get exactly what a single sample gives, for every
// kind of entry and storage, broken ones included, and for rows longer than
// one run of pixels.
TEST(LayerSample, RowsAndPointsGiveExactlyTheSingleSamples) {
  // The fixed seed makes a failure repeatable. The sequence of uniform_real_distribution may
  // differ between standard libraries, which does no harm because results are compared with each
  // other and not with stored values.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto random_canvas = [&](PixelKind kind, std::int32_t w, std::int32_t h) {
    CanvasStorage c = canvas(kind, w, h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        // Drawn first and multiplied into the other channels, so the texels are premultiplied and
        // no colour channel exceeds its alpha.
        float a = unit(rng);
        c.set_pixel(x, y, {unit(rng) * a, unit(rng) * a, unit(rng) * a, a});
      }
    return c;
  };
  std::vector<CanvasLayer> layers;
  const PixelKind kinds[] = {PixelKind::Rgba8, PixelKind::Rgba32F, PixelKind::R8, PixelKind::R32F};
  for (int i = 0; i < 8; ++i) {
    CanvasLayer l;
    // The sizes run from 5 x 3 to 12 x 17, so the layers map the same coordinate to different
    // texels and cannot share one set of column numbers.
    l.resolution = {5 + i, 3 + 2 * i};
    // Stepping by 5 modulo 13 gives the indices 0, 5, 10, 2, 7, 12, 4 and 9, eight different modes
    // for the eight layers.
    l.blend_mode = mathlib::color::kAllBlendModes[static_cast<std::size_t>(i * 5 % 13)];
    l.blend_factor = unit(rng);
    // Layers 0, 3 and 6 have no mask, 1, 4 and 7 a constant one, and 2 and 5 a canvas of the
    // layer's size.
    DomainStorage mask = i % 3 == 0   ? DomainStorage::disabled()
                         : i % 3 == 1 ? DomainStorage::constant({unit(rng), 0, 0, 1})
                                      : DomainStorage::canvas(random_canvas(kinds[i % 4], l.resolution.x, l.resolution.y));
    // Layer 5 has a constant colour. Layer 6 is broken on purpose: its resolution has 15 rows but
    // its canvas only 2. The kind is shifted by one against the masks, so that a layer with a mask
    // canvas does not use the same kind twice.
    DomainStorage colour = i == 5 ? DomainStorage::constant({0.2f, 0.1f, 0.3f, 0.6f})
                                  : DomainStorage::canvas(random_canvas(kinds[(i + 1) % 4], l.resolution.x,
                                                                        i == 6 ? 2 : l.resolution.y));
    l.domain_storages = {std::move(mask), std::move(colour)};
    layers.push_back(std::move(l));
  }
  layers[3].resolution = {0, 7};  // a zero-size layer
  OverrideCanvases over;
  // The pixels sampled below run from x = -3 to 296 and also use rows -1 and 5, so these 150 x 2
  // canvases are left on all four sides, in the middle of a row as well.
  over.canvases.push_back(random_canvas(PixelKind::R8, 150, 2));
  over.canvases.push_back(random_canvas(PixelKind::Rgba32F, 150, 2));
  LayerStackView v;
  v.entries.push_back(LayerStackEntry::checkerboard());
  // The vector is complete by now. Adding a layer after this point could move the others and leave
  // the entries with stale pointers.
  for (const CanvasLayer& l : layers) v.entries.push_back(LayerStackEntry::of_layer(l));
  // Position 4 comes after the checkerboard and layers 0 to 2, so the override has ordinary layers
  // both below and above it.
  v.entries.insert(v.entries.begin() + 4, LayerStackEntry::of_override(layers[1], over));
  // Layer 2 is one of those with a mask canvas, so domain 0 reads real texels and not a constant.
  v.active = LayerStackEntry::of_layer(layers[2]);

  const std::size_t n = 300;  // more than two runs
  std::vector<float> u(n);
  // Covers about -0.21 to 2.88, with exact whole numbers on the way: i = 20 gives 0, i = 117 gives
  // 1 and i = 214 gives 2. Wrapping and the special case of whole numbers are thus met inside a
  // row.
  for (std::size_t i = 0; i < n; ++i) u[i] = (static_cast<float>(i) - 20.0f) / 97.0f;
  // The override paints its colour, its mask, both or nothing (the layer
  // itself then).
  for (const std::vector<bool>& painted : {std::vector<bool>{false, true}, {true, true}, {true}, {}}) {
    // The lists {true} and {} are shorter than the canvases; a domain past the end of the list
    // counts as not painted.
    over.painted = painted;
    // Domain 2 has no storage in any layer and no override canvas, so it tests the handling of a
    // missing domain.
    for (std::size_t domain : {0u, 1u, 2u}) {
      for (std::int32_t y : {-1, 0, 1, 5}) {
        float v_coord = (static_cast<float>(y) + 0.5f) / 3.0f;
        std::vector<Color> row(n);
        CanvasLayer::sample_uv_row(v, domain, u, v_coord, -3, y, row);
        for (std::size_t i = 0; i < n; ++i) {
          Color one = CanvasLayer::sample_uv(v, domain, u[i], v_coord, -3 + static_cast<std::int32_t>(i), y);
          // Bytes are compared instead of values, so that 0 and -0 count as different and a NaN
          // equal in its bits counts as the same.
          ASSERT_EQ(std::memcmp(&one, &row[i], sizeof(Color)), 0)
              << "painted " << painted.size() << ", domain " << domain << " y " << y << " i " << i;
        }
        // The same pixels, each with a v of its own: inside and outside [0,
        // 1), on its edges, and NaN.
        std::vector<float> vs(n);
        const float edges[] = {0.0f, 1.0f, -1.0f, 0.5f, std::nanf("")};
        // Each 23rd pixel gets one of the edge values in turn. The others lie between about -0.73
        // and 1.71 and move by 37 steps modulo 101 from one pixel to the next, so neighbours
        // seldom share a texel row.
        for (std::size_t i = 0; i < n; ++i)
          vs[i] = i % 23 == 0 ? edges[(i / 23) % 5] : (static_cast<float>((i * 37) % 101) - 30.0f) / 41.0f;
        std::vector<Color> points(n);
        CanvasLayer::sample_uv_points(v, domain, u, vs, -3, y, points);
        for (std::size_t i = 0; i < n; ++i) {
          Color one = CanvasLayer::sample_uv(v, domain, u[i], vs[i], -3 + static_cast<std::int32_t>(i), y);
          ASSERT_EQ(std::memcmp(&one, &points[i], sizeof(Color)), 0)
              << "points: painted " << painted.size() << ", domain " << domain << " y " << y << " i " << i;
        }
      }
    }
  }
}

// A mask above 1 weighs colour past a float's reach: the product is held at
// the largest float of its sign on every path (single samples, rows, points
// and display tiles), so the composite of finite texels is finite.
TEST(LayerSample, WeightsAboveOneOverTheLargestFloatsStayFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  CanvasStorage colour = canvas(PixelKind::Rgba32F, 4, 1);
  // Doubling these by the mask would give infinity, minus infinity, 1 and 2. The first two must be
  // held at the largest float of their sign, and the alpha of 2 must end as 1.
  for (int x = 0; x < 4; ++x) colour.set_pixel(x, 0, {kMax, -kMax, 0.5f, 1});
  CanvasStorage mask = canvas(PixelKind::R32F, 4, 1);
  for (int x = 0; x < 4; ++x) mask.set_pixel(x, 0, {2, 2, 2, 1});
  struct Row {
    const char* name;
    DomainStorage mask;
  };
  // Both forms of mask are needed because a constant weight and a weight read per texel may be
  // applied in different places.
  const Row rows[] = {{"a constant mask of 2", DomainStorage::constant({2, 2, 2, 1})},
                      {"a mask canvas of 2", DomainStorage::canvas(mask)}};
  for (const Row& r : rows) {
    CanvasLayer l = layer_of(DomainStorage::canvas(colour), {4, 1});
    l.domain_storages[0] = r.mask;
    const LayerStackView v = view_of({&l});
    // Source-over transparent black: the held source itself, alpha clamped.
    const Color want{kMax, -kMax, 1.0f, 1.0f};
    // The centres of the four texels, (x + 0.5) / 4, so sample x reads texel x. The 4 x 1 display
    // tile below has its pixel centres at the same places.
    const std::vector<float> u = {0.125f, 0.375f, 0.625f, 0.875f}, vs(4, 0.5f);
    std::vector<Color> row(4), points(4);
    CanvasLayer::sample_uv_row(v, 1, u, 0.5f, 0, 0, row);
    CanvasLayer::sample_uv_points(v, 1, u, vs, 0, 0, points);
    std::vector<std::uint32_t> tile(4);
    // Origin, tile width, first row, row past the last, display size, stack, domains per slot and
    // the two output buffers. The second buffer is empty because only the colour is compared.
    run_display_tile_job({{0, 0}, 4, 0, 1, {4, 1}, &v, {1, std::nullopt, std::nullopt}, tile, {}});
    for (std::size_t x = 0; x < 4; ++x) {
      EXPECT_EQ(sample(v, u[x]), want) << r.name << " " << x;
      EXPECT_EQ(row[x], want) << r.name << " " << x;
      EXPECT_EQ(points[x], want) << r.name << " " << x;
      EXPECT_EQ(tile[x], pack_color_rgba8(want)) << r.name << " " << x;
    }
  }
}

// ---------------------------------------------------------------------------
// The display tile job

std::vector<std::uint32_t> black(std::size_t n) { return std::vector<std::uint32_t>(n, 0xFF000000u); }

TEST(DisplayTile, EmptyStackGivesTransparentColourAndBareSecondTexture) {
  LayerStackView empty;
  // Filled with opaque black first, so a pixel the job failed to write could not pass for a
  // transparent result.
  std::vector<std::uint32_t> colour = black(16), second = black(16);
  DisplayTileJob job{{0, 0}, 4, 0, 4, {4, 4}, &empty, {1, 2, 3}, colour, second};
  run_display_tile_job(job);
  for (std::uint32_t p : colour) EXPECT_EQ(p, 0u);
  for (std::uint32_t p : second) EXPECT_EQ(p, 0xFF0000FFu);  // bytes 255, 0, 0, 255
}

TEST(DisplayTile, PixelCentresSampleTheStack) {
  // Display 1024 x 512 over a layer of 2048 x 1024: display pixel (0, 0)
  // samples (0.5 / 1024, 0.5 / 512), which is texel (1, 1) (1.0 - 0.5 = 0.5
  // rounds away from zero).
  CanvasStorage c = canvas(PixelKind::Rgba8, 2048, 1024);
  // In 8 bits 0.5 becomes 127.5, rounded to 128, which is the 0x80 in the expected word. Red sits
  // in the lowest byte and alpha in the highest.
  c.set_pixel(1, 1, {1, 0.5f, 0, 1});
  CanvasLayer l = layer_of(DomainStorage::canvas(c), {2048, 1024});
  LayerStackView v = view_of({&l});
  std::vector<std::uint32_t> colour = black(4);
  // The tile holds only 2 x 2 pixels, yet the coordinates are derived from the full 1024 x 512
  // display, not from the size of the tile.
  DisplayTileJob job{{0, 0}, 2, 0, 2, {1024, 512}, &v, {1, {}, {}}, colour, {}};
  run_display_tile_job(job);
  EXPECT_EQ(colour[0], 0xFF0080FFu);
  EXPECT_EQ(colour[1], 0u);  // (1, 0) samples texel (3, 1)
}

TEST(DisplayTile, SecondTextureCarriesSlotTwoInGreenAndSlotOneInBlue) {
  CanvasLayer l;
  l.resolution = {4, 4};
  // The values sit inside, above and below the range 0 to 1, so the table also covers clamping:
  // 0.2 gives 51 (0x33), 1.5 gives 255 and -1 gives 0.
  l.domain_storages = {DomainStorage::disabled(), DomainStorage::constant({0.2f, 0, 0, 1}),
                       DomainStorage::constant({1.5f, 0, 0, 1}), DomainStorage::constant({-1, 0, 0, 1})};
  LayerStackView v = view_of({&l});
  struct Row {
    DisplaySlots slots;
    std::uint32_t second;
  };
  // Red and alpha of the second texture are 255 in each row, and a slot without a domain gives 0.
  // In the last row the slots are swapped, so 0x33 moves from blue to green.
  const Row rows[] = {
      {{std::nullopt, 1, 2}, 0xFF33FFFFu},  // slot 1 = 0.2 (51) in blue, slot 2 = 1.5 (255) in green
      {{std::nullopt, 2, std::nullopt}, 0xFFFF00FFu},
      {{std::nullopt, 3, 1}, 0xFF0033FFu},  // a negative red channel gives 0
  };
  for (const Row& r : rows) {
    std::vector<std::uint32_t> colour = black(1), second = black(1);
    DisplayTileJob job{{0, 0}, 1, 0, 1, {4, 4}, &v, r.slots, colour, second};
    run_display_tile_job(job);
    EXPECT_EQ(second[0], r.second);
    // Without a domain in the first slot the colour tile is still written, with transparent 0; it
    // does not keep the black it started with.
    EXPECT_EQ(colour[0], 0u);
  }
}

TEST(DisplayTile, RowsTheBuffersCannotHoldAreLeftAlone) {
  CanvasLayer l = layer_of(DomainStorage::constant({1, 1, 1, 1}));
  LayerStackView v = view_of({&l});
  std::vector<std::uint32_t> colour = black(6);  // two rows of three
  // Five rows are requested but the buffer ends after two. Those two must be filled, and nothing
  // may be written past the end.
  DisplayTileJob job{{0, 0}, 3, 0, 5, {8, 8}, &v, {1, {}, {}}, colour, {}};
  run_display_tile_job(job);
  for (std::uint32_t p : colour) EXPECT_EQ(p, 0xFFFFFFFFu);
  // A display of width 0 gives no usable pixel centres, as u would be divided by 0, so the job
  // must return without writing.
  DisplayTileJob no_display{{0, 0}, 3, 0, 2, {0, 8}, &v, {1, {}, {}}, colour, {}};
  std::vector<std::uint32_t> untouched = black(6);
  // The job only refers to its buffers, so it can be pointed at another one after it was built.
  no_display.color_tile = untouched;
  run_display_tile_job(no_display);
  EXPECT_EQ(untouched, black(6));
}

// A stack of every blend mode over random canvases, composed on one thread
// and on the whole pool: the bytes must not depend on the split.
TEST(DisplayTile, ResultDoesNotDependOnTheNumberOfThreads) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<CanvasLayer> layers;
  for (BlendMode mode : mathlib::color::kAllBlendModes) {
    CanvasStorage c = canvas(PixelKind::Rgba8, 64, 64);
    CanvasStorage m = canvas(PixelKind::R8, 64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        float a = unit(rng);
        c.set_pixel(x, y, {unit(rng) * a, unit(rng) * a, unit(rng) * a, a});
        m.set_pixel(x, y, {unit(rng), 0, 0, 1});
      }
    CanvasLayer l;
    l.resolution = {64, 64};
    l.blend_mode = mode;
    // Between 0.5 and 1, so each layer keeps a clear influence and a difference in its handling is
    // not lost in rounding.
    l.blend_factor = 0.5f + 0.5f * unit(rng);
    l.domain_storages = {DomainStorage::canvas(std::move(m)), DomainStorage::canvas(std::move(c))};
    layers.push_back(std::move(l));
  }
  LayerStackView v;
  for (const CanvasLayer& l : layers) v.entries.push_back(LayerStackEntry::of_layer(l));
  // Slot one below asks for domain 0, which is read from the active layer; without one that
  // channel would be 0 in every run and prove nothing.
  v.active = v.entries.back();

  auto run = [&](int threads) {
    std::vector<std::uint32_t> colour = black(128 * 128), second = black(128 * 128);
    // The arena limits how many threads may take part in parallel work started inside execute, so
    // the same job can be run with different splits.
    tbb::task_arena arena(threads);
    arena.execute([&] {
      run_display_tile_job({{0, 0}, 128, 0, 128, {128, 128}, &v, {1, 0, 1}, colour, second});
    });
    // Both textures are joined into one vector, so a single comparison below covers them.
    colour.insert(colour.end(), second.begin(), second.end());
    return colour;
  };
  // The run on one thread has no split between threads and serves as the reference for the others.
  std::vector<std::uint32_t> one = run(1);
  EXPECT_EQ(run(4), one);
  EXPECT_EQ(run(tbb::task_arena::automatic), one);
}

// ---------------------------------------------------------------------------
// The row path against the general path
//
// Display tiles and rows go through the row path (`StackRowSampler`);
// single samples through the general path. A table of stacks covering what
// the row path treats apart (texel columns side by side or not, each pixel
// kind of colours and masks, constant storages, masks of every kind, alpha
// lock, canvases that do not match their layer, NaNs and infinities in
// float canvases, runs that end mid-block) must give the same bytes both
// ways.

struct StackCase {
  const char* name;
  mathlib::IVec2 display;
  mathlib::IVec2 resolution;
  PixelKind colour_kind;
  // Mask of layer i: none, a constant, or a canvas of this kind.
  enum class Mask { None, Constant, Canvas } mask;
  // Read only when the mask is a canvas. Rows with another mask name it just to reach the fields
  // after it, since the table is initialised by position.
  PixelKind mask_kind = PixelKind::R8;
  bool alpha_lock = false;
  // Replaces the colour canvases of the whole stack, so colour_kind has no effect when this is
  // set.
  bool constant_colours = false;
  // The colour canvases are one column narrower than their layer.
  bool mismatched = false;
  // Float canvases get NaN, infinities and values past 0 and 1.
  bool hostile_floats = false;
};

CanvasStorage random_canvas(std::mt19937& rng, PixelKind kind, std::int32_t w, std::int32_t h, bool hostile) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Minus zero and NaNs of both signs are included because the results are compared as bytes,
  // where a change of sign alone is a difference.
  const float odd[] = {NAN, -NAN, INFINITY, -INFINITY, -0.0f, 1.5f, -0.25f, 0.0f};
  CanvasStorage c = canvas(kind, w, h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const float a = unit(rng);
      Color p{unit(rng) * a, unit(rng) * a, unit(rng) * a, a};
      // About one texel in eight gets an odd red and, independently, one in eight an odd alpha.
      // Without hostile the short-circuit draws no numbers here.
      if (hostile && rng() % 8 == 0) p.r = odd[rng() % 8];
      if (hostile && rng() % 8 == 0) p.a = odd[rng() % 8];
      if (rng() % 16 == 0) p = {};  // transparent texels
      c.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), p);
    }
  return c;
}

// One layer per blend mode over an opaque base, as the case describes.
std::vector<CanvasLayer> stack_of(const StackCase& c, std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<CanvasLayer> layers;
  // Only the colour canvases shrink, for instance to 63 columns under a layer of 64; the layer's
  // resolution and its mask canvas keep the full width.
  const std::int32_t w = c.resolution.x - (c.mismatched ? 1 : 0);
  // Runs to the count inclusive: entry 0 is the base, with Mix at full opacity, and entry i uses
  // mode i - 1, so each mode is used once above it.
  for (std::size_t i = 0; i <= mathlib::color::kBlendModeCount; ++i) {
    CanvasLayer l;
    l.resolution = c.resolution;
    l.blend_mode = i == 0 ? BlendMode::Mix : mathlib::color::kAllBlendModes[i - 1];
    // At least 0.3, so no mode fades out so far that a wrong result could go unnoticed.
    l.blend_factor = i == 0 ? 1.0f : 0.3f + 0.7f * unit(rng);
    l.alpha_lock = c.alpha_lock;
    DomainStorage mask = DomainStorage::disabled();
    if (c.mask == StackCase::Mask::Constant) mask = DomainStorage::constant({unit(rng), 0.5f, 0.5f, 1});
    if (c.mask == StackCase::Mask::Canvas)
      mask = DomainStorage::canvas(random_canvas(rng, c.mask_kind, c.resolution.x, c.resolution.y, c.hostile_floats));
    DomainStorage colour = c.constant_colours
                               ? DomainStorage::constant({0.3f, 0.2f * unit(rng), 0.1f, 0.6f})
                               : DomainStorage::canvas(random_canvas(rng, c.colour_kind, w, c.resolution.y,
                                                                     c.hostile_floats));
    l.domain_storages = {std::move(mask), std::move(colour)};
    layers.push_back(std::move(l));
  }
  return layers;
}

TEST(LayerSample, RowPathGivesTheBytesOfTheGeneralPath) {
  using Mask = StackCase::Mask;
  // The booleans at the end of a row are, in order, alpha_lock, constant_colours, mismatched and
  // hostile_floats. The sizes decide how texel columns follow each other: at equal resolution they
  // are side by side, at half size pixel x reads column 2x + 1, and with 96 pixels over 30 columns
  // several neighbours share one.
  const StackCase cases[] = {
      {"same resolution, 8-bit", {64, 48}, {64, 48}, PixelKind::Rgba8, Mask::None},
      {"same resolution, a run ending mid-block", {61, 5}, {61, 5}, PixelKind::Rgba8, Mask::None},
      {"rows longer than a run", {300, 3}, {300, 3}, PixelKind::Rgba8, Mask::Constant},
      {"display half the layer", {40, 24}, {80, 48}, PixelKind::Rgba8, Mask::None},
      {"display larger than the layer", {96, 40}, {30, 17}, PixelKind::Rgba8, Mask::Canvas},
      {"8-bit masks", {64, 32}, {64, 32}, PixelKind::Rgba8, Mask::Canvas, PixelKind::R8},
      {"colour masks", {64, 32}, {64, 32}, PixelKind::Rgba8, Mask::Canvas, PixelKind::Rgba8},
      {"float masks", {64, 32}, {64, 32}, PixelKind::Rgba8, Mask::Canvas, PixelKind::R32F},
      {"alpha lock", {64, 32}, {64, 32}, PixelKind::Rgba8, Mask::Constant, PixelKind::R8, true},
      {"float layers", {64, 32}, {64, 32}, PixelKind::Rgba32F, Mask::None},
      {"float layers with NaN and infinities", {64, 32}, {64, 32}, PixelKind::Rgba32F, Mask::Canvas,
       PixelKind::Rgba32F, false, false, false, true},
      {"float layers, unequal resolution", {50, 20}, {64, 32}, PixelKind::Rgba32F, Mask::Canvas, PixelKind::R32F},
      {"one-channel layers", {64, 32}, {64, 32}, PixelKind::R8, Mask::None},
      {"one-channel float layers", {64, 32}, {64, 32}, PixelKind::R32F, Mask::Constant},
      {"constant colours", {64, 32}, {64, 32}, PixelKind::Rgba8, Mask::Canvas, PixelKind::R8, false, true},
      {"canvases narrower than their layer", {64, 32}, {64, 32}, PixelKind::Rgba8, Mask::None, PixelKind::R8, false,
       false, true},
  };
  for (const StackCase& c : cases) {
    // Seeded anew for each case, so adding, removing or reordering rows does not change the data
    // of the others.
    std::mt19937 rng(17);
    const std::vector<CanvasLayer> layers = stack_of(c, rng);
    LayerStackView v;
    for (const CanvasLayer& l : layers) v.entries.push_back(LayerStackEntry::of_layer(l));
    // Any layer above the base would do; it supplies domain 0 for slot one of the tiles and for
    // the single samples compared with them.
    v.active = v.entries[3];
    const auto w = static_cast<std::size_t>(c.display.x), h = static_cast<std::size_t>(c.display.y);

    // The display as tiles of up to 32 x 16 (origins other than 0 and
    // tiles cut at the display's edge), colour and second texture (domain 0,
    // the active layer alone, and domain 1).
    std::vector<std::uint32_t> colour(w * h), second(w * h);
    for (std::size_t ty = 0; ty < h; ty += 16)
      for (std::size_t tx = 0; tx < w; tx += 32) {
        // Cuts the last tile to what is left: a display of 61 x 5 gives tiles 32 and 29 wide, both
        // 5 high.
        const std::size_t tw = std::min<std::size_t>(32, w - tx), th = std::min<std::size_t>(16, h - ty);
        std::vector<std::uint32_t> tile(tw * th), tile2(tw * th);
        // The rows 0 to th count from the tile's origin, and the buffer starts at that row, while
        // the display size stays that of the whole display.
        run_display_tile_job({{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)},
                              static_cast<std::int32_t>(tw), 0, static_cast<std::int32_t>(th), c.display, &v,
                              {1, 0, 1}, tile, tile2});
        for (std::size_t r = 0; r < th; ++r)
          for (std::size_t k = 0; k < tw; ++k) {
            // Puts each tile back at its place in the full display, so the check below can index
            // by display pixel and need not know about tiles.
            colour[(ty + r) * w + tx + k] = tile[r * tw + k];
            second[(ty + r) * w + tx + k] = tile2[r * tw + k];
          }
      }

    std::vector<float> u(w);
    // The pixel centre divided by the display width, the same rule the tile job follows. Both
    // sides must use the same coordinates, or they could pick different texels at a rounding edge.
    for (std::size_t x = 0; x < w; ++x) u[x] = (static_cast<float>(x) + 0.5f) / static_cast<float>(c.display.x);
    for (std::size_t y = 0; y < h; ++y) {
      const float v_coord = (static_cast<float>(y) + 0.5f) / static_cast<float>(c.display.y);
      const auto yi = static_cast<std::int32_t>(y);
      std::vector<Color> row(w);
      CanvasLayer::sample_uv_row(v, 1, u, v_coord, 0, yi, row);
      for (std::size_t x = 0; x < w; ++x) {
        const auto xi = static_cast<std::int32_t>(x);
        const Color general = CanvasLayer::sample_uv(v, 1, u[x], v_coord, xi, yi);
        // A comparison by value would fail on equal NaNs, which the float canvases with odd values
        // can produce.
        ASSERT_EQ(std::memcmp(&general, &row[x], sizeof(Color)), 0) << c.name << " (" << x << ", " << y << ")";
        ASSERT_EQ(colour[y * w + x], pack_color_rgba8(general)) << c.name << " (" << x << ", " << y << ")";
        // Matches the slots {1, 0, 1} given to the tile job: slot one is the active layer's mask
        // domain and goes to blue, slot two is the red of the composed colour and goes to green.
        const std::uint32_t s1 = quantize_unit_byte(CanvasLayer::sample_uv(v, 0, u[x], v_coord, xi, yi).r);
        const std::uint32_t s2 = quantize_unit_byte(general.r);
        // Rebuilds the word by hand, with red and alpha fixed at 255, so the test also holds the
        // channel order of the second texture.
        ASSERT_EQ(second[y * w + x], 0xFFu | s2 << 8 | s1 << 16 | 0xFFu << 24) << c.name << " (" << x << ", " << y
                                                                              << ")";
      }
    }
  }
}

}  // namespace
}  // namespace core::model::layer
