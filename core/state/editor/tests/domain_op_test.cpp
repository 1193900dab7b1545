/*
 * Edits the document's list of domains through dispatched actions and checks that everything
 * addressed by domain slot follows. Slot 0 is the mask and slot n is custom[n - 1], and each layer
 * holds one storage per slot at the same index. Adding, removing or converting a domain therefore
 * has to change the layers, the display override and the export channels together, and undo has to
 * bring them back together. Actions without a valid target must leave neither a change nor a
 * history step.
 */
#include "core/state/editor/domain_op.hpp"

#include <gtest/gtest.h>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

// A document with domains mask, Color, Roughness, Metallic and one texture
// set of two 2 x 1 layers whose storages tell the domains apart.
class DomainOps : public EditorTest {
 protected:
  // The base fixture is set up first, then the domains, then layers with four storages, one for
  // each slot from 0 to 3.
  void SetUp() override {
    EditorTest::SetUp();
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    add_custom_domain("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness);
    add_custom_domain("Metallic", CanvasFormat::ByteChannel, DomainUsage::Metalness);
    // Red is 0.2 or 0.6, which are exactly the bytes 51 and 153, so the format test can predict
    // its results without rounding.
    auto color = [](std::int32_t x, std::int32_t) { return Color{x == 0 ? 0.2f : 0.6f, 0.4f, 0.8f, 1.0f}; };
    for (int i = 0; i < 2; ++i) {
      // The storages differ in kind or content from slot to slot, so one that lands at the wrong
      // index is noticed. The constant in slot 3 is 0 for the first layer and 1 for the second,
      // which also tells the layers apart.
      layers.push_back(layer_of(
          "L" + std::to_string(i), 2, 1,
          {DomainStorage::disabled(), DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 2, 1, color)),
           DomainStorage::canvas(uniform_canvas(PixelKind::R8, 2, 1, grey(0.5f))),
           DomainStorage::constant(grey(static_cast<float>(i)))}));
    }
    model.texture_sets.push_back(set_of(layers, 0));
  }
  // Looks the layer up in the model on each call, because a dispatch or an undo may replace the
  // layers. Do not hold the returned reference across one.
  const std::vector<DomainStorage>& storages(std::size_t layer) {
    return model.texture_sets[0].layers[layer].domain_storages;
  }
  // The mask comes first, so a name's position in the list is its slot.
  std::vector<std::string> domain_names() {
    std::vector<std::string> out{model.domains.mask.name.str()};
    for (const auto& d : model.domains.custom) out.push_back(d.name.str());
    return out;
  }

  // The layers as they were first made. The model holds its own copy, so these stay unchanged for
  // comparison after an edit.
  std::vector<CanvasLayer> layers;
};

// The mask and three custom domains fill slots 0 to 3, so the new domain gets slot 4 and the name
// "Domain 4". Each layer gains a disabled storage at index 4, and the four before it must stay
// equal to the originals.
TEST_F(DomainOps, AddNumbersAnUnnamedDomainAndGivesEveryLayerAStorage) {
  const Model before = model;
  dispatch(AddDomain{std::nullopt, DomainUsage::Bump, CanvasFormat::FloatChannel});
  EXPECT_EQ(domain_names(), (std::vector<std::string>{"Mask", "Color", "Roughness", "Metallic", "Domain 4"}));
  const auto& added = model.domains.custom.back();
  EXPECT_EQ(added.usage, DomainUsage::Bump);
  EXPECT_EQ(added.format, CanvasFormat::FloatChannel);
  EXPECT_FALSE(added.edit_enabled);
  EXPECT_TRUE(added.stochastic_dithering);
  for (std::size_t l = 0; l < 2; ++l) {
    ASSERT_EQ(storages(l).size(), 5u);
    EXPECT_TRUE(storages(l)[4].is_disabled());
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(storages(l)[k], layers[l].domain_storages[k]);
  }
  EXPECT_EQ(last_message(), "Domain 'Domain 4' added");
  EXPECT_EQ(last_label(), "Add Domain");

  // Only a missing name is replaced by a numbered one; an empty string is kept as given.
  dispatch(AddDomain{std::string(), DomainUsage::Color, CanvasFormat::ByteColor});
  EXPECT_EQ(model.domains.custom.back().name.str(), "") << "an empty name is a name";
  undo(2);
  EXPECT_EQ(model, before);
}

// Removing slot 2 turns the storages 0, 1, 2, 3 into 0, 1, 3, so the old index 3 is found at index
// 2 in every layer.
TEST_F(DomainOps, RemoveDropsOnlyThatDomainsStorages) {
  const Model before = model;
  dispatch(RemoveDomain{2});
  EXPECT_EQ(domain_names(), (std::vector<std::string>{"Mask", "Color", "Metallic"}));
  for (std::size_t l = 0; l < 2; ++l) {
    ASSERT_EQ(storages(l).size(), 3u);
    EXPECT_EQ(storages(l)[1], layers[l].domain_storages[1]);
    EXPECT_EQ(storages(l)[2], layers[l].domain_storages[3]);
  }
  EXPECT_EQ(last_message(), "Domain 'Roughness' removed");
  const Model after = model;
  undo();
  EXPECT_EQ(model, before) << "the domain and every layer's storage come back";
  redo();
  EXPECT_EQ(model, after);
}

// What names a domain by slot keeps naming the same domain after a removal.
TEST_F(DomainOps, RemoveRenumbersTheDisplayOverrideAndTheExportChannels) {
  // The override names the last slot, above the one removed first, so it has to move down by one.
  model.domains.display_color_override = 3;
  core::model::ExportTexture texture;
  // The first number is the domain's slot and the second must survive renumbering: {3, 1} becomes
  // {2, 1} when slot 2 goes, while {1, 0} lies below it and stays.
  texture.channels = {core::model::ExportChannel{1, 0}, core::model::ExportChannel{2, 0},
                      core::model::ExportChannel{3, 1}, std::nullopt};
  model.export_profile.textures.push_back(texture);
  const Model before = model;

  dispatch(RemoveDomain{2});
  EXPECT_EQ(model.domains.display_color_override, 2u) << "Metallic is slot 2 now";
  const auto& channels = model.export_profile.textures[0].channels;
  EXPECT_EQ(channels[0], (core::model::ExportChannel{1, 0}));
  EXPECT_EQ(channels[1], std::nullopt) << "the removed domain is no source any more";
  EXPECT_EQ(channels[2], (core::model::ExportChannel{2, 1}));
  EXPECT_EQ(channels[3], std::nullopt);

  // Now the override names the very slot that is removed, so it is cleared and not passed on to
  // the domain that moves into slot 1.
  model.domains.display_color_override = 1;
  dispatch(RemoveDomain{1});
  EXPECT_EQ(model.domains.display_color_override, std::nullopt);
  // Brings back the 3 from before the first removal, not the 1 that was assigned between the two.
  undo(2);
  EXPECT_EQ(model.domains.display_color_override, 3u);
  EXPECT_EQ(model.export_profile, before.export_profile);
}

// Slot 0 is the mask, whose name, usage and format these actions may not change, and slot 4 is one
// past the last domain.
TEST_F(DomainOps, MaskOrMissingSlotsRecordNothing) {
  const Model before = model;
  for (EditorAction a : {EditorAction(RemoveDomain{0}), EditorAction(RemoveDomain{4}),
                         EditorAction(RenameDomain{0, "x"}), EditorAction(RenameDomain{4, "x"}),
                         EditorAction(SetDomainUsage{0, DomainUsage::Color}),
                         EditorAction(SetDomainUsage{4, DomainUsage::Color}),
                         EditorAction(SetDomainFormat{0, CanvasFormat::ByteColor}),
                         EditorAction(SetDomainFormat{4, CanvasFormat::ByteColor}),
                         EditorAction(SetDomainStochasticDithering{4, false})})
    dispatch(a);
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
  // Steps that were opened and dropped leave no folder behind.
  const auto root = application::history::HistoryFolder::root().value();
  EXPECT_TRUE(!std::filesystem::exists(root) || std::filesystem::is_empty(root));
}

// Usage and format bytes that name nothing never reach the model.
TEST_F(DomainOps, UsageAndFormatOutsideTheirEnumerationsAreRefused) {
  // The slots used below are valid, so only the enumeration value can be the cause of a refusal.
  const Model before = model;
  dispatch(AddDomain{"Bad", static_cast<DomainUsage>(6), CanvasFormat::ByteColor});
  dispatch(AddDomain{"Bad", DomainUsage::Color, static_cast<CanvasFormat>(4)});
  dispatch(SetDomainUsage{1, static_cast<DomainUsage>(200)});
  dispatch(SetDomainFormat{1, static_cast<CanvasFormat>(200)});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
}

// Going to a single channel keeps red alone: the first pixel's 0.2, 0.4, 0.8 is stored with red as
// byte 51 and becomes a grey of 51/255. Both layers must be converted, since a canvas left behind
// would no longer match its domain's format.
TEST_F(DomainOps, FormatChangeConvertsEveryCanvasOfTheDomain) {
  const Model before = model;
  dispatch(SetDomainFormat{1, CanvasFormat::FloatChannel});
  for (std::size_t l = 0; l < 2; ++l) {
    const auto* canvas = storages(l)[1].canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->kind(), PixelKind::R32F);
    EXPECT_EQ(canvas->get_pixel(0, 0), grey(51 * core::model::layer::kByteToUnit));
    EXPECT_EQ(canvas->get_pixel(1, 0), grey(153 * core::model::layer::kByteToUnit));
    EXPECT_EQ(storages(l)[2], layers[l].domain_storages[2]) << "other domains are left alone";
  }
  EXPECT_EQ(last_message(), "Domain format updated");
  // Returning to colour cannot recover green and blue, so the canvas differs from the original
  // until undo restores it.
  dispatch(SetDomainFormat{1, CanvasFormat::ByteColor});
  EXPECT_EQ(storages(0)[1], DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 2, 1, [](std::int32_t x, std::int32_t) {
              return grey(x == 0 ? 51 / 255.0f : 153 / 255.0f);
            }))) << "grey and opaque";
  undo(2);
  EXPECT_EQ(model, before);
}

// Format and usage record a step even when the value stays the same, unlike the dithering switch,
// which drops an unchanged value.
TEST_F(DomainOps, SameFormatOrUsageStillRecordsAndTells) {
  dispatch(SetDomainFormat{2, CanvasFormat::ByteChannel});
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_EQ(last_message(), "Domain format updated");
  EXPECT_EQ(storages(0)[2], layers[0].domain_storages[2]);
  dispatch(SetDomainUsage{2, DomainUsage::Albedo});
  EXPECT_EQ(model.domains.custom[1].usage, DomainUsage::Albedo);
  EXPECT_EQ(undo_count(), 2u);
  EXPECT_EQ(last_message(), "Domain usage updated");
}

TEST_F(DomainOps, Rename) {
  const Model before = model;
  dispatch(RenameDomain{3, "Metalness"});
  EXPECT_EQ(model.domains.custom[2].name.str(), "Metalness");
  EXPECT_EQ(last_message(), "Domain renamed to 'Metalness'");
  EXPECT_EQ(last_label(), "Rename Domain");
  undo();
  EXPECT_EQ(model, before);
}

// The added domain is slot 4 and has a float format, and slot 1 already has dithering on, so the
// first two actions must do nothing. The single step counted at the end comes from switching slot
// 1 off.
TEST_F(DomainOps, StochasticDitheringOnlyForByteFormats) {
  add_custom_domain("Height", CanvasFormat::FloatColor, DomainUsage::Bump);
  dispatch(SetDomainStochasticDithering{4, false});
  dispatch(SetDomainStochasticDithering{1, true});
  EXPECT_EQ(undo_count(), 0u) << "a float format or an unchanged value records nothing";
  EXPECT_TRUE(model.domains.custom[3].stochastic_dithering);
  dispatch(SetDomainStochasticDithering{1, false});
  EXPECT_FALSE(model.domains.custom[0].stochastic_dithering);
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_EQ(last_label(), "Set Domain Stochastic Dithering");
  EXPECT_TRUE(messages().empty());
}

TEST_F(DomainOps, SwappingPaintColoursRecordsNoHistory) {
  // Returns copies of both colours with their stamps, so values read before a swap can still be
  // compared after it.
  auto colors = [](const Domain& d) {
    auto c = d.paint_color.borrow();
    return std::pair{c->primary, c->secondary};
  };
  const auto [primary, secondary] = colors(model.domains.custom[0]);
  const auto mask_before = colors(model.domains.mask);
  const auto primary_stamp = model.domains.custom[0].paint_color.borrow()->primary.stamp();

  dispatch(SwapDomainPaintColors{1});
  auto [p, s] = colors(model.domains.custom[0]);
  EXPECT_EQ(*p, *secondary);
  EXPECT_EQ(*s, *primary);
  EXPECT_EQ(model.domains.custom[0].paint_color.borrow()->primary.stamp(), primary_stamp)
      << "each stamp stays with its slot";
  EXPECT_EQ(colors(model.domains.mask), mask_before);

  // Two swaps cancel out: the domain keeps the order left by the single swap above, and the mask
  // is back at its first colours.
  dispatch(SwapAllPaintColors{});
  dispatch(SwapAllPaintColors{});
  EXPECT_EQ(*colors(model.domains.custom[0]).first, *secondary);
  EXPECT_EQ(colors(model.domains.mask), mask_before);
  dispatch(SwapDomainPaintColors{9});
  EXPECT_EQ(undo_count(), 0u);
}

// A snapshot that cannot be written: the change is made, no step is pushed
// and the user learns that it cannot be undone.
TEST_F(DomainOps, FailedSnapshotWriteMakesTheChangeWithoutAStep) {
  // The folder is blocked around the dispatch alone, so that only this action's snapshot fails.
  block_history_folder();
  dispatch(AddDomain{"Height", DomainUsage::Bump, CanvasFormat::FloatChannel});
  unblock_history_folder();
  EXPECT_EQ(model.domains.custom.size(), 4u);
  EXPECT_EQ(storages(0).size(), 5u);
  EXPECT_EQ(undo_count(), 0u);
  // The warning comes before the usual message, because the snapshot is attempted before the
  // change is reported.
  EXPECT_EQ(messages(), (std::vector<std::string>{"This change cannot be undone: its undo data could not be saved",
                                                  "Domain 'Height' added"}));
  EXPECT_EQ(kinds().front(), application::notification::NotificationKind::Error);
}

}  // namespace
}  // namespace editor_test
