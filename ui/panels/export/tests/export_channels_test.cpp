// The channel panels of the selected export texture and the selector
// popovers they and the Layer row open: the domain, channel and layer lists,
// what each option posts, and lists whose indices reach nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "export_test_support.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "ui/panels/export/export_profile_editor.hpp"
#include "ui/panels/export/export_selectors.hpp"

namespace ui::export_test {
namespace {

namespace tw = toolkit::widget;
using core::model::ChannelPolicty;
using core::model::ExportChannel;
using testing::has_text;
using testing::texts_of;

class ExportChannels : public testing::PanelTest {
 protected:
  ExportChannels()
      : PanelTest([](const core::state::State& s) { return panels::export_::build_export_profile_editor(s); },
                  {1000, 800}) {
    small_document(*state);
    textures().push_back(texture_named("Albedo", true));
    textures().push_back(texture_named("Rough", true));
    state->model.export_profile.selected_texture = 0;
  }
  std::vector<ExportTexture>& textures() { return state->model.export_profile.textures; }
  std::vector<std::string> panel_texts(int t, int s) {
    return texts_of(h.find("channel_panel_" + std::to_string(t) + "_" + std::to_string(s)));
  }
  // Taps the button of the panel of slot `s` of texture 0 whose label reads
  // `text` and lets its popover open.
  void open_from_panel(int s, std::string_view text) {
    show();
    const tk::Node* panel = h.find("channel_panel_0_" + std::to_string(s));
    ASSERT_NE(panel, nullptr);
    const tk::Node* label = testing::find_label(*panel, text);
    ASSERT_NE(label, nullptr) << text;
    const auto [x, y] = testing::centre(*label);
    h.tap(x, y);
    h.settle();
  }
  // The texts of the open popover `name`, in order.
  std::vector<std::string> popover_texts(std::string_view name) {
    tk::Layer* layer = h.layer(name);
    if (!layer || !layer->root) return {};
    return texts_of(&*layer->root);
  }
};

TEST_F(ExportChannels, ThePolicyDecidesThePanelsAndHiddenSlotsKeepTheirSources) {
  for (std::size_t s = 0; s < 4; ++s) textures()[0].channels[s] = ExportChannel{1, s};
  struct Row {
    ChannelPolicty policy;
    int panels;
  } rows[] = {{ChannelPolicty::SingleChannel, 1}, {ChannelPolicty::RGBChannels, 3}, {ChannelPolicty::RGBAChannels, 4}};
  for (const Row& r : rows) {
    textures()[0].channel_policy.overwrite(r.policy);
    show();
    for (int s = 0; s < 4; ++s)
      EXPECT_EQ(h.find("channel_panel_0_" + std::to_string(s)) != nullptr, s < r.panels)
          << static_cast<int>(r.policy) << " slot " << s;
  }
  EXPECT_EQ(panel_texts(0, 3), (std::vector<std::string>{"Domain: Color", "Channel: A"})) << "shown again, unchanged";
  // Each slot's bar has its colour: red, green, blue, grey.
  const std::uint32_t colours[] = {tk::rgba(255, 0, 0, 255), tk::rgba(0, 255, 0, 255), tk::rgba(0, 0, 255, 255),
                                   tk::rgba(128, 128, 128, 255)};
  for (int s = 0; s < 4; ++s) {
    const tk::Node* panel = h.find("channel_panel_0_" + std::to_string(s));
    ASSERT_NE(panel, nullptr);
    const tk::Node& bar = panel->children.at(0).children.at(0);
    const auto* line = dynamic_cast<const tw::Separator*>(bar.widget.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->colour.payload.fill, colours[s]) << s;
    EXPECT_EQ(line->direction, 1);
  }
}

TEST_F(ExportChannels, PanelsNameTheirDomainAndChannel) {
  struct Row {
    std::optional<ExportChannel> channel;
    std::vector<std::string> texts;
  } rows[] = {
      {std::nullopt, {"Domain: None", "Channel: -"}},
      {ExportChannel{0, 0}, {"Domain: Mask", "Channel: R"}},
      {ExportChannel{1, 2}, {"Domain: Color", "Channel: B"}},
      {ExportChannel{2, 0}, {"Domain: Rough", "Channel: R"}},  // a one-channel domain reads red
      {ExportChannel{3, 1}, {"Domain: Invalid", "Channel: G"}},
      {ExportChannel{1, 7}, {"Domain: Color", "Channel: ?"}},
  };
  for (const Row& r : rows) {
    textures()[0].channels[0] = r.channel;
    show();
    EXPECT_EQ(panel_texts(0, 0), r.texts);
  }
  // The texture's index is in the ids: two textures, different ids.
  state->model.export_profile.selected_texture = 1;
  show();
  EXPECT_EQ(h.find("channel_panel_0_0"), nullptr);
  EXPECT_NE(h.find("channel_panel_1_0"), nullptr);
}

// The domain selector of a channel panel: "Clear", then the mask first and
// the custom domains; a domain sets red of it, "Clear" empties the slot.
TEST_F(ExportChannels, TheDomainSelectorSetsOrClearsTheSlot) {
  open_from_panel(1, "Domain: None");
  ASSERT_NE(h.layer("domain_selector"), nullptr);
  EXPECT_EQ(popover_texts("domain_selector"),
            (std::vector<std::string>{"Clear", "Mask", "Channel (8 bits)", "Color", "Color (8 bits)", "Rough",
                                      "Channel (8 bits)"}));
  ASSERT_TRUE(tap_text("Color"));
  EXPECT_TRUE(closed("domain_selector")) << "a choice closes the popover";
  deliver();
  EXPECT_EQ(textures()[0].channels[1], (ExportChannel{1, 0}));
  show();
  EXPECT_EQ(panel_texts(0, 1), (std::vector<std::string>{"Domain: Color", "Channel: R"}));

  open_from_panel(1, "Domain: Color");
  ASSERT_TRUE(tap_text("Clear"));
  deliver();
  EXPECT_FALSE(textures()[0].channels[1].has_value());
  show();
  EXPECT_EQ(panel_texts(0, 1), (std::vector<std::string>{"Domain: None", "Channel: -"}));
}

TEST_F(ExportChannels, TheChannelSelectorOffersTheDomainsChannels) {
  textures()[0].channels[2] = ExportChannel{1, 0};
  open_from_panel(2, "Channel: R");
  EXPECT_EQ(popover_texts("channel_selector"), (std::vector<std::string>{"Red", "Green", "Blue", "Alpha"}));
  ASSERT_TRUE(tap_text("Alpha"));
  const auto set = only_action<editor::SetExportChannel>(posted());
  EXPECT_EQ(set.export_texture, 0u);
  EXPECT_EQ(set.slot, 2u);
  EXPECT_EQ(set.channel, (ExportChannel{1, 3}));
  EXPECT_TRUE(closed("channel_selector"));

  textures()[0].channels[2] = ExportChannel{2, 0};
  open_from_panel(2, "Channel: R");
  EXPECT_EQ(popover_texts("channel_selector"), std::vector<std::string>{"Channel"});
  ASSERT_TRUE(tap_text("Channel"));
  EXPECT_EQ(only_action<editor::SetExportChannel>(posted()).channel, (ExportChannel{2, 0}));

  // A domain past the last: the panel says "Invalid", its selector is empty.
  textures()[0].channels[2] = ExportChannel{9, 0};
  open_from_panel(2, "Channel: R");
  ASSERT_NE(h.layer("channel_selector"), nullptr);
  EXPECT_TRUE(popover_texts("channel_selector").empty());
  EXPECT_TRUE(posted().empty());
}

// The layer selector lists the set's layers with their sizes; a stored
// negative size shows its absolute value, the smallest 32-bit value too.
TEST_F(ExportChannels, TheLayerSelectorListsTheSetsLayers) {
  auto& layers = state->model.texture_sets[0].layers;
  layers.push_back(layer_named("Odd", -5, std::numeric_limits<std::int32_t>::min()));
  textures()[0].layer_policy.overwrite(core::model::LayerPolicy::SingleLayer);
  show();
  ASSERT_TRUE(h.tap_on("export_texture_layer"));
  h.settle();
  EXPECT_EQ(popover_texts("layer_selector"),
            (std::vector<std::string>{"Base", "64x32", "Detail", "16x8", "Odd", "5x2147483648"}));
  ASSERT_TRUE(tap_text("Detail"));
  const auto set = only_action<editor::SetExportLayerIndex>(posted());
  EXPECT_EQ(set.export_texture, 0u);
  EXPECT_EQ(set.layer, 1u);

  layers.clear();
  show();
  ASSERT_TRUE(h.tap_on("export_texture_layer"));
  h.settle();
  ASSERT_NE(h.layer("layer_selector"), nullptr);
  EXPECT_TRUE(popover_texts("layer_selector").empty()) << "a set without layers lists nothing";
}

TEST(LayerSizeText, AbsoluteValuesInSixtyFourBits) {
  using panels::export_::layer_size_text;
  EXPECT_EQ(layer_size_text(2048, 1024), "2048x1024");
  EXPECT_EQ(layer_size_text(-3, 7), "3x7");
  EXPECT_EQ(layer_size_text(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()),
            "2147483648x2147483647");
}

// The texture set selector of the Texture Set row: every set with its size
// and layer count; a choice posts the set for the texture.
TEST_F(ExportChannels, TheTextureSetSelectorPostsTheChosenSet) {
  core::model::TextureSet second;
  second.name = "Head";
  second.reference_resolution = {2048, 2048};
  for (const char* n : {"a", "b", "c"}) second.layers.push_back(layer_named(n, 1, 1));
  state->model.texture_sets.push_back(std::move(second));
  show();
  ASSERT_TRUE(h.tap_on("export_texture_set"));
  h.settle();
  EXPECT_EQ(popover_texts("texture_set_selector"),
            (std::vector<std::string>{"Body", "64x32 - 2 layers", "Head", "2048x2048 - 3 layers"}));
  ASSERT_TRUE(tap_text("Head"));
  deliver();
  EXPECT_EQ(textures()[0].texture_set, 1u);
  EXPECT_TRUE(closed("texture_set_selector"));

  state->model.texture_sets.clear();
  show();
  ASSERT_TRUE(h.tap_on("export_texture_set"));
  h.settle();
  ASSERT_NE(h.layer("texture_set_selector"), nullptr);
  EXPECT_TRUE(popover_texts("texture_set_selector").empty());
}

}  // namespace
}  // namespace ui::export_test
