/*
 * Drives the export profile through dispatched actions and checks the resulting texture list, the
 * selection, the undo label and what undo brings back. Most tests start from `profile`, which
 * builds textures through the editor and then empties the history, so undo counts cover only the
 * actions under test. Refused actions are recognised by an unchanged model or undo count. The
 * rules covered are creation, removal, duplication, single-field setters, the generated default
 * profile and the actions on the whole list.
 */
#include "core/state/editor/export_profile_op.hpp"

#include <gtest/gtest.h>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using core::model::ChannelPolicty;
using core::model::ExportChannel;
using core::model::ExportTexture;
using core::model::ImageFormat;
using core::model::LayerPolicy;
using core::model::ResultionPolicy;

class ExportProfileOps : public EditorTest {
 protected:
  // Returns the live list: tests also edit it directly, and a reference to an element does not
  // survive an action that replaces or resizes the list.
  std::vector<ExportTexture>& textures() { return model.export_profile.textures; }
  std::optional<std::size_t> selected() const { return model.export_profile.selected_texture; }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& t : textures()) out.push_back(t.name_format.str());
    return out;
  }
  // Appends to the textures already present, so a test that wants exactly these names has to clear
  // the list first.
  void profile(std::vector<std::string> names, std::optional<std::size_t> selection) {
    for (auto& n : names) dispatch(CreateExportTexture{n});
    // Set after the loop because creating a texture selects it; the direct write also leaves no
    // undo step.
    model.export_profile.selected_texture = selection;
    history.clear();
  }
};

TEST_F(ExportProfileOps, CreateSelectsAnInactiveTextureWithEmptySlots) {
  dispatch(CreateExportTexture{"Base"});
  ASSERT_EQ(textures().size(), 1u);
  const auto& t = textures()[0];
  EXPECT_EQ(t.name_format.str(), "Base");
  EXPECT_EQ(t.file_format.get(), ImageFormat::Png);
  EXPECT_EQ(t.texture_set, 0u);
  EXPECT_EQ(t.channel_policy.get(), ChannelPolicty::RGBAChannels);
  EXPECT_EQ(t.layer_policy.get(), LayerPolicy::AllLayers);
  EXPECT_EQ(t.resolution_policy.get(), ResultionPolicy::TextureSet);
  EXPECT_EQ(t.resolution_override.get(), (mathlib::UVec2{0, 0}));
  EXPECT_FALSE(t.active.get());
  // A value-initialised array holds four empty optionals, so no slot is assigned yet.
  EXPECT_EQ(t.channels, (std::array<std::optional<ExportChannel>, 4>{}));
  EXPECT_EQ(selected(), 0u);
  EXPECT_EQ(last_label(), "Create Export Texture");
  EXPECT_TRUE(messages().empty());
  undo();
  EXPECT_TRUE(textures().empty());
  EXPECT_FALSE(selected().has_value()) << "a restored profile selects nothing";
}

TEST_F(ExportProfileOps, RemovingMovesTheSelectionWithItsTexture) {
  struct Row {
    std::optional<std::size_t> selection;
    Index removed;
    std::optional<std::size_t> after;
  };
  // Removing the selected texture clears the selection. Removing one before it shifts the index
  // down, so selection 2 becomes 1 when texture 0 goes; removing one after it changes nothing.
  const Row rows[] = {{1, 1, std::nullopt}, {2, 0, 1}, {0, 2, 0}, {std::nullopt, 0, std::nullopt}};
  for (const auto& r : rows) {
    // The previous row left two textures behind, and `profile` would add to them.
    textures().clear();
    profile({"A", "B", "C"}, r.selection);
    dispatch(RemoveExportTexture{r.removed});
    EXPECT_EQ(selected(), r.after) << r.removed;
    EXPECT_EQ(textures().size(), 2u);
    EXPECT_EQ(last_label(), "Remove Export Texture");
  }
  // Two textures remain after the last row, so index 2 is the first one past the end. The single
  // undo step is that row's own removal.
  dispatch(RemoveExportTexture{2});
  EXPECT_EQ(undo_count(), 1u) << "an index out of range records nothing";
}

TEST_F(ExportProfileOps, DuplicateAppendsACopyWithFreshStamps) {
  profile({"Normal", "Other"}, 1);
  dispatch(DuplicateExportTexture{0});
  EXPECT_EQ(names(), (std::vector<std::string>{"Normal", "Other", "Normal Copy"}));
  // Equal values are not enough here: the copy's fields need stamps of their own, or they could
  // not be told apart from the source's by stamp.
  EXPECT_NE(textures()[2].file_format.stamp(), textures()[0].file_format.stamp());
  // Unlike creation, duplication leaves the selection where it was.
  EXPECT_EQ(selected(), 1u);
  dispatch(DuplicateExportTexture{2});
  EXPECT_EQ(names().back(), "Normal Copy Copy");
  dispatch(DuplicateExportTexture{9});
  // Two duplicates were recorded; index 9 names no texture and adds no step.
  EXPECT_EQ(undo_count(), 2u);
}

TEST_F(ExportProfileOps, SettersChangeOneFieldOrNothing) {
  struct Row {
    EditorAction action;
    std::string label;
    std::function<bool(const ExportTexture&)> changed;
  };
  // A row holds an action on texture 0, the label it records and a predicate for the one field it
  // changes. The values differ from those of a new texture, so an action that did nothing would
  // fail its predicate.
  const Row rows[] = {
      {SetExportTextureName{0, "Rough"}, "Set Export Texture Name",
       [](const ExportTexture& t) { return t.name_format.str() == "Rough"; }},
      {SetExportFileFormat{0, ImageFormat::Exr}, "Set Export File Format",
       [](const ExportTexture& t) { return t.file_format.get() == ImageFormat::Exr; }},
      {SetExportTextureSet{0, 7}, "Set Export Texture Set", [](const ExportTexture& t) { return t.texture_set == 7; }},
      {SetExportChannelPolicy{0, ChannelPolicty::SingleChannel}, "Set Export Channel Policy",
       [](const ExportTexture& t) { return t.channel_policy.get() == ChannelPolicty::SingleChannel; }},
      {SetExportLayerPolicy{0, LayerPolicy::SingleLayer}, "Set Export Layer Policy",
       [](const ExportTexture& t) { return t.layer_policy.get() == LayerPolicy::SingleLayer; }},
      {SetExportLayerIndex{0, 3}, "Set Export Layer Index",
       [](const ExportTexture& t) { return t.layer_export_index.get() == 3; }},
      {SetExportResolutionPolicy{0, ResultionPolicy::Override}, "Set Export Resolution Policy",
       [](const ExportTexture& t) { return t.resolution_policy.get() == ResultionPolicy::Override; }},
      {SetExportResolutionOverride{0, {640, 480}}, "Set Export Resolution Override",
       [](const ExportTexture& t) { return t.resolution_override.get() == mathlib::UVec2{640, 480}; }},
      {SetExportTextureActive{0, true}, "Set Export Texture Active",
       [](const ExportTexture& t) { return t.active.get(); }},
      {SetExportChannel{0, 3, ExportChannel{2, 1}}, "Set Export Channel",
       [](const ExportTexture& t) { return t.channels[3] == ExportChannel{2, 1}; }},
  };
  // Nothing is selected because an undone profile comes back without a selection; with one set,
  // comparing the whole model after undo would fail.
  profile({"Base"}, std::nullopt);
  for (const auto& r : rows) {
    const Model before = model;
    dispatch(r.action);
    EXPECT_TRUE(r.changed(textures()[0])) << r.label;
    EXPECT_EQ(last_label(), r.label);
    undo();
    EXPECT_EQ(model, before) << r.label;
    history.clear();

    // The same action on an index that names nothing records nothing.
    EditorAction elsewhere = r.action;
    // `visit` instantiates the lambda for record types without an `export_texture` too, so the
    // `requires` test discards the assignment for those. With one texture in the profile, index 5
    // is out of range.
    elsewhere.visit([](auto& p) {
      if constexpr (requires { p.export_texture; }) p.export_texture = 5;
    });
    dispatch(elsewhere);
    EXPECT_EQ(model, before) << r.label;
    EXPECT_EQ(undo_count(), 0u) << r.label;
  }
}

TEST_F(ExportProfileOps, OutOfRangeSlotsAndEnumerationsRecordNothing) {
  profile({"Base"}, std::nullopt);
  const Model before = model;
  // The texture index is valid in these five actions, so the refusal must come from the other
  // value. A texture has slots 0 to 3, which makes slot 4 the first invalid one.
  dispatch(SetExportChannel{0, 4, ExportChannel{1, 0}});
  dispatch(SetExportFileFormat{0, static_cast<ImageFormat>(4)});
  dispatch(SetExportChannelPolicy{0, static_cast<ChannelPolicty>(3)});
  dispatch(SetExportLayerPolicy{0, static_cast<LayerPolicy>(2)});
  dispatch(SetExportResolutionPolicy{0, static_cast<ResultionPolicy>(3)});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);

  dispatch(SetExportChannel{0, 0, ExportChannel{1, 0}});
  // An empty channel is a valid value that clears the slot, not an ignored request.
  dispatch(SetExportChannel{0, 0, std::nullopt});
  EXPECT_FALSE(textures()[0].channels[0].has_value());
}

TEST_F(ExportProfileOps, DefaultProfileOnePerDomainAndTextureSet) {
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  // The set has no layers, and textures are generated for it all the same.
  model.texture_sets.push_back(set_of({}));
  model.texture_sets[0].name = "Body";
  // The old texture and its selection are there to show that generating replaces the profile
  // instead of adding to it.
  profile({"Old"}, 0);
  dispatch(GenerateDefaultExportProfile{});
  EXPECT_EQ(names(), (std::vector<std::string>{"Color_Body", "Roughness_Body"}));
  EXPECT_FALSE(selected().has_value());
  for (const auto& t : textures()) {
    EXPECT_EQ(t.file_format.get(), ImageFormat::Png);
    EXPECT_EQ(t.texture_set, 0u);
    EXPECT_EQ(t.layer_policy.get(), LayerPolicy::AllLayers);
    EXPECT_EQ(t.resolution_policy.get(), ResultionPolicy::LargestLayer);
    EXPECT_EQ(t.resolution_override.get(), (mathlib::UVec2{1024, 1024}));
    EXPECT_TRUE(t.active.get());
  }
  EXPECT_EQ(textures()[0].channel_policy.get(), ChannelPolicty::RGBAChannels);
  // The first number is 1 for the first custom domain and 2 for the second. The colour format
  // fills the slots with channels 0 to 3, while the single-channel format fills slot 0 and leaves
  // the rest empty.
  EXPECT_EQ(textures()[0].channels, (std::array<std::optional<ExportChannel>, 4>{
                                        ExportChannel{1, 0}, ExportChannel{1, 1}, ExportChannel{1, 2},
                                        ExportChannel{1, 3}}));
  EXPECT_EQ(textures()[1].channel_policy.get(), ChannelPolicty::SingleChannel);
  EXPECT_EQ(textures()[1].channels,
            (std::array<std::optional<ExportChannel>, 4>{ExportChannel{2, 0}, std::nullopt, std::nullopt,
                                                         std::nullopt}));
  EXPECT_EQ(last_label(), "Generate Default Export Profile");

  model.texture_sets.push_back(set_of({}));
  model.texture_sets[1].name = "Head";
  dispatch(GenerateDefaultExportProfile{});
  // Names run through the domains first and the sets within each domain: two domains by two sets
  // give four textures.
  EXPECT_EQ(names(), (std::vector<std::string>{"Color_Body", "Color_Head", "Roughness_Body", "Roughness_Head"}));

  // With two sets but no custom domain there is nothing to pair, so the result is an empty profile
  // and the previous four textures are gone.
  model.domains.custom.clear();
  dispatch(GenerateDefaultExportProfile{});
  EXPECT_TRUE(textures().empty());
}

TEST_F(ExportProfileOps, ClearAndSwitchAllAreRecordedForAnEmptyProfile) {
  dispatch(SetAllExportTexturesActive{true});
  EXPECT_EQ(last_label(), "Set All Textures Active");
  dispatch(SetAllExportTexturesActive{false});
  EXPECT_EQ(last_label(), "Set All Textures Inactive");
  dispatch(ClearExportProfile{});
  EXPECT_EQ(last_label(), "Clear Export Profile");
  // The profile had no textures during these three actions, yet each one left a step.
  EXPECT_EQ(undo_count(), 3u);

  profile({"A", "B"}, 1);
  dispatch(SetAllExportTexturesActive{true});
  EXPECT_TRUE(textures()[0].active.get() && textures()[1].active.get());
  dispatch(ClearExportProfile{});
  EXPECT_TRUE(textures().empty());
  EXPECT_FALSE(selected().has_value());
  // The history was emptied by `profile`, so these two steps are the clear and the activation.
  // Going back past both restores the textures as created, which means inactive.
  undo(2);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(textures()[0].active.get());
}

}  // namespace
}  // namespace editor_test
