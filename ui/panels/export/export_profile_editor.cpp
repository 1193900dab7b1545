/*
 * Builds the two halves of the editor from the core state: a texture list on the left and the
 * selected texture's inspector on the right. build_export_profile_editor picks empty_list or
 * texture_list and places inspector beside it. Controls do not write to the state; they carry a
 * texture index and post an editor action through action or post, and the next build shows the
 * outcome. Because stored indices may reach nothing, the code checks the selection, texture set
 * and layer against their vectors before reading them.
 */
#include "ui/panels/export/export_profile_editor.hpp"

// Sections: shared pieces; the texture list; the inspector; the editor.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/i18n/translation.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "toolkit/widget/resolution/resolution_field.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/export/export_channel_panels.hpp"
#include "ui/panels/export/export_section.hpp"
#include "ui/panels/export/export_selectors.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/selector_popovers.hpp"

namespace ui::panels::export_ {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using core::model::ChannelPolicty;
using core::model::ExportTexture;
using core::model::ImageFormat;
using core::model::LayerPolicy;
using core::model::ResultionPolicy;
using tw::ContextMenuEntry;
using tw::OptionFace;

namespace {

// ---------------------------------------------------------------------------
// Shared pieces

// Fixed texts: a texture made here is named the same in every language, and
// an index that reaches nothing reads the same everywhere.
constexpr std::string_view kNewTexture = "New Texture";
constexpr std::string_view kInvalid = "Invalid";
// Limit for each side of a custom size, given to the resolution field in custom_resolution.
constexpr std::uint32_t kMaxOverride = 65536;

// The bare message suits callbacks that must return one, such as the switch commit and the folder
// choice; post wraps the same message in a response for click handlers and selectors.
std::unique_ptr<tk::Message> action(editor::EditorAction a) { return editor::box_editor_action(std::move(a)); }
tk::EventResponse post(editor::EditorAction a) { return tk::EventResponse::message(action(std::move(a))); }

std::string with_count(std::string_view key, std::size_t count) {
  const std::string n = std::to_string(count);
  const application::i18n::Placeholder values[] = {{"count", n}};
  return application::i18n::substitute_placeholders(i18n::tr(key), values);
}

// Joins the two sides without spaces: 2048 and 1024 give "2048x1024". Both the list summary and
// the layer button use it, so sizes read alike.
std::string size_text(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A label centred in a node that takes all the room it is given.
tk::Node centred_label(std::string_view text) {
  tw::Label label = tw::Label::create(text);
  label.h_align = 1;
  return tk::Node::of<tw::Label>(std::move(label)).with_grow(true, true);
}

// For menu entries whose click does no more than post one action. Entries that must first open a
// modal or ask for a folder go through menu_response.
ContextMenuEntry menu_message(std::string_view key, editor::EditorAction a) {
  return ContextMenuEntry::message(OptionFace::owned(i18n::tr(key)), action(std::move(a)));
}

ContextMenuEntry menu_response(std::string_view key, tk::EventResponse response) {
  return ContextMenuEntry::response(std::move(response), OptionFace::owned(i18n::tr(key)));
}

// An enum selector over `T` whose choice posts `make(value)`.
template <class T>
tk::Node enum_selector(std::vector<tw::SelectorOption<T>> options, T current,
                       std::function<editor::EditorAction(T)> make, T fallback = T{}) {
  tw::EnumSelector<T> selector;
  selector.options = std::move(options);
  // The callback binding takes the current value for display and turns a choice into a posted
  // action. The texture is therefore not touched here, and the selector shows the new value once
  // the tree is built again from the changed state.
  selector.binding = tw::SelectorBinding<T>::callback([make = std::move(make)](const T& v) { return post(make(v)); },
                                                      current);
  // Unless a caller passes its own fallback this is T{}, the enumerator whose value is zero.
  // channel_column passes RGBAChannels instead.
  selector.fallback = fallback;
  return tk::Node::of<tw::EnumSelector<T>>(std::move(selector));
}

// ---------------------------------------------------------------------------
// The texture list

tk::EventResponse create_texture() { return post(editor::CreateExportTexture{std::string(kNewTexture)}); }

// Stands in for the whole list section, header and export row included, while the profile has no
// textures. Once either button's action has added one, the next build takes the texture_list
// branch instead.
tk::Node empty_list() {
  tk::Node buttons =
      partials::column(4.0f)
          .with_child(tw::Button::with_icon_and_label(i18n::tr("export.profile.create_default"), "app::document_new",
                                                      post(editor::GenerateDefaultExportProfile{}))
                          .with_id("export.profile.create_default"))
          .with_child(tw::Button::create(i18n::tr("export.profile.manually_add"), create_texture())
                          .with_id("export.profile.manually_add"));
  buttons.layout.align = {1, 1};
  return tk::Node::of<tw::StyledBox>(tk::StyleSpec{0, 0, {}}).with_child(std::move(buttons)).with_grow(true, true);
}

// `count` covers all textures, active or not, so it can be higher than the number on the export
// row, which counts active ones.
tk::Node list_header(std::size_t count) {
  std::vector<ContextMenuEntry> menu;
  menu.push_back(menu_message("export.profile.new_texture_menu", editor::CreateExportTexture{std::string(kNewTexture)}));
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(menu_message("export.profile.add_default_profile", editor::GenerateDefaultExportProfile{}));
  menu.push_back(ContextMenuEntry::separator());
  // One action covers the whole list, so the menu needs neither the indices nor a separate action
  // for each texture.
  menu.push_back(menu_message("export.profile.set_all_active", editor::SetAllExportTexturesActive{true}));
  menu.push_back(menu_message("export.profile.set_all_inactive", editor::SetAllExportTexturesActive{false}));
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(menu_message("export.profile.remove_all", editor::ClearExportProfile{}));
  return partials::row(1.0f)
      .with_child(partials::body_label(with_count("export.profile.total_textures", count)).with_grow(true, false))
      .with_child(tw::Button::with_icon("app::document_new", create_texture()).with_id("export_texture_new"))
      .with_child(tw::open_contextual_popover(std::move(menu)).with_id("export_textures_menu").with_grow(false, true))
      .with_grow(true, false);
}

// The entries identify the texture by its position `i` alone; `texture` is read just for the name
// that the rename modal starts with. An action built here therefore means whichever texture holds
// that position when it is applied.
std::vector<ContextMenuEntry> entry_menu(const ExportTexture& texture, std::uint64_t i) {
  std::vector<ContextMenuEntry> menu;
  menu.push_back(menu_response(
      "export.profile.rename",
      tw::open_string_input_modal(i18n::tr("export.profile.texture_name_modal"), texture.name_format.view(),
                                  tw::value_callback<tw::TextRecord>([i](const tw::TextRecord& r) {
                                    return action(editor::SetExportTextureName{i, r.text});
                                  }))));
  menu.push_back(ContextMenuEntry::separator());
  // The action needs a folder, so this entry first sends a folder request; pick_export_folder
  // calls the lambda for each folder chosen, and with none chosen no export is posted.
  menu.push_back(menu_response("export.profile.export_texture", pick_export_folder([i](filesys::SharedPath folder) {
                                 return action(editor::ExportOneTexture{i, std::move(folder)});
                               })));
  // Sharing posts the same action type with no folder, so it needs no folder request and can be a
  // plain message entry.
  menu.push_back(menu_message("export.profile.share_texture", editor::ExportOneTexture{i, std::nullopt}));
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(menu_message("export.profile.duplicate", editor::DuplicateExportTexture{i}));
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(menu_message("export.profile.delete", editor::RemoveExportTexture{i}));
  return menu;
}

// Just the Override policy has a size stored on the texture, so 1024 by 512 reads "1024x512"; the
// other two name where the size comes from. TextureSet leaves the switch for the final return,
// which also answers for a value outside the enum.
std::string size_summary(const ExportTexture& texture) {
  switch (texture.resolution_policy.get()) {
    case ResultionPolicy::LargestLayer: return i18n::tr("export.texture.from_largest_layer");
    case ResultionPolicy::Override:
      return size_text(texture.resolution_override.get().x, texture.resolution_override.get().y);
    case ResultionPolicy::TextureSet: break;
  }
  return i18n::tr("export.texture.from_texture_set");
}

tk::Node texture_list(const core::state::State& state) {
  const auto& textures = state.model.export_profile.textures;
  tk::Node list = partials::column(1.0f).with_id("export_textures_list").with_grow(true, true);
  // Each `i` is below the size, so every call yields an entry here; the optional result serves
  // callers that pass an index past the end. The builder call consumes the node, hence the
  // assignment back to `list`.
  for (std::uint64_t i = 0; i < textures.size(); ++i)
    list = std::move(list).with_optional_child(build_export_texture_entry(state, i));
  // The export row comes last and is left out when build_export_all_row finds no active texture,
  // so a list of hidden textures ends with its entries.
  return partials::column(1.0f)
      .with_child(list_header(textures.size()))
      .with_child(tw::node::separator())
      .with_child(std::move(list))
      .with_optional_child(build_export_all_row(textures))
      .with_id("export_textures_list_section")
      .with_grow(true, true);
}

// ---------------------------------------------------------------------------
// The inspector

tk::Node active_switch(const ExportTexture& texture, std::uint64_t i) {
  tw::Switch toggle;
  // The name is supplied as the function itself, not as the string it returns.
  toggle.record.name = export_texture_active_key;
  toggle.record.key = texture.active.stamp();
  toggle.record.value = texture.active.get();
  // The default is bound to the value being shown, so the two agree each time the switch is built.
  toggle.record.default_value = tw::ValueBound<bool>::constant(texture.active.get());
  // Commits the value reported by the switch. The icon button in the list entry posts the same
  // action, but with the opposite of the value it was built from.
  toggle.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<bool>>(
      [i](const tw::PropertyBinding<bool>& r) { return action(editor::SetExportTextureActive{i, r.value}); });
  return tk::Node::of<tw::Switch>(std::move(toggle)).with_id("export_texture_active");
}

tk::Node texture_set_button(const core::state::State& state, const ExportTexture& texture, std::uint64_t i) {
  const auto& sets = state.model.texture_sets;
  // The stored index is compared with the number of sets before it is used: with two sets, index 2
  // reads "Invalid". The button is built either way, so a different set can still be chosen.
  const std::string name = texture.texture_set < sets.size() ? sets[texture.texture_set].name : std::string(kInvalid);
  auto choose = partials::index_choice(
      [i](std::uint64_t s) { return post(editor::SetExportTextureSet{i, s}); });
  return tw::Button::with_label(name, partials::open_texture_set_selector(std::move(choose)))
      .with_id("export_texture_set");
}

tk::Node layer_button(const core::state::State& state, const ExportTexture& texture, std::uint64_t i) {
  // This text remains when either the set or the layer index reaches nothing.
  std::string label = std::string(kInvalid) + " - 0x0";
  const auto& sets = state.model.texture_sets;
  const std::size_t l = texture.layer_export_index.get();
  // The order matters: the set index must be checked before `sets[...]` is read for its layer
  // count. The layer index counts within the chosen set, so a change of set can leave it past the
  // end. A layer "Body" of 2048 by 1024 reads "Body - 2048x1024".
  if (texture.texture_set < sets.size() && l < sets[texture.texture_set].layers.size()) {
    const auto& layer = sets[texture.texture_set].layers[l];
    label = layer.name + " - " + size_text(layer.resolution.x, layer.resolution.y);
  }
  return tw::Button::with_label(label, open_layer_selector(i, texture.texture_set)).with_id("export_texture_layer");
}

// Starts from the stored override and posts width and height together in one action, so a
// confirmed size is applied as a pair. property_column adds this field just for the Override
// policy.
tk::Node custom_resolution(const ExportTexture& texture, std::uint64_t i) {
  tw::ResolutionField field;
  field.width = texture.resolution_override.get().x;
  field.height = texture.resolution_override.get().y;
  field.max_width = kMaxOverride;
  field.max_height = kMaxOverride;
  field.target.on_confirm =
      std::make_shared<const std::function<std::unique_ptr<tk::Message>(std::uint32_t, std::uint32_t)>>(
          [i](std::uint32_t w, std::uint32_t h) {
            return action(editor::SetExportResolutionOverride{i, editor::Size{w, h}});
          });
  return tk::Node::of<tw::ResolutionField>(std::move(field));
}

// Builds the selectors first and then the rows, because two of the rows depend on the texture's
// policies: the layer row on SingleLayer and the custom size on Override. Changing a policy posts
// an action, and the matching row appears or goes at the next build.
tk::Node property_column(const core::state::State& state, const ExportTexture& texture, std::uint64_t i) {
  using tw::SelectorOption;
  // Format names are fixed text, the same in every language, while the two selectors below use
  // translated options.
  tk::Node format = enum_selector<ImageFormat>(
      {SelectorOption<ImageFormat>::fixed("PNG", ImageFormat::Png),
       SelectorOption<ImageFormat>::fixed("JPEG", ImageFormat::Jpg),
       SelectorOption<ImageFormat>::fixed("TIFF", ImageFormat::Tiff),
       SelectorOption<ImageFormat>::fixed("EXR", ImageFormat::Exr)},
      texture.file_format.get(), [i](ImageFormat v) { return editor::EditorAction(editor::SetExportFileFormat{i, v}); });
  tk::Node content = enum_selector<LayerPolicy>(
      {SelectorOption<LayerPolicy>::text(i18n::tr("export.texture.all_layers"), LayerPolicy::AllLayers),
       SelectorOption<LayerPolicy>::text(i18n::tr("export.texture.single_layer"), LayerPolicy::SingleLayer)},
      texture.layer_policy.get(), [i](LayerPolicy v) { return editor::EditorAction(editor::SetExportLayerPolicy{i, v}); });
  tk::Node resolution = enum_selector<ResultionPolicy>(
      {SelectorOption<ResultionPolicy>::text(i18n::tr("export.texture.from_texture_set"), ResultionPolicy::TextureSet),
       SelectorOption<ResultionPolicy>::text(i18n::tr("export.texture.from_largest_layer"),
                                             ResultionPolicy::LargestLayer),
       SelectorOption<ResultionPolicy>::text(i18n::tr("export.texture.custom"), ResultionPolicy::Override)},
      texture.resolution_policy.get(),
      [i](ResultionPolicy v) { return editor::EditorAction(editor::SetExportResolutionPolicy{i, v}); });

  // Kept in a variable because both the policy row and the custom size row use it.
  const std::string resolution_label = i18n::tr("export.texture.resolution");
  tk::Node column =
      partials::column(2.0f)
          .with_child(partials::body_label(texture.name_format.view()).with_grow(true, false))
          .with_child(tw::labelled_row(i18n::tr("export.texture.export_label"), active_switch(texture, i)))
          .with_child(tw::node::separator())
          .with_child(tw::labelled_row(i18n::tr("export.texture.texture_set"), texture_set_button(state, texture, i)))
          .with_child(tw::labelled_row(i18n::tr("export.texture.file_format"),
                                       std::move(format).with_id("export.texture.file_format")))
          .with_child(tw::labelled_row(i18n::tr("export.texture.content"),
                                       std::move(content).with_id("export.texture.content")));
  // The layer index has a meaning just for a single layer. Hiding the row does not reset it: the
  // policy selector posts the policy and nothing else.
  if (texture.layer_policy.get() == LayerPolicy::SingleLayer)
    column = std::move(column).with_child(
        tw::labelled_row(i18n::tr("export.texture.layer"), layer_button(state, texture, i)));
  column = std::move(column).with_child(
      tw::labelled_row(resolution_label, std::move(resolution).with_id("export.texture.resolution")));
  // The custom size sits under a second row labelled "Resolution" too; it
  // has an id of its own, so the two rows keep their own element state and
  // a lookup finds the one it asks for.
  if (texture.resolution_policy.get() == ResultionPolicy::Override)
    column = std::move(column).with_child(
        tw::labelled_row(resolution_label, custom_resolution(texture, i)).with_id("export_texture_custom_resolution"));
  return std::move(column).with_grow(true, false);
}

// Puts the policy selector above the panels it governs. Both read the same channel_policy, so
// choosing RGBChannels leads to three panels at the next build.
tk::Node channel_column(const core::state::State& state, const ExportTexture& texture, std::uint64_t i) {
  using tw::SelectorOption;
  tk::Node policy = enum_selector<ChannelPolicty>(
      {SelectorOption<ChannelPolicty>::text(i18n::tr("export.texture.single_channel"), ChannelPolicty::SingleChannel),
       SelectorOption<ChannelPolicty>::text(i18n::tr("export.texture.rgb_channels"), ChannelPolicty::RGBChannels),
       SelectorOption<ChannelPolicty>::text(i18n::tr("export.texture.rgba_channels"), ChannelPolicty::RGBAChannels)},
      texture.channel_policy.get(),
      [i](ChannelPolicty v) { return editor::EditorAction(editor::SetExportChannelPolicy{i, v}); },
      ChannelPolicty::RGBAChannels);
  tk::Node column = partials::column(1.0f)
                        .with_child(tw::labelled_row(i18n::tr("export.texture.channels"),
                                                     std::move(policy).with_id("export.texture.channels")))
                        .with_grow(true, false);
  // The loop keeps the returned vector alive until it ends, so each panel can be moved out of it
  // into the column without a copy.
  for (tk::Node& panel : export_channel_panels(texture, i, state, export_slot_colours()))
    column = std::move(column).with_child(std::move(panel));
  return column;
}

// Resolves the selection in two steps, with a message for each failure: no selection at all, or an
// index that no longer reaches a texture. With three textures, a selection of 3 gives the second
// message.
tk::Node inspector(const core::state::State& state) {
  const auto& profile = state.model.export_profile;
  if (!profile.selected_texture) return centred_label(i18n::tr("export.profile.none_selected"));
  const std::uint64_t i = *profile.selected_texture;
  if (i >= profile.textures.size()) return centred_label(i18n::tr("export.profile.invalid"));
  const ExportTexture& texture = profile.textures[i];
  // The index in the id keeps the inspectors of different textures apart, so selecting another
  // texture gives a node with another id.
  return partials::column(1.0f)
      .with_child(property_column(state, texture, i))
      .with_child(tw::node::separator())
      .with_child(channel_column(state, texture, i))
      .with_id("export_texture_inspector_" + std::to_string(i))
      .with_grow(true, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The editor

std::string_view export_texture_active_key() { return "export_texture.active"; }

std::optional<tk::Node> build_export_texture_entry(const core::state::State& state, std::uint64_t index) {
  const auto& profile = state.model.export_profile;
  if (index >= profile.textures.size()) return std::nullopt;
  const ExportTexture& texture = profile.textures[index];
  const bool active = texture.active.get();
  // The selection is optional; an empty one compares unequal to every index, so no separate check
  // is needed.
  const bool selected = profile.selected_texture == index;

  tk::Node labels = partials::column(0.5f)
                        .with_child(partials::body_label(texture.name_format.view()).with_grow(true, false))
                        .with_child(partials::body_label(size_summary(texture)).with_grow(true, false))
                        .with_grow(true, false);
  // The icon shows the present state and the click posts its opposite: an active texture has the
  // "app::show" icon and posts false. Ids end in the index because each entry in the list holds
  // the same controls.
  tk::Node content =
      partials::row(1.0f)
          .with_child(tw::Button::with_icon(active ? "app::show" : "app::hide",
                                            post(editor::SetExportTextureActive{index, !active}))
                          .with_id("export_texture_active_" + std::to_string(index))
                          .with_grow(false, true))
          .with_child(std::move(labels))
          .with_child(tw::open_contextual_popover(entry_menu(texture, index))
                          .with_id("export_texture_menu_" + std::to_string(index))
                          .with_grow(false, true))
          .with_grow(true, false);
  // The whole entry is a button that selects the texture, with the row placed inside it as a
  // child; the active button and the menu are controls of their own within that row.
  tw::Button button;
  button.on_click = post(editor::SelectExportTexture{index});
  tk::Node entry = tk::Node::of<tw::Button>(std::move(button))
                       .with_child(std::move(content))
                       .with_id("export_texture_btn_" + std::to_string(index))
                       .with_grow(true, false);
  // An active, unselected entry gets no extra background, so it also skips the theme lookup.
  if (!active || selected) {
    const auto theme = state.theme();
    const tk::Theme fallback = tk::Theme::dark();
    // `th` refers to either the state's theme or the local dark one, so both must stay in scope
    // for as long as it is used.
    const tk::Theme& th = theme ? *theme : fallback;
    // The hidden background first, the selection's tint and border over it.
    if (!active) entry.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(th.style({4, 3, {}}, tk::kNormal)));
    if (selected)
      entry.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(th.style({4, 2, {}}, tk::kNormal)));
  }
  return entry;
}

// The inspector is built even for an empty profile, where it shows one of its messages. Both
// halves grow in both directions, so the layout stays the same when the first texture is added.
tk::Node build_export_profile_editor(const core::state::State& state) {
  const bool empty = state.model.export_profile.textures.empty();
  tk::Node left = tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 2, {}})
                      .with_child(empty ? empty_list() : texture_list(state))
                      .with_grow(true, true);
  return partials::row(1.0f)
      .with_child(std::move(left))
      .with_child(inspector(state).with_grow(true, true))
      .with_id("export_profile_outliner")
      .with_grow(true, true);
}

}  // namespace ui::panels::export_
