/*
 * Merges a layer into the one below it, or collapses a run of layers, and checks the storages,
 * settings and active index that remain. Two sets of rules are covered. With another layer beneath
 * the pair, the lower layer keeps its own settings and only the upper one's mode, opacity and mask
 * are worked into the colour. When the result is the bottom layer, the layers are flattened
 * instead: hidden ones are left out and masks and opacities go into the pixels. The merge() helper
 * puts a spare layer at the bottom to get the first case; tests of the second build their own
 * stack.
 */
#include <gtest/gtest.h>

#include "core/state/editor/layer_op.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

// A document with the mask domain (ByteChannel) and one ByteColor domain.
class LayerMerge : public EditorTest {
 protected:
  // The base SetUp has to be called by hand, since this override replaces it. The one domain added
  // here is why a layer in these tests has two storages: the mask in slot 0 and the colour in slot
  // 1.
  void SetUp() override {
    EditorTest::SetUp();
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  }
  TextureSet& set() { return model.texture_sets[0]; }

  // A layer of `width` x `height` with mask storage `mask` and colour
  // storage `color`.
  static CanvasLayer layer(std::string name, std::int32_t width, std::int32_t height, DomainStorage mask,
                           DomainStorage color, float opacity = 1.0f, BlendMode mode = BlendMode::Mix,
                           bool visible = true) {
    auto l = layer_of(std::move(name), width, height, {std::move(mask), std::move(color)});
    l.blend_factor = opacity;
    l.blend_mode = mode;
    l.visible = visible;
    return l;
  }
  static DomainStorage constant(Color c) { return DomainStorage::constant(c); }
  static DomainStorage disabled() { return DomainStorage::disabled(); }
  static DomainStorage rgba8(std::int32_t w, std::int32_t h, Color c) {
    return DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, w, h, c));
  }
  static DomainStorage r8(std::int32_t w, std::int32_t h, float v) {
    return DomainStorage::canvas(uniform_canvas(PixelKind::R8, w, h, grey(v)));
  }

  // Merges `upper` into `lower`, which sit above a bottom layer, and returns
  // the merged layer after checking that the stack shrank by one.
  const CanvasLayer& merge(CanvasLayer lower, CanvasLayer upper) {
    // Expects a model without texture sets, because set() and the dispatch both use set 0. The
    // returned reference points into the model, so it holds only until the layers change again.
    model.texture_sets.push_back(
        set_of({layer("Bottom", 1, 1, disabled(), disabled()), std::move(lower), std::move(upper)}, 0));
    dispatch(MergeLayerDown{0, 2});
    EXPECT_EQ(set().layers.size(), 2u);
    // The set starts with layer 0 active; the merge makes its result, at index 1, the active
    // layer.
    EXPECT_EQ(set().active_layer_idx, 1u);
    return set().layers[1];
  }
};

TEST_F(LayerMerge, MergingLayerZeroDoesNothing) {
  model.texture_sets.push_back(set_of({layer("A", 1, 1, disabled(), disabled())}, 0));
  const Model before = model;
  // Layer 0 has nothing below it, layer 1 is past the one-layer stack, and set 1 does not exist.
  dispatch(MergeLayerDown{0, 0});
  dispatch(MergeLayerDown{0, 1});
  dispatch(MergeLayerDown{1, 1});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
}

// Constants stay constants where no canvas takes part.
TEST_F(LayerMerge, ConstantsComposeWithTheUpperModeOpacityAndMask) {
  struct Row {
    const char* name;
    DomainStorage lower_mask, lower_color;
    DomainStorage upper_mask, upper_color;
    float opacity;
    BlendMode mode;
    DomainStorage mask, color;
  };
  // The upper colour is weighed by opacity times upper mask: at 0.7, red under blue gives {0.3, 0,
  // 0.7}. The lower mask does not weigh the colour; it only joins the new mask, as the larger of
  // 0.2 and 0.7. If the lower layer has no mask, the result has none either. A Disabled lower
  // colour counts as transparent, so blue at 0.5 gives {0, 0, 0.5, 0.5}, with colour and alpha
  // scaled together.
  const Row rows[] = {
      {"mix at half opacity", disabled(), constant({1, 0, 0, 1}), disabled(), constant({0, 0, 1, 1}), 0.5f,
       BlendMode::Mix, disabled(), constant({0.5f, 0, 0.5f, 1})},
      {"multiply", disabled(), constant({0.5f, 0.5f, 0.5f, 1}), disabled(), constant({0.5f, 1, 0, 1}), 1.0f,
       BlendMode::Multiply, disabled(), constant({0.25f, 0.5f, 0, 1})},
      {"the larger mask", constant(grey(0.2f)), constant({1, 0, 0, 1}), constant(grey(0.7f)),
       constant({0, 0, 1, 1}), 1.0f, BlendMode::Mix, constant(grey(0.7f)), constant({0.3f, 0, 0.7f, 1})},
      {"no lower mask, no mask", disabled(), constant({1, 0, 0, 1}), constant(grey(0.5f)),
       constant({0, 0, 1, 1}), 1.0f, BlendMode::Mix, disabled(), constant({0.5f, 0, 0.5f, 1})},
      {"upper disabled keeps the lower", disabled(), constant({1, 0, 0, 1}), disabled(), disabled(), 1.0f,
       BlendMode::Mix, disabled(), constant({1, 0, 0, 1})},
      {"lower disabled", disabled(), disabled(), disabled(), constant({0, 0, 1, 1}), 0.5f, BlendMode::Mix,
       disabled(), constant({0, 0, 0.5f, 0.5f})},
  };
  for (const auto& r : rows) {
    // merge() appends its set and then works on set 0, so the previous row's set has to go first.
    model.texture_sets.clear();
    const auto& merged = merge(layer("Lower", 2, 2, r.lower_mask, r.lower_color),
                               layer("Upper", 2, 2, r.upper_mask, r.upper_color, r.opacity, r.mode));
    EXPECT_EQ(merged.domain_storages[0], r.mask) << r.name;
    // Must be an ASSERT: the next line dereferences the pointer, which is null when the storage
    // holds no constant.
    ASSERT_NE(merged.domain_storages[1].constant_color(), nullptr) << r.name;
    const Color c = *merged.domain_storages[1].constant_color();
    const Color e = *r.color.constant_color();
    // The blended channels carry rounding, as in 1 - 0.7, so they are compared with a small
    // tolerance. The mask above is picked, not computed, and can be compared exactly.
    EXPECT_FLOAT_EQ(c.r, e.r) << r.name;
    EXPECT_FLOAT_EQ(c.g, e.g) << r.name;
    EXPECT_FLOAT_EQ(c.b, e.b) << r.name;
    EXPECT_FLOAT_EQ(c.a, e.a) << r.name;
  }
}

// A mask canvas on the upper layer shapes where its constant colour lands.
TEST_F(LayerMerge, UpperMaskCanvasTurnsConstantsIntoACanvas) {
  auto mask = canvas_of(PixelKind::R8, 2, 1, [](std::int32_t x, std::int32_t) { return grey(x == 0 ? 1.0f : 0.0f); });
  const auto& merged = merge(layer("Lower", 2, 1, disabled(), constant({1, 0, 0, 1})),
                             layer("Upper", 2, 1, DomainStorage::canvas(mask), constant({0, 0, 1, 1})));
  // The upper mask is used up in the colour: weight 1 at x = 0 gives blue, weight 0 at x = 1
  // leaves red. The lower layer had no mask, so the result has none.
  EXPECT_TRUE(merged.domain_storages[0].is_disabled());
  EXPECT_EQ(merged.domain_storages[1],
            DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 2, 1, [](std::int32_t x, std::int32_t) {
              return x == 0 ? Color{0, 0, 1, 1} : Color{1, 0, 0, 1};
            })));
}

TEST_F(LayerMerge, SmallerCanvasesAreResizedToTheLargerLayer) {
  auto upper_pixels = [](std::int32_t x, std::int32_t y) { return Color{x / 255.0f, y / 255.0f, 1, 1}; };
  const auto& merged =
      merge(layer("Lower", 4, 4, constant(grey(0.5f)), rgba8(4, 4, {1, 0, 0, 1})),
            layer("Upper", 2, 2, r8(2, 2, 1.0f), DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 2, 2, upper_pixels))));
  EXPECT_EQ(merged.resolution, (mathlib::IVec2{4, 4}));
  // The lower mask is a constant 0.5 and the upper a 2 x 2 canvas of 1. The result is a canvas of
  // the merged size holding the larger value, 1.
  EXPECT_EQ(merged.domain_storages[0], r8(4, 4, 1.0f));
  // Enlarging repeats pixels: pixel (3, 1) of the result takes upper pixel (1, 0). The upper
  // colour is opaque and fully weighted, so none of the lower red remains.
  EXPECT_EQ(merged.domain_storages[1],
            DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 4, 4, [&](std::int32_t x, std::int32_t y) {
              return upper_pixels(x / 2, y / 2);
            })));
}

TEST_F(LayerMerge, LargerUpperConstantGivesACanvasOfItsSize) {
  const auto& merged = merge(layer("Lower", 2, 2, disabled(), rgba8(2, 2, {1, 0, 0, 1})),
                             layer("Upper", 4, 4, disabled(), constant({0, 1, 0, 1})));
  // A constant has no pixels, but its layer's resolution still counts for the merged size. The
  // lower canvas makes the result a canvas, and the opaque green covers it entirely.
  EXPECT_EQ(merged.resolution, (mathlib::IVec2{4, 4}));
  EXPECT_EQ(merged.domain_storages[1], rgba8(4, 4, {0, 1, 0, 1}));
}

// The lower layer's mask canvas is brought to the merged size like every
// other canvas before its pixels are read.
TEST_F(LayerMerge, SmallerLowerMaskIsResizedToo) {
  const auto& merged = merge(layer("Lower", 1, 1, r8(1, 1, 0.2f), rgba8(1, 1, {1, 0, 0, 1})),
                             layer("Upper", 2, 2, r8(2, 2, 0.0f), disabled()));
  EXPECT_EQ(merged.resolution, (mathlib::IVec2{2, 2}));
  // The larger of 0.2 and 0 is 0.2 at all four pixels, three of which exist only after the 1 x 1
  // mask has been enlarged.
  EXPECT_EQ(merged.domain_storages[0], r8(2, 2, 0.2f));
  EXPECT_EQ(merged.domain_storages[1], rgba8(2, 2, {1, 0, 0, 1}));
}

TEST_F(LayerMerge, HiddenUpperLayerMergesAndTheLowerKeepsItsSettings) {
  auto lower = layer("Lower", 1, 1, disabled(), constant({1, 0, 0, 1}), 0.3f, BlendMode::Screen, false);
  lower.alpha_lock = true;
  // The upper layer is hidden but its colour still lands, unlike when flattening. The lower
  // opacity of 0.3 and the Screen mode stay as settings and do not touch the colour, so the result
  // is full blue.
  const auto& merged =
      merge(lower, layer("Upper", 1, 1, disabled(), constant({0, 0, 1, 1}), 1.0f, BlendMode::Mix, false));
  EXPECT_EQ(merged.name, "Lower");
  EXPECT_FALSE(merged.visible);
  EXPECT_TRUE(merged.alpha_lock);
  EXPECT_EQ(merged.blend_factor, 0.3f);
  EXPECT_EQ(merged.blend_mode, BlendMode::Screen);
  EXPECT_EQ(merged.domain_storages[1], constant({0, 0, 1, 1}));
  EXPECT_EQ(last_message(), "Layer merged down");
  EXPECT_EQ(last_label(), "Merge Down");
}

// Into the bottom layer the pair is flattened.
TEST_F(LayerMerge, MergingIntoTheBottomLayerFlattens) {
  model.texture_sets.push_back(set_of({layer("Base", 2, 2, r8(2, 2, 0.5f), constant({1, 0, 0, 1}), 0.4f),
                                       layer("Top", 2, 2, disabled(), constant({0, 1, 0, 1}), 1.0f,
                                             BlendMode::Mix, false),
                                       layer("Above", 1, 1, disabled(), disabled())},
                                      2));
  const Model before = model;
  // Layer 1 goes into layer 0, so this is the flattening case. The active index moves from 2 to
  // the flattened layer, not to "Above", which slides down to index 1.
  dispatch(MergeLayerDown{0, 1});
  ASSERT_EQ(names_of(set()), (std::vector<std::string>{"Base", "Above"}));
  const auto& flat = set().layers[0];
  EXPECT_EQ(set().active_layer_idx, 0u);
  // The base's 0.4 is already in the pixels, so the opacity returns to 1; keeping it would apply
  // it twice. The mask is dropped for the same reason.
  EXPECT_EQ(flat.blend_factor, 1.0f);
  EXPECT_EQ(flat.blend_mode, BlendMode::Mix);
  EXPECT_TRUE(flat.visible);
  EXPECT_TRUE(flat.domain_storages[0].is_disabled()) << "no mask";
  // Only the visible base, weighed by its mask and opacity: 0.5 x 0.4 = 0.2.
  EXPECT_EQ(flat.domain_storages[1], rgba8(2, 2, {0.2f, 0, 0, 0.2f}));
  undo();
  EXPECT_EQ(model, before);
}

TEST_F(LayerMerge, FlatteningTwoHiddenLayersGivesAHiddenEmptyLayer) {
  model.texture_sets.push_back(
      set_of({layer("Base", 2, 2, disabled(), constant({1, 0, 0, 1}), 1.0f, BlendMode::Mix, false),
              layer("Top", 2, 2, disabled(), constant({0, 1, 0, 1}), 1.0f, BlendMode::Mix, false)},
             1));
  // With no visible layer there is nothing to compose, so the colour ends up Disabled instead of
  // becoming a transparent canvas, and the remaining layer is hidden as its sources were.
  dispatch(MergeLayerDown{0, 1});
  ASSERT_EQ(set().layers.size(), 1u);
  EXPECT_FALSE(set().layers[0].visible);
  EXPECT_TRUE(set().layers[0].domain_storages[0].is_disabled());
  EXPECT_TRUE(set().layers[0].domain_storages[1].is_disabled());
}

TEST_F(LayerMerge, MergeUndoAndRedo) {
  // The pair mixes canvases with a constant and a 2 x 2 layer with a 1 x 1 one, so undo has to
  // bring back storage kinds and sizes that the merge changed. "A" lies beneath the pair, so
  // nothing is flattened.
  model.texture_sets.push_back(set_of({layer("A", 2, 2, disabled(), rgba8(2, 2, {0, 1, 0, 1})),
                                       layer("B", 2, 2, r8(2, 2, 0.2f), rgba8(2, 2, {1, 0, 0, 1})),
                                       layer("C", 1, 1, r8(1, 1, 0.6f), constant({0, 0, 1, 1}), 0.5f)},
                                      0));
  const Model before = model;
  dispatch(MergeLayerDown{0, 2});
  const Model after = model;
  undo();
  EXPECT_EQ(model, before);
  redo();
  EXPECT_EQ(model, after);
}

TEST_F(LayerMerge, CollapseFlattensTheVisibleLayersBelow) {
  model.texture_sets.push_back(
      set_of({layer("A", 2, 2, disabled(), constant({1, 0, 0, 1})),
              layer("B", 2, 2, disabled(), constant({0, 1, 0, 1}), 1.0f, BlendMode::Mix, false),
              layer("C", 2, 2, disabled(), constant({0, 0, 1, 1}), 0.5f),
              layer("D", 2, 2, disabled(), disabled())},
             3));
  const Model before = model;
  // The named layer is collapsed too, so layers 0 to 2 become one and "D" moves to index 1. Hidden
  // "B" is left out: blue at 0.5 over red gives {0.5, 0, 0.5, 1}.
  dispatch(CollapseAllBelow{0, 2});
  ASSERT_EQ(names_of(set()), (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(set().active_layer_idx, 0u);
  // A constant in every collapsed layer still becomes a canvas.
  EXPECT_EQ(set().layers[0].domain_storages[1], rgba8(2, 2, {0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(last_message(), "Layers collapsed");
  EXPECT_EQ(last_label(), "Collapse All Below");
  undo();
  EXPECT_EQ(model, before);
}

TEST_F(LayerMerge, CollapseOfLayerZeroOrPastTheStackDoesNothing) {
  model.texture_sets.push_back(set_of({layer("A", 1, 1, disabled(), disabled())}, 0));
  const Model before = model;
  // Layer 0 has nothing below it and index 1 equals the stack size. The largest index catches a
  // range check that adds one to it, which would overflow.
  dispatch(CollapseAllBelow{0, 0});
  dispatch(CollapseAllBelow{0, 1});
  dispatch(CollapseAllBelow{0, std::numeric_limits<Index>::max()});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
}

}  // namespace
}  // namespace editor_test
