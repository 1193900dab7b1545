/*
 * Sends layer actions through dispatch and checks the resulting model, the number of undo steps
 * and the messages posted. The tests put a texture set into the fixture's model, act on it by
 * index, and read the set back. Several copy the whole model first, so that undoing every recorded
 * step must give back an equal model, pixels included. An action on a bad index may record a step
 * or may record nothing, depending on the action, so the undo counts here are part of the
 * behaviour and not a detail.
 */
#include "core/state/editor/layer_op.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "layer_op_fixture.hpp"

namespace editor_test {
namespace {

// ---------------------------------------------------------------------------
// Scene-level settings

TEST_F(LayerOps, ActivateShowAndOpacityPushEvenForInvalidIndices) {
  stack_of({"A", "B"}, 0);
  const Model before = model;
  dispatch(ActivateLayer{0, 1});
  dispatch(SetLayerVisibility{0, 0, false});
  // Opacity is clamped to [0, 1]: 1.7 becomes 1.0 and -0.2 becomes 0.0, while 0.25 is stored as
  // given.
  dispatch(SetLayerOpacity{0, 1, 1.7f});
  EXPECT_EQ(set().active_layer_idx, 1u);
  EXPECT_FALSE(set().layers[0].visible);
  EXPECT_EQ(set().layers[1].blend_factor, 1.0f);
  dispatch(SetLayerOpacity{0, 1, -0.2f});
  EXPECT_EQ(set().layers[1].blend_factor, 0.0f);
  dispatch(SetLayerOpacity{0, 1, 0.25f});
  EXPECT_EQ(set().layers[1].blend_factor, 0.25f);
  const Model after = model;

  // Each action names something the model does not have: layers 9, 2 and 7 in a set of two layers,
  // and texture set 5 where there is only set 0.
  for (EditorAction invalid : {EditorAction(ActivateLayer{0, 9}), EditorAction(SetLayerVisibility{5, 0, true}),
                               EditorAction(SetLayerOpacity{0, 2, 0.5f}),
                               EditorAction(SetLayerBlendMode{0, 7, BlendMode::Screen})})
    dispatch(invalid);
  EXPECT_EQ(model, after);
  // Five valid actions and four invalid ones make nine steps, since these four kinds of action
  // push without checking that their target exists.
  EXPECT_EQ(undo_count(), 9u) << "steps that restore the same state";
  EXPECT_TRUE(messages().empty());
  // All nine must be undone to get back to the start: the first four undos only take off the steps
  // that changed nothing.
  undo(9);
  EXPECT_EQ(model, before);
}

TEST_F(LayerOps, BlendModeOutsideTheEnumerationIsRefused) {
  stack_of({"A"}, 0);
  dispatch(SetLayerBlendMode{0, 0, BlendMode::Exclusion});
  EXPECT_EQ(set().layers[0].blend_mode, BlendMode::Exclusion);
  const Model before = model;
  // A mode outside the enumeration is turned away before a step is pushed, unlike a valid mode for
  // a missing layer, which does push one. The single step counted below is the one for Exclusion.
  dispatch(SetLayerBlendMode{0, 0, static_cast<BlendMode>(13)});
  dispatch(SetLayerBlendMode{0, 0, static_cast<BlendMode>(200)});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 1u);
}

// ---------------------------------------------------------------------------
// Resize

TEST_F(LayerOps, ResizeResamplesEveryCanvasByNearestNeighbour) {
  // Storage 0 of a layer comes before the custom domains, so Color is storage 1 and Height is
  // storage 2 in the list below.
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Height", CanvasFormat::FloatChannel, DomainUsage::Bump);
  // Each pixel carries its own coordinates in red and green, in steps of 1/255 that an Rgba8
  // canvas holds exactly, so a sample taken from the wrong place shows up as a wrong colour.
  auto p = [](std::int32_t x, std::int32_t y) { return Color{x / 255.0f, y / 255.0f, 0.0f, 1.0f}; };
  const Color constant{0.1f, 0.2f, 0.3f, 1.0f};
  model.texture_sets.push_back(set_of(
      {layer_of("A", 2, 2,
                {DomainStorage::disabled(), DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 2, 2, p)),
                 DomainStorage::constant(constant)})},
      0));
  const Model before = model;

  // Doubling the size makes each source pixel a 2x2 block: target pixel (3, 1) reads source (1,
  // 0).
  dispatch(ResizeLayer{0, 0, {4, 4}});
  const auto& l = set().layers[0];
  EXPECT_EQ(l.resolution, (mathlib::IVec2{4, 4}));
  EXPECT_EQ(l.domain_storages[1],
            DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 4, 4,
                                            [&](std::int32_t x, std::int32_t y) { return p(x / 2, y / 2); })));
  // A constant and a disabled storage have no pixels to resample, so a resize must leave both as
  // they were.
  EXPECT_EQ(l.domain_storages[2], DomainStorage::constant(constant));
  EXPECT_TRUE(l.domain_storages[0].is_disabled());
  EXPECT_EQ(last_message(), "Layer resized to 4x4");

  undo();
  EXPECT_EQ(model, before);

  // A zero side is a legal size: the layer takes the resolution 0x16 and its canvas holds no
  // pixels. Only negative and oversized values are refused.
  dispatch(ResizeLayer{0, 0, {0, 16}});
  EXPECT_EQ(set().layers[0].resolution, (mathlib::IVec2{0, 16}));
  EXPECT_EQ(set().layers[0].domain_storages[1].canvas()->pixel_count(), 0u);
}

TEST_F(LayerOps, ResizeDownKeepsEveryOtherPixel) {
  auto p = [](std::int32_t x, std::int32_t y) { return Color{x / 255.0f, y / 255.0f, 0.0f, 1.0f}; };
  model.texture_sets.push_back(
      set_of({layer_of("A", 4, 4, {DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 4, 4, p))})}));
  // Halving reads the source at twice the target position, without averaging: target (1, 1) takes
  // source (2, 2), and odd rows and columns are dropped.
  dispatch(ResizeLayer{0, 0, {2, 2}});
  EXPECT_EQ(set().layers[0].domain_storages[0],
            DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 2, 2,
                                            [&](std::int32_t x, std::int32_t y) { return p(2 * x, 2 * y); })));
}

// Sizes no layer can hold are refused before anything is recorded.
TEST_F(LayerOps, ResizeRefusesNegativeAndUnboundedSizes) {
  stack_of({"A"}, 0);
  const Model before = model;
  struct Row {
    std::int64_t width, height;
  };
  // The rows cover a negative side, a side of 2^31 that a signed 32-bit integer cannot hold, and
  // 70000 x 70000, where each side fits but the product of 4.9 billion pixels is more than 32 bits
  // can count. A height of 2^33 cut to 32 bits would be 0, a legal size, so the limits have to be
  // tested on the 64-bit values.
  const Row rows[] = {{-1, 4}, {4, -1}, {std::int64_t{1} << 31, 1}, {70000, 70000}, {1, std::int64_t{1} << 33}};
  for (const auto& r : rows) resize_layer(ctx, 0, 0, r.width, r.height);
  // The same refusal must hold through dispatch: 0xFFFFFFFF read as a signed 32-bit value would be
  // -1.
  dispatch(ResizeLayer{0, 0, {0xFFFFFFFFu, 1}});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

// ---------------------------------------------------------------------------
// Domain storages and fills

TEST_F(LayerOps, SetDomainStorageReplacesEvenTheSameKind) {
  stack_of({"A"}, 0);
  const Model before = model;
  // The last number picks the kind of storage: 0 gives disabled, 1 a constant and 2 a canvas.
  // Storage 1 is a canvas already, and asking for a canvas again still replaces it with a blank
  // one of the layer's size.
  dispatch(SetLayerDomainStorage{0, 0, 1, 2});
  EXPECT_EQ(set().layers[0].domain_storages[1], DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 2, 2, {})))
      << "the painted canvas becomes blank";
  dispatch(SetLayerDomainStorage{0, 0, 0, 1});
  // A storage that becomes a constant starts as opaque black.
  EXPECT_EQ(set().layers[0].domain_storages[0], DomainStorage::constant({0, 0, 0, 1}));
  dispatch(SetLayerDomainStorage{0, 0, 0, 0});
  EXPECT_TRUE(set().layers[0].domain_storages[0].is_disabled());
  dispatch(SetLayerDomainStorage{0, 0, 7, 2});
  EXPECT_EQ(undo_count(), 4u) << "a domain index past the storages still records a step";
  // The layer is looked up before the step is recorded, but the domain index is not, which is why
  // storage 7 counted and layer 3 does not.
  dispatch(SetLayerDomainStorage{0, 3, 0, 2});
  EXPECT_EQ(undo_count(), 4u) << "an invalid layer records nothing";
  EXPECT_EQ(last_label(), "Set Layer Domain Storage");
  EXPECT_TRUE(messages().empty());
  // The steps must hold the old pixels and not just the old kind, or the first canvas would come
  // back blank.
  undo(4);
  EXPECT_EQ(model, before) << "the painted canvas comes back";
}

TEST_F(LayerOps, ConstantColorChangesOnlyConstants) {
  stack_of({"A"}, 0);
  set().layers[0].domain_storages[0] = DomainStorage::constant({0.2f, 0.2f, 0.2f, 1.0f});
  // The copy is taken after the constant is put in by hand, because that direct edit is no undo
  // step and undo cannot go behind it.
  const Model before = model;
  dispatch(SetLayerDomainConstantColor{0, 0, 0, {0.5f, 0.6f, 0.7f, 1.0f}});
  // Storage 1 is a canvas, so its pixels stay as they are, yet the action still records a step,
  // making two.
  dispatch(SetLayerDomainConstantColor{0, 0, 1, {0.5f, 0.6f, 0.7f, 1.0f}});
  EXPECT_EQ(set().layers[0].domain_storages[0], DomainStorage::constant({0.5f, 0.6f, 0.7f, 1.0f}));
  EXPECT_EQ(set().layers[0].domain_storages[1], before.texture_sets[0].layers[0].domain_storages[1]);
  EXPECT_EQ(undo_count(), 2u);
  EXPECT_EQ(last_label(), "Set Layer Domain Constant Color");
  undo(2);
  EXPECT_EQ(model, before);
}

// A colour control that ends without a change (the colour modal's Cancel)
// reports the colour it was given: the redo list must survive it.
TEST_F(LayerOps, AConstantSetToTheColourItHoldsRecordsNothing) {
  stack_of({"A"}, 0);
  const Color held{0.2f, 0.4f, 0.6f, 0.5f};
  set().layers[0].domain_storages[0] = DomainStorage::constant(held);
  // One change and one undo leave the held colour in place with a single step waiting to be
  // redone.
  dispatch(SetLayerDomainConstantColor{0, 0, 0, {0.9f, 0.9f, 0.9f, 1.0f}});
  undo();
  ASSERT_EQ(history.redo_steps().size(), 1u);
  const Model before = model;
  // Any pushed step would clear the redo list, so the action has to compare the colours and stop
  // before it pushes.
  dispatch(SetLayerDomainConstantColor{0, 0, 0, held});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(history.redo_steps().size(), 1u) << "the redo list is kept";
  redo();
  EXPECT_EQ(set().layers[0].domain_storages[0], DomainStorage::constant({0.9f, 0.9f, 0.9f, 1.0f}));
}

// Rows of the interface follow a layer by its serial: it stays with the
// layer as the stack changes around it, and a duplicate is a layer of its own.
TEST_F(LayerOps, ALayerKeepsItsSerialAsTheStackChangesAndADuplicateHasItsOwn) {
  stack_of({"A", "B"}, 0);
  const std::uint64_t a = set().layers[0].serial.value();
  const std::uint64_t b = set().layers[1].serial.value();
  EXPECT_NE(a, b);
  // The copy goes in directly after its source, so the stack becomes A, copy, B.
  dispatch(DuplicateLayer{0, 0});
  ASSERT_EQ(set().layers.size(), 3u);
  const std::uint64_t copy = set().layers[1].serial.value();
  EXPECT_EQ(set().layers[0].serial.value(), a);
  EXPECT_NE(copy, a);
  EXPECT_NE(copy, b);
  // Moving index 2 to index 0 gives B, A, copy. Deleting index 1 then removes A and leaves B,
  // copy, both with the serials they had before.
  dispatch(RepositionLayer{0, 2, 0});
  EXPECT_EQ(set().layers[0].serial.value(), b);
  dispatch(DeleteLayer{0, 1});
  ASSERT_EQ(set().layers.size(), 2u);
  EXPECT_EQ(set().layers[0].serial.value(), b);
  EXPECT_EQ(set().layers[1].serial.value(), copy);
}

TEST_F(LayerOps, FillWritesEveryPixelByThePixelRules) {
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  add_custom_domain("Height", CanvasFormat::FloatColor, DomainUsage::Bump);
  model.texture_sets.push_back(set_of(
      {layer_of("A", 3, 2,
                {DomainStorage::disabled(), DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 3, 2, {})),
                 DomainStorage::canvas(uniform_canvas(PixelKind::R8, 3, 2, {})),
                 DomainStorage::constant({})})},
      0));
  const Model before = model;
  dispatch(FillLayer{0, 0, 1, {0.5f, 0.5f, 0.5f, 1.0f}});
  dispatch(FillLayer{0, 0, 2, {0.25f, 0.9f, 0.9f, 1.0f}});
  // The values outside [0, 1] are deliberate: storage 3 is a constant, which is not rounded to
  // bytes or clamped in its colour.
  dispatch(FillLayer{0, 0, 3, {2.0f, -1.0f, 0.5f, 1.0f}});
  dispatch(FillLayer{0, 0, 0, {1.0f, 1.0f, 1.0f, 1.0f}});
  const auto& s = set().layers[0].domain_storages;
  const auto page = s[1].canvas()->page_bytes(0);
  // A byte channel is scaled by 255 and rounded to nearest: 0.5 gives 127.5 and is stored as 128,
  // and full alpha as 255.
  EXPECT_EQ(std::vector<std::byte>(page.begin(), page.begin() + 4),
            (std::vector<std::byte>{std::byte{128}, std::byte{128}, std::byte{128}, std::byte{255}}));
  EXPECT_EQ(s[1], DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 3, 2, {0.5f, 0.5f, 0.5f, 1.0f})));
  // A one-channel canvas takes only the red of the fill: 0.25 * 255 = 63.75 is stored as 64 and
  // reads back as grey, and the 0.9 in green and blue is lost.
  EXPECT_EQ(s[2].canvas()->get_pixel(2, 1), grey(64 / 255.0f));
  EXPECT_EQ(s[2], DomainStorage::canvas(uniform_canvas(PixelKind::R8, 3, 2, grey(64 / 255.0f))));
  EXPECT_EQ(s[3], DomainStorage::constant({2.0f, -1.0f, 0.5f, 1.0f})) << "constants are stored unchanged";
  EXPECT_TRUE(s[0].is_disabled()) << "a disabled storage stays disabled";
  EXPECT_EQ(undo_count(), 4u) << "a fill of a disabled storage still records a step";
  EXPECT_EQ(last_label(), "Fill Layer");
  undo(4);
  EXPECT_EQ(model, before);
}

// Fills and constants from outside the rules are held as every other road
// into a layer holds them: constants and colour canvases finite with their
// alpha within [0, 1] (colour over an alpha above 1 divided by it, under an
// alpha below 0 transparent black), one-value canvases their red finite,
// and the mask's value within [0, 1].
TEST_F(LayerOps, FillsAndConstantsAreHeldFiniteWithTheirAlphaWithinOne) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  using Bytes = std::array<std::uint8_t, 4>;
  // One given colour with what each kind of storage must hold after it. The results differ because
  // one-value canvases look at red alone, while colour storages and constants also apply the alpha
  // rule.
  struct Row {
    const char* name;
    Color given;
    Color colour;         // a constant, an Rgba32F pixel
    Bytes rgba8;          // an Rgba8 pixel
    std::uint8_t byte;    // an R8 pixel, of a channel or of the mask
    float value;          // an R32F pixel
    float mask;           // the red of the mask's constant
  };
  // With alpha 2 the colour is halved to 0.4, 0.2, 0.1, or 102, 51, 26 in bytes, but the R8 pixel
  // is 0.8 * 255 = 204 because its red is not divided. NaN becomes 0 and an infinity becomes the
  // largest finite float of its sign. A NaN alpha becomes 0 but leaves the colour alone, whereas a
  // negative alpha clears it.
  const Row rows[] = {
      {"alpha 2", {0.8f, 0.4f, 0.2f, 2.0f}, {0.4f, 0.2f, 0.1f, 1.0f}, {102, 51, 26, 255}, 204, 0.8f, 0.4f},
      {"alpha -1", {0.5f, 0.5f, 0.5f, -1.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}, 128, 0.5f, 0.0f},
      {"alpha NaN", {0.5f, 0.25f, 1.0f, nan}, {0.5f, 0.25f, 1.0f, 0.0f}, {128, 64, 255, 0}, 128, 0.5f, 0.5f},
      {"infinite and NaN colour", {kInf, nan, -kInf, 1.0f}, {kMax, 0, -kMax, 1.0f}, {255, 0, 0, 255}, 255, kMax, 1.0f},
      {"red -inf", {-kInf, 0.5f, 0.5f, 1.0f}, {-kMax, 0.5f, 0.5f, 1.0f}, {0, 128, 128, 255}, 0, -kMax, 0.0f},
      {"red NaN", {nan, 0.2f, 0.3f, 0.5f}, {0, 0.2f, 0.3f, 0.5f}, {0, 51, 77, 128}, 0, 0.0f, 0.0f},
      {"finite past one", {2.0f, -1.0f, 0.5f, 1.0f}, {2.0f, -1.0f, 0.5f, 1.0f}, {255, 0, 128, 255}, 255, 2.0f, 1.0f},
      {"sound", {0.25f, 0.5f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, 0.5f}, {64, 128, 191, 128}, 64, 0.25f, 0.25f},
  };
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Paint", CanvasFormat::FloatColor, DomainUsage::Albedo);
  add_custom_domain("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  add_custom_domain("Height", CanvasFormat::FloatChannel, DomainUsage::Bump);
  // The order must match the domains: entry 0 is the mask, then Color, Paint, Rough and Height as
  // added above, because the same index selects both the kind and the storage.
  const PixelKind kinds[] = {PixelKind::R8, PixelKind::Rgba8, PixelKind::Rgba32F, PixelKind::R8, PixelKind::R32F};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    model.texture_sets.clear();
    // Layer 0 a canvas for every domain, filled; layers 1 and 2 a constant
    // for every domain, filled and set.
    std::vector<DomainStorage> canvases, constants;
    for (PixelKind kind : kinds) {
      canvases.push_back(DomainStorage::canvas(uniform_canvas(kind, 2, 1, {})));
      constants.push_back(DomainStorage::constant({0.1f, 0.1f, 0.1f, 1.0f}));
    }
    model.texture_sets.push_back(set_of(
        {layer_of("Canvases", 2, 1, canvases), layer_of("Filled", 2, 1, constants), layer_of("Set", 2, 1, constants)},
        0));
    // Filling a constant and setting its colour are separate actions that must end in the same
    // value, so layers 1 and 2 receive the same colour by the two routes.
    for (std::uint64_t k = 0; k < std::size(kinds); ++k) {
      dispatch(FillLayer{0, 0, k, r.given});
      dispatch(FillLayer{0, 1, k, r.given});
      dispatch(SetLayerDomainConstantColor{0, 2, k, r.given});
    }
    const auto& layers = set().layers;
    const auto& c = layers[0].domain_storages;
    for (std::uint64_t x = 0; x < 2; ++x) {
      // An Rgba8 pixel takes four bytes, so pixel 1 of the row starts at byte 4. The raw bytes are
      // read to check the rounding itself.
      const auto rgba8 = c[1].canvas()->page_bytes(0).subspan(4 * x, 4);
      EXPECT_EQ((Bytes{std::to_integer<std::uint8_t>(rgba8[0]), std::to_integer<std::uint8_t>(rgba8[1]),
                       std::to_integer<std::uint8_t>(rgba8[2]), std::to_integer<std::uint8_t>(rgba8[3])}),
                r.rgba8);
      EXPECT_EQ(c[2].canvas()->get_pixel(x, 0), r.colour);
      EXPECT_EQ(std::to_integer<std::uint8_t>(c[3].canvas()->page_bytes(0)[x]), r.byte) << "Rough";
      EXPECT_EQ(std::to_integer<std::uint8_t>(c[0].canvas()->page_bytes(0)[x]), r.byte) << "the mask";
      EXPECT_EQ(c[4].canvas()->get_pixel(x, 0), grey(r.value));
    }
    for (std::size_t l : {1u, 2u}) {
      const auto& k = layers[l].domain_storages;
      // The mask is left out here because its red has a tighter range: a red of 2.0 stays 2.0 in
      // the other constants but becomes 1.0 in the mask.
      for (std::size_t d = 1; d < std::size(kinds); ++d)
        EXPECT_EQ(k[d], DomainStorage::constant(r.colour)) << layers[l].name << " domain " << d;
      // Only the red of the mask's constant is clamped to [0, 1]. Green, blue and alpha follow the
      // common rule, so a green of -1 is kept.
      EXPECT_EQ(k[0], DomainStorage::constant({r.mask, r.colour.g, r.colour.b, r.colour.a}))
          << layers[l].name << " mask";
    }
  }
}

}  // namespace
}  // namespace editor_test
