/*
 * Checks that key maps copy deeply and that edits change just the binding they name. Each test
 * builds the same two-entry map, alters it directly or through an edit message, and compares the
 * live bindings with the defaults or with a copy. Message contents are plain integers, so a test
 * can tell which message an action holds.
 */
#include "application/settings/keymap/key_binding_edit.hpp"
#include "application/settings/keymap/keymap.hpp"

#include <gtest/gtest.h>

namespace application::settings {
namespace {

using toolkit::core::box_message;
using toolkit::core::message_value;

// One single-message action and one press and release pair. Both bindings use code 22 but differ
// in kind, a chord and a single key, so they never compare equal.
Keymap small_keymap() {
  std::vector<KeymapBinding> list;
  list.push_back({"label.save", "group.doc", "save", KeymapAction(box_message(1)), KeyBinding::chord(22, true)});
  list.push_back({"label.fill", "group.tool", "fill", KeymapAction(box_message(2), box_message(3)),
                  KeyBinding::key(22)});
  return make_keymap(std::move(list));
}

TEST(Keymap, DefaultsAreIndependentDeepCopies) {
  Keymap keymap = small_keymap();
  ASSERT_EQ(keymap.defaults.size(), 2u);
  // Changes the live entry's binding and release message; the default must still show key 22 and
  // message 3.
  keymap.bindings[1].binding = KeyBinding::mouse(1);
  keymap.bindings[1].action.release = box_message(9);
  const KeymapBinding* original = keymap.find_default("fill");
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->binding, KeyBinding::key(22));
  ASSERT_TRUE(original->action.is_pair());
  EXPECT_EQ(*message_value<int>(*original->action.release), 3);

  const Keymap copy = keymap;
  // Replaces the source's message after the copy was made, so the copy must still hold 1.
  keymap.bindings[0].action.press = box_message(7);
  EXPECT_EQ(*message_value<int>(*copy.bindings[0].action.press), 1) << "a copied key map owns its messages";
  EXPECT_FALSE(copy.bindings[0].action.is_pair());
}

TEST(KeyBindingEdit, AppliesToTheNamedBinding) {
  struct Row {
    const char* name;
    KeyBindingEdit edit;
    bool changed;
    KeyBinding fill_after;
  };
  const KeyBinding original = KeyBinding::key(22);
  const Row rows[] = {
      {"set", KeyBindingEdit::set("fill", KeyBinding::mouse(2)), true, KeyBinding::mouse(2)},
      {"set to the same", KeyBindingEdit::set("fill", original), false, original},
      {"disable", KeyBindingEdit::disable("fill"), true, KeyBinding::disabled()},
      {"reset an unchanged binding", KeyBindingEdit::reset("fill"), false, original},
      {"unknown id", KeyBindingEdit::set("nothing", KeyBinding::mouse(2)), false, original},
      {"reset unknown id", KeyBindingEdit::reset("nothing"), false, original},
  };
  for (const auto& r : rows) {
    // A fresh map for each row, because edits persist: after the "disable" row, resetting "fill"
    // would report a change instead of false.
    Keymap keymap = small_keymap();
    EXPECT_EQ(apply_key_binding_edit(keymap, r.edit), r.changed) << r.name;
    EXPECT_EQ(keymap.find("fill")->binding, r.fill_after) << r.name;
    // The other binding must stay as built, whatever the edit.
    EXPECT_EQ(keymap.find("save")->binding, KeyBinding::chord(22, true)) << r.name;
  }
}

TEST(KeyBindingEdit, DisableThenResetRestoresTheDefault) {
  Keymap keymap = small_keymap();
  // Disabling first gives the reset something to undo; on an untouched binding it would return
  // false.
  EXPECT_TRUE(apply_key_binding_edit(keymap, KeyBindingEdit::disable("save")));
  EXPECT_TRUE(keymap.find("save")->binding.is_disabled());
  EXPECT_TRUE(apply_key_binding_edit(keymap, KeyBindingEdit::reset("save")));
  EXPECT_EQ(keymap.find("save")->binding, KeyBinding::chord(22, true));
}

TEST(KeyBindingEdit, CloneKeepsEverything) {
  // A `Set` is used because the other kinds carry a disabled binding, which would not show that
  // the clone copies it.
  const KeyBindingEdit edit = KeyBindingEdit::set("fill", KeyBinding::mouse(4));
  auto boxed = edit.clone_box();
  auto* copy = toolkit::core::message_cast<KeyBindingEdit>(*boxed);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind(), KeyBindingEdit::Kind::Set);
  EXPECT_EQ(copy->id(), "fill");
  EXPECT_EQ(copy->binding(), KeyBinding::mouse(4));
}

}  // namespace
}  // namespace application::settings
