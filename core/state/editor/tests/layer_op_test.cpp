/*
 * Runs the reposition, delete, duplicate, rename and add actions on stacks built mostly by
 * stack_of, and checks the layer order, names, active index and posted messages. The table tests
 * start each row from an empty model and history, keep a copy of the model, dispatch one action
 * and compare again after undo. The tests of refused actions expect the model to stay equal to
 * that copy and the undo count not to grow.
 */
#include "core/state/editor/layer_op.hpp"

#include <gtest/gtest.h>

#include "layer_op_fixture.hpp"

namespace editor_test {
namespace {

// ---------------------------------------------------------------------------
// Reposition

TEST_F(LayerOps, RepositionMovesTheLayerAndTheActiveIndexFollows) {
  struct Row {
    Index from, to;
    std::vector<std::string> order;
    std::size_t active;
    std::string message;
  };
  // Layer "B" at index 1 is active, and the index has to follow it: moving "A" from 0 to 3 slides
  // "B" down to 0, moving "D" to 0 pushes it up to 2, and moving "B" itself gives its new place.
  // `to` is the final index, while the message counts from 1.
  const Row rows[] = {
      {0, 3, {"B", "C", "D", "A"}, 0, "Layer moved to position 4"},
      {3, 0, {"D", "A", "B", "C"}, 2, "Layer moved to position 1"},
      {1, 3, {"A", "C", "D", "B"}, 3, "Layer moved to position 4"},
      {2, 0, {"C", "A", "B", "D"}, 2, "Layer moved to position 1"},
  };
  for (const auto& r : rows) {
    // set() reads the first texture set and stack_of appends one, so each row needs an empty
    // model. The history is cleared with it, as its steps belong to the model being thrown away.
    model = Model::make_empty();
    history.clear();
    stack_of({"A", "B", "C", "D"}, 1);
    const Model before = model;
    dispatch(RepositionLayer{0, r.from, r.to});
    EXPECT_EQ(names_of(set()), r.order) << r.from << "->" << r.to;
    EXPECT_EQ(set().active_layer_idx, r.active) << r.from << "->" << r.to;
    EXPECT_TRUE(posted(r.message)) << r.message;
    EXPECT_EQ(last_label(), "Reposition Layer");
    const Model after = model;

    undo();
    EXPECT_EQ(model, before);
    redo();
    EXPECT_EQ(model, after);
  }
}

TEST_F(LayerOps, RepositionToItselfOrOutOfRangeDoesNothing) {
  stack_of({"A", "B", "C"}, 1);
  const Model before = model;
  // The target equals the source, then it is one past the top of three layers, then the set does
  // not exist. The end of the stack is not accepted as "move to top".
  dispatch(RepositionLayer{0, 2, 2});
  dispatch(RepositionLayer{0, 1, 3});
  dispatch(RepositionLayer{1, 0, 1});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(LayerOps, RepositionWithoutAHistoryFolderDoesNothing) {
  stack_of({"A", "B"}, 0);
  const Model before = model;
  // While the folder is blocked the step cannot be recorded, so the move must not happen either;
  // otherwise the model would hold a change that undo cannot take back.
  block_history_folder();
  dispatch(RepositionLayer{0, 0, 1});
  unblock_history_folder();
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

// ---------------------------------------------------------------------------
// Delete, duplicate, rename, add

TEST_F(LayerOps, DeleteKeepsAnActiveLayer) {
  struct Row {
    std::vector<std::string> names;
    std::optional<std::size_t> active;
    Index deleted;
    std::optional<std::size_t> active_after;
  };
  // The active index drops by one when a layer below it goes, so it still names the same layer. If
  // the active layer itself goes, the index stays and names the layer that slid down, as 1 then
  // means "C", unless that would be past the new top. With no active layer, none is chosen.
  const Row rows[] = {
      {{"A", "B", "C"}, 2, 2, 1},             // the active top layer: the new top
      {{"A"}, 0, 0, std::nullopt},            // the only layer
      {{"A", "B", "C"}, 2, 0, 1},             // below the active layer
      {{"A", "B", "C"}, 0, 1, 0},             // above the active layer
      {{"A", "B", "C"}, 1, 1, 1},             // the active layer in the middle
      {{"A", "B"}, std::nullopt, 0, std::nullopt},
  };
  for (const auto& r : rows) {
    model = Model::make_empty();
    history.clear();
    stack_of(r.names, r.active);
    const Model before = model;
    const std::string name = r.names[r.deleted];
    dispatch(DeleteLayer{0, r.deleted});
    EXPECT_EQ(set().layers.size(), r.names.size() - 1);
    EXPECT_EQ(set().active_layer_idx, r.active_after) << r.deleted;
    EXPECT_TRUE(posted("Layer '" + name + "' deleted"));
    undo();
    EXPECT_EQ(model, before) << "the layer and its canvases come back";
  }
}

TEST_F(LayerOps, DuplicateNamesTheCopyWithTheFirstFreeNumber) {
  struct Row {
    std::vector<std::string> names;  // the first one is duplicated
    std::string copy;
  };
  // A space and digits at the end are cut off, then numbers are tried from 2 upwards until a name
  // is free. "Layer 3" beside "Layer 2" therefore gives 4, and "Layer 007" gives 2, not 8. "Paint
  // 12b" does not end in a number, so it is kept whole, and "Ends " keeps its own space before the
  // added one.
  const Row rows[] = {
      {{"Layer 3", "Layer 2"}, "Layer 4"},
      {{"Base"}, "Base 2"},
      {{"Paint 12b"}, "Paint 12b 2"},
      {{"Ends "}, "Ends  2"},
      {{"Layer 007"}, "Layer 2"},
      {{"Base", "Base 2", "Base 3"}, "Base 4"},
      {{"Base 2"}, "Base 3"},
      {{""}, " 2"},
  };
  for (const auto& r : rows) {
    model = Model::make_empty();
    history.clear();
    stack_of(r.names, std::nullopt);
    const Model before = model;
    dispatch(DuplicateLayer{0, 0});
    ASSERT_EQ(set().layers.size(), r.names.size() + 1);
    EXPECT_EQ(set().layers[1].name, r.copy);
    // The copy sits directly above its source and becomes active, even though these stacks start
    // with no active layer.
    EXPECT_EQ(set().active_layer_idx, 1u);
    EXPECT_TRUE(posted("Layer duplicated as '" + r.copy + "'"));
    // The copy holds its source's pixels and settings.
    auto copy = set().layers[1];
    // The name is the one intended difference, so it is evened out before comparing the layers as
    // a whole.
    copy.name = set().layers[0].name;
    EXPECT_EQ(copy, set().layers[0]);
    undo();
    EXPECT_EQ(model, before);
  }
}

TEST_F(LayerOps, DuplicateOfAnIndexPastTheStackDoesNothing) {
  stack_of({"A"}, 0);
  const Model before = model;
  // Index 1 equals the stack size, and the largest index would overflow in a check that adds one.
  dispatch(DuplicateLayer{0, 1});
  dispatch(DuplicateLayer{0, std::numeric_limits<Index>::max()});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(LayerOps, RenameTakesTheTextAsItIs) {
  stack_of({"A", "B"}, 0);
  const Model before = model;
  dispatch(RenameLayer{0, 1, ""});
  EXPECT_EQ(set().layers[1].name, "");
  // The layer already has this name, but the rename is still recorded and announced, which makes
  // the count 2.
  dispatch(RenameLayer{0, 0, "A"});
  EXPECT_EQ(last_message(), "Layer renamed to 'A'");
  EXPECT_EQ(undo_count(), 2u);
  dispatch(RenameLayer{0, 2, "none"});
  EXPECT_EQ(undo_count(), 2u) << "an invalid index records nothing";
  undo(2);
  EXPECT_EQ(model, before);
}

TEST_F(LayerOps, AddPlacesTheLayerAboveTheActiveOne) {
  struct Row {
    std::vector<std::string> names;
    std::optional<std::size_t> active;
    std::size_t position;
  };
  // The new layer goes one above the active one, or on top if none is active. Its number is the
  // old layer count plus one, so a stack of three gives "Layer 4" wherever it lands.
  const Row rows[] = {
      {{}, std::nullopt, 0},
      {{"A", "B", "C"}, 0, 1},
      {{"A", "B", "C"}, std::nullopt, 3},
      {{"A", "B", "C"}, 2, 3},
  };
  for (const auto& r : rows) {
    model = Model::make_empty();
    history.clear();
    stack_of(r.names, r.active);
    const Model before = model;
    dispatch(AddLayer{0, NewLayerKind::Canvas});
    ASSERT_EQ(set().layers.size(), r.names.size() + 1);
    const std::string name = "Layer " + std::to_string(r.names.size() + 1);
    EXPECT_EQ(set().layers[r.position].name, name);
    EXPECT_EQ(set().active_layer_idx, r.position);
    EXPECT_TRUE(posted("Layer '" + name + "' added"));
    undo();
    EXPECT_EQ(model, before);
  }
}

// A canvas layer gives each colour domain a transparent canvas and leaves
// the mask and the one-value domains Disabled (a zero canvas of theirs would
// cover what lies below); a fill layer covers with constants.
TEST_F(LayerOps, AddMakesCanvasOrFillStorages) {
  // Together with the mask these make five storages per layer, in the order the domains are added:
  // 0 mask, 1 Color, 2 Height, 3 Paint, 4 Rough.
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Height", CanvasFormat::FloatChannel, DomainUsage::Bump);
  add_custom_domain("Paint", CanvasFormat::FloatColor, DomainUsage::Albedo);
  add_custom_domain("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  model.texture_sets.push_back(set_of({}));
  set().reference_resolution = {8, 4};

  dispatch(AddLayer{0, NewLayerKind::Fill});
  // This reference must not be read after the next AddLayer, which may move the set's layers in
  // memory.
  const auto& fill = set().layers[0];
  EXPECT_EQ(fill.resolution, (mathlib::IVec2{8, 4}));
  EXPECT_TRUE(fill.visible);
  EXPECT_EQ(fill.blend_factor, 1.0f);
  EXPECT_EQ(fill.blend_mode, BlendMode::Mix);
  EXPECT_FALSE(fill.alpha_lock);
  ASSERT_EQ(fill.domain_storages.size(), 5u);
  // A fill layer's mask is a full canvas of 1 at the layer's size, while its other domains,
  // whatever their format, get an opaque black constant.
  EXPECT_EQ(fill.domain_storages[0], DomainStorage::canvas(uniform_canvas(PixelKind::R8, 8, 4, grey(1.0f))));
  for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(fill.domain_storages[k], DomainStorage::constant({0, 0, 0, 1})) << k;

  dispatch(AddLayer{0, NewLayerKind::Canvas});
  // The fill layer became active when it was added, so the canvas layer lands above it at index 1.
  const auto& canvas = set().layers[1];
  ASSERT_EQ(canvas.domain_storages.size(), 5u);
  EXPECT_TRUE(canvas.domain_storages[0].is_disabled());
  EXPECT_EQ(canvas.domain_storages[1], DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 8, 4, {})));
  EXPECT_TRUE(canvas.domain_storages[2].is_disabled()) << "FloatChannel";
  EXPECT_EQ(canvas.domain_storages[3], DomainStorage::canvas(uniform_canvas(PixelKind::Rgba32F, 8, 4, {})));
  EXPECT_TRUE(canvas.domain_storages[4].is_disabled()) << "ByteChannel";
}

TEST_F(LayerOps, AddWithoutAReferenceResolutionMakes1024Squares) {
  model.texture_sets.push_back(set_of({}));
  set().reference_resolution = {0, 2048};
  // One side of zero is enough to drop the whole reference resolution: the valid 2048 is not kept,
  // and both sides become 1024.
  dispatch(AddLayer{0, NewLayerKind::Canvas});
  EXPECT_EQ(set().layers[0].resolution, (mathlib::IVec2{1024, 1024}));
}

TEST_F(LayerOps, AddDoesNotCompareNames) {
  stack_of({"Layer 3", "B"}, 1);
  // Two layers give the number 3 although "Layer 3" is taken. Only duplicating looks for a free
  // name, so names cannot serve to identify a layer.
  dispatch(AddLayer{0, NewLayerKind::Canvas});
  EXPECT_EQ(names_of(set()), (std::vector<std::string>{"Layer 3", "B", "Layer 3"}));
}

TEST_F(LayerOps, AddWithAnInvalidSetOrActiveLayerDoesNothing) {
  // Active index 4 lies outside the one-layer stack. Adding is then refused, rather than falling
  // back to the top as it does when no layer is active.
  stack_of({"A"}, 4);
  const Model before = model;
  dispatch(AddLayer{0, NewLayerKind::Canvas});
  dispatch(AddLayer{1, NewLayerKind::Canvas});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
}

}  // namespace
}  // namespace editor_test
