/*
 * Builds the widget tree for each texture set from a read-only state and never changes the model
 * itself. Values are copied into the controls at build time, and each callback captures only the
 * set's index. An edit comes back as an editor action boxed in a message, carrying that index and
 * the new value. The index is a position in the list, so the tree has to be rebuilt once sets are
 * added or removed; otherwise a control would address another set.
 */
#include "ui/panels/scene/texture_set_entries.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "toolkit/widget/resolution/resolution_field.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/scene/scene_decorations.hpp"
#include "ui/panels/scene/scene_texts.hpp"
#include "ui/partials/display_names.hpp"
#include "ui/partials/labels.hpp"

namespace ui::panels::scene {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using tw::ContextMenuEntry;
using tw::OptionFace;

namespace {

constexpr std::uint32_t kMaxResolution = 65536;
constexpr std::uint32_t kMaxPadding = 10;
// The padding is a document field, not a setting: its binding names the
// value's type.
std::string_view padding_field_key() { return "u32"; }

// Selector callbacks return an event response, so the boxed action is wrapped once more here. The
// other controls hand back the boxed message directly.
tk::EventResponse post(editor::EditorAction a) { return tk::EventResponse::message(editor::box_editor_action(std::move(a))); }

// Rename only opens a modal, and its action is made from the modal's text callback. Delete carries
// its action in the menu entry itself, without a further question. The index is captured by value
// because the callbacks run after this function has returned.
std::vector<ContextMenuEntry> set_menu(const model::TextureSet& set, std::size_t i) {
  std::vector<ContextMenuEntry> menu;
  menu.push_back(ContextMenuEntry::response(
      tw::open_string_input_modal(i18n::tr("inspector.scene.texture_set.rename_modal"), set.name,
                                  tw::value_callback<tw::TextRecord>([i](const tw::TextRecord& r) {
                                    return editor::box_editor_action(editor::RenameTextureSet{i, r.text});
                                  })),
      OptionFace::owned(i18n::tr("inspector.scene.texture_set.rename"))));
  menu.push_back(ContextMenuEntry::message(OptionFace::owned(i18n::tr("inspector.scene.texture_set.delete")),
                                           editor::box_editor_action(editor::RemoveTextureSet{i})));
  return menu;
}

// Two options one under another, the stored one highlighted; a choice posts
// `make(value)`.
template <class T>
tk::Node mode_choice(std::string_view first, std::string_view second, T current,
                     std::function<editor::EditorAction(T)> make) {
  tw::Selector<T> selector;
  // The options are the enumeration's values 0 and 1, so `first` must be the label of value 0 and
  // `second` that of value 1. For the display mode that makes Solid 0 and Transparent (GpuForward)
  // 1. A swapped pair would still compile but store the opposite of what is shown.
  selector.options.push_back(tw::SelectorOption<T>::text(i18n::tr(first), T{0}));
  selector.options.push_back(tw::SelectorOption<T>::text(i18n::tr(second), T{1}));
  selector.binding =
      tw::SelectorBinding<T>::callback([make = std::move(make)](const T& v) { return post(make(v)); }, current);
  selector.look.container = 1;
  selector.look.highlight = tk::StyleSpec{3, 2, {}};
  selector.look.frame = tk::StyleSpec{3, 0, {}};
  return tk::Node::of<tw::Selector<T>>(std::move(selector)).with_grow(true, false);
}

tk::Node resolution_field(const model::TextureSet& set, std::size_t i) {
  tw::ResolutionField field;
  // Width and height are seeded from the stored resolution and confirmed together, so changing
  // both gives one action rather than two.
  field.width = set.reference_resolution.x;
  field.height = set.reference_resolution.y;
  field.max_width = kMaxResolution;
  field.max_height = kMaxResolution;
  field.target.on_confirm =
      std::make_shared<const std::function<std::unique_ptr<tk::Message>(std::uint32_t, std::uint32_t)>>(
          [i](std::uint32_t w, std::uint32_t h) {
            return editor::box_editor_action(editor::SetTextureSetReferenceResolution{i, editor::Size{w, h}});
          });
  return tk::Node::of<tw::ResolutionField>(std::move(field)).with_id("texture_set_resolution");
}

// The padding posts once, when the edit ends: the document records one undo
// step per change, and a drag through every value would record ten.
tk::Node padding_field(const model::TextureSet& set, std::size_t i) {
  tw::NumberField<std::uint32_t> field;
  // The default is the padding stored when the field is built, not a fixed number.
  field.record.default_value = tw::ValueBound<std::uint32_t>::constant(set.padding);
  field.record.minimum = tw::ValueBound<std::uint32_t>::constant(0);
  field.record.maximum = tw::ValueBound<std::uint32_t>::constant(kMaxPadding);
  field.record.name = padding_field_key;
  // The name "u32" is the same for every padding field, while the key is drawn anew for each field
  // that is built.
  field.record.key = application::tracked::ChangeStamp::next();
  field.record.value = set.padding;
  // Only on_commit is set, so the values passed through during a drag post nothing.
  field.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<std::uint32_t>>(
      [i](const tw::PropertyBinding<std::uint32_t>& r) {
        return editor::box_editor_action(editor::SetTextureSetPadding{i, r.value});
      });
  field.axis = 1;
  return tk::Node::of<tw::NumberField<std::uint32_t>>(std::move(field)).with_id("texture_set_padding");
}

}  // namespace

std::optional<tk::Node> texture_set_entry(const core::state::State& state, std::size_t i) {
  const auto& sets = state.model.texture_sets;
  // Must come before the indexing below. With two sets, 0 and 1 give an entry and 2 gives nullopt.
  if (i >= sets.size()) return std::nullopt;
  const model::TextureSet& set = sets[i];
  using model::TextureSetDisplayMode;
  using model::TextureSetInterpolationMode;

  // The header goes in first and the rows after it. The tests find them by position, so a new row
  // belongs after the header.
  tk::Node column = tw::node::flex().with_grow(true, false);
  // Only the first line of the name is shown, to keep the header to one line; the menu gets the
  // set itself and so the whole name.
  column.children.push_back(tk::Node::create(0)
                                .with_grow(true, false)
                                .with_child(partials::body_label(partials::first_line(set.name)).with_grow(true, true))
                                .with_child(tw::open_contextual_popover(set_menu(set, i)).with_id("texture_set_menu")));
  column.children.push_back(tw::labelled_row(
      i18n::tr("inspector.scene.texture_set.display_mode"),
      mode_choice<TextureSetDisplayMode>(
          "inspector.scene.texture_set.solid", "inspector.scene.texture_set.transparent", set.display_mode,
          [i](TextureSetDisplayMode m) -> editor::EditorAction { return editor::SetTextureSetDisplayMode{i, m}; })));
  // The row depends on the stored mode, so it comes or goes at the next build after the mode has
  // changed, not at the moment of the tap.
  if (set.display_mode == TextureSetDisplayMode::GpuForward)
    column.children.push_back(tw::labelled_row(
        i18n::tr("inspector.scene.texture_set.interpolation_mode"),
        mode_choice<TextureSetInterpolationMode>(
            "inspector.scene.texture_set.interpolation_mode_nearest",
            "inspector.scene.texture_set.interpolation_mode_linear", set.interpolation_mode,
            [i](TextureSetInterpolationMode m) -> editor::EditorAction {
              return editor::SetTextureSetInterpolationMode{i, m};
            })));
  column.children.push_back(
      tw::labelled_row(i18n::tr("inspector.scene.texture_set.reference_resolution"), resolution_field(set, i)));
  column.children.push_back(tw::labelled_row(i18n::tr("inspector.scene.texture_set.padding"), padding_field(set, i)));

  // The index in the id keeps entries apart, for example "texture_set_entry_0". The menu,
  // resolution and padding ids repeat in every entry and must be searched for within one.
  tk::Node entry = tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 1, {}})
                       .with_id("texture_set_entry_" + std::to_string(i))
                       .with_grow(true, false)
                       .with_child(std::move(column));
  const auto& surfaces = state.model.surfaces;
  const auto active = surfaces.active_surface_idx;
  // The order of the tests matters: the first makes sure there is an active surface, the second
  // that its index is within the list, and only then is the surface read. A surface without a set
  // matches no entry.
  if (active && *active < surfaces.surfaces.size() && surfaces.surfaces[*active].texture_set_idx == i)
    add_outline(state, entry);
  return entry;
}

std::vector<tk::Node> texture_set_entries(const core::state::State& state) {
  std::vector<tk::Node> out;
  // The index is within the list here, so each call yields an entry and out[i] belongs to set i.
  for (std::size_t i = 0; i < state.model.texture_sets.size(); ++i)
    if (auto entry = texture_set_entry(state, i)) out.push_back(std::move(*entry));
  return out;
}

}  // namespace ui::panels::scene
