/*
 * Supplies the document's export section, the row that exports or shares all active textures, and
 * the modal holding the profile editor. The Configure button opens a layer whose root,
 * ExportProfileEditorRoot, builds the editor from the state in its build context. Exports to a
 * folder go through pick_export_folder, which defers the action until the platform returns a
 * choice; sharing posts its action directly.
 */
#include "ui/panels/export/export_section.hpp"

#include <algorithm>
#include <string>

#include "application/i18n/translation.hpp"
#include "application/views/element_builders.hpp"
#include "application/views/modal.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/export/export_profile_editor.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::panels::export_ {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

constexpr int kEditorWidth = 800;
constexpr int kEditorHeight = 600;

std::string with_count(std::string_view key, std::size_t count) {
  const std::string n = std::to_string(count);
  const application::i18n::Placeholder values[] = {{"count", n}};
  return application::i18n::substitute_placeholders(i18n::tr(key), values);
}

}  // namespace

// Returns at once with a platform request; `make` runs later, from the callback. It is called once
// per chosen folder, so two folders give two messages and an empty result gives none. Since the
// callback outlives this call, `make` must own or copy what it needs.
tk::EventResponse pick_export_folder(std::function<std::unique_ptr<tk::Message>(filesys::SharedPath)> make) {
  tk::PickFolderRequest request;
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [make = std::move(make)](const tk::DialogResult& chosen) {
        tk::MessageList out;
        for (const auto& folder : chosen) out.push_back(make(filesys::make_shared_path(folder)));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

std::optional<tk::Node> build_export_all_row(const std::vector<core::model::ExportTexture>& textures) {
  // Counts active textures alone: with three of five active, both buttons show 3. At zero the row
  // is left out, so there is no button for an export of nothing.
  const auto active = static_cast<std::size_t>(
      std::count_if(textures.begin(), textures.end(), [](const auto& t) { return t.active.get(); }));
  if (active == 0) return std::nullopt;
  auto export_all = pick_export_folder([](filesys::SharedPath folder) {
    return editor::box_editor_action(editor::ExportAllTextures{std::move(folder)});
  });
  // The same action without a folder stands for sharing, so no folder request is made.
  auto share_all = tk::EventResponse::message(editor::box_editor_action(editor::ExportAllTextures{std::nullopt}));
  return partials::row(1.0f)
      .with_child(application::views::icon_label_button(with_count("export.execute.export_all", active), "app::export",
                                                        std::move(export_all)))
      .with_child(application::views::icon_label_button(with_count("export.execute.share_all", active), "app::share",
                                                        std::move(share_all)))
      .with_grow(true, false);
}

tk::Node build_export_section(const core::state::State& state) {
  tk::Node column = tk::Node::create(1)
                        .with_grow(true, false)
                        .with_child(tw::Button::with_label(i18n::tr("document.export.configure"),
                                                           open_export_profile_editor())
                                        .with_id("document.export.configure"))
                        .with_optional_child(build_export_all_row(state.model.export_profile.textures));
  return tw::section(i18n::tr("document.export.section"), std::nullopt, std::move(column)).with_id("export");
}

// Without a state this returns an empty list of children, not an empty optional, so the layer is
// built with nothing in it.
std::optional<std::vector<tk::Node>> ExportProfileEditorRoot::build_children(const tk::BuildContext& ctx) {
  std::vector<tk::Node> out;
  const core::state::State* state = partials::find_state(ctx.state);
  if (!state) return out;
  out.push_back(application::views::modal_panel("export_profile_editor_modal", tk::LengthSpec{}, kEditorWidth,
                                                kEditorHeight, build_export_profile_editor(*state)));
  return out;
}

tk::EventResponse open_export_profile_editor() {
  // The layer uses the same id as the panel made in build_children, so a rename must cover both
  // places.
  tk::Layer layer = application::views::centred_modal("export_profile_editor_modal",
                                                      std::make_unique<ExportProfileEditorRoot>());
  // Black at alpha 0x66, which is 102 of 255 or 40 percent, so what lies behind the modal stays
  // visible but dimmed.
  layer.backdrop = tk::Rgba8{0, 0, 0, 0x66};
  return tk::EventResponse::open_layer(std::make_unique<tk::Layer>(std::move(layer)));
}

}  // namespace ui::panels::export_
