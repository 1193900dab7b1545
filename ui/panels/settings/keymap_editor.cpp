/*
 * Turns a key map into a tree of grouped rows. The conflicts are worked out once over the whole
 * map, the entries are then sorted into groups by displayed name, and each row is built from its
 * entry, the map's default for it and its conflict flag. Between these steps only pointers into
 * the key map are kept, so the map must not change during a build. Edits leave through the
 * response on each row's button, which opens the picker.
 */
#include "ui/panels/settings/keymap_editor.hpp"

#include <map>
#include <tuple>
#include <vector>

#include "application/i18n/translation.hpp"
#include "core/i18n/translation.hpp"
#include "toolkit/core/key_code.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "ui/panels/settings/keymap_picker.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::settings {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace as = application::settings;
using application::i18n::tr;

namespace {

// A binding's kind and every datum of that kind: equal bindings, and only
// they, have equal identities.
using BindingIdentity = std::tuple<std::size_t, std::uint32_t, bool, bool, bool, bool>;

// The leading number keeps the kinds apart, because the later places mean different things for
// each. A plain chord on code 4 gives {1, 4, ...} and a single key on code 4 gives {2, 4, ...}, so
// the two never compare equal.
BindingIdentity identity_of(const as::KeyBinding& b) {
  if (const auto* c = std::get_if<as::KeyBinding::Chord>(&b.value))
    return {1, c->code, c->released, c->shift, c->ctrl, c->alt};
  // is_key is part of the identity because keys and mouse buttons share the code field: key 1 and
  // mouse button 1 are different bindings.
  if (const auto* s = std::get_if<as::KeyBinding::Single>(&b.value)) return {2, s->code, s->is_key, s->pressed, false, false};
  // Whatever is neither chord nor single lands on this one identity. conflicting_ids therefore
  // drops disabled bindings first, or all unbound entries would conflict with each other.
  return {0, 0, false, false, false, false};
}

std::string key_text(std::uint32_t code) {
  const tk::KeyCode key = tk::KeyCode::from_scancode(code);
  if (!key.is_supported()) return tr("settings.keymap.keyboard.unknown");
  return std::string(tk::KeyCode::name(key));
}

/// A bar the height of its row, one pixel plus one spacing step wide, in
/// signal colour `colour` (6 red: a conflict; 4 blue: changed).
tk::Node mark(std::uint8_t colour) {
  tw::Separator bar;
  bar.direction = 1;
  // The length is zero because the height comes from growing along the row, in the return below.
  bar.length = tk::LengthSpec{0, 0};
  bar.thickness = tk::LengthSpec{256, 256};
  bar.colour = tk::StyleSpec{4, colour, {}};
  return tk::Node::of<tw::Separator>(std::move(bar)).with_grow(false, true);
}

// An entry with both marks shows red to the left of blue. The marks come before the name, and the
// name takes the spare width, which pushes the button to the far end.
tk::Node row_of(const as::Keymap& keymap, const as::KeymapBinding& entry, bool conflict) {
  tk::Node line = partials::row(1.0f).with_grow(true, false);
  line.layout.align = {0, 1};
  if (conflict) line.children.push_back(mark(6));
  if (differs_from_default(keymap, entry)) line.children.push_back(mark(4));
  tk::Node name = tk::Node::of<tw::Label>(tw::Label::create(keymap_display_name(entry.label_key))).with_grow(true, false);
  name.layout.align = {0, 1};
  line.children.push_back(std::move(name));

  tw::Button button;
  // The response is made while the row is built, not on the click, so the picker opens on the
  // binding this row displays.
  button.on_click = open_keymap_event_picker(entry.id, entry.binding);
  button.style = tk::StyleSpec{1, 3, {}};
  tw::Label text = tw::Label::create(binding_text(entry.binding));
  text.colour = tk::StyleSpec{3, 1, {}};
  text.font = 1;
  // The suffix keeps the button's id distinct from the row's, which is the bare entry id.
  line.children.push_back(tk::Node::of<tw::Button>(std::move(button))
                              .with_child(tk::Node::of<tw::Label>(std::move(text)))
                              .with_id(entry.id + ".binding"));
  return tk::Node::create(0).with_grow(true, false).with_child(std::move(line)).with_id(entry.id);
}

}  // namespace

std::unordered_set<std::string> conflicting_ids(const as::Keymap& keymap) {
  // Holds pointers to the ids inside the key map. The ids are copied only into the result, which
  // therefore stays valid after the map changes.
  std::map<BindingIdentity, std::vector<const std::string*>> by_binding;
  for (const as::KeymapBinding& b : keymap.bindings)
    if (!b.binding.is_disabled()) by_binding[identity_of(b.binding)].push_back(&b.id);
  std::unordered_set<std::string> out;
  // Every member of a shared binding is reported, not just the later ones: three entries on one
  // binding give three ids.
  for (const auto& [binding, ids] : by_binding)
    if (ids.size() >= 2)
      for (const std::string* id : ids) out.insert(*id);
  return out;
}

// An entry without a default counts as unchanged, so it gets no blue bar.
bool differs_from_default(const as::Keymap& keymap, const as::KeymapBinding& binding) {
  const as::KeymapBinding* d = keymap.find_default(binding.id);
  return d && d->binding != binding.binding;
}

// A chord's released and a single key's pressed flag are not shown, yet identity_of compares them.
// Two entries can thus read the same without being in conflict.
std::string binding_text(const as::KeyBinding& binding) {
  if (const auto* c = std::get_if<as::KeyBinding::Chord>(&binding.value)) {
    std::string out;
    // Adds the plus only when something is already there: with Ctrl and Alt set the text grows
    // from Ctrl to Ctrl+Alt to Ctrl+Alt+key, and a chord without modifiers has no plus.
    const auto part = [&](std::string text) {
      if (!out.empty()) out += '+';
      out += text;
    };
    if (c->ctrl) part(tr("settings.keymap.keyboard.ctrl"));
    if (c->shift) part(tr("settings.keymap.keyboard.shift"));
    if (c->alt) part(tr("settings.keymap.keyboard.alt"));
    part(key_text(c->code));
    return out;
  }
  if (const auto* s = std::get_if<as::KeyBinding::Single>(&binding.value)) {
    if (s->is_key) return key_text(s->code);
    // These numbers are the binding's own numbering, which the picker has to translate to and
    // from.
    switch (s->code) {
      case 0: return tr("settings.keymap.mouse.left_click");
      case 1: return tr("settings.keymap.mouse.right_click");
      case 2: return tr("settings.keymap.mouse.middle_click");
      case 3: return tr("settings.keymap.mouse.scroll_up");
      case 4: return tr("settings.keymap.mouse.scroll_down");
      default: return tr("settings.keymap.mouse.unknown");
    }
  }
  return tr("settings.keymap.not_bound");
}

std::string keymap_display_name(std::string_view key) { return tr(core::i18n::translate_key(key)); }

tk::Node build_keymap_editor(const as::Keymap& keymap) {
  // Taken over the whole map before grouping, so entries in different groups can conflict too.
  const std::unordered_set<std::string> conflicts = conflicting_ids(keymap);
  // Ordered by the bytes of the displayed names, so the order follows the
  // language; groups whose keys read the same are one group.
  std::map<std::string, std::vector<const as::KeymapBinding*>> groups;
  for (const as::KeymapBinding& b : keymap.bindings) groups[keymap_display_name(b.group_key)].push_back(&b);

  tk::Node column = partials::column(1.0f).with_grow(true, false);
  bool first_group = true;
  for (const auto& [name, entries] : groups) {
    if (!first_group) {
      column.children.push_back(partials::column(0.0f).with_grow(true, false));
      column.children.push_back(partials::column(0.0f).with_grow(true, false));
    }
    first_group = false;
    tw::Label heading = tw::Label::create(name);
    heading.colour = tk::StyleSpec{3, 3, {}};
    heading.font = 3;
    column.children.push_back(tk::Node::of<tw::Label>(std::move(heading)).with_grow(true, false));
    tk::Node rows = partials::column(1.0f).with_grow(true, false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Separators go between rows only: three entries get two.
      if (i > 0) rows.children.push_back(tw::node::separator());
      rows.children.push_back(row_of(keymap, *entries[i], conflicts.contains(entries[i]->id)));
    }
    column.children.push_back(
        tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 1, {}}, tk::LengthSpec{0, 256}).with_grow(true, false).with_child(std::move(rows)));
  }
  // The scroll view grows both ways while the column inside grows in width only, so its height
  // stays that of its content and can exceed the view.
  tk::Node scroll = tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(column)).with_grow(true, true);
  return std::move(scroll).with_id("keymap_editor_flexbox");
}

}  // namespace ui::panels::settings
