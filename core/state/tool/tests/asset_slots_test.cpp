/*
 * Checks the checker image, the slot holders and the way a slot becomes an image. A holder accepts
 * a fixed set of kinds, and a slot keeps an asset entry that is looked up in the library each time
 * it is resolved, so its result follows the folders the library lists at that moment.
 */
#include "core/state/tool/asset_slots.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::state::tool {
namespace {

using asset::AssetEntry;
using asset::AssetKind;
using K = AssetSlotKind;
using filesys::testing::TempTree;

// Entries share one name and kind, so the tests can tell them apart by id alone.
AssetEntry entry(std::uint64_t id) { return {model::SharedText("a.png"), id, AssetKind::Color}; }

// Texel (255, 0) is still in the first square and (256, 0) in the next; a step of one square in
// both directions, to (256, 256), returns to magenta. The byte values follow the same pattern: 200
// on magenta, 100 on blue.
TEST(CheckerImage, SquaresOf256Texels) {
  const CheckerImage& c = checker_image();
  EXPECT_EQ(c.size(), (mathlib::UVec2{4096, 4096}));
  EXPECT_EQ(c.aspect_ratio(), 1.0f);
  const mathlib::Vec4 magenta{1, 0, 1, 1}, blue{0, 0, 1, 1};
  EXPECT_EQ(c.sample_rgba(255, 0), magenta);
  EXPECT_EQ(c.sample_rgba(256, 0), blue);
  EXPECT_EQ(c.sample_rgba(256, 256), magenta);
  EXPECT_EQ(c.sample_byte(255, 0), 200);
  EXPECT_EQ(c.sample_byte(0, 256), 100);
}

TEST(AssetSlots, HoldersKeepTheirOwnKinds) {
  EXPECT_EQ(std::vector<K>(AssetSlots::two().kinds().begin(), AssetSlots::two().kinds().end()),
            (std::vector<K>{K::StencilInfluence, K::TriplanarInfluence}));
  const AssetSlots four = AssetSlots::four();
  EXPECT_EQ(std::vector<K>(four.kinds().begin(), four.kinds().end()),
            (std::vector<K>{K::StencilInfluence, K::TriplanarInfluence, K::ColorImage, K::BrushAlpha}));

  AssetSlots three = AssetSlots::three();
  three.set(K::BrushAlpha, AssetSlot::of(entry(1)));  // not a slot of this holder
  // A null result covers both cases here: kinds the holder has but nobody filled, and the refused
  // brush alpha.
  for (K k : {K::ColorImage, K::BrushAlpha, K::StencilInfluence, K::TriplanarInfluence}) EXPECT_EQ(three.get(k), nullptr);
  EXPECT_FALSE(three.references(entry(1)));

  three.set(K::ColorImage, AssetSlot::of(entry(2)));
  three.set(K::StencilInfluence, AssetSlot::of(entry(3)));
  ASSERT_NE(three.get(K::ColorImage), nullptr);
  EXPECT_EQ(three.get(K::ColorImage)->entry.id, 2u);
  EXPECT_TRUE(three.references(entry(3)));
  three.set(K::StencilInfluence, AssetSlot{});  // emptied
  EXPECT_FALSE(three.references(entry(3)));
  EXPECT_EQ(three.get(K::StencilInfluence), nullptr);
  three.clear();
  EXPECT_EQ(three.get(K::ColorImage), nullptr);
  EXPECT_EQ(asset_slot_label_key(K::TriplanarInfluence), "asset_slot.triplanar_influence");
}

TEST(AssetSlots, ResolveThroughTheFoldersThatListTheAsset) {
  TempTree tree;
  tree.file("Assets/Stencils/grid.png", asset::fixture::farbfeld_fill(4, 2, {0, 0, 0, 255}));
  asset::fixture::HandServedLibrary h;
  h.library.add_folder(filesys::make_shared_path(tree / "Assets/Stencils"));
  // The entry lookup below is dereferenced at once, so the folder has to be loaded first.
  ASSERT_TRUE(asset::fixture::wait_until_loaded(h.library));
  const AssetSlot slot = AssetSlot::of(*asset::fixture::find_entry(h.library, 0, "grid.png"));
  const auto image = resolve_asset_slot(h.library, slot);
  ASSERT_NE(image, nullptr);
  // The unequal sides show that the image comes from the written file with width and height in
  // order.
  EXPECT_EQ(image->size(), (mathlib::UVec2{4, 2}));
  EXPECT_EQ(resolve_asset_slot(h.library, AssetSlot{}), nullptr);
  // The folder is gone from the library: the slot resolves to nothing.
  h.library.remove_folder(0);
  EXPECT_EQ(resolve_asset_slot(h.library, slot), nullptr);
}

}  // namespace
}  // namespace core::state::tool
