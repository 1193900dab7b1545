/*
 * Builds the scene page as a tree of nodes from the state it is given: the tab strip on top and,
 * under it, the content of the one tab the state's index names. The state is only read. A click
 * carries an editor action, boxed as a message while the page is built or made later by a file
 * dialog's callback, and the page shows the effect when it is next built from the changed state.
 * The tabs share one shape, a page button above a scrolled list, with the entries made by builders
 * from the neighbouring headers.
 */
#include "ui/panels/scene/scene_inspector.hpp"

// Sections: the tab strip; the Surfaces tab; the Texture Sets tab; the
// References tab; the page.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/scene/domain_entries.hpp"
#include "ui/panels/scene/reference_entries.hpp"
#include "ui/panels/scene/scene_texts.hpp"
#include "ui/panels/scene/surface_entry.hpp"
#include "ui/panels/scene/texture_set_entries.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/reference_import.hpp"

namespace ui::panels::scene {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;

namespace {

// The action is boxed when the node is built, not when the click comes, so its indices are those
// of the state this page was built from.
tk::EventResponse post(editor::EditorAction a) { return tk::EventResponse::message(editor::box_editor_action(std::move(a))); }

// `key` serves as both the translation key and the node's id. The id therefore stays the same in
// every language, and changing the key also changes what a lookup by id must ask for.
tk::Node page_button(std::string_view key, std::string_view icon, tk::EventResponse click) {
  return tw::Button::with_icon_and_label(i18n::tr(key), icon, std::move(click)).with_id(key);
}

// A column that takes the free room of the inspector.
tk::Node stretched_column(std::optional<std::string_view> id = std::nullopt) {
  tk::Node n = tw::node::flex().with_grow(true, true);
  if (id) n = std::move(n).with_id(*id);
  return n;
}

// Only `content` scrolls. The callers put their page button beside this node and not inside it, so
// the button stays in view however long the list is.
tk::Node vertical_scroll(tk::Node content, std::optional<std::string_view> id = std::nullopt) {
  tk::Node n = tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_grow(true, true).with_child(std::move(content));
  if (id) n = std::move(n).with_id(*id);
  return n;
}

// ---------------------------------------------------------------------------
// The tab strip

tk::Node tab_strip(const core::state::State& state) {
  tw::Selector<std::uint8_t> strip;
  const std::string_view keys[] = {"inspector.scene.surfaces_tab", "inspector.scene.texture_sets_tab",
                                   "inspector.scene.references_tab"};
  // Each option's value is its place in `keys`, and `build_scene_inspector` switches on the same
  // number: "Texture Sets" is 1 here and `case 1` there. A new or moved tab has to change in both
  // places.
  for (std::uint8_t t = 0; t < 3; ++t) strip.options.push_back(tw::SelectorOption<std::uint8_t>::text(i18n::tr(keys[t]), t));
  strip.binding = tw::SelectorBinding<std::uint8_t>::callback(
      [](const std::uint8_t& tab) { return post(editor::SetSceneInspectorTab{tab}); }, state.editor.scene_inspector_tab);
  strip.look.container = 0;
  strip.look.highlight = tk::StyleSpec{4, 1, {}};
  return tk::Node::of<tw::Selector<std::uint8_t>>(std::move(strip)).with_id("scene_inspector_tabs").with_grow(true, false);
}

// ---------------------------------------------------------------------------
// The Surfaces tab

// The open-file dialog of a mesh: one file, every kind offered; the chosen
// file becomes `ImportScene`, a cancel nothing.
tk::EventResponse import_mesh() {
  // Calling this opens nothing; it only describes the dialog that a click will ask for. The
  // callback runs after this function has returned, so it must not refer to locals here.
  tk::PickFilesRequest request;
  request.callback =
      std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>([](const tk::DialogResult& files) {
        tk::MessageList out;
        // An empty result, as from a cancelled dialog, skips the loop and returns an empty message
        // list, so a cancel needs no check of its own.
        for (const auto& path : files)
          out.push_back(editor::box_editor_action(editor::ImportScene{filesys::PersistentFile::file_system(path)}));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

// Counts the surfaces that are hidden in effect, whatever the cause. The test looks at one surface
// alone although a solo on another can hide it, so the effective visibility has to be resolved
// before the page is built. With three surfaces and one soloed, `hidden` is 2 and the plural text
// is used. None, when nothing is hidden, leaves the warning out of the tab.
std::optional<tk::Node> visibility_warning(const core::state::State& state) {
  std::size_t hidden = 0;
  for (const model::MeshSurface& s : state.model.surfaces.surfaces)
    if (!model::surface::is_effectively_visible(s)) ++hidden;
  if (hidden == 0) return std::nullopt;
  // The singular is a translation key of its own and gets no number to fill in; only the plural
  // has the "count" placeholder.
  const std::string text = hidden == 1 ? i18n::tr("inspector.scene.surface.hidden_singular")
                                       : filled("inspector.scene.surface.hidden_plural", "count", std::to_string(hidden));
  tw::Label warning = tw::Label::create(text);
  warning.colour = tk::StyleSpec{3, 3, {}};
  warning.font = 3;
  tw::Button show_all;
  show_all.style = tk::StyleSpec{3, 1, {}};
  show_all.on_click = post(editor::ShowAllSurfaces{});
  tk::Node column =
      tw::node::flex()
          .with_grow(true, false)
          .with_child(tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("inspector.scene.surface.partial_visibility"))))
          .with_child(tk::Node::of<tw::Label>(std::move(warning)).with_id("outliner_visibility_text"))
          .with_child(tk::Node::of<tw::Button>(std::move(show_all))
                          .with_child(tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("inspector.scene.surface.show_all"))))
                          .with_id("showallbtn"));
  return tw::separated_panel(std::move(column)).with_id("outliner_visibility_warning").with_grow(true, false);
}

tk::Node surfaces_tab(const core::state::State& state) {
  tk::Node list = stretched_column("outliner");
  // The builder takes the index because the entry's actions name their surface by it. It returns
  // none only past the last surface, so hidden surfaces keep their entries and can be shown again
  // from there.
  for (std::size_t i = 0; i < state.model.surfaces.surfaces.size(); ++i)
    if (auto entry = build_surface_entry(state, i)) list.children.push_back(std::move(*entry));
  // The warning stands between the button and the scrolled list, so it does not scroll away with
  // the entries.
  return stretched_column("surfaces_outliner")
      .with_child(page_button("inspector.scene.surface.import", "app::import", import_mesh()))
      .with_optional_child(visibility_warning(state))
      .with_child(vertical_scroll(std::move(list), "outliner_scroll"));
}

// ---------------------------------------------------------------------------
// The Texture Sets tab

// The name of a texture set made here: a fixed text, the same in every
// language (it is document data, not interface text).
constexpr std::string_view kNewTextureSet = "New Texture Set";

tk::Node texture_sets_tab(const core::state::State& state) {
  tk::Node sets = stretched_column("texture_sets_list");
  for (tk::Node& entry : texture_set_entries(state)) sets.children.push_back(std::move(entry));
  tk::Node domains = stretched_column("domains_list");
  // The bound is inclusive: one index more than there are custom domains is asked for. With two
  // custom domains the calls are 0, 1 and 2, and with none there is still the call for 0. An index
  // that yields nothing adds no entry.
  for (std::size_t d = 0; d <= state.model.domains.custom.size(); ++d)
    if (auto entry = domain_entries(state, d)) domains.children.push_back(std::move(*entry));
  tk::Node sets_section =
      stretched_column("texture_sets_section")
          .with_child(page_button("inspector.scene.texture_set.new", "app::document_new",
                                  post(editor::CreateTextureSet{std::string(kNewTextureSet)})))
          .with_child(vertical_scroll(std::move(sets)));
  tk::Node domains_section =
      stretched_column("domains_outliner")
          .with_child(page_button("inspector.scene.domain.new", "app::document_new",
                                  post(editor::AddDomain{std::nullopt, model::DomainUsage::Color,
                                                         model::CanvasFormat::FloatColor})))
          .with_child(vertical_scroll(std::move(domains)));
  // Both sections grow and each scrolls its own list, so a long list of texture sets does not
  // scroll the domains away.
  return stretched_column("texture_sets_and_domains_outliner")
      .with_child(std::move(sets_section))
      .with_child(tw::node::separator())
      .with_child(std::move(domains_section));
}

// ---------------------------------------------------------------------------
// The References tab

tk::Node references_tab(const core::state::State& state) {
  tk::Node list = stretched_column("references_list");
  for (tk::Node& entry : build_reference_entries(state)) list.children.push_back(std::move(entry));
  return stretched_column("references_outliner")
      .with_child(page_button("inspector.scene.reference.import", "app::import", partials::import_reference_response()))
      .with_child(vertical_scroll(std::move(list), "references_outliner_scroll"));
}

}  // namespace

// ---------------------------------------------------------------------------
// The page

tk::Node build_scene_inspector(const core::state::State& state) {
  tk::Node header = tw::node::flex().with_grow(true, false).with_child(tab_strip(state)).with_child(tw::node::separator());
  tk::Node content;
  // Only the selected tab is built; the nodes of the other two are not in the tree at all.
  // `default` takes 2 and every larger value, so an index past the strip's last option still gives
  // a page.
  switch (state.editor.scene_inspector_tab) {
    case 0: content = surfaces_tab(state); break;
    case 1: content = texture_sets_tab(state); break;
    default: content = references_tab(state); break;
  }
  return stretched_column().with_child(std::move(header)).with_child(std::move(content));
}

}  // namespace ui::panels::scene
