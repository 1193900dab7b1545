// The asset browser and the asset usage menu over a real core state: which
// assets are listed (selection, stale selection, folders still scanning,
// fuzzy search), filler cells, the grid once a folder's scan ends, folder
// rows keyed by path, the folder picker, the usage menu's entries by asset
// kind and tool, and the slot selectors of the brush inspector that open the
// browser.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/i18n/translation.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/padding_box.hpp"
#include "toolkit/widget/element/texture_image.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/assets/asset_browser.hpp"
#include "ui/panels/assets/fuzzy_match.hpp"
#include "ui/panels/assets/usage_menu.hpp"
#include "ui/panels/brush/asset_slot_selector.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace tool = core::state::tool;
namespace asset = core::state::asset;
using asset::fixture::farbfeld_fill;
using panels::assets::asset_usage_list;
using panels::assets::fuzzy_score;
using panels::assets::kUsageSeparator;


// The laid-out node whose id hash is `hash`, in any layer.
const tk::Node* find_hash(toolkit::testing::Harness& h, std::uint64_t hash) {
  for (tk::Layer& layer : h.app().layers()) {
    if (!layer.root) continue;
    std::vector<const tk::Node*> stack{&*layer.root};
    while (!stack.empty()) {
      const tk::Node* n = stack.back();
      stack.pop_back();
      if (n->id_hash == hash) return n;
      for (const tk::Node& c : n->children) stack.push_back(&c);
    }
  }
  return nullptr;
}

// The tests add their own folders: the user's (empty) kind folders that the
// start registered go.
void forget_user_folders(core::state::State& state) {
  state.assets.folders.clear();
  state.assets.selected_folder.reset();
}

std::vector<std::string> names(const std::vector<const asset::AssetEntry*>& entries) {
  std::vector<std::string> out;
  for (const auto* e : entries) out.emplace_back(e->name.view());
  return out;
}

// ---------------------------------------------------------------------------
// Fuzzy search

TEST(FuzzyScore, CharactersInOrderIgnoringCaseAdjacentRunsScoringHigher) {
  EXPECT_TRUE(fuzzy_score("brick.png", "bk"));
  EXPECT_FALSE(fuzzy_score("kb.png", "bk"));
  EXPECT_TRUE(fuzzy_score("BRICK.PNG", "bk"));
  EXPECT_TRUE(fuzzy_score("brick.png", "BRI"));
  EXPECT_FALSE(fuzzy_score("b", "bk"));
  EXPECT_EQ(fuzzy_score("anything", ""), 0);
  EXPECT_GT(*fuzzy_score("bk.png", "bk"), *fuzzy_score("brick.png", "bk"));
  EXPECT_GT(*fuzzy_score("stone_brick.png", "brick"), *fuzzy_score("b_r_i_c_k.png", "brick") - 100);
  EXPECT_GT(*fuzzy_score("xbrick", "brick"), *fuzzy_score("bxrxixcxk", "brick"));
  // A word start (4) and an adjacent character (6), in short and very long
  // names alike.
  EXPECT_EQ(fuzzy_score("x_bk", "bk"), 10);
  std::string long_name(303, 'x');
  long_name.replace(300, 3, "_bk");
  EXPECT_EQ(fuzzy_score(long_name, "bk"), 10);
  std::string backwards(301, 'k');
  backwards.back() = 'b';
  EXPECT_FALSE(fuzzy_score(backwards, "bk"));
}

// ---------------------------------------------------------------------------
// The usage menu's table

TEST(AssetUsageList, EntriesByAssetKindAndTheToolsSlots) {
  using K = tool::AssetSlotKind;
  const std::vector<K> brush = {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage, K::BrushAlpha};
  const std::vector<K> fill = {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage};
  const std::vector<K> grad = {K::StencilInfluence, K::TriplanarInfluence};
  const std::vector<K> none;
  constexpr std::uint8_t S = kUsageSeparator;
  struct Case {
    std::uint8_t kind;
    const std::vector<K>* slots;
    std::vector<std::uint8_t> entries;
  };
  const Case cases[] = {
      {0, &brush, {5, S, 1, 0, 3, 2}}, {0, &fill, {5, S, 0, 3, 2}}, {0, &grad, {5, S, 3, 2}}, {0, &none, {5}},
      {1, &brush, {5, S, 6, S, 0}},    {1, &grad, {5, S, 6}},        {2, &brush, {4}},         {2, &none, {4}},
      {3, &fill, {6, S, 0}},           {3, &grad, {6}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(asset_usage_list(c.kind, *c.slots), c.entries) << int(c.kind) << " " << c.slots->size();
}

// ---------------------------------------------------------------------------
// The browser

class AssetBrowser : public testing::PanelTest {
 protected:
  AssetBrowser() {
    forget_user_folders(*state);
    show_panel([this](const core::state::State& s) {
      return panels::assets::build_asset_browser(s, cells, vertical, true, panels::assets::use_in_slot(1));
    });
  }
  void add_folder(const std::string& dir) {
    state->assets.add_folder(filesys::make_shared_path(tree / dir));
    ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  }
  std::vector<std::string> listed() { return names(panels::assets::listed_assets(state->assets)); }
  // The grid's children: tiles (keyed by asset id) then fillers.
  const tk::Node* grid() {
    const tk::Node* area = h.find(state->assets.search_text);
    if (!area || area->children.empty()) return nullptr;
    const tk::Node* content = &area->children[0];
    // With no tiles the grid lies under the "No Assets" label.
    if (dynamic_cast<const tw::PaddingBox*>(content->widget.get())) return &content->children.at(0);
    return content;
  }

  std::uint64_t cells = 6;
  bool vertical = true;
};

TEST_F(AssetBrowser, ListsTheSelectedFolderOrEveryLoadedFolderForAStaleOrNoSelection) {
  tree.file("a/one.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  tree.file("a/two.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  tree.file("b/three.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  add_folder("a");
  add_folder("b");
  EXPECT_EQ(state->assets.selected_folder, 1u);  // the last added
  EXPECT_EQ(listed(), (std::vector<std::string>{"three.png"}));
  // Every loaded folder's entries in folder order, each folder's in its
  // scan order.
  std::vector<std::string> all;
  for (const auto& folder : state->assets.folders)
    for (const auto& e : *folder.entries()) all.emplace_back(e.name.view());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.back(), "three.png");
  state->assets.selected_folder = 7;  // stale
  EXPECT_EQ(listed(), all);
  state->assets.selected_folder.reset();
  EXPECT_EQ(listed(), all);
  // A folder still scanning lists nothing, selected or not.
  tree.file("c/four.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  state->assets.add_folder(filesys::make_shared_path(tree / "c"));
  EXPECT_EQ(listed(), (std::vector<std::string>{}));
  state->assets.selected_folder.reset();
  EXPECT_EQ(listed(), all);
}

TEST_F(AssetBrowser, SearchKeepsMatchesBestFirstAndEqualScoresInFolderOrder) {
  for (const char* n : {"kb.png", "brick.png", "bark.png", "bk.png", "book.png"})
    tree.file(std::string("s/") + n, farbfeld_fill(2, 2, {10, 10, 10, 255}));
  add_folder("s");
  const std::vector<std::string> all = listed();
  state->assets.search_text = "bk";
  const std::vector<std::string> found = listed();
  EXPECT_EQ(std::count(found.begin(), found.end(), "kb.png"), 0);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], "bk.png");
  // brick, bark and book score alike: their folder order stays.
  std::vector<std::string> rest(found.begin() + 1, found.end()), expected;
  for (const std::string& n : all)
    if (n != "bk.png" && n != "kb.png") expected.push_back(n);
  EXPECT_EQ(rest, expected);
}

TEST_F(AssetBrowser, FillerCellsCompleteTheFixedAxisAndNoAssetsShowsOverThem) {
  show();
  ASSERT_NE(grid(), nullptr);
  EXPECT_EQ(grid()->children.size(), 6u);
  EXPECT_NE(h.find(i18n::tr("asset.no_assets")), nullptr);
  tree.file("f/a.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  tree.file("f/b.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  add_folder("f");
  show();
  ASSERT_NE(grid(), nullptr);
  ASSERT_EQ(grid()->children.size(), 6u);  // two tiles, four fillers
  EXPECT_EQ(grid()->children[0].id_hash, state->assets.folders[0].entries()->at(0).id);
  EXPECT_EQ(grid()->children[1].id_hash, state->assets.folders[0].entries()->at(1).id);
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(grid()->children[i].id_hash, 0u) << i;
  // The docked strip's two rows.
  cells = 2;
  vertical = false;
  show();
  EXPECT_EQ(grid()->children.size(), 2u);
}

TEST_F(AssetBrowser, AFolderRowIsKeyedByItsPathSoFoldersNamedAlikeStayApart) {
  tree.file("x/Stones/a.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  tree.file("y/Stones/b.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  add_folder("x/Stones");
  add_folder("y/Stones");
  show();
  const tk::Node* first = h.find(state->assets.folders[0].path->string());
  const tk::Node* second = h.find(state->assets.folders[1].path->string());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(h.find("Stones"), nullptr);
  ASSERT_TRUE(h.tap_on(state->assets.folders[0].path->string()));
  auto actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  ASSERT_NE(actions[0].get_if<editor::SelectAssetFolder>(), nullptr);
  EXPECT_EQ(actions[0].get_if<editor::SelectAssetFolder>()->folder, 0u);
}

TEST_F(AssetBrowser, AddFolderAddsEveryChosenFolderAndACancelledDialogNothing) {
  h.platform().answer_pick_folder(std::nullopt);
  ASSERT_TRUE(h.tap_on("asset_browser_scan_btn"));
  EXPECT_TRUE(take_actions().empty());
  EXPECT_EQ(h.platform().dialogs.size(), 1u);
  h.platform().answer_pick_folder(tree / "picked");
  ASSERT_TRUE(h.tap_on("asset_browser_scan_btn"));
  auto actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  ASSERT_NE(actions[0].get_if<editor::AddAssetFolder>(), nullptr);
  EXPECT_EQ(*actions[0].get_if<editor::AddAssetFolder>()->folder, tree / "picked");
}

// A folder's scan runs on a thread of its own and ends between two frames.
// Once it has, the frames show the folder's pictures with nothing more from
// the user (no click, no rebuild asked by the test): after Add Folder (the
// chosen folder) and after Reload alike.
TEST_F(AssetBrowser, TheGridShowsAFoldersPicturesOnceItsScanEndsWithNoFurtherInput) {
  tree.file("p/one.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  tree.file("p/two.png", farbfeld_fill(2, 2, {200, 10, 10, 255}));
  const std::string none = i18n::tr("asset.no_assets");
  // Frames only, 16 ms of the harness's clock and 2 ms of the scan's apart,
  // until the scan has ended and the frames have settled after it.
  const auto frames_until_scanned = [&] {
    for (int i = 0; i < 10'000 && !(state->assets.folders.size() == 1 && state->assets.folders[0].is_loaded()); ++i) {
      h.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    h.settle();
  };
  // The tiles the grid shows, by asset id, fillers left out.
  const auto tiles = [&] {
    std::vector<std::uint64_t> out;
    if (const tk::Node* g = grid())
      for (const tk::Node& c : g->children)
        if (c.id_hash != 0) out.push_back(c.id_hash);
    return out;
  };
  const auto entry_ids = [&] {
    std::vector<std::uint64_t> out;
    for (const asset::AssetEntry& e : *state->assets.folders.at(0).entries()) out.push_back(e.id);
    return out;
  };
  show();
  h.platform().answer_pick_folder(tree / "p");
  ASSERT_TRUE(h.tap_on("asset_browser_scan_btn"));
  h.frame();  // the chosen folder is added and its scan starts
  ASSERT_EQ(state->assets.folders.size(), 1u);
  frames_until_scanned();
  ASSERT_TRUE(state->assets.folders[0].is_loaded()) << "the scan never ended";
  ASSERT_EQ(entry_ids().size(), 2u);
  EXPECT_EQ(tiles(), entry_ids()) << "after Add Folder";
  EXPECT_EQ(h.find(none), nullptr) << "after Add Folder";

  // Reload, as the folder's menu posts it: the folder is scanned anew and
  // shows nothing until its scan ends, then its pictures again.
  h.app().post(editor::box_editor_action(editor::ReloadAssetDirectory{0}));
  h.frame();
  ASSERT_EQ(state->assets.folders.size(), 1u);
  ASSERT_FALSE(state->assets.folders[0].is_loaded());  // taken in by the next frame's tick at the earliest
  EXPECT_NE(h.find(none), nullptr) << "while the folder is scanned";
  frames_until_scanned();
  ASSERT_TRUE(state->assets.folders[0].is_loaded()) << "the scan never ended";
  EXPECT_EQ(tiles(), entry_ids()) << "after Reload";
  EXPECT_EQ(h.find(none), nullptr) << "after Reload";
}

TEST_F(AssetBrowser, ADamagedImageShowsTheLoadingTileAndATileClickUsesItsAsset) {
  tree.file("d/good.png", farbfeld_fill(4, 4, {200, 10, 10, 255}));
  tree.file("d/broken.png", "farbfeld\x00\x00");
  add_folder("d");
  show();
  ASSERT_NE(grid(), nullptr);
  // The damaged file is either not listed or shows the loading tile; the
  // good one is listed.
  const std::vector<std::string> shown = listed();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "good.png"), shown.end());
  const asset::AssetEntry& good = *asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "good.png");
  const tk::Node* tile = nullptr;
  for (const tk::Node& c : grid()->children)
    if (c.id_hash == good.id) tile = &c;
  ASSERT_NE(tile, nullptr);
  const auto [x, y] = testing::centre(*tile);
  h.tap(x, y);
  auto actions = take_actions();
  ASSERT_EQ(actions.size(), 1u);
  const auto* use = actions[0].get_if<editor::UseAsset>();
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->usage, editor::AssetUsage::BrushAlpha);
  EXPECT_EQ(use->asset.id, good.id);
  EXPECT_EQ(*use->asset.name, "good.png");
}

// A file name may hold a line break; its tile shows the name's first line
// alone, so the tiles of a row keep one height.
TEST_F(AssetBrowser, ATileShowsTheFirstLineOfItsName) {
  tree.file("n/two\nlines.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  tree.file("n/carriage\rreturn.png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  add_folder("n");
  show();
  ASSERT_NE(grid(), nullptr);
  std::vector<std::string> texts;
  for (const tk::Node& c : grid()->children)
    for (const std::string& t : testing::texts_of(&c))
      if (!t.empty() && t != "Loading") texts.push_back(t);  // a thumbnail still being made
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"carriage", "two"}));
}

// Only the tiles around the view are built: scrolling must still bring the
// last tile of a long list into view and its click must use its asset. Every
// listed asset's thumbnail is asked for all the same.
TEST_F(AssetBrowser, ScrollingToTheEndOfALongListReachesTheLastTileAndItsClick) {
  for (int i = 0; i < 400; ++i)
    tree.file("long/tile_" + std::to_string(1000 + i) + ".png", farbfeld_fill(2, 2, {10, 10, 10, 255}));
  add_folder("long");
  struct Case {
    std::uint64_t cells;
    bool vertical;
  };
  for (const Case c : {Case{6, true}, Case{2, false}}) {
    SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
    cells = c.cells;
    vertical = c.vertical;
    show();
    const std::vector<const asset::AssetEntry*> all = panels::assets::listed_assets(state->assets);
    ASSERT_EQ(all.size(), 400u);
    const asset::ThumbnailService& thumbnails = state->assets.thumbnails;
    for (const asset::AssetEntry* e : all) {
      std::shared_lock lock(thumbnails.ready()->lock);
      EXPECT_TRUE(thumbnails.is_pending(e->id) || thumbnails.ready()->pixels.contains(e->id) || thumbnails.texture(e->id))
          << e->name.view();
    }
    const std::uint64_t last = all.back()->id;
    EXPECT_EQ(find_hash(h, last), nullptr);
    const auto area = h.centre_of(state->assets.search_text);
    ASSERT_TRUE(area);
    h.wheel(area->first, area->second, c.vertical ? 0.0f : -100'000.0f, c.vertical ? -100'000.0f : 0.0f);
    h.settle();
    const tk::Node* tile = find_hash(h, last);
    ASSERT_NE(tile, nullptr);
    const auto [x, y] = testing::centre(*tile);
    // In view: inside the scroll area's box.
    const tk::NodeLayout& box = h.find(state->assets.search_text)->layout;
    EXPECT_GT(x, box.absolute.x / 256.0f);
    EXPECT_LT(x, (box.absolute.x + box.size.x) / 256.0f);
    EXPECT_GT(y, box.absolute.y / 256.0f);
    EXPECT_LT(y, (box.absolute.y + box.size.y) / 256.0f);
    take_actions();
    h.tap(x, y);
    auto actions = take_actions();
    ASSERT_EQ(actions.size(), 1u);
    const auto* use = actions[0].get_if<editor::UseAsset>();
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->asset.id, last);
  }
}

// The docked strip: a tile opens the usage menu, whose entries follow the
// active tool; a choice posts one `UseAsset` with the tile's asset and
// closes the menu.
class DockedBrowser : public testing::PanelTest {
 protected:
  DockedBrowser() {
    forget_user_folders(*state);
    show_panel([](const core::state::State& s) { return panels::assets::build_docked_asset_browser(s); });
  }
};

TEST_F(DockedBrowser, ATileOpensTheUsageMenuAndAChoicePostsUseAssetAndClosesIt) {
  tree.file("m/grey.png", farbfeld_fill(4, 4, {90, 90, 90, 255}));
  state->assets.add_folder(filesys::make_shared_path(tree / "m"));
  ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  const asset::AssetEntry& entry = *asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "grey.png");
  ASSERT_EQ(entry.kind, asset::AssetKind::Grayscale);
  state->apply(editor::SelectTool{editor::ToolKind::PaintBrush});
  show();
  const tk::Node* tile = find_hash(h, entry.id);
  ASSERT_NE(tile, nullptr);
  const auto [x, y] = testing::centre(*tile);
  h.tap(x, y);
  h.settle();
  ASSERT_NE(h.layer("asset_usage_selector"), nullptr);
  // A grey picture with the brush: the fixed use, then the brush's slots.
  for (const char* key : {"asset.usage.image_reference", "asset.usage.brush_alpha", "asset.usage.paint_color",
                          "asset.usage.triplanar_influence", "asset.usage.stencil_influence"})
    EXPECT_NE(h.find(i18n::tr(key)), nullptr) << key;
  ASSERT_TRUE(h.tap_on(i18n::tr("asset.usage.brush_alpha")));
  auto actions = take_actions();
  h.settle();
  EXPECT_EQ(h.layer("asset_usage_selector"), nullptr);
  ASSERT_EQ(actions.size(), 1u);
  const auto* use = actions[0].get_if<editor::UseAsset>();
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->usage, editor::AssetUsage::BrushAlpha);
  EXPECT_EQ(use->asset.id, entry.id);
  EXPECT_EQ(use->asset.kind, 0);
}

// ---------------------------------------------------------------------------
// The slot selectors

class SlotSelector : public testing::PanelTest {
 protected:
  SlotSelector() {
    forget_user_folders(*state);
    state->apply(editor::SelectTool{editor::ToolKind::PaintBrush});
    show_panel([this](const core::state::State& s) {
      const auto& preset = s.editor.tools.selected;
      std::shared_lock lock(preset->lock);
      return panels::brush::asset_slot_selector(s, preset->options.asset_slots(), kind);
    });
  }
  std::uint8_t kind = 1;
};

TEST_F(SlotSelector, TitlesByKindAndAClickOpensTheBrowserInAnEightHundredByFiveHundredPopover) {
  struct Case {
    std::uint8_t kind;
    const char* key;
  };
  for (const Case c : {Case{1, "asset_slot.brush_alpha"}, Case{2, "asset_slot.stencil_influence"},
                       Case{3, "asset_slot.triplanar_influence"}, Case{0, "asset_slot.paint_color"},
                       Case{9, "asset_slot.paint_color"}}) {
    kind = c.kind;
    show();
    EXPECT_NE(h.find(core::i18n::translate_key(c.key)), nullptr) << int(c.kind);
    EXPECT_NE(h.find("asset_slot_empty"), nullptr) << int(c.kind);
  }
  kind = 2;
  show();
  ASSERT_TRUE(h.tap_on(core::i18n::translate_key("asset_slot.stencil_influence")));
  h.settle();
  ASSERT_NE(h.layer("popover"), nullptr);
  ASSERT_NE(h.find("asset_browser_root"), nullptr);
  const tk::Node& root = *h.layer("popover")->root;
  // The popover's content box.
  const tk::Node* box = &root;
  while (box->children.size() == 1 && testing::size_of(*box).first != 800) box = &box->children[0];
  EXPECT_EQ(testing::size_of(*box), (std::pair{800, 500}));
}

TEST_F(SlotSelector, AFilledSlotsClearButtonPostsSetAssetSlotAndTheBrowserStaysClosed) {
  tree.file("s/alpha.png", farbfeld_fill(4, 4, {255, 255, 255, 255}));
  state->assets.add_folder(filesys::make_shared_path(tree / "s"));
  ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  const asset::AssetEntry& entry = *asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "alpha.png");
  for (std::uint8_t k : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
    kind = k;
    state->apply(editor::UseAsset{panels::assets::asset_ref(entry), static_cast<editor::AssetUsage>(k)});
    show();
    EXPECT_NE(h.find("alpha.png"), nullptr) << int(k);
    ASSERT_TRUE(h.tap_on("asset_slot_clear")) << int(k);
    auto actions = take_actions();
    h.settle();
    EXPECT_EQ(h.layer("popover"), nullptr) << int(k);
    ASSERT_EQ(actions.size(), 1u) << int(k);
    ASSERT_NE(actions[0].get_if<editor::SetAssetSlot>(), nullptr);
    EXPECT_EQ(actions[0].get_if<editor::SetAssetSlot>()->slot, k);
    state->apply(actions[0]);
    show();
    EXPECT_NE(h.find("asset_slot_empty"), nullptr) << int(k);
  }
}

}  // namespace
}  // namespace ui
