// The layer inspector: its empty states, the rows (names, sizes, keys,
// backgrounds), the context menus and what their entries post, the active
// layer's controls, the sort drag, image import and export through the
// dialogs, and menus gone stale after a delete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/widget/container/sort.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "ui/panels/layer/tests/layer_test_support.hpp"

namespace ui::layer_test {
namespace {

namespace tw = toolkit::widget;
namespace fs = std::filesystem;
using testing::has_text;
using testing::texts_of;

using LayerInspector = LayerInspectorTest;

std::vector<std::string> panel_texts(toolkit::testing::Harness& h) { return texts_of(h.find("layer_inspector")); }

// With no set to show the whole inspector is one label; with no active
// layer its upper part is; a set without layers still offers both buttons.
TEST_F(LayerInspector, EmptyStatesStandInForTheWholeInspectorOrItsUpperPart) {
  const core::model::Model original = state->model;
  struct Row {
    const char* name;
    std::function<void(core::model::Model&)> change;
    std::vector<std::string> whole;     // the only texts, when not empty
    std::vector<std::string> present;   // texts that must be there
    std::vector<std::string> absent;    // texts that must not
  };
  const Row rows[] = {
      {"no surface", [](auto& m) { m.surfaces.surfaces.clear(); }, {"No Texture Set"}, {}, {}},
      {"a surface without a set", [](auto& m) { m.surfaces.surfaces[0].texture_set_idx.reset(); },
       {"No Texture Set"}, {}, {}},
      {"a set index past the sets", [](auto& m) { m.surfaces.surfaces[0].texture_set_idx = 7; },
       {"Invalid Texture Set"}, {}, {}},
      {"no active layer", [](auto& m) { m.texture_sets[0].active_layer_idx.reset(); }, {},
       {"No Active Layer", "New Canvas", "New Fill", "Base"}, {"Opacity", "No Domains Defined", "Color"}},
      {"an active index past the layers", [](auto& m) { m.texture_sets[0].active_layer_idx = 9; }, {},
       {"No Active Layer", "No Domains Defined", "Base"}, {"Opacity"}},
      {"no layers", [](auto& m) { m.texture_sets[0].layers.clear(); m.texture_sets[0].active_layer_idx.reset(); },
       {}, {"No Active Layer", "New Canvas", "New Fill"}, {"Base", "Layer 1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    state->model = original;
    r.change(state->model);
    show();
    const auto texts = panel_texts(h);
    if (!r.whole.empty()) {
      EXPECT_EQ(texts, r.whole);
    }
    for (const auto& t : r.present) EXPECT_TRUE(has_text(h.find("layer_inspector"), t)) << t;
    for (const auto& t : r.absent) EXPECT_FALSE(has_text(h.find("layer_inspector"), t)) << t;
  }
}

TEST_F(LayerInspector, TheSetOfTheActiveSurfaceIsShownAndOfSurfaceZeroWithoutOne) {
  core::model::TextureSet arm;
  arm.name = "Arm";
  arm.layers.push_back(layer_of("Sleeve", 8, 8, {DomainStorage::disabled()}));
  state->model.texture_sets.push_back(std::move(arm));
  state->model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
  state->model.surfaces.surfaces[1].texture_set_idx = 1;
  show();
  EXPECT_TRUE(has_text(h.find("layers_list"), "Base"));
  EXPECT_FALSE(has_text(h.find("layers_list"), "Sleeve"));
  state->model.surfaces.active_surface_idx = 1;
  show();
  EXPECT_TRUE(has_text(h.find("layers_list"), "Sleeve"));
  EXPECT_FALSE(has_text(h.find("layers_list"), "Base"));
}

// Rows bottom first; an unnamed layer is "Layer <n>" in its row only, a
// multi-line name shows its first line; sizes read "<w>x<h>".
TEST_F(LayerInspector, RowsShowNamesAndSizesAndTheHeadingShowsTheNameAsStored) {
  body().layers[0].name = "Top\nsecond line";
  body().active_layer_idx = 2;
  show();
  EXPECT_EQ(texts_of(h.find("layers_list")),
            (std::vector<std::string>{"Top", "64x32", "Detail", "16x8", "Layer 3", "32x32"}));
  EXPECT_EQ(texts_of(h.find("active_layer_name")), (std::vector<std::string>{""}));

  // The rename modal starts from the stored name, empty here, and posts the
  // confirmed text unchanged.
  ASSERT_TRUE(tap_inside(row_id(2), "layer_menu"));
  h.settle();
  ASSERT_TRUE(tap_text("Rename"));
  h.settle();
  const tk::Layer* modal = h.layer("string_input_modal");
  ASSERT_NE(modal, nullptr);
  const auto* rename = dynamic_cast<const tw::StringInputModal*>(modal->root_widget.get());
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->record.text, "");
  EXPECT_EQ(rename->title, "Layer Name");
  EXPECT_TRUE(posted().empty());
}

// The menu of the bottom layer has no merge entries; a layer with a mask
// (entry 0 not Disabled) offers to invert and clear it, the others to add one.
TEST_F(LayerInspector, ContextMenusFollowTheMaskAndTheIndexAndPostTheirActions) {
  const std::vector<std::string> tail = {"Import Image", "Export Image", "Change Resolution", "Delete"};
  auto with_tail = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  show();
  ASSERT_TRUE(tap_inside(row_id(0), "layer_menu"));
  h.settle();
  EXPECT_EQ(menu_texts(), with_tail({"Rename", "Duplicate", "Add White Mask", "Add Black Mask"}));
  ASSERT_TRUE(tap_text("Add Black Mask"));
  EXPECT_TRUE(closed("contextual"));
  const auto mask = only_action<editor::AddLayerMask>(posted());
  EXPECT_EQ(mask.layer, 0u);
  EXPECT_EQ(mask.fill, 0.0f);

  show();
  ASSERT_TRUE(tap_inside(row_id(1), "layer_menu"));
  h.settle();
  EXPECT_EQ(menu_texts(), with_tail({"Rename", "Duplicate", "Merge Down", "Collapse All Below", "Invert Mask",
                                     "Clear Mask"}));
  ASSERT_TRUE(tap_text("Merge Down"));
  EXPECT_TRUE(closed("contextual"));
  EXPECT_EQ(only_action<editor::MergeLayerDown>(posted()).layer, 1u);

  show();
  ASSERT_TRUE(tap_inside(row_id(2), "layer_menu"));
  h.settle();
  EXPECT_EQ(menu_texts(), with_tail({"Rename", "Duplicate", "Merge Down", "Collapse All Below", "Add White Mask",
                                     "Add Black Mask"}));
  ASSERT_TRUE(tap_text("Delete"));
  EXPECT_TRUE(closed("contextual"));
  EXPECT_EQ(only_action<editor::DeleteLayer>(posted()).layer, 2u);
}

// The active row lies on the selection signal (the accent at 15 % in an
// accent border, corners of 2 px); a hidden row on the recessed grey, drawn
// after, so over, the highlight.
TEST_F(LayerInspector, ActiveAndHiddenRowsCarryTheirBackgrounds) {
  const tk::Theme theme = *state->theme();
  const tk::BoxStyle highlight = theme.style(tk::StyleSpec{4, 2, {}}, tk::kNormal);
  const tk::BoxStyle recessed = theme.style(tk::StyleSpec{4, 3, {}}, tk::kNormal);
  // The rectangles a row draws itself: its button's face, then its
  // backgrounds in the order they are painted.
  auto rects = [&](std::uint64_t i) {
    std::vector<toolkit::draw::Shape> out;
    for (const auto& s : h.shapes_of(row_id(i)))
      if (s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::Rect)) out.push_back(s);
    return out;
  };
  auto find_fill = [](const std::vector<toolkit::draw::Shape>& shapes, std::uint32_t fill) {
    return std::find_if(shapes.begin(), shapes.end(), [&](const auto& s) { return s.color_primary == fill; }) -
           shapes.begin();
  };
  show();
  const auto plain = rects(0);
  EXPECT_EQ(find_fill(plain, highlight.fill), static_cast<std::ptrdiff_t>(plain.size()))
      << "a visible row that is not active has neither background";
  EXPECT_EQ(find_fill(plain, recessed.fill), static_cast<std::ptrdiff_t>(plain.size()));
  const auto active = rects(1);
  const auto at = find_fill(active, highlight.fill);
  ASSERT_LT(at, static_cast<std::ptrdiff_t>(active.size()));
  EXPECT_EQ(active[at].color_secondary, theme.accent);
  EXPECT_EQ(active[at].style_geom[0], 2) << "corner radius";
  const auto hidden = rects(2);
  EXPECT_LT(find_fill(hidden, recessed.fill), static_cast<std::ptrdiff_t>(hidden.size()));
  EXPECT_EQ(find_fill(hidden, highlight.fill), static_cast<std::ptrdiff_t>(hidden.size()));

  body().active_layer_idx = 2;
  show();
  const auto both = rects(2);
  const auto lit = find_fill(both, highlight.fill), grey = find_fill(both, recessed.fill);
  ASSERT_LT(grey, static_cast<std::ptrdiff_t>(both.size()));
  EXPECT_LT(lit, grey) << "the recessed grey is painted over the highlight";
  EXPECT_EQ(both[grey].style_geom[0], 0);
}

// Dragging the second row by its handle onto the first position posts the
// move; the list shows nothing new until the editor has made it.
TEST_F(LayerInspector, DraggingARowByItsHandleOntoTheFirstPositionPostsTheMove) {
  show();
  const tk::Node* handle = inside(row_id(1), row_id(1));
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle, h.find(row_id(1))) << "the handle is a node of its own inside the row";
  const auto [hx, hy] = testing::centre(*handle);
  const auto [tx, ty] = testing::centre(*h.find(row_id(0)));
  h.press(hx, hy);
  h.frame();
  for (int k = 1; k <= 6; ++k) {
    h.move(hx, hy + (ty - hy) * static_cast<float>(k) / 6.0f);
    h.frame();
  }
  h.release(hx, ty);
  const auto moves = actions_of<editor::RepositionLayer>(posted());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].texture_set, 0u);
  EXPECT_EQ(moves[0].layer, 1u);
  EXPECT_EQ(moves[0].new_position, 0u);
}

// A row's key is the layer's own serial, not where its name lies in memory:
// growing the stack (which moves every layer) keeps each row's key.
TEST_F(LayerInspector, RowKeysStayWithTheirLayersAsTheStackGrows) {
  auto keys = [&] {
    show();
    const auto* list = dynamic_cast<const tw::SortContainer*>(h.find("layers_list")->widget.get());
    std::vector<std::uint64_t> out;
    for (const tk::Node& item : list->items) out.push_back(item.id_hash);
    return out;
  };
  const auto before = keys();
  ASSERT_EQ(before.size(), 3u);
  EXPECT_NE(before[0], before[1]);
  for (int k = 0; k < 40; ++k) body().layers.push_back(layer_of("Base", 4, 4, {}));
  const auto after = keys();
  ASSERT_EQ(after.size(), 43u);
  EXPECT_EQ(std::vector<std::uint64_t>(after.begin(), after.begin() + 3), before);
  EXPECT_NE(after[3], after[4]) << "layers of one name have rows of their own";
}

// Opacity is posted once, at the end of a drag whose frames rebuilt the
// slider from the stored value: the value the pointer reached.
TEST_F(LayerInspector, AnOpacityDragOverSeveralFramesCommitsTheValueItReached) {
  show();
  const tk::Node* slider = h.find("layer_opacity");
  ASSERT_NE(slider, nullptr);
  const float left = slider->layout.absolute.x / static_cast<float>(tk::kLuPixel);
  const float width = slider->layout.size.x / static_cast<float>(tk::kLuPixel);
  const float y = testing::centre(*slider).second;
  h.press(left + width * 0.9f, y);
  for (const float f : {0.8f, 0.6f, 0.4f, 0.3f, 0.25f}) {
    h.move(left + width * f, y);
    h.frame();
  }
  EXPECT_TRUE(posted().empty()) << "nothing while dragging";
  h.release(left + width * 0.25f, y);
  const auto set = only_action<editor::SetLayerOpacity>(posted());
  EXPECT_EQ(set.layer, 1u);
  EXPECT_NEAR(set.opacity, 0.25f, 0.01f);
}

TEST_F(LayerInspector, TheControlsPostTheirActions) {
  show();
  ASSERT_TRUE(h.tap_on("inspector.layer.new_fill"));
  EXPECT_EQ(only_action<editor::AddLayer>(posted()).kind, editor::NewLayerKind::Fill);
  ASSERT_TRUE(h.tap_on("inspector.layer.new_canvas"));
  EXPECT_EQ(only_action<editor::AddLayer>(posted()).kind, editor::NewLayerKind::Canvas);
  ASSERT_TRUE(tap_inside(row_id(2), "layer_visibility"));
  const auto shown = only_action<editor::SetLayerVisibility>(posted());
  EXPECT_EQ(shown.layer, 2u);
  EXPECT_TRUE(shown.visible);
  ASSERT_TRUE(tap_inside(row_id(0), "resolution_label"));
  EXPECT_EQ(only_action<editor::ActivateLayer>(posted()).layer, 0u) << "a click on the row activates";
  ASSERT_TRUE(h.tap_on("layer_alpha_lock"));
  EXPECT_TRUE(only_action<editor::SetLayerAlphaLock>(posted()).locked);

  // The blend mode: the dropdown shows the mode, its list posts the pick.
  EXPECT_EQ(dynamic_cast<const tw::EnumSelector<mathlib::color::BlendMode>*>(h.find("layer_blend_mode")->widget.get())
                ->face_text(),
            "Mix");
  ASSERT_TRUE(h.tap_on("layer_blend_mode"));
  h.settle();
  ASSERT_TRUE(tap_text("Screen"));
  const auto mode = only_action<editor::SetLayerBlendMode>(posted());
  EXPECT_EQ(mode.layer, 1u);
  EXPECT_EQ(mode.mode, mathlib::color::BlendMode::Screen);
}

// Import Image: the domain, then an open-file dialog for one file of any
// kind. A file that is no image gives a notice and leaves the layer as it
// was. Export Image: a save dialog for "layer.png"; cancelled, nothing.
TEST_F(LayerInspector, ImageImportAsksForOneFileAndABadFileLeavesTheLayerAsItWas) {
  const fs::path notes = fs::path(tree.dir("files")) / "notes.txt";
  std::ofstream(notes) << "not an image";
  show();
  ASSERT_TRUE(tap_inside(row_id(0), "layer_menu"));
  h.settle();
  ASSERT_TRUE(tap_text("Import Image"));
  h.settle();
  ASSERT_NE(h.layer("domain_selector"), nullptr);
  h.platform().answer_pick_files({notes, notes.parent_path() / "other.png"});
  const core::model::Model before = state->model;
  const std::size_t steps = state->history.undo_steps().size();
  const std::size_t known = notices().size();
  // The frame hands the dialog's answer to the core state.
  ASSERT_TRUE(tap_text("Color"));
  h.settle();
  ASSERT_FALSE(h.platform().dialogs.empty());
  const auto* pick = std::get_if<tk::PickFilesDialog>(&h.platform().dialogs.back());
  ASSERT_NE(pick, nullptr);
  EXPECT_FALSE(pick->multiple) << "each import replaces the one before: one file";
  EXPECT_TRUE(pick->extensions.empty());
  EXPECT_EQ(state->model, before);
  EXPECT_EQ(state->history.undo_steps().size(), steps);
  const auto said = notices();
  ASSERT_EQ(said.size(), known + 1) << "one import, of the first file only";
  EXPECT_NE(said.back().find("notes.txt"), std::string::npos) << said.back();

  show();
  ASSERT_TRUE(tap_inside(row_id(0), "layer_menu"));
  h.settle();
  ASSERT_TRUE(tap_text("Export Image"));
  h.settle();
  h.platform().answer_save_file(std::nullopt);
  ASSERT_TRUE(tap_text("Rough"));
  h.settle();
  const auto* save = std::get_if<tk::SaveFileDialog>(&h.platform().dialogs.back());
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->default_name, "layer.png");
  EXPECT_EQ(notices().size(), known + 1) << "cancelled: nothing exported";
}

// A menu opened before a delete still carries the old index: what it posts
// then names no layer and changes nothing.
TEST_F(LayerInspector, AMenuGoneStaleAfterADeleteChangesNothing) {
  const core::model::Model original = state->model;
  for (const char* entry : {"Delete", "Merge Down", "Collapse All Below", "Duplicate", "Add White Mask"}) {
    SCOPED_TRACE(entry);
    state->model = original;
    show();
    ASSERT_TRUE(tap_inside(row_id(2), "layer_menu"));
    h.settle();
    state->apply(editor::DeleteLayer{0, 0});
    ASSERT_EQ(body().layers.size(), 2u);
    const core::model::Model after_delete = state->model;
    ASSERT_TRUE(tap_text(entry));
    EXPECT_TRUE(closed("contextual"));
    const auto list = posted();
    ASSERT_EQ(list.size(), 1u);
    state->handle_message(*list[0], {});
    EXPECT_EQ(state->model, after_delete);
  }
}

}  // namespace
}  // namespace ui::layer_test
