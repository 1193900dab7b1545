/*
 * Builds one panel's section from the current state: a row of content choices on top, then a
 * separator and the scrolling settings. Nothing is changed here; the choice and the close button
 * post editor actions, and the section shows their effect when it is built again from the changed
 * state. Element ids come from the panel's `id_hash`, while actions carry its index in the layout,
 * because the first must survive a closing neighbour and the second is how the state addresses a
 * panel.
 */
#include "ui/panels/viewport/viewport_inspector.hpp"

#include <utility>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/viewport/panel_settings.hpp"

namespace ui::panels::viewport {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;

namespace {

// `p` must be the panel at index `panel`: the id and the marked option come from `p`, the posted
// action from the index.
tk::Node content_choice(const model::Panel& p, std::size_t panel) {
  using model::ViewportSceneContent;
  tw::Selector<ViewportSceneContent> selector;
  const std::pair<std::string_view, ViewportSceneContent> options[] = {
      {"inspector.viewport.view_3d", ViewportSceneContent::Scene3d},
      {"inspector.viewport.view_uv", ViewportSceneContent::Uv2d},
      {"inspector.viewport.view_references", ViewportSceneContent::ReferenceBoard}};
  for (const auto& [key, value] : options)
    selector.options.push_back(tw::SelectorOption<ViewportSceneContent>::text(i18n::tr(key), value));
  // The callback captures the index by value, since it runs on a later tap, after this function
  // has returned. `p.content` marks the current option.
  selector.binding = tw::SelectorBinding<ViewportSceneContent>::callback(
      [panel](const ViewportSceneContent& content) {
        return tk::EventResponse::message(editor::box_editor_action(editor::SetPanelContent{panel, content}));
      },
      p.content);
  selector.look.container = 0;
  selector.look.highlight = tk::StyleSpec{4, 1, {}};
  return tk::Node::of<tw::Selector<ViewportSceneContent>>(std::move(selector))
      .with_id(viewport_content_id(p.id_hash))
      .with_grow(true, false);
}

}  // namespace

std::string viewport_section_id(std::uint64_t panel_id) { return "viewport_section_" + std::to_string(panel_id); }
std::string viewport_content_id(std::uint64_t panel_id) { return "viewport_content_" + std::to_string(panel_id); }

std::optional<tk::Node> build_viewport_inspector(const core::state::State& state, std::size_t panel, bool closable) {
  const auto& panels = state.model.layout.panels;
  if (panel >= panels.size()) return std::nullopt;
  std::optional<tk::Node> settings = build_viewport_panel_settings(state, panel);
  // Without settings there is no section at all, not one with an empty body; past this point
  // `settings` can be dereferenced.
  if (!settings) return std::nullopt;
  const model::Panel& p = panels[panel];
  tk::Node header = content_choice(p, panel);
  // The choice is moved into a new row as its first child, and that row then takes over the name
  // `header`, so the column below is the same with and without a close button.
  if (closable)
    header = tk::Node::create(0)
                 .with_grow(true, false)
                 .with_child(std::move(header))
                 .with_child(tw::Button::with_icon("app::close", tk::EventResponse::message(editor::box_editor_action(
                                                                     editor::ClosePanel{panel})))
                                 .with_id("viewport_inspector_close"));
  // Only the settings scroll; the header and the separator lie outside the scroll container and
  // stay in view.
  tk::Node body = tw::node::flex()
                      .with_grow(true, true)
                      .with_child(tk::Node::of<tw::ScrollContainer>(std::uint8_t{1})
                                      .with_grow(true, true)
                                      .with_child(std::move(*settings)));
  tk::Node column = tw::node::flex()
                        .with_grow(true, true)
                        .with_child(std::move(header))
                        .with_child(tw::node::separator())
                        .with_child(std::move(body));
  return tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 2, {}})
      .with_id(viewport_section_id(p.id_hash))
      .with_grow(true, true)
      .with_child(std::move(column));
}

}  // namespace ui::panels::viewport
