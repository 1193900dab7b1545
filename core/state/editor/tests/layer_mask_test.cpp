/*
 * Dispatches the add, invert and clear mask actions on a small layer and compares the result with
 * an expected storage or with a copy of the whole model. Slot 0 of a layer's storages is its mask
 * and slot 1 its colour, so layer_with_mask puts the storage under test first and mask() reads it
 * back from set 0, layer 0. Undo and redo are checked against model copies taken around the
 * dispatch, which also catches changes outside the mask.
 */
#include <gtest/gtest.h>

#include "core/state/editor/layer_op.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

class LayerMask : public EditorTest {
 protected:
  // One texture set with one 4 x 2 layer holding `mask` and a Disabled
  // colour storage, in a document with one custom domain.
  void layer_with_mask(DomainStorage mask) {
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    model.texture_sets.push_back(set_of({layer_of("A", 4, 2, {std::move(mask), DomainStorage::disabled()})}, 0));
  }
  // Reads through the model on each call, so a test can replace the model or dispatch an action
  // and then call it again for the current storage.
  const DomainStorage& mask() { return model.texture_sets[0].layers[0].domain_storages[0]; }
};

TEST_F(LayerMask, AddFillsAMaskCanvasInTheMaskDomainsFormat) {
  struct Row {
    CanvasFormat format;
    float fill;
    DomainStorage expected;
  };
  // Byte formats clamp the fill to 0..1 and round it: 0.5 x 255 = 127.5 is stored as 128, 2.0 as 1
  // and -1.0 as 0. Float formats hold the value as given. The mask domain's format alone picks the
  // pixel kind.
  const Row rows[] = {
      {CanvasFormat::ByteChannel, 1.0f, DomainStorage::canvas(uniform_canvas(PixelKind::R8, 4, 2, grey(1.0f)))},
      {CanvasFormat::ByteChannel, 0.5f,
       DomainStorage::canvas(uniform_canvas(PixelKind::R8, 4, 2, grey(128 / 255.0f)))},
      {CanvasFormat::ByteChannel, 2.0f, DomainStorage::canvas(uniform_canvas(PixelKind::R8, 4, 2, grey(1.0f)))},
      {CanvasFormat::ByteChannel, -1.0f, DomainStorage::canvas(uniform_canvas(PixelKind::R8, 4, 2, grey(0.0f)))},
      {CanvasFormat::ByteColor, 0.5f,
       DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 4, 2, grey(128 / 255.0f)))},
      {CanvasFormat::FloatColor, 0.5f, DomainStorage::canvas(uniform_canvas(PixelKind::Rgba32F, 4, 2, grey(0.5f)))},
      {CanvasFormat::FloatChannel, 0.25f,
       DomainStorage::canvas(uniform_canvas(PixelKind::R32F, 4, 2, grey(0.25f)))},
  };
  for (const auto& r : rows) {
    // layer_with_mask appends a set while mask() reads the first one, so without a fresh model
    // each later row would look at the first row's layer.
    model = Model::make_empty();
    model.domains.mask.format = r.format;
    layer_with_mask(DomainStorage::disabled());
    dispatch(AddLayerMask{0, 0, r.fill});
    EXPECT_EQ(mask(), r.expected) << static_cast<int>(r.format) << " " << r.fill;
  }
  EXPECT_TRUE(posted("Layer mask added"));
  EXPECT_EQ(last_label(), "Add Layer Mask");
}

TEST_F(LayerMask, AddReplacesAPaintedMaskAndUndoBringsItBack) {
  // The pixels run from 0 to 7, all different, so an undo that brought back a uniform or shuffled
  // canvas would fail the comparison.
  layer_with_mask(DomainStorage::canvas(
      canvas_of(PixelKind::R8, 4, 2, [](std::int32_t x, std::int32_t y) { return grey((x + 4 * y) / 255.0f); })));
  const Model before = model;
  dispatch(AddLayerMask{0, 0, 1.0f});
  EXPECT_EQ(mask(), DomainStorage::canvas(uniform_canvas(PixelKind::R8, 4, 2, grey(1.0f))));
  undo();
  EXPECT_EQ(model, before);
}

TEST_F(LayerMask, InvertTwiceGivesTheMaskBack) {
  // An R8 canvas keeps only the red value, x * 10. In Rgba8 the blue 0.1 is 25.5 and is stored as
  // 26, hence the inverted 255 - 26 further down.
  auto painted = [](std::int32_t x, std::int32_t y) { return Color{x * 10 / 255.0f, y * 20 / 255.0f, 0.1f, 0.4f}; };
  struct Row {
    const char* name;
    DomainStorage before, inverted;
  };
  // Inversion is 1 - v for each colour channel, with alpha left alone. Floats may leave 0..1, as 1
  // - 1.5 = -0.5 and 1 - 2 = -1; clamping them would make the second inversion miss the start
  // value.
  const Row rows[] = {
      {"bytes", DomainStorage::canvas(canvas_of(PixelKind::R8, 4, 2, painted)),
       DomainStorage::canvas(canvas_of(PixelKind::R8, 4, 2,
                                       [&](std::int32_t x, std::int32_t) { return grey((255 - x * 10) / 255.0f); }))},
      {"colour bytes keep alpha", DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 4, 2, painted)),
       DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 4, 2, [&](std::int32_t x, std::int32_t y) {
         return Color{(255 - x * 10) / 255.0f, (255 - y * 20) / 255.0f, (255 - 26) / 255.0f, 0.4f};
       }))},
      {"floats unclamped", DomainStorage::canvas(uniform_canvas(PixelKind::R32F, 4, 2, grey(1.5f))),
       DomainStorage::canvas(uniform_canvas(PixelKind::R32F, 4, 2, grey(-0.5f)))},
      {"float colours keep alpha", DomainStorage::canvas(uniform_canvas(PixelKind::Rgba32F, 4, 2, {0.25f, 0.5f, 2, 0.3f})),
       DomainStorage::canvas(uniform_canvas(PixelKind::Rgba32F, 4, 2, {0.75f, 0.5f, -1, 0.3f}))},
      {"constant", DomainStorage::constant({0.25f, 0.9f, 0.9f, 0.5f}), DomainStorage::constant(grey(0.75f))},
  };
  for (const auto& r : rows) {
    model = Model::make_empty();
    layer_with_mask(r.before);
    dispatch(InvertLayerMask{0, 0});
    EXPECT_EQ(mask(), r.inverted) << r.name;
    dispatch(InvertLayerMask{0, 0});
    // A constant mask counts by its first component only: 0.25 becomes grey 0.75 and then grey
    // 0.25. The other components, 0.9, 0.9 and 0.5, do not come back, so this row cannot be
    // compared with its start.
    if (r.before.constant_color()) {
      EXPECT_EQ(mask(), DomainStorage::constant(grey(0.25f))) << r.name;
    } else {
      EXPECT_EQ(mask(), r.before) << r.name;
    }
  }
}

TEST_F(LayerMask, InvertWithoutAMaskStillRecordsAndTells) {
  layer_with_mask(DomainStorage::disabled());
  const Model before = model;
  // A Disabled mask has nothing to invert and stays Disabled, yet the action still takes up an
  // undo step and posts its message, unlike the invalid targets in the last test.
  dispatch(InvertLayerMask{0, 0});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_EQ(last_label(), "Invert Layer Mask");
  EXPECT_EQ(last_message(), "Layer mask inverted");
}

TEST_F(LayerMask, ClearAndUndoRestoresTheMaskExactly) {
  layer_with_mask(DomainStorage::canvas(
      canvas_of(PixelKind::R8, 4, 2, [](std::int32_t x, std::int32_t y) { return grey((7 * x + y) / 255.0f); })));
  const Model before = model;
  dispatch(ClearLayerMask{0, 0});
  EXPECT_TRUE(mask().is_disabled());
  EXPECT_EQ(last_message(), "Layer mask cleared");
  // Kept so that redo is compared with the whole model as the action left it, not just with the
  // mask.
  const Model cleared = model;
  undo();
  EXPECT_EQ(model, before);
  redo();
  EXPECT_EQ(model, cleared);
}

TEST_F(LayerMask, InvalidIndicesOrALayerWithoutStoragesRecordNothing) {
  model.texture_sets.push_back(set_of({layer_of("Empty", 2, 2, {})}, 0));
  const Model before = model;
  // The three actions on {0, 0} meet a layer that has no storages at all, {0, 1} is one past the
  // only layer, and {2, 0} names a set that does not exist.
  for (EditorAction a : {EditorAction(AddLayerMask{0, 0, 1}), EditorAction(InvertLayerMask{0, 0}),
                         EditorAction(ClearLayerMask{0, 0}), EditorAction(AddLayerMask{0, 1, 1}),
                         EditorAction(ClearLayerMask{2, 0})})
    dispatch(a);
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace editor_test
