/*
 * Checks the key map page and its picker at two levels. The plain tests call the marking, text,
 * picker and grid functions directly, with tables of bindings. The fixture tests that drive the
 * interface open the settings at page 6, tap or press keys through the harness, call show() to
 * bring the tree up to date and then look nodes up by id. Taps inside the picker change the picker
 * alone; the edit posted on closing it is handed on by deliver(), so the live map and the settings
 * file are read after that call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "application/settings/keymap/key_binding_edit.hpp"
#include "settings_test_support.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include <algorithm>
#include "ui/panels/settings/keymap_editor.hpp"
#include "ui/panels/settings/keymap_picker.hpp"

namespace ui::panels::settings {
namespace {

namespace as = application::settings;
namespace tk = toolkit::core;
namespace tw = toolkit::widget;
using as::KeyBinding;
using testing::SettingsTest;

constexpr std::uint32_t kS = 22, kZ = 29, kU = 24;

as::KeymapBinding entry(std::string id, KeyBinding binding, std::string group = "keymap_group.document") {
  as::KeymapBinding b;
  // The label key is built before id is moved into the entry; after the move the string could no
  // longer be relied on.
  b.label_key = "keymap_entry." + id;
  b.group_key = std::move(group);
  b.id = std::move(id);
  b.binding = binding;
  return b;
}

TEST(KeymapMarks, ConflictsAreEqualBindingsOfOneKindAndNeverDisabledOnes) {
  struct Row {
    const char* name;
    std::vector<KeyBinding> bindings;  // entries "e0", "e1", ...
    std::vector<std::string> conflicting;
  } rows[] = {
      {"two on Ctrl+S", {KeyBinding::chord(kS, true), KeyBinding::chord(kS, true), KeyBinding::chord(kZ, true)},
       {"e0", "e1"}},
      {"Key:S beside S", {KeyBinding::key(kS), KeyBinding::chord(kS)}, {}},
      {"two Disabled", {KeyBinding::disabled(), KeyBinding::disabled()}, {}},
      {"right Ctrl is another key", {KeyBinding::chord(224), KeyBinding::chord(228)}, {}},
      {"same mouse button", {KeyBinding::mouse(2), KeyBinding::mouse(2)}, {"e0", "e1"}},
      {"empty", {}, {}},
  };
  for (const Row& r : rows) {
    std::vector<as::KeymapBinding> list;
    for (std::size_t i = 0; i < r.bindings.size(); ++i) list.push_back(entry("e" + std::to_string(i), r.bindings[i]));
    const as::Keymap keymap = as::make_keymap(std::move(list));
    const auto ids = conflicting_ids(keymap);
    // Compared as sets, so the order of the reported ids does not matter. Both partners of a
    // conflict must be reported: in the first row e0 and e1 share Ctrl+S, while e2 on Ctrl+Z stays
    // out.
    EXPECT_EQ(ids, std::unordered_set<std::string>(r.conflicting.begin(), r.conflicting.end())) << r.name;
  }
}

// Modifiers are written in the order Ctrl, Shift, Alt, with the key last, so code 228 held with
// Shift reads "Shift+Ctrl". A key without a known name gives "Unknown", and mouse number 5, past
// the named ones, gives the general "Mouse Button".
TEST(KeymapMarks, BindingTexts) {
  struct Row {
    KeyBinding binding;
    const char* text;
  } rows[] = {
      {KeyBinding::disabled(), "Not bound"},
      {KeyBinding::chord(kS, true, true, true), "Ctrl+Shift+Alt+S"},
      {KeyBinding::chord(kS), "S"},
      {KeyBinding::chord(228, false, true), "Shift+Ctrl"},
      {KeyBinding::key(41), "Escape"},
      {KeyBinding::key(58), "Unknown"},
      {KeyBinding::mouse(0), "Left Click"},
      {KeyBinding::mouse(1), "Right Click"},
      {KeyBinding::mouse(2), "Middle Click"},
      {KeyBinding::mouse(3), "Scroll Up"},
      {KeyBinding::mouse(4), "Scroll Down"},
      {KeyBinding::mouse(5), "Mouse Button"},
  };
  for (const Row& r : rows) EXPECT_EQ(binding_text(r.binding), r.text) << r.text;
}

// The last column is what Apply would post if nothing were touched, which is not always the
// binding the picker opened on. Scrolling, mouse(4), is not among the offered buttons, so the
// picker opens on LeftClick and would apply mouse(0). Key 58 stays selected as a single key but
// yields no binding, and a disabled entry opens as a chord without a key, which also yields none.
TEST(KeymapPicker, OpensOnTheRowsBindingAndAppliesByItsRules) {
  using C = KeymapEventCategory;
  using D = KeymapEventDevice;
  using M = KeymapPickerMouseButton;
  struct Row {
    const char* name;
    KeyBinding binding;
    C category;
    D device;
    std::optional<std::uint32_t> key;
    bool ctrl, shift, alt;
    M mouse;
    std::optional<KeyBinding> applied;  // Apply without changes
  } rows[] = {
      {"disabled", KeyBinding::disabled(), C::Keyboard, D::Mouse, std::nullopt, false, false, false, M::LeftClick,
       std::nullopt},
      {"chord", KeyBinding::chord(kS, true, false, true), C::Keyboard, D::Mouse, kS, true, false, true, M::LeftClick,
       KeyBinding::chord(kS, true, false, true)},
      {"single key", KeyBinding::key(kU), C::Button, D::Keyboard, kU, false, false, false, M::LeftClick,
       KeyBinding::key(kU)},
      {"left", KeyBinding::mouse(0), C::Button, D::Mouse, std::nullopt, false, false, false, M::LeftClick,
       KeyBinding::mouse(0)},
      {"right", KeyBinding::mouse(1), C::Button, D::Mouse, std::nullopt, false, false, false, M::RightClick,
       KeyBinding::mouse(1)},
      {"middle", KeyBinding::mouse(2), C::Button, D::Mouse, std::nullopt, false, false, false, M::MiddleClick,
       KeyBinding::mouse(2)},
      {"scroll", KeyBinding::mouse(4), C::Button, D::Mouse, std::nullopt, false, false, false, M::LeftClick,
       KeyBinding::mouse(0)},
      {"unknown single key", KeyBinding::key(58), C::Button, D::Keyboard, 58u, false, false, false, M::LeftClick,
       std::nullopt},
  };
  for (const Row& r : rows) {
    const auto m = KeymapEventPickerModal::from_binding("document_save", r.binding);
    EXPECT_EQ(m.category.get(), r.category) << r.name;
    EXPECT_EQ(m.device.get(), r.device) << r.name;
    EXPECT_EQ(m.selected_key.get(), r.key) << r.name;
    EXPECT_EQ(m.ctrl.get(), r.ctrl) << r.name;
    EXPECT_EQ(m.shift.get(), r.shift) << r.name;
    EXPECT_EQ(m.alt.get(), r.alt) << r.name;
    EXPECT_EQ(m.mouse_button.get(), r.mouse) << r.name;
    EXPECT_EQ(m.applied_binding(), r.applied) << r.name;
  }
  // The offer order is not the binding's numbering; a key picked as a chord
  // stays picked as a single key, without modifiers.
  auto m = KeymapEventPickerModal::from_binding("x", KeyBinding::chord(kS, true));
  m.category.overwrite(C::Button);
  m.device.overwrite(D::Mouse);
  m.mouse_button.overwrite(M::MiddleClick);
  // The enumerator MiddleClick has the value 1 but must give mouse number 2, and RightClick has
  // the value 2 but must give number 1. A plain cast would swap the two buttons.
  EXPECT_EQ(m.applied_binding(), KeyBinding::mouse(2));
  m.mouse_button.overwrite(M::RightClick);
  EXPECT_EQ(m.applied_binding(), KeyBinding::mouse(1));
  m.device.overwrite(D::Keyboard);
  EXPECT_EQ(m.applied_binding(), KeyBinding::key(kS));
  m.category.overwrite(C::Keyboard);
  // Ctrl is still on from the chord the picker opened with; the button category merely left it out
  // of the result. Without this line the chord would come back as Ctrl+S.
  m.ctrl.overwrite(false);
  EXPECT_EQ(m.applied_binding(), KeyBinding::chord(kS)) << "a chord of the key alone";
}

TEST(KeymapPicker, TheKeyGridOffersFiftyThreeKeysInFiveRowsOfThirteen) {
  std::size_t keys = 0;
  ASSERT_EQ(key_grid().size(), 5u);
  for (const auto& row : key_grid()) {
    EXPECT_EQ(row.size(), 13u);
    // A gap is recognised by its empty label. Five rows of 13 make 65 cells, so 53 keys leave 12
    // gaps.
    for (const KeyGridCell& c : row) keys += c.label.empty() ? 0 : 1;
  }
  EXPECT_EQ(keys, 53u);
}

// The helpers reach into a row by child position, not by id, so a change to the row's layout in
// the key map editor has to be followed here.
class KeymapPage : public SettingsTest {
 protected:
  /// The picker layer's root, or null.
  KeymapEventPickerModal* picker() {
    // The result points into the layer's tree, so the tests call this anew after each step and do
    // not keep the pointer. Once the layer is gone it returns null.
    tk::Layer* layer = h.layer("keymap_event_picker");
    return layer && layer->root ? dynamic_cast<KeymapEventPickerModal*>(layer->root->widget.get()) : nullptr;
  }
  /// Clicks the binding button of row `id`.
  void open_picker(std::string_view id) {
    show();
    const tk::Node* row = h.find(id);
    // A failed ASSERT leaves only this helper, and the calling test goes on, so a failure here can
    // bring further ones after it.
    ASSERT_NE(row, nullptr) << id;
    // The binding button is the last child of the row's content, behind the label and any marks,
    // so it is found however many marks the row shows.
    const tk::Node& button = row->children.front().children.back();
    const auto [x, y] = ui::testing::centre(button);
    h.tap(x, y);
    show();
    ASSERT_NE(picker(), nullptr);
  }
  /// The number of signal bars of `colour` in row `id`.
  int marks(std::string_view id, std::uint8_t colour) {
    const tk::Node* row = h.find(id);
    // A missing row gives -1, so that a check for zero marks cannot pass just because the row was
    // not found.
    if (!row) return -1;
    int n = 0;
    for (const tk::Node& c : row->children.front().children)
      if (const auto* bar = dynamic_cast<const tw::Separator*>(c.widget.get()); bar && bar->colour.variant == colour) ++n;
    return n;
  }
};

TEST_F(KeymapPage, RowsShowTheirBindingAndMarksThatFollowEachChange) {
  open(6);
  // This pointer is used only up to the next show(); the later checks look the row up again, since
  // a rebuild may replace its nodes.
  const tk::Node* undo = h.find("document_undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(ui::testing::has_text(undo, "Undo"));
  EXPECT_TRUE(ui::testing::has_text(undo, "Ctrl+Z"));
  // Colour variant 4 marks an entry that differs from its default, variant 6 an entry in conflict.
  // The two are independent, and a row can carry both at once.
  EXPECT_EQ(marks("document_undo", 4), 0);
  EXPECT_EQ(marks("document_save", 6), 0);

  // Undo on Ctrl+S: both entries conflict; the changed one is marked blue.
  state->handle_message(as::KeyBindingEdit::set("document_undo", KeyBinding::chord(kS, true)), {});
  show();
  EXPECT_EQ(marks("document_undo", 6), 1);
  // Only document_undo was edited, yet document_save gains a mark as well: a conflict has to be
  // worked out over the whole map, not just for the changed entry.
  EXPECT_EQ(marks("document_save", 6), 1);
  EXPECT_EQ(marks("document_undo", 4), 1);
  EXPECT_EQ(marks("document_save", 4), 0);

  // Unbound: "Not bound", still changed, no conflict left anywhere.
  state->handle_message(as::KeyBindingEdit::disable("document_undo"), {});
  show();
  EXPECT_TRUE(ui::testing::has_text(h.find("document_undo"), "Not bound"));
  EXPECT_EQ(marks("document_undo", 6), 0);
  EXPECT_EQ(marks("document_save", 6), 0);
  EXPECT_EQ(marks("document_undo", 4), 1);

  state->handle_message(as::KeyBindingEdit::reset("document_undo"), {});
  show();
  EXPECT_EQ(marks("document_undo", 4), 0) << "back at its default";
  EXPECT_TRUE(ui::testing::has_text(h.find("document_undo"), "Ctrl+Z"));
}

TEST_F(KeymapPage, GroupsFollowTheByteOrderOfTheirDisplayedNames) {
  open(6);
  std::vector<std::string> headings;
  const tk::Node* scroll = h.find("keymap_editor_flexbox");
  ASSERT_NE(scroll, nullptr);
  // Only labels directly under the scrolled column are collected, which leaves out texts nested
  // inside the rows.
  for (const tk::Node& c : scroll->children.front().children)
    if (const auto* l = dynamic_cast<const tw::Label*>(c.widget.get()); l && l->text) headings.push_back(*l->text);
  // An empty list would pass the sorting check below without proving anything, and front() on it
  // would be undefined.
  ASSERT_FALSE(headings.empty());
  // The default string comparison goes byte by byte, so capital letters sort before small ones:
  // "Zoom" would come before "apply".
  EXPECT_TRUE(std::is_sorted(headings.begin(), headings.end()));
  EXPECT_EQ(headings.front(), "Action");
  EXPECT_NE(std::find(headings.begin(), headings.end(), "Document"), headings.end());
}

// One long walk in which each step starts from what the last one left: the picker goes from Ctrl+Z
// to Z, then S, then U, which is applied; the entry is then unbound and finally reset to Ctrl+Z.
TEST_F(KeymapPage, ThePickerChangesTheBindingOnlyWithApply) {
  open(6);
  open_picker("document_undo");
  EXPECT_EQ(picker()->id, "document_undo");
  EXPECT_EQ(picker()->selected_key.get(), std::optional<std::uint32_t>(kZ));
  EXPECT_TRUE(picker()->ctrl.get());

  // Ctrl off: the switch posts to the picker, not to the application.
  const tk::Node* ctrl_row = h.find("Ctrl");
  ASSERT_NE(ctrl_row, nullptr);
  // The row's id is its label text, and its second child is the switch beside that label.
  const auto [cx, cy] = ui::testing::centre(ctrl_row->children[1]);
  h.tap(cx, cy);
  show();
  EXPECT_FALSE(picker()->ctrl.get());
  EXPECT_TRUE(posted().empty());

  // The key picker: key-ups, Ctrl and Shift alone and F1 are ignored and it
  // stays open; Ctrl+S captures S without touching the Ctrl switch.
  ASSERT_TRUE(h.tap_on("keymap_picker_key"));
  show();
  ASSERT_NE(h.layer("keymap_key_picker"), nullptr);
  for (std::uint32_t ignored : {224u, 225u, 228u, 229u, 58u}) {
    h.key(ignored);
    show();
    EXPECT_NE(h.layer("keymap_key_picker"), nullptr) << ignored;
  }
  // U has a cell in the grid, so the only reason to ignore it here is that this is a release and
  // not a press.
  h.key_up(kU);
  show();
  EXPECT_NE(h.layer("keymap_key_picker"), nullptr);
  EXPECT_EQ(picker()->selected_key.get(), std::optional<std::uint32_t>(kZ));
  h.key(kS, toolkit::testing::Modifiers{.command = true});
  show();
  EXPECT_EQ(h.layer("keymap_key_picker"), nullptr);
  EXPECT_EQ(picker()->selected_key.get(), std::optional<std::uint32_t>(kS));
  // The switch was turned off above, so a value of true here would mean that the Ctrl held during
  // the key press had leaked into the picker.
  EXPECT_FALSE(picker()->ctrl.get());
  EXPECT_TRUE(posted().empty()) << "the shortcut Ctrl+S did not fire";

  // The grid: a click on U picks it.
  ASSERT_TRUE(h.tap_on("keymap_picker_key"));
  show();
  ASSERT_TRUE(h.tap_on("key_grid.U"));
  show();
  EXPECT_EQ(picker()->selected_key.get(), std::optional<std::uint32_t>(kU));
  EXPECT_TRUE(ui::testing::has_text(h.find("keymap_picker_key"), "U"));

  ASSERT_TRUE(h.tap_on("keymap_picker_apply"));
  EXPECT_TRUE(closed("keymap_event_picker"));
  // Apply has only posted its edit by now; it is delivered before the live map and the file are
  // read.
  deliver();
  show();
  // Ctrl was switched off and U replaced S, so the result is a chord of U alone, written to the
  // file as plain "U".
  EXPECT_EQ(live().keymap.find("document_undo")->binding, KeyBinding::chord(kU));
  EXPECT_NE(file_text().find("document_undo = \"U\""), std::string::npos);
  EXPECT_TRUE(ui::testing::has_text(h.find("document_undo"), "U"));

  // Unbind and Reset to Default.
  open_picker("document_undo");
  ASSERT_TRUE(h.tap_on("keymap_picker_unbind"));
  EXPECT_TRUE(closed("keymap_event_picker"));
  deliver();
  EXPECT_TRUE(live().keymap.find("document_undo")->binding.is_disabled());
  open_picker("document_undo");
  // The entry is unbound at this point, so the picker opens without a key and has nothing to
  // apply. The tap below still lands on the button, and the open picker is the proof that it had
  // no effect.
  EXPECT_EQ(picker()->applied_binding(), std::nullopt);
  ASSERT_TRUE(h.tap_on("keymap_picker_apply"));
  show();
  EXPECT_NE(picker(), nullptr) << "an inactive Apply does nothing";
  ASSERT_TRUE(h.tap_on("keymap_picker_reset"));
  EXPECT_TRUE(closed("keymap_event_picker"));
  deliver();
  EXPECT_EQ(live().keymap.find("document_undo")->binding, KeyBinding::chord(kZ, true));
}

TEST_F(KeymapPage, TheMouseButtonOfferedInTheMiddleBindsTheMiddleButton) {
  open(6);
  open_picker("document_save");
  ASSERT_NE(h.find("keyboard_body"), nullptr);
  // A chord opens on the keyboard category, and the button body can be found only after this
  // choice and another show(). The device is already Mouse, the value the picker starts with for a
  // chord.
  ASSERT_TRUE(tap_option("keymap_picker_category", "Button"));
  show();
  ASSERT_NE(h.find("button_body"), nullptr);
  EXPECT_EQ(picker()->device.get(), KeymapEventDevice::Mouse);
  ASSERT_TRUE(tap_option("button_body", "Middle Click"));
  show();
  EXPECT_EQ(picker()->mouse_button.get(), KeymapPickerMouseButton::MiddleClick);
  EXPECT_TRUE(posted().empty()) << "the picker's controls post to the picker";
  ASSERT_TRUE(h.tap_on("keymap_picker_apply"));
  EXPECT_TRUE(closed("keymap_event_picker"));
  deliver();
  // Middle Click is offered second but is number 2 in the binding. Posting its position, 1, would
  // have bound the right button.
  EXPECT_EQ(live().keymap.find("document_save")->binding, KeyBinding::mouse(2));
  EXPECT_NE(file_text().find("document_save = \"Mouse:Middle\""), std::string::npos);
}

TEST_F(KeymapPage, AnEntryOfTheFileThatDoesNotParseKeepsItsDefault) {
  {
    // The lines are appended without a section header, so the test relies on the file ending where
    // key map entries belong. The enclosing block destroys the stream, which flushes and closes
    // the file before the restart reads it.
    std::ofstream out(settings_file(), std::ios::app);
    out << "document_undo = \"Ctrl+\"\ndocument_save = \"Shift+S\"\n";
  }
  // A program started on that file.
  auto restarted = start();
  const auto& keymap = (*restarted->settings.settings->try_borrow())->keymap;
  // "Ctrl+" names no key, so this entry stays at Ctrl+Z. The line after it is still read, which
  // shows that one bad entry does not discard the others.
  EXPECT_EQ(keymap.find("document_undo")->binding, KeyBinding::chord(kZ, true));
  EXPECT_EQ(keymap.find("document_save")->binding, KeyBinding::chord(kS, false, true));
  const tk::Node page = build_keymap_editor(keymap);
  EXPECT_EQ(binding_text(keymap.find("document_undo")->binding), "Ctrl+Z");
  // An entry that fell back to its default counts as unchanged, so it gets no mark, while Shift+S
  // differs from the default Ctrl+S.
  EXPECT_FALSE(differs_from_default(keymap, *keymap.find("document_undo")));
  EXPECT_TRUE(differs_from_default(keymap, *keymap.find("document_save")));
  EXPECT_TRUE(ui::testing::contains(page, "document_undo"));
}

}  // namespace
}  // namespace ui::panels::settings
