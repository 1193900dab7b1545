/*
 * Edits one key map entry in a popover, with a second popover for choosing the key. Opening copies
 * the binding into the picker's properties; its controls send changes to the picker's own address,
 * on_message stores them, and each build derives the tree and the binding to apply from them. The
 * key picker answers the same way, with a change sent to the picker under the stamp it was given.
 * The key map is not touched here: Unbind, Reset and Apply each submit an edit carrying the
 * entry's id and then close.
 */
#include "ui/panels/settings/keymap_picker.hpp"

// Sections: opening on a binding; the picker's messages and binding; the
// picker's tree; the key picker.

#include <utility>

#include "application/i18n/translation.hpp"
#include "application/settings/keymap/key_binding_edit.hpp"
#include "toolkit/core/key_code.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "ui/panels/settings/setting_controls.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::settings {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace as = application::settings;
using application::i18n::tr;

namespace {

using OptionalCode = std::optional<std::uint32_t>;

// These are functions, not constants, because the selectors and switches take the key as something
// to call. They are passed by name, without parentheses.
std::string_view category_key() { return "keymap_event_picker_modal.category_prop"; }
std::string_view device_key() { return "keymap_event_picker_modal.device_prop"; }
std::string_view mouse_button_key() { return "keymap_event_picker_modal.mouse_button"; }
std::string_view ctrl_key() { return "keymap_event_picker_modal.ctrl_prop"; }
std::string_view shift_key() { return "keymap_event_picker_modal.shift_prop"; }
std::string_view alt_key() { return "keymap_event_picker_modal.alt_prop"; }

/// The code as a known key, or none (a missing code, or one without a key of
/// its own).
std::optional<tk::KeyCode> known_key(const OptionalCode& code) {
  if (!code) return std::nullopt;
  const tk::KeyCode key = tk::KeyCode::from_scancode(*code);
  // An unsupported code is treated like a missing one. Callers that must keep such a code have to
  // read selected_key directly, as applied_binding does for chords.
  if (!key.is_supported()) return std::nullopt;
  return key;
}

// Puts the close after whatever the response already does, so the edit or the chosen key comes
// first in it.
tk::EventResponse with_close(tk::EventResponse response) {
  response.append(tk::EventResponse::close_layer());
  return response;
}

/// A button of `text` centred in style `style`, submitting `on_click` when
/// it has one (none: clicking it does nothing).
tk::Node text_button(std::string_view id, std::string_view text, std::optional<tk::EventResponse> on_click,
                     tk::StyleSpec style) {
  tw::Button button;
  button.on_click = std::move(on_click);
  button.style = style;
  tw::Label label = tw::Label::create(text);
  // Centring shows only because the label also grows to the width of the button; a label as wide
  // as its text would have nothing to be centred in.
  label.h_align = 1;
  return tk::Node::of<tw::Button>(std::move(button))
      .with_grow(true, false)
      .with_child(tk::Node::of<tw::Label>(std::move(label)).with_grow(true, false))
      .with_id(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening on a binding

KeymapEventPickerModal KeymapEventPickerModal::from_binding(std::string id, const as::KeyBinding& binding) {
  KeymapEventPickerModal m;
  m.id = std::move(id);
  // All three choices get a start value before the binding is looked at, so each has a sensible
  // one even when the binding says nothing about it. A disabled binding matches neither branch
  // below and opens on the Keyboard category with these values.
  m.category.overwrite(KeymapEventCategory::Keyboard);
  m.device.overwrite(KeymapEventDevice::Mouse);
  m.mouse_button.overwrite(KeymapPickerMouseButton::LeftClick);
  // A chord keeps the Keyboard category set above. Ctrl with code 22, for example, sets
  // selected_key to 22 and ctrl to true, and applied_binding builds the same code and modifiers
  // again.
  if (const auto* chord = std::get_if<as::KeyBinding::Chord>(&binding.value)) {
    m.selected_key.overwrite(chord->code);
    m.ctrl.overwrite(chord->ctrl);
    m.shift.overwrite(chord->shift);
    m.alt.overwrite(chord->alt);
  } else if (const auto* single = std::get_if<as::KeyBinding::Single>(&binding.value)) {
    // Any single binding belongs to the Button category, even one on a key; the device then tells
    // key from mouse.
    m.category.overwrite(KeymapEventCategory::Button);
    if (single->is_key) {
      m.device.overwrite(KeymapEventDevice::Keyboard);
      m.selected_key.overwrite(single->code);
    } else if (single->code == 1) {
      // Code 1 is the right button in the binding's numbering. Code 0 needs no branch, since
      // LeftClick is already set.
      m.mouse_button.overwrite(KeymapPickerMouseButton::RightClick);
    } else if (single->code == 2) {
      m.mouse_button.overwrite(KeymapPickerMouseButton::MiddleClick);
    }
  }
  return m;
}

tk::EventResponse open_keymap_event_picker(std::string id, const as::KeyBinding& binding) {
  // The entry id is moved in and the binding is read out into properties, so the picker keeps no
  // reference to the key map entry and can outlive the row that opened it.
  auto root = std::make_unique<KeymapEventPickerModal>(KeymapEventPickerModal::from_binding(std::move(id), binding));
  return tk::EventResponse::open_layer(
      std::make_unique<tk::Layer>(tw::popover_layer("keymap_event_picker", std::move(root))));
}

// ---------------------------------------------------------------------------
// The picker's messages and binding

void KeymapEventPickerModal::on_message(const tk::Message& m) {
  // Each message is offered to all seven properties, and the stamp tells which one it is meant
  // for. A property added to the picker needs its line here, or changes from its control are never
  // stored.
  tw::receive_property(m, category.stamp(), category.value_mut());
  tw::receive_property(m, device.stamp(), device.value_mut());
  tw::receive_property(m, mouse_button.stamp(), mouse_button.value_mut());
  tw::receive_property(m, ctrl.stamp(), ctrl.value_mut());
  tw::receive_property(m, shift.stamp(), shift.value_mut());
  tw::receive_property(m, alt.stamp(), alt.value_mut());
  // This one has no control of its own in the picker's tree: its changes come from
  // KeymapKeyPicker::choose, which boxes the same optional type.
  tw::receive_property(m, selected_key.stamp(), selected_key.value_mut());
}

// Only the properties of the chosen category and device count. A Ctrl switch left on, for
// instance, has no effect once the category is Button. An empty result means there is nothing to
// apply yet.
std::optional<as::KeyBinding> KeymapEventPickerModal::applied_binding() const {
  if (category.get() == KeymapEventCategory::Keyboard) {
    // The code as stored: a chord may name a key the grid does not offer.
    if (!selected_key.get()) return std::nullopt;
    return as::KeyBinding::chord(*selected_key.get(), ctrl.get(), shift.get(), alt.get());
  }
  if (device.get() == KeymapEventDevice::Keyboard) {
    // Stricter than the chord case above: a single key has to be a known one, so an unsupported
    // code gives no binding here.
    if (!known_key(selected_key.get())) return std::nullopt;
    return as::KeyBinding::key(*selected_key.get());
  }
  // The offer order is not the binding's numbering (0 Left, 1 Right,
  // 2 Middle).
  switch (mouse_button.get()) {
    case KeymapPickerMouseButton::LeftClick: return as::KeyBinding::mouse(0);
    // The middle button is offered second but numbered 2, so casting the enum to its position
    // would swap middle and right.
    case KeymapPickerMouseButton::MiddleClick: return as::KeyBinding::mouse(2);
    case KeymapPickerMouseButton::RightClick: return as::KeyBinding::mouse(1);
  }
  // Every listed button has returned by now. This covers a value outside the enum and keeps the
  // function from ending without a result.
  return as::KeyBinding::mouse(0);
}

// ---------------------------------------------------------------------------
// The picker's tree

std::optional<std::vector<tk::Node>> KeymapEventPickerModal::build_children(const tk::BuildContext& ctx) {
  // Handing this address to the controls makes them report to the picker. The settings pages leave
  // the argument out, as their controls edit settings and not a node's own properties.
  const tw::MessageTarget self = ctx.address;

  // Shared by the chord body and the single key body, which edit the same selected_key. A key
  // chosen in one is therefore still there after switching to the other. Capturing by reference is
  // fine because it is called only within this build.
  const auto key_button = [&] {
    // Without a known key the button shows the prompt to pick one instead of a name.
    const std::optional<tk::KeyCode> key = known_key(selected_key.get());
    const std::string text = key ? std::string(tk::KeyCode::name(*key)) : tr("settings.keymap.editor.pick_key");
    return text_button("keymap_picker_key", text, open_key_picker(selected_key.get(), selected_key.stamp(), ctx.address),
                       tk::StyleSpec{3, 1, {}});
  };

  tk::Node category_row = framed_selector<KeymapEventCategory>(
      category, category_key,
      {{tr("settings.keymap.editor.category.keyboard"), KeymapEventCategory::Keyboard},
       {tr("settings.keymap.editor.category.button"), KeymapEventCategory::Button}},
      KeymapEventCategory::Keyboard, self);
  // In a row, without a frame.
  if (auto* selector = dynamic_cast<tw::Selector<KeymapEventCategory>*>(category_row.widget.get())) {
    // Done only if the widget really is that selector type; otherwise the cast gives null and the
    // row keeps its usual look.
    selector->look.container = 0;
    selector->look.frame.reset();
  }
  category_row = std::move(category_row).with_id("keymap_picker_category");

  // The body is chosen anew at each build from the category, so storing a category change is
  // enough to swap it. The properties behind the hidden controls keep their values.
  tk::Node body = partials::column(2.0f).with_grow(true, false);
  if (category.get() == KeymapEventCategory::Keyboard) {
    body = std::move(body).with_id("keyboard_body");
    tk::Node modifiers = partials::column(2.0f).with_grow(true, false);
    // Ctrl, Shift, Alt is also the order in which binding_text writes them.
    modifiers.children.push_back(setting_row(tr("settings.keymap.keyboard.ctrl"), setting_switch(ctrl, ctrl_key, false, self)));
    modifiers.children.push_back(setting_row(tr("settings.keymap.keyboard.shift"), setting_switch(shift, shift_key, false, self)));
    modifiers.children.push_back(setting_row(tr("settings.keymap.keyboard.alt"), setting_switch(alt, alt_key, false, self)));
    body.children.push_back(std::move(modifiers));
    body.children.push_back(setting_row(tr("settings.keymap.editor.key"), key_button()));
  } else {
    body = std::move(body).with_id("button_body");
    body.children.push_back(setting_row(
        tr("settings.keymap.editor.device.label"),
        framed_selector<KeymapEventDevice>(device, device_key,
                                           {{tr("settings.keymap.editor.device.mouse"), KeymapEventDevice::Mouse},
                                            {tr("settings.keymap.editor.device.keyboard"), KeymapEventDevice::Keyboard}},
                                           KeymapEventDevice::Mouse, self)));
    // The device decides the second row: a key button for the keyboard, a list of mouse buttons
    // otherwise.
    if (device.get() == KeymapEventDevice::Keyboard) {
      body.children.push_back(setting_row(tr("settings.keymap.editor.key"), key_button()));
    } else {
      body.children.push_back(setting_row(
          tr("settings.keymap.editor.mouse_button"),
          framed_selector<KeymapPickerMouseButton>(
              mouse_button, mouse_button_key,
              {{tr("settings.keymap.mouse.left_click"), KeymapPickerMouseButton::LeftClick},
               {tr("settings.keymap.mouse.middle_click"), KeymapPickerMouseButton::MiddleClick},
               {tr("settings.keymap.mouse.right_click"), KeymapPickerMouseButton::RightClick}},
              KeymapPickerMouseButton::LeftClick, self)));
    }
  }

  tk::Node pair = partials::row(1.0f).with_grow(true, false);
  // Unbind and Reset need only the entry's id, so unlike Apply they work whatever is chosen above.
  pair.children.push_back(text_button(
      "keymap_picker_unbind", tr("settings.keymap.editor.unbind"),
      with_close(tk::EventResponse::message(std::make_unique<as::KeyBindingEdit>(as::KeyBindingEdit::disable(id)))),
      tk::StyleSpec{3, 0, {}}));
  pair.children.push_back(text_button(
      "keymap_picker_reset", tr("settings.keymap.editor.reset"),
      with_close(tk::EventResponse::message(std::make_unique<as::KeyBindingEdit>(as::KeyBindingEdit::reset(id)))),
      tk::StyleSpec{3, 0, {}}));
  // Worked out again at each build, so Apply carries the choices as they stand in the tree being
  // shown.
  const std::optional<as::KeyBinding> applied = applied_binding();
  // Stays empty when there is no binding to apply, and text_button then makes a button that does
  // nothing.
  std::optional<tk::EventResponse> apply;
  if (applied)
    apply = with_close(tk::EventResponse::message(std::make_unique<as::KeyBindingEdit>(as::KeyBindingEdit::set(id, *applied))));
  tk::Node buttons = partials::column(1.0f).with_grow(true, false);
  buttons.children.push_back(std::move(pair));
  // The style asks applied and not apply, because apply is moved from in this same call.
  buttons.children.push_back(text_button("keymap_picker_apply", tr("settings.keymap.editor.apply"), std::move(apply),
                                         applied ? tk::StyleSpec{3, 1, {}} : tk::StyleSpec{3, 0, {}}));

  tk::Node content = partials::column(1.0f).with_grow(true, false);
  content.children.push_back(std::move(category_row));
  content.children.push_back(tw::node::separator());
  content.children.push_back(std::move(body));
  content.children.push_back(tw::node::separator());
  content.children.push_back(std::move(buttons));

  tk::Node panel = tk::Node::of<tw::StyledBox>(tk::StyleSpec{2, 0, {}}, tk::LengthSpec{0, 256}).with_child(std::move(content));
  std::vector<tk::Node> out;
  out.push_back(partials::fixed_size(std::move(panel), 360, 0));
  return out;
}

// ---------------------------------------------------------------------------
// The key picker

const std::vector<std::vector<KeyGridCell>>& key_grid() {
  // Built once, on first use, and shared from then on. Each of the five rows has 13 cells, with
  // empty ones as filler, so the columns line up; keep that count when changing a row. Codes
  // follow the USB keyboard numbering, not the layout: A, B and C are 4, 5 and 6, and 0 comes
  // after 9 as 39. Labels must stay unique because the cell ids are made from them.
  static const std::vector<std::vector<KeyGridCell>> grid = {
      {{"Esc", 41}, {"1", 30}, {"2", 31}, {"3", 32}, {"4", 33}, {"5", 34}, {"6", 35}, {"7", 36}, {"8", 37},
       {"9", 38}, {"0", 39}, {"-", 45}, {"Bsp", 42}},
      {{"Tab", 43}, {"Q", 20}, {"W", 26}, {"E", 8}, {"R", 21}, {"T", 23}, {"Y", 28}, {"U", 24}, {"I", 12},
       {"O", 18}, {"P", 19}, {"[", 47}, {"]", 48}},
      {{}, {"A", 4}, {"S", 22}, {"D", 7}, {"F", 9}, {"G", 10}, {"H", 11}, {"J", 13}, {"K", 14}, {"L", 15}, {}, {},
       {"Enter", 40}},
      {{}, {}, {"Z", 29}, {"X", 27}, {"C", 6}, {"V", 25}, {"B", 5}, {"N", 17}, {"M", 16}, {",", 54}, {".", 55}, {},
       {}},
      {{"Del", 76}, {"Home", 74}, {"End", 77}, {}, {"Spc", 44}, {}, {}, {}, {"Left", 80}, {"Up", 82}, {"Down", 81},
       {"Right", 79}, {}},
  };
  return grid;
}

tk::EventResponse KeymapKeyPicker::choose(std::uint32_t code) const {
  // Boxed as the optional type that selected_key holds, not as a bare number, so that it matches
  // what the picker receives. The stamp directs it to that property.
  auto change = std::make_unique<tw::PropertyChange>(tk::box_message<OptionalCode>(code), key_stamp, 2);
  // Only the picker's property changes. The entry keeps its old binding until Apply is pressed
  // there.
  return with_close(tk::EventResponse::node_message(picker, std::move(change)));
}

std::optional<std::vector<tk::Node>> KeymapKeyPicker::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  tk::Node grid = tk::Node::create(1).with_id("key_grid");
  for (const auto& cells : key_grid()) {
    tk::Node line = tk::Node::create(0);
    for (const KeyGridCell& cell : cells) {
      if (cell.label.empty()) {
        // An empty cell still takes the full 40 by 40, or the keys after it would slide left out
        // of their columns.
        line.children.push_back(partials::fixed_size(tk::Node::of<tk::EmptyWidget>(), 40, 40));
        continue;
      }
      tw::Button button;
      // Each button holds its finished response, so a click needs no lookup of which cell was hit.
      button.on_click = choose(cell.code);
      button.style = tk::StyleSpec{0, 0, {}};
      tw::Label label = tw::Label::create(cell.label);
      label.h_align = 1;
      // The id is built from the label, so the cell for code 41 becomes key_grid.Esc.
      tk::Node key = tk::Node::of<tw::Button>(std::move(button))
                         .with_child(tk::Node::of<tw::Label>(std::move(label)).with_grow(true, true))
                         .with_id(std::string("key_grid.") + std::string(cell.label));
      line.children.push_back(partials::fixed_size(std::move(key), 40, 40));
    }
    grid.children.push_back(std::move(line));
  }
  tk::Node content = partials::column(1.0f);
  content.children.push_back(tk::Node::of<tw::Label>(tw::Label::create(tr("settings.keymap.editor.pick_key"))));
  content.children.push_back(std::move(grid));
  std::vector<tk::Node> out;
  out.push_back(tk::Node::of<tw::StyledBox>(tk::StyleSpec{2, 0, {}}, tk::LengthSpec{0, 256}).with_child(std::move(content)));
  return out;
}

bool KeymapKeyPicker::on_key(tk::EventContext& ctx, const tk::KeyInput& e) {
  // Every key stroke stops here: nothing below the key picker (the picker,
  // the interface, the shortcuts) hears a key while it is open.
  if (e.released) return true;
  // The key is looked up for the two checks below; the code submitted at the end is the one from
  // the event.
  const tk::KeyCode key = tk::KeyCode::from_scancode(e.code);
  // Modifiers come from the picker's switches: Ctrl and Shift alone are
  // never a key. Alt is one.
  if (key.value == 224 || key.value == 225 || key.value == 228 || key.value == 229) return true;
  // An unsupported key is swallowed and the key picker stays open, so the user can simply press
  // another.
  if (!key.is_supported()) return true;
  // A key stroke takes the same path as a click on the grid, but it can also give a supported key
  // that has no cell there.
  ctx.submit(choose(e.code));
  return true;
}

tk::EventResponse open_key_picker(std::optional<std::uint32_t> selected, std::uint64_t stamp, tk::NodeAddress picker) {
  // The stamp and the address set here are the whole way back to the picker: both must belong to
  // the modal that asked, or the chosen key will not reach its selected_key.
  auto root = std::make_unique<KeymapKeyPicker>();
  root->initial = selected;
  root->key_stamp = stamp;
  root->picker = picker;
  return tk::EventResponse::open_layer(
      std::make_unique<tk::Layer>(tw::popover_layer("keymap_key_picker", std::move(root))));
}

}  // namespace ui::panels::settings
