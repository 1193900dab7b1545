/*
 * Turns one surface of the state into a clickable entry: a selecting button around a header row
 * and a box of details, decorated when the surface is active or hidden. `build_surface_entry`
 * checks the index once and hands the surface and its index down, so the helpers rely on both
 * being valid. The surface is read while the entry is built, whereas the click actions and dialog
 * callbacks carry its index by value. That index is right for the list as it was at that build, so
 * entries have to be rebuilt after the list changes.
 */
#include "ui/panels/scene/surface_entry.hpp"

// Sections: the header; the details; the entry.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "application/i18n/translation.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/scene/scene_decorations.hpp"
#include "ui/panels/scene/scene_texts.hpp"
#include "ui/partials/display_names.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/selector_popovers.hpp"
#include "ui/partials/symmetry_row.hpp"

namespace ui::panels::scene {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using tw::ContextMenuEntry;
using tw::OptionFace;

namespace {

tk::EventResponse post(editor::EditorAction a) { return tk::EventResponse::message(editor::box_editor_action(std::move(a))); }

// ---------------------------------------------------------------------------
// The header

tk::Node switch_button(const core::state::State& state, std::string_view key, bool on, tk::EventResponse click) {
  // `key` is the label's translation key and also the node's id. Each entry has the same two ids,
  // so a switch can be found reliably only inside its own entry. `on` affects nothing but the
  // highlight; the click action is a toggle and is the same in both states.
  tw::Button button;
  button.style = tk::StyleSpec{1, 1, {}};
  button.on_click = std::move(click);
  tk::Node label = tk::Node::of<tw::Label>(tw::Label::create(i18n::tr(key)));
  label.layout.align = {1, 1};
  tk::Node node = tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(label)).with_id(key);
  // At least 50 pixels wide whatever the translation's length, so the two
  // switches stay easy to hit.
  node.layout.min_override = tk::LuPair{50 * tk::kLuPixel, 0};
  node.layout.preferred_override = tk::LuPair{50 * tk::kLuPixel, 0};
  if (on) add_selection_highlight(state, node);
  return node;
}

std::vector<ContextMenuEntry> surface_menu(const model::MeshSurface& surface, std::size_t i) {
  std::vector<ContextMenuEntry> menu;
  // Delete is a plain message, so choosing it posts the removal at once. Rename and Assign Texture
  // Set are responses instead, because they first open something to ask for the name or the set.
  menu.push_back(ContextMenuEntry::message(OptionFace::owned(i18n::tr("inspector.scene.surface.delete")),
                                           editor::box_editor_action(editor::RemoveSurface{i})));
  // The modal starts from the stored name, not from the one the header shows, so renaming an
  // unnamed surface begins with an empty text and not with "Surface 1".
  menu.push_back(ContextMenuEntry::response(
      tw::open_string_input_modal(i18n::tr("inspector.scene.surface.rename_modal"), surface.name,
                                  tw::value_callback<tw::TextRecord>([i](const tw::TextRecord& r) {
                                    // The text is passed on whole, line breaks included;
                                    // shortening it is left to the display in the header.
                                    return editor::box_editor_action(editor::SetSurfaceName{i, r.text});
                                  })),
      OptionFace::owned(i18n::tr("inspector.scene.surface.rename"))));
  menu.push_back(ContextMenuEntry::separator());
  // The selector reports the chosen set's index and the lambda adds the surface's. The action
  // takes the set first and the surface second; both are plain integers, so swapping them would
  // still compile.
  menu.push_back(ContextMenuEntry::response(
      partials::open_texture_set_selector(partials::index_choice(
          [i](std::uint64_t set) { return post(editor::AssignTextureSetToSurface{set, i}); })),
      OptionFace::owned(i18n::tr("inspector.scene.surface.assign_texture_set"))));
  return menu;
}

tk::Node header(const core::state::State& state, const model::MeshSurface& surface, std::size_t i) {
  // The index is needed for the fallback: an unnamed surface at index 1 reads "Surface 1", while
  // "Head" followed by a second line reads "Head".
  const std::string name = partials::surface_display_name(surface, i);
  // The switches show the surface's own flags and not whether it is visible in effect. A surface
  // hidden because another one is soloed has neither switch highlighted.
  tk::Node switches = partials::row(0.5f)
                          .with_child(switch_button(state, "inspector.scene.surface.mute", surface.visibility_mute,
                                                    post(editor::ToggleSurfaceMute{i})))
                          .with_child(switch_button(state, "inspector.scene.surface.solo", surface.visibility_solo,
                                                    post(editor::ToggleSurfaceSolo{i})));
  return tk::Node::create(0)
      .with_grow(true, false)
      .with_child(partials::body_label(name).with_id("surface_name").with_grow(true, true))
      .with_child(std::move(switches))
      .with_child(tw::open_contextual_popover(surface_menu(surface, i)).with_id("surface_menu"));
}

// ---------------------------------------------------------------------------
// The details

tk::Node detail(std::string text) { return partials::secondary_label(text); }

// The set is stored as an optional index, which can be unset or point past the list, and the two
// cases get different texts. With a single set, index 0 gives that set's name and index 5 gives
// the invalid text.
std::string texture_set_text(const core::state::State& state, const model::MeshSurface& surface) {
  if (!surface.texture_set_idx) return i18n::tr("inspector.scene.surface.texture_set_none");
  const auto& sets = state.model.texture_sets;
  // This has to stay ahead of the lookup below, which would otherwise read past the end of the
  // list.
  if (*surface.texture_set_idx >= sets.size()) return i18n::tr("inspector.scene.surface.texture_set_invalid");
  return filled("inspector.scene.surface.texture_set_name", "name", sets[*surface.texture_set_idx].name);
}

// The open-file dialog of a normal map: one file, every kind offered; the
// chosen file becomes `ImportNormalMap` for surface `i`, a cancel nothing.
tk::EventResponse import_normal_map(std::size_t i) {
  // The callback keeps `i` by value because it runs only once the dialog is answered, long after
  // this function has returned.
  tk::PickFilesRequest request;
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [i](const tk::DialogResult& files) {
        tk::MessageList out;
        for (const auto& path : files)
          out.push_back(editor::box_editor_action(editor::ImportNormalMap{i, filesys::PersistentFile::file_system(path)}));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

tk::Node normal_map_row(const model::MeshSurface& surface, std::size_t i) {
  std::string text = i18n::tr("inspector.scene.surface.normal_map_none");
  if (surface.normal_map) {
    // Width and height go into one substitution, which is why this does not use `filled`, made for
    // a single value. A map of 2048 by 1024 reads "Normal Map: 2048x1024" in English.
    const std::string width = std::to_string(surface.normal_map->resolution.x);
    const std::string height = std::to_string(surface.normal_map->resolution.y);
    const application::i18n::Placeholder values[] = {{"width", width}, {"height", height}};
    text = application::i18n::substitute_placeholders(i18n::tr("inspector.scene.surface.normal_map_size"), values);
  }
  tk::Node out = partials::row(0.5f)
                     .with_grow(true, false)
                     .with_child(detail(std::move(text)).with_grow(true, true))
                     .with_child(tw::Button::with_icon("app::import", import_normal_map(i)).with_id("normal_map_import"));
  // Clear is offered only while there is a map to remove. Import is there in both cases, so a map
  // can be replaced without clearing it first.
  if (surface.normal_map)
    out.children.push_back(
        tw::Button::with_icon("app::close", post(editor::ClearNormalMap{i})).with_id("normal_map_clear"));
  return out;
}

// Takes the whole state besides the surface because the texture set's name and the symmetry row
// need more than the surface itself holds.
tk::Node details(const core::state::State& state, const model::MeshSurface& surface, std::size_t i) {
  tk::Node symmetry = tw::node::flex()
                          .with_grow(true, false)
                          .with_child(partials::body_label(i18n::tr("inspector.scene.surface.symmetry_label")))
                          .with_child(partials::build_symmetry_row(state, i));
  tk::Node column =
      partials::column(0.5f)
          .with_grow(true, true)
          .with_child(detail(filled("inspector.scene.surface.triangles", "count",
                                    std::to_string(surface.source_mesh.triangle_count())))
                          .with_id("surface_triangles"))
          .with_child(detail(texture_set_text(state, surface)).with_id("surface_texture_set"))
          .with_child(tw::node::separator())
          .with_child(std::move(symmetry))
          .with_child(tw::node::separator())
          .with_child(normal_map_row(surface, i));
  return tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 2, {}}).with_grow(true, false).with_child(std::move(column));
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

std::string surface_entry_id(std::uint64_t serial) { return "surface_entry_" + std::to_string(serial); }

std::optional<tk::Node> build_surface_entry(const core::state::State& state, std::size_t surface) {
  const auto& container = state.model.surfaces;
  // The check comes before the reference is taken below. Returning none lets a caller try an index
  // without knowing the count.
  if (surface >= container.surfaces.size()) return std::nullopt;
  const model::MeshSurface& s = container.surfaces[surface];
  tw::Button button;
  button.style = tk::StyleSpec{3, 0, {}};
  button.on_click = post(editor::SelectSurface{surface});
  // The id comes from the serial but the click action from the index: the id must outlast changes
  // to the list, while the action must name the surface's present place.
  tk::Node entry = tk::Node::of<tw::Button>(std::move(button))
                       .with_id(surface_entry_id(s.serial.value()))
                       .with_grow(true, false)
                       .with_child(tw::node::flex()
                                       .with_grow(true, false)
                                       .with_child(header(state, s, surface))
                                       .with_child(details(state, s, surface)));
  // The active index is optional, and an unset one equals no index, so without an active surface
  // no entry is highlighted.
  if (container.active_surface_idx == surface) add_selection_highlight(state, entry);
  // This is independent of the selection: an active surface that is muted gets both backgrounds,
  // the selection first. The effective visibility is used, so a surface hidden by another one's
  // solo is marked too.
  if (!model::surface::is_effectively_visible(s)) add_hidden_background(state, entry);
  return entry;
}

}  // namespace ui::panels::scene
