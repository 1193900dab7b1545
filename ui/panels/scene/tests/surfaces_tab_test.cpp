// The Surfaces tab: the tab strip, the partial-visibility warning, each
// surface's texts, switches, decorations, menu and dialogs, and entries keyed
// by the surface's serial.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "scene_test_support.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "ui/panels/scene/surface_entry.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using panels::scene::build_surface_entry;
using panels::scene::surface_entry_id;
using testing::has_text;
using testing::surface_of;
using testing::texts_of;

// Sets no tab and so relies on the state starting on the Surfaces tab. Entries are looked up by
// the surface's serial, read from its present place in the list, so an id has to be asked for
// again once the list has changed.
class SurfacesTab : public testing::SceneTest {
 protected:
  std::string entry_id(std::size_t i) { return surface_entry_id(surfaces()[i].serial.value()); }
  // Shows the page first, so the node matches the current state. The pointer belongs to that
  // build, and the next `show` may replace the tree, so it should be used at once.
  const tk::Node* entry(std::size_t i) {
    show();
    return h.find(entry_id(i));
  }
  std::vector<std::string> entry_texts(std::size_t i) { return texts_of(entry(i)); }
  // Returns "none" when there is no warning, which lets a table of cases compare the absent
  // warning and the texts in the same way.
  std::string warning() {
    show();
    const auto t = texts_of(h.find("outliner_visibility_text"));
    return t.empty() ? std::string("none") : t[0];
  }
  // The decorations of node `n`: "selected" or "hidden" per paint callback.
  std::vector<std::string> decorations(const tk::Node* n) {
    std::vector<std::string> out;
    // A missing node gives a marker and not an empty list, since an empty list means "not
    // decorated". Otherwise a failed lookup would satisfy the checks that expect no decoration.
    if (!n) return {"no node"};
    const auto theme = state->theme();
    // The callbacks are read in the order they were added, so the result also tells which
    // decoration comes first. Callbacks of other kinds are passed over.
    for (const auto& cb : n->paint_callbacks) {
      const auto* bg = dynamic_cast<const tw::NodeBackground*>(cb.get());
      if (!bg) continue;
      // The kinds are told apart by the border alone, and the fill is not compared: accent colour
      // at two pixels is the selection, and no border is the hidden background.
      if (bg->style.border == theme->accent && bg->style.border_width == 2 * tk::kLuPixel) out.push_back("selected");
      else if (bg->style.border_width == 0) out.push_back("hidden");
      else out.push_back("other");
    }
    return out;
  }
};

TEST_F(SurfacesTab, AnEmptyDocumentShowsTheImportButtonAndNothingElse) {
  show();
  EXPECT_NE(h.find("inspector.scene.surface.import"), nullptr);
  EXPECT_EQ(h.find("outliner_visibility_warning"), nullptr);
  ASSERT_NE(h.find("outliner"), nullptr);
  EXPECT_TRUE(h.find("outliner")->children.empty());
  // Asks the builder directly, because the page never passes an index past the last surface and so
  // cannot show this case.
  EXPECT_FALSE(build_surface_entry(*state, 0).has_value());
}

TEST_F(SurfacesTab, TheTabStripPostsTheChosenTab) {
  show();
  ASSERT_TRUE(tap_text("Texture Sets"));
  const auto a = one_action();
  ASSERT_TRUE(a && a->get_if<editor::SetSceneInspectorTab>());
  EXPECT_EQ(a->get_if<editor::SetSceneInspectorTab>()->tab, 1u);
  // Applying the posted action by hand closes the loop: the next build reads the new index and
  // must hold the second tab's nodes and none of the first's.
  state->apply(*a);
  show();
  EXPECT_NE(h.find("texture_sets_and_domains_outliner"), nullptr);
  EXPECT_EQ(h.find("surfaces_outliner"), nullptr);
}

// The expected counts follow from two rules. A solo hides every surface that is not soloed, so one
// solo among three hides 2. A mute wins over a solo, so a surface with both is hidden along with
// the other two, which makes 3.
TEST_F(SurfacesTab, TheWarningCountsHiddenSurfacesAndShowAllClearsIt) {
  struct Case {
    const char* name;
    std::vector<bool> mute, solo;
    std::string text;
  } cases[] = {
      {"all shown", {false, false, false}, {false, false, false}, "none"},
      {"one muted", {false, true, false}, {false, false, false}, "1 surface in the scene is hidden"},
      {"one soloed", {false, false, false}, {false, true, false}, "2 surfaces in the scene are hidden"},
      {"soloed and muted", {false, true, false}, {false, true, false}, "3 surfaces in the scene are hidden"},
  };
  for (int i = 0; i < 3; ++i) surfaces().push_back(surface_of(3));
  for (const Case& c : cases) {
    // Both flags are written for all three surfaces in each case, so nothing carries over from the
    // case before.
    for (std::size_t i = 0; i < 3; ++i) {
      surfaces()[i].visibility_mute = c.mute[i];
      surfaces()[i].visibility_solo = c.solo[i];
    }
    // The flags were set behind the editor's back, so the effective visibility has to be worked
    // out here; without this the warning would count the result of the previous case.
    resolve();
    EXPECT_EQ(warning(), c.text) << c.name;
  }
  // The last case left surface 1 both muted and soloed, so Show All has to clear both flags.
  // Clearing the mute alone would leave the other two surfaces hidden.
  click("showallbtn");
  EXPECT_EQ(warning(), "none");
  EXPECT_FALSE(surfaces()[1].visibility_solo);
}

// The triangle count is a third of the indices, rounded down: 12 give 4, 14 also give 4 with two
// left over, and 3 give 1. Only one texture set exists, so index 0 shows its name and index 5
// counts as invalid.
TEST_F(SurfacesTab, EntryTextsShowTheNameTrianglesTextureSetAndNormalMap) {
  state->model.texture_sets.resize(1);
  state->model.texture_sets[0].name = "Body";
  struct Case {
    const char* name;
    std::string surface_name;
    std::size_t indices;
    std::optional<std::size_t> set;
    std::vector<std::string> texts;  // name, triangles, texture set
  } cases[] = {
      {"an empty name", "", 12, std::nullopt, {"Surface 1", "Triangles: 4", "Texture Set: None"}},
      {"two lines", "Head\nsecond line", 14, 0, {"Head", "Triangles: 4", "Texture Set: Body"}},
      {"a set past the last", "Arm", 3, 5, {"Arm", "Triangles: 1", "Texture Set: Invalid"}},
  };
  // Puts the surface under test at index 1, so the fallback name "Surface 1" shows that the number
  // is the index itself, counted from zero.
  surfaces().push_back(surface_of(3, "first"));
  surfaces().push_back(surface_of(3));
  for (const Case& c : cases) {
    surfaces()[1] = surface_of(c.indices, c.surface_name);
    // `std::nullopt` and 5 are both stored as they are; telling an unset index from one past the
    // list is the entry's work.
    surfaces()[1].texture_set_idx = c.set;
    show();
    const tk::Node* e = entry(1);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(texts_of(testing::find_in(*e, "surface_name")), std::vector<std::string>{c.texts[0]}) << c.name;
    EXPECT_EQ(texts_of(testing::find_in(*e, "surface_triangles")), std::vector<std::string>{c.texts[1]}) << c.name;
    EXPECT_EQ(texts_of(testing::find_in(*e, "surface_texture_set")), std::vector<std::string>{c.texts[2]}) << c.name;
  }

  // Without a normal map only the import button; with one its size and a
  // clear button too.
  EXPECT_TRUE(has_text(entry(1), "Normal Map: None"));
  EXPECT_EQ(testing::find_in(*entry(1), "normal_map_clear"), nullptr);
  // A map without pixels will do, as the entry reads only the resolution and whether there is a
  // map.
  surfaces()[1].normal_map.emplace();
  surfaces()[1].normal_map->resolution = {2048, 1024};
  EXPECT_TRUE(has_text(entry(1), "Normal Map: 2048x1024"));
  EXPECT_NE(testing::find_in(*entry(1), "normal_map_import"), nullptr);
  // The tap is confined to entry 1 because ids such as this one repeat from entry to entry. The
  // index checked below proves that the action came from that entry.
  ASSERT_TRUE(tap_in(entry_id(1), "normal_map_clear"));
  const auto clear = one_action();
  ASSERT_TRUE(clear && clear->get_if<editor::ClearNormalMap>());
  EXPECT_EQ(clear->get_if<editor::ClearNormalMap>()->surface, 1u);
}

TEST_F(SurfacesTab, SwitchesAndDecorationsFollowMuteSoloAndTheActiveSurface) {
  surfaces().push_back(surface_of(3, "a"));
  surfaces().push_back(surface_of(3, "b"));
  resolve();
  // Soloing the second makes it active (highlighted); the first is hidden.
  ASSERT_TRUE(tap_in(entry_id(1), "inspector.scene.surface.solo"));
  // The tap only posts the toggle. Delivering it changes the state, and the checks below need the
  // page built from that changed state.
  deliver();
  EXPECT_EQ(state->model.surfaces.active_surface_idx, std::optional<std::size_t>(1));
  EXPECT_EQ(decorations(entry(1)), std::vector<std::string>{"selected"});
  EXPECT_EQ(decorations(entry(0)), std::vector<std::string>{"hidden"});
  EXPECT_EQ(decorations(testing::find_in(*entry(1), "inspector.scene.surface.solo")), std::vector<std::string>{"selected"});
  // The first surface is hidden by the other's solo, yet neither of its own switches lights up:
  // they show its flags, not their combined effect.
  EXPECT_TRUE(decorations(testing::find_in(*entry(0), "inspector.scene.surface.solo")).empty());
  EXPECT_TRUE(decorations(testing::find_in(*entry(0), "inspector.scene.surface.mute")).empty());

  // Muting the active surface: its Mute highlighted, both decorations, the
  // selection first.
  ASSERT_TRUE(tap_in(entry_id(1), "inspector.scene.surface.mute"));
  deliver();
  // The order is part of the check. The entry adds the selection before the hidden background, and
  // swapping the two calls would fail here.
  EXPECT_EQ(decorations(entry(1)), (std::vector<std::string>{"selected", "hidden"}));
  EXPECT_EQ(decorations(testing::find_in(*entry(1), "inspector.scene.surface.mute")), std::vector<std::string>{"selected"});
  const auto [w, hgt] = testing::size_of(*testing::find_in(*entry(1), "inspector.scene.surface.mute"));
  // Only a lower bound is checked, since a longer translation may make the switch wider.
  EXPECT_GE(w, 50);
  (void)hgt;

  // A click on the entry selects its surface.
  click(entry_id(0));
  // The first surface is still hidden at this point, so this also shows that a hidden surface can
  // be selected.
  EXPECT_EQ(state->model.surfaces.active_surface_idx, std::optional<std::size_t>(0));
}

TEST_F(SurfacesTab, EntriesAreKeyedByTheSurfaceNotItsAddressOrPlace) {
  surfaces().push_back(surface_of(3, "kept"));
  show();
  // The hash of the entry's id is noted while the surface is at index 0, to be compared after each
  // change to the list.
  const std::uint64_t key = h.find("outliner")->children[0].id_hash;
  // The list grows far past its capacity (its records move in memory) and
  // loses a surface before ours (ours moves to another place).
  surfaces().insert(surfaces().begin(), surface_of(3, "gone"));
  for (int i = 0; i < 40; ++i) surfaces().push_back(surface_of(3));
  show();
  // One surface now stands before ours, so its entry is the second child but keeps the key it had
  // as the first.
  EXPECT_EQ(h.find("outliner")->children[1].id_hash, key);
  surfaces().erase(surfaces().begin());
  show();
  EXPECT_EQ(h.find("outliner")->children[0].id_hash, key);
  std::set<std::uint64_t> keys;
  for (const tk::Node& e : h.find("outliner")->children) keys.insert(e.id_hash);
  // The set drops duplicates, so the sizes agree only if no two entries share a key. After the
  // erase there are 41 surfaces: the kept one and the 40 added.
  EXPECT_EQ(keys.size(), surfaces().size()) << "every entry its own key";
}

TEST_F(SurfacesTab, TheMenuDeletesRenamesAndAssignsATextureSet) {
  surfaces().push_back(surface_of(3, "a"));
  surfaces().push_back(surface_of(3, ""));
  state->model.texture_sets.resize(2);
  state->model.texture_sets[1].name = "Second";

  // Rename opens the modal over the current (empty) name; confirming posts it.
  ASSERT_TRUE(choose(entry_id(1), "surface_menu", "Rename"));
  h.settle();
  const tk::Layer* modal = h.layer("string_input_modal");
  ASSERT_NE(modal, nullptr);
  const auto* input = dynamic_cast<const tw::StringInputModal*>(modal->root_widget.get());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->title, "Mesh Surface Name");
  // The record holds the stored name, which is empty, although the entry itself shows "Surface 1".
  EXPECT_EQ(input->record.text, "");
  // Copies the modal's record and changes only the text, so the rest of it reaches the callback as
  // the modal set it up.
  tw::TextRecord typed = input->record;
  typed.text = "Two\nlines";
  // Calls the commit callback directly in place of typing and confirming. The message it returns
  // is not posted anywhere, so the next line hands it to the state itself.
  const auto renamed = (*input->callbacks.on_commit)(typed);
  state->handle_message(*renamed, {});
  EXPECT_EQ(surfaces()[1].name, "Two\nlines");
  EXPECT_TRUE(has_text(entry(1), "Two"));
  h.tap(1, 1);
  h.settle();

  // Assign Texture Set opens the selector; choosing the second set posts it.
  ASSERT_TRUE(choose(entry_id(1), "surface_menu", "Assign Texture Set"));
  h.settle();
  ASSERT_NE(h.layer("texture_set_selector"), nullptr);
  ASSERT_TRUE(tap_text("Second"));
  const auto assign = one_action();
  ASSERT_TRUE(assign && assign->get_if<editor::AssignTextureSetToSurface>());
  // Set and surface both have index 1 here, so this pair shows that the right entries were chosen
  // but not that the two fields are in the right order.
  EXPECT_EQ(assign->get_if<editor::AssignTextureSetToSurface>()->texture_set, 1u);
  EXPECT_EQ(assign->get_if<editor::AssignTextureSetToSurface>()->surface, 1u);
  h.settle();

  // Delete posts the removal of that surface; the menu of the last surface,
  // built before a delete, then names no surface and changes nothing.
  ASSERT_TRUE(choose(entry_id(1), "surface_menu", "Delete"));
  // The removal is held back and not applied. It names index 1, which was valid when the menu was
  // built.
  auto stale = posted();
  ASSERT_EQ(testing::actions_of(stale).size(), 1u);
  // Removing the first surface leaves only index 0, so the held message now points past the end of
  // the list.
  state->apply(editor::RemoveSurface{0});
  ASSERT_EQ(surfaces().size(), 1u);
  for (auto& m : stale) state->handle_message(*m, {});
  ASSERT_EQ(surfaces().size(), 1u) << "a stale index removes nothing";
  // Compares the name as well as the count: the survivor must be the renamed second surface, now
  // at index 0.
  EXPECT_EQ(surfaces()[0].name, "Two\nlines");
}

TEST_F(SurfacesTab, ImportsAskForOneFileAndPostEachChosenPath) {
  surfaces().push_back(surface_of(3));
  const std::filesystem::path mesh = std::filesystem::path(tree.dir("in")) / "cube.glb";
  const std::filesystem::path normals = std::filesystem::path(tree.dir("in")) / "normals.png";

  h.platform().answer_pick_files({mesh});
  show();
  ASSERT_TRUE(h.tap_on("inspector.scene.surface.import"));
  const auto scene = one_action();
  ASSERT_TRUE(scene && scene->get_if<editor::ImportScene>());
  EXPECT_EQ(scene->get_if<editor::ImportScene>()->file, filesys::PersistentFile::file_system(mesh));
  // Checked first because `back()` on an empty list is undefined behaviour, which would bring down
  // the test instead of failing it.
  ASSERT_FALSE(h.platform().dialogs.empty());
  const auto* pick = std::get_if<tk::PickFilesDialog>(&h.platform().dialogs.back());
  ASSERT_NE(pick, nullptr);
  EXPECT_FALSE(pick->multiple);
  // No extensions means no filter, so files of every kind can be picked.
  EXPECT_TRUE(pick->extensions.empty());
  EXPECT_FALSE(pick->start_folder.has_value());

  // The mesh dialog has used up the first answer, so the normal map's dialog needs one of its own.
  h.platform().answer_pick_files({normals});
  ASSERT_TRUE(tap_in(entry_id(0), "normal_map_import"));
  const auto import = one_action();
  ASSERT_TRUE(import && import->get_if<editor::ImportNormalMap>());
  EXPECT_EQ(import->get_if<editor::ImportNormalMap>()->surface, 0u);
  EXPECT_EQ(import->get_if<editor::ImportNormalMap>()->file, filesys::PersistentFile::file_system(normals));

  // Cancelled dialogs post nothing.
  show();
  // Both prepared answers are spent, so this dialog and the normal map's below end without a file.
  // Each has its own callback and is therefore checked separately.
  ASSERT_TRUE(h.tap_on("inspector.scene.surface.import"));
  EXPECT_TRUE(posted().empty());
  ASSERT_TRUE(tap_in(entry_id(0), "normal_map_import"));
  EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace ui
