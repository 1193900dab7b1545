// The export profile editor: the empty profile's buttons, the texture list
// with its entries, backgrounds and menus, the inspector's rows (the
// conditional ones included) and enum selectors, and edits that undo.

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "application/command/document_command.hpp"
#include "export_test_support.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/export/export_profile_editor.hpp"

namespace ui::export_test {
namespace {

namespace tw = toolkit::widget;
using core::model::ChannelPolicty;
using core::model::ImageFormat;
using core::model::LayerPolicy;
using core::model::ResultionPolicy;
using testing::count_ids;
using testing::has_text;
using testing::texts_of;

// Shows the editor panel in a 1000 x 800 area. The tests change the model directly, so a test must
// call `show()` after such a change before it looks nodes up.
class ExportEditor : public testing::PanelTest {
 protected:
  ExportEditor()
      : PanelTest([](const core::state::State& s) { return panels::export_::build_export_profile_editor(s); },
                  {1000, 800}) {
    // The document has one texture set, "Body", with the layers "Base" and "Detail", and the
    // custom domains "Color" and "Rough". The counts and names expected below rest on it.
    small_document(*state);
  }
  std::vector<ExportTexture>& textures() { return state->model.export_profile.textures; }
  // Writes the selection straight into the model: no action is posted, no undo step is made, and
  // an index beyond the list can be set on purpose.
  void select(std::optional<std::size_t> i) { state->model.export_profile.selected_texture = i; }
  // Opens the contextual menu `menu` and chooses the entry labelled `label`.
  void choose(std::string_view menu, std::string_view label) {
    show();
    // A failed ASSERT leaves this helper but not the test that called it, so the test's own checks
    // still run afterwards.
    ASSERT_TRUE(h.tap_on(menu)) << menu;
    h.settle();
    ASSERT_NE(h.layer("contextual"), nullptr);
    // The choice is left as a posted message. The caller either reads it through `posted()` or
    // applies it with `deliver()`.
    ASSERT_TRUE(tap_text(label)) << label;
  }
  // Opens the enum selector `id` and chooses the option labelled `label`.
  void pick(std::string_view id, std::string_view label) {
    show();
    ASSERT_TRUE(h.tap_on(id)) << id;
    h.settle();
    ASSERT_NE(h.layer("enum_selector"), nullptr);
    // An option is tapped by its id, which equals its label here, whereas `choose` looks for the
    // visible text.
    ASSERT_TRUE(h.tap_on(label)) << label;
  }
  std::size_t undo_steps() const { return state->history.undo_steps().size(); }
  // Sends the history command straight to the state, one step back, without going through the
  // panel.
  void undo() { state->handle_message(application::command::HistoryCommand::undo(1), {}); }
};

// Goes through both buttons of the empty profile, with an undo in between so that the second one
// starts from an empty list again.
TEST_F(ExportEditor, AnEmptyProfileOffersItsFirstTextures) {
  show();
  EXPECT_NE(h.find("export_profile_outliner"), nullptr);
  EXPECT_NE(h.find("export.profile.create_default"), nullptr);
  EXPECT_NE(h.find("export.profile.manually_add"), nullptr);
  EXPECT_EQ(h.find("export_textures_list_section"), nullptr);
  EXPECT_TRUE(has_text(h.find("export_profile_outliner"), "No Export Texture Selected"));

  click("export.profile.create_default");
  // One texture per custom domain and texture set, named after both.
  ASSERT_EQ(textures().size(), 2u);
  // Two custom domains times one texture set give two textures; the mask gets none. The first
  // pairs "Color" with "Body".
  EXPECT_EQ(textures()[0].name_format.str(), "Color_Body");
  // Both textures come from a single undo step, which is why one undo below empties the list.
  EXPECT_EQ(undo_steps(), 1u);
  EXPECT_NE(h.find("export_textures_list_section"), nullptr);
  EXPECT_TRUE(has_text(h.find("export_textures_list_section"), "Total textures: 2"));
  // The id contains the number of active textures, so this also checks that the default textures
  // start active.
  EXPECT_NE(h.find("Export All (2)"), nullptr) << "the export-all row below the list";

  undo();
  EXPECT_TRUE(textures().empty());
  click("export.profile.manually_add");
  ASSERT_EQ(textures().size(), 1u);
  EXPECT_EQ(textures()[0].name_format.str(), "New Texture");
  // A texture added by hand becomes the selected one.
  EXPECT_EQ(state->model.export_profile.selected_texture, std::optional<std::size_t>(0));
}

// Every way of making a texture names it "New Texture", whatever the language.
TEST_F(ExportEditor, NewTexturesAreNamedTheSameInEveryLanguage) {
  application::i18n::set_current_locale("ja");
  click("export.profile.manually_add");
  click("export_texture_new");
  // A menu entry is found by its visible text, so its label has to be translated as well; the two
  // buttons above are found by ids that stay the same in each language.
  choose("export_textures_menu", i18n::tr("export.profile.new_texture_menu"));
  deliver();
  ASSERT_EQ(textures().size(), 3u);
  for (const auto& t : textures()) EXPECT_EQ(t.name_format.str(), "New Texture");
}

TEST_F(ExportEditor, TheHeaderCountsEveryTextureAndItsMenuActsOnAll) {
  // One active and two inactive textures keep the two counts apart: the header says 3, the
  // export-all row 1.
  for (bool a : {true, false, false}) textures().push_back(texture_named("T", a));
  show();
  EXPECT_TRUE(has_text(h.find("export_textures_list_section"), "Total textures: 3"));
  EXPECT_NE(h.find("Export All (1)"), nullptr);

  // The rows run in order on the same profile, each starting from the result of the one before.
  // The default profile replaces the three textures with two active ones instead of adding to
  // them, and "New Texture" then adds an inactive one, so the count is 3 with 2 active.
  struct Row {
    const char* label;
    std::size_t count;
    int active;  // active textures after the choice
  } rows[] = {
      {"Set All Active", 3, 3},
      {"Set All Inactive", 3, 0},
      {"Add Default Export Profile", 2, 2},
      {"New Texture", 3, 2},
      {"Remove All Textures", 0, 0},
  };
  for (const Row& r : rows) {
    choose("export_textures_menu", r.label);
    deliver();
    EXPECT_EQ(textures().size(), r.count) << r.label;
    int active = 0;
    for (const auto& t : textures()) active += t.active.get();
    EXPECT_EQ(active, r.active) << r.label;
    EXPECT_TRUE(closed("contextual")) << "a choice closes the menu";
  }
}

// An inactive entry is shaded; a selected one tinted and outlined in the
// accent; an inactive selected one has both, the shade first.
TEST_F(ExportEditor, EntriesShowActiveAndSelectedByTheirBackgrounds) {
  textures().push_back(texture_named("On", true));
  textures().push_back(texture_named("Off", false));
  const auto theme = state->theme();
  ASSERT_NE(theme, nullptr);
  const std::uint8_t g = theme->panel_greys[0];
  // The shade moves 20 steps away from the middle, towards the nearer end: a grey of 200 becomes
  // 220, one of 40 becomes 20. Clamping keeps it within a byte, so 250 gives 255 and 10 gives 0.
  const std::uint8_t grey = g >= 128 ? static_cast<std::uint8_t>(std::min(255, g + 20)) : static_cast<std::uint8_t>(std::max(0, g - 20));
  auto tint = [&](int shift) {
    // Takes 15% of one byte of the accent and drops the fraction: 255 gives 38.25, stored as 38.
    // Alpha, at shift 24, is scaled like the colours.
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>((theme->accent >> shift) & 0xFFu) * 0.15f, 0.0f, 255.0f));
  };
  const std::uint32_t tinted = tk::rgba(tint(0), tint(8), tint(16), tint(24));
  // Collects the fills of a node's backgrounds in paint order and skips other kinds of paint
  // callback. A node that is not found gives an empty list.
  auto fills = [&](std::string_view id) {
    std::vector<std::uint32_t> out;
    const tk::Node* n = h.find(id);
    if (!n) return out;
    for (const auto& cb : n->paint_callbacks)
      if (const auto* bg = dynamic_cast<const tw::NodeBackground*>(cb.get())) out.push_back(bg->style.fill);
    return out;
  };
  select(1);
  show();
  EXPECT_EQ(fills("export_texture_btn_0"), std::vector<std::uint32_t>{});
  EXPECT_EQ(fills("export_texture_btn_1"), (std::vector<std::uint32_t>{tk::rgba(grey, grey, grey, 255), tinted}));
  const tk::Node* selected = h.find("export_texture_btn_1");
  ASSERT_NE(selected, nullptr);
  // The second callback is the tint, painted after the shade. Its one style carries both the
  // tinted fill and the accent border.
  const auto* outline = dynamic_cast<const tw::NodeBackground*>(selected->paint_callbacks[1].get());
  EXPECT_EQ(outline->style.border, theme->accent);
  EXPECT_EQ(outline->style.border_width, 2 * tk::kLuPixel);

  // The show and hide button switches the texture; a click on the entry selects it.
  click("export_texture_active_1");
  EXPECT_TRUE(textures()[1].active.get());
  // Switching a texture on or off is an edit and makes an undo step, unlike the selection that
  // follows.
  EXPECT_EQ(undo_steps(), 1u);
  click("export_texture_btn_0");
  EXPECT_EQ(state->model.export_profile.selected_texture, std::optional<std::size_t>(0));
  EXPECT_EQ(undo_steps(), 1u) << "selecting records nothing";
  EXPECT_NE(h.find("export_texture_inspector_0"), nullptr);
}

TEST_F(ExportEditor, TheEntryMenuRenamesExportsSharesDuplicatesAndDeletes) {
  textures().push_back(texture_named("Albedo", true));
  choose("export_texture_menu_0", "Rename");
  h.settle();
  const tk::Layer* modal = h.layer("string_input_modal");
  ASSERT_NE(modal, nullptr);
  const auto* input = dynamic_cast<const tw::StringInputModal*>(modal->root_widget.get());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->title, "Texture Name");
  EXPECT_EQ(input->record.text, "Albedo");
  // Closing the modal this way renames nothing: the copy made further down is still called "Albedo
  // Copy".
  h.tap(1, 1);  // a press outside closes the modal
  h.settle();
  ASSERT_EQ(h.layer("string_input_modal"), nullptr);

  const std::filesystem::path folder = tree.dir("one");
  // The platform's answer has to be set before the entry is chosen, because choosing it opens the
  // folder picker.
  h.platform().answer_pick_folder(folder);
  choose("export_texture_menu_0", "Export Texture");
  auto one = only_action<editor::ExportOneTexture>(posted());
  EXPECT_EQ(one.export_texture, 0u);
  ASSERT_TRUE(one.folder);
  // The first dereference opens the optional, the second the shared path inside it.
  EXPECT_EQ(**one.folder, folder);
  h.platform().answer_pick_folder(std::nullopt);
  choose("export_texture_menu_0", "Export Texture");
  EXPECT_TRUE(posted().empty()) << "a cancelled picker posts nothing";

  choose("export_texture_menu_0", "Share Texture");
  // Sharing posts the same action type as exporting; the absent folder is what tells the two
  // apart.
  EXPECT_FALSE(only_action<editor::ExportOneTexture>(posted()).folder.has_value());

  choose("export_texture_menu_0", "Duplicate");
  deliver();
  ASSERT_EQ(textures().size(), 2u);
  EXPECT_EQ(textures()[1].name_format.str(), "Albedo Copy");
  // The copy follows its source at index 1, so this menu belongs to the copy.
  choose("export_texture_menu_1", "Delete");
  deliver();
  EXPECT_EQ(textures().size(), 1u);
}

TEST_F(ExportEditor, TheInspectorFollowsTheSelection) {
  textures().push_back(texture_named("Albedo", true));
  // No selection and a selection that reaches nothing are separate cases, each with its own text
  // in place of the inspector.
  select(std::nullopt);
  show();
  EXPECT_TRUE(has_text(h.find("export_profile_outliner"), "No Export Texture Selected"));
  // Bad input: a selection beyond the list.
  select(5);
  show();
  EXPECT_TRUE(has_text(h.find("export_profile_outliner"), "Invalid Export Texture"));
  EXPECT_EQ(h.find("export_texture_inspector_5"), nullptr);
  const tk::Node* entry = h.find("export_texture_btn_0");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->paint_callbacks.empty()) << "no entry is marked";
  select(0);
  show();
  const tk::Node* inspector = h.find("export_texture_inspector_0");
  ASSERT_NE(inspector, nullptr);
  for (const char* row : {"Export", "Texture Set", "File Format", "Content", "Resolution", "Texture Channels"})
    EXPECT_TRUE(testing::contains(*inspector, row)) << row;
  EXPECT_FALSE(testing::contains(*inspector, "Layer"));
  EXPECT_TRUE(has_text(h.find("export_texture_set"), "Body"));
  // The document has one texture set, so index 3 reaches nothing; the row stays and reads
  // "Invalid".
  textures()[0].texture_set = 3;
  show();
  EXPECT_TRUE(has_text(h.find("export_texture_set"), "Invalid"));
}

// The Layer row exists only for one layer, the custom Resolution row only for
// a custom size; the values they edit stay while they are hidden. The custom
// row has an id of its own beside the Resolution policy row.
TEST_F(ExportEditor, ConditionalRowsComeAndGoWithTheirPolicies) {
  textures().push_back(texture_named("Albedo", true));
  // Both values are set while neither conditional row is shown, so the later checks can tell that
  // hidden values survive. Layer 1 is "Detail", 16x8.
  textures()[0].layer_export_index.overwrite(1);
  textures()[0].resolution_override.overwrite({2048, 1024});
  select(0);

  pick("export.texture.content", "Single Layer");
  deliver();
  show();
  ASSERT_EQ(textures()[0].layer_policy.get(), LayerPolicy::SingleLayer);
  EXPECT_TRUE(has_text(h.find("export_texture_layer"), "Detail - 16x8"));
  // Beyond the two layers, the button falls back to "Invalid" and a size of 0x0. The index is put
  // back to 1 below for the check that it is kept.
  textures()[0].layer_export_index.overwrite(9);
  show();
  EXPECT_TRUE(has_text(h.find("export_texture_layer"), "Invalid - 0x0"));
  textures()[0].layer_export_index.overwrite(1);
  pick("export.texture.content", "All Layers");
  deliver();
  show();
  EXPECT_EQ(h.find("export_texture_layer"), nullptr);
  EXPECT_EQ(textures()[0].layer_export_index.get(), 1u) << "kept while hidden";

  show();
  EXPECT_EQ(h.find("export_texture_custom_resolution"), nullptr);
  pick("export.texture.resolution", "Custom");
  deliver();
  show();
  ASSERT_EQ(textures()[0].resolution_policy.get(), ResultionPolicy::Override);
  const tk::Node* custom = h.find("export_texture_custom_resolution");
  ASSERT_NE(custom, nullptr);
  // Both resolution rows carry the label "Resolution", but just one may have it as its id;
  // otherwise a lookup by id could not tell them apart.
  EXPECT_EQ(count_ids(*h.find("export_texture_inspector_0"), "Resolution"), 1) << "one row per id";
  EXPECT_TRUE(has_text(custom, "Resolution")) << "labelled like the policy row";
  EXPECT_TRUE(has_text(h.find("export_textures_list"), "2048x1024")) << "the entry's size summary";
}

// Each enum selector shows the current value and posts the chosen one; the
// edit is one undo step.
TEST_F(ExportEditor, EnumSelectorsPostTheirChoiceAndUndo) {
  textures().push_back(texture_named("Albedo", true));
  select(0);
  show();
  pick("export.texture.file_format", "EXR");
  EXPECT_TRUE(closed("enum_selector"));
  const auto format = only_action<editor::SetExportFileFormat>(posted());
  EXPECT_EQ(format.export_texture, 0u);
  EXPECT_EQ(format.format, ImageFormat::Exr);
  // The action was taken out for checking, so it is applied directly here; the second edit goes
  // through `deliver()`. Each makes its own undo step.
  state->apply(format);
  pick("export.texture.channels", "Single Channel");
  deliver();
  EXPECT_EQ(textures()[0].file_format.get(), ImageFormat::Exr);
  EXPECT_EQ(textures()[0].channel_policy.get(), ChannelPolicty::SingleChannel);
  EXPECT_EQ(undo_steps(), 2u);
  // The steps are undone newest first: the channel policy goes back, then the file format, which
  // leaves the values the texture started with.
  undo();
  undo();
  EXPECT_EQ(textures()[0].file_format.get(), ImageFormat::Png);
  EXPECT_EQ(textures()[0].channel_policy.get(), ChannelPolicty::RGBAChannels);

  select(0);  // the undo restores the profile from its snapshot
  // This id has no index: it is the inspector's switch for the selected texture, so a selection is
  // needed first. The button on a list entry is `export_texture_active_<index>`.
  click("export_texture_active");
  EXPECT_FALSE(textures()[0].active.get()) << "the Export switch";
}

}  // namespace
}  // namespace ui::export_test
