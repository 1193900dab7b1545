/*
 * Checks the default key map against a table of expected rows and checks that its stored defaults
 * are separate from the live bindings. Actions are opaque messages, so describe turns them into
 * short texts that can be compared with the table. FakeEditorActions stands in for the editor, and
 * its messages show as a tag and a payload. A change to a default binding, its order or its action
 * has to be made in kRows as well.
 */
#include "core/state/settings/default_keymap.hpp"

#include <gtest/gtest.h>

#include "application/command/document_command.hpp"
#include "application/settings/keymap/serializer.hpp"
#include "settings_test_support.hpp"

namespace core::state::settings {
namespace {

using application::command::DocumentCommand;
using application::command::HistoryCommand;
using application::settings::format_key_binding;
using toolkit::core::Message;
using toolkit::core::message_cast;

// A message as text: "doc 2", "undo 1", "editor 5:4".
std::string describe(const Message* m) {
  // A binding without a release action shows as "-", which keeps a missing message apart from an
  // unknown one.
  if (!m) return "-";
  if (auto* d = message_cast<DocumentCommand>(*m)) return "doc " + std::to_string(d->tag());
  // The count is part of the text, so "undo 1" also pins a single step for one key press.
  if (auto* h = message_cast<HistoryCommand>(*m))
    return (h->kind() == HistoryCommand::Kind::Undo ? "undo " : "redo ") + std::to_string(h->count());
  // The colon is written even for an empty payload, which is why rows such as "editor 6:" end in
  // one.
  if (auto* e = message_cast<FakeEditorAction>(*m)) return "editor " + std::to_string(e->tag) + ":" + e->payload;
  // No row expects "?", so a message of any other type fails the comparison instead of passing
  // unnoticed.
  return "?";
}

// One expected binding; `press` and `release` hold texts in the form describe returns.
struct Row {
  const char* group;
  const char* id;
  const char* label;
  const char* input;  // binding text
  const char* press;
  const char* release;
};

// The default key map, row by row in list order.
const Row kRows[] = {
    {"keymap_group.document", "document_save", "keymap_entry.document_save", "Ctrl+S", "doc 2", "-"},
    {"keymap_group.document", "document_save_version", "keymap_entry.document_save_version", "Ctrl+Shift+S", "doc 3", "-"},
    {"keymap_group.document", "document_new", "keymap_entry.document_new", "Ctrl+N", "doc 1", "-"},
    {"keymap_group.document", "document_undo", "keymap_entry.document_undo", "Ctrl+Z", "undo 1", "-"},
    {"keymap_group.document", "document_redo", "keymap_entry.document_redo", "Ctrl+Shift+Z", "redo 1", "-"},
    {"keymap_group.inspector", "inspector_tool", "settings.keymap.tool_inspector", "1", "editor 10:0", "-"},
    {"keymap_group.inspector", "inspector_layer", "settings.keymap.layer_inspector", "2", "editor 10:1", "-"},
    {"keymap_group.inspector", "inspector_scene", "settings.keymap.scene_inspector", "3", "editor 10:2", "-"},
    {"keymap_group.inspector", "inspector_viewport", "settings.keymap.viewport_inspector", "4", "editor 10:3", "-"},
    {"keymap_group.inspector", "inspector_document", "settings.keymap.document_inspector", "5", "editor 10:4", "-"},
    {"keymap_group.viewport", "viewport_switch_activate", "settings.keymap.activate_frame_mesh_surface", "Key:Tab", "editor 5:4", "editor 6:"},
    {"keymap_group.viewport", "viewport_frame_scene", "settings.keymap.frame_scene", "Shift+C", "editor 118:0", "-"},
    {"keymap_group.action", "action_select_all", "settings.keymap.select_all", "Shift+A", "editor 61:true", "-"},
    {"keymap_group.tweak", "tweak_primary_secondary", "settings.keymap.swap_primary_secondary_color", "Key:X", "editor 110:", "-"},
    {"keymap_group.tweak", "tweak_step_radius_increase", "settings.keymap.increase_step_radius", "]", "editor 22:2.000000", "-"},
    {"keymap_group.tweak", "tweak_step_radius_decrease", "settings.keymap.decrease_step_radius", "[", "editor 22:-2.000000", "-"},
    {"keymap_group.tweak", "tweak_control_radius", "settings.keymap.radius", "Key:F", "editor 5:0", "editor 6:"},
    {"keymap_group.tweak", "tweak_control_flow", "settings.keymap.flow", "Shift+F", "editor 5:1", "editor 6:"},
    {"keymap_group.tweak", "tweak_stencil_position", "settings.keymap.stencil_position", "Key:T", "editor 5:2", "editor 6:"},
    {"keymap_group.tweak", "tweak_stencil_rotation_scale", "settings.keymap.stencil_rotation_scale", "Key:R", "editor 5:3", "editor 6:"},
    {"keymap_group.tool_override", "tool_override_sampler", "settings.keymap.sampler", "Key:Alt", "editor 19:0", "editor 20:"},
    {"keymap_group.tool_override", "tool_override_blur", "settings.keymap.blur", "Key:Shift", "editor 19:1", "editor 20:"},
    {"keymap_group.tool_override", "tool_override_fill", "settings.keymap.fill", "Key:S", "editor 19:3", "editor 20:"},
    {"keymap_group.tool_override", "tool_override_selection", "settings.keymap.selection", "Key:A", "editor 19:2", "editor 20:"},
    {"keymap_group.tool_override", "tool_override_partial_visibility", "settings.keymap.partial_visibility", "Key:H", "editor 19:4", "editor 20:"},
};

// Compares by position, so a binding that only moved within the list fails too.
TEST(DefaultKeymap, TwentyFiveBindingsInOrder) {
  const FakeEditorActions actions;
  const auto keymap = default_keymap(actions);
  // An ASSERT, because the loop indexes both lists by the size of kRows and would run past the end
  // of a shorter key map.
  ASSERT_EQ(keymap.bindings.size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    const auto& b = keymap.bindings[i];
    // Adds the expected id to failures inside the loop, which would otherwise not tell which row
    // they belong to.
    SCOPED_TRACE(r.id);
    EXPECT_EQ(b.group_key, r.group);
    EXPECT_EQ(b.id, r.id);
    EXPECT_EQ(b.label_key, r.label);
    // Goes through format_key_binding, so a change in how bindings are written as text fails here
    // even when the key map is unchanged.
    EXPECT_EQ(format_key_binding(b.binding), r.input);
    EXPECT_FALSE(b.binding.is_disabled());
    EXPECT_EQ(describe(b.action.press.get()), r.press);
    EXPECT_EQ(describe(b.action.release.get()), r.release);
  }
}

// The live bindings are what a user changes, while the defaults serve as the reference for what
// settings_toml_text leaves out. If the two shared state, a changed binding would look unchanged
// and would not be saved.
TEST(DefaultKeymap, DefaultsAreEqualIndependentCopies) {
  const FakeEditorActions actions;
  auto keymap = default_keymap(actions);
  ASSERT_EQ(keymap.defaults.size(), 25u);
  for (const auto& b : keymap.bindings) {
    const auto* original = keymap.find_default(b.id);
    // Ends the test on a missing default, since the next lines dereference the pointer.
    ASSERT_NE(original, nullptr) << b.id;
    EXPECT_EQ(original->binding, b.binding) << b.id;
    // The texts must match while the pointers on the next line must differ: together they show
    // equal content in separate objects. Every row of kRows has a press action, so the pointer
    // check does not meet two nulls.
    EXPECT_EQ(describe(original->action.press.get()), describe(b.action.press.get())) << b.id;
    EXPECT_NE(original->action.press.get(), b.action.press.get()) << b.id << ": a copy, not a share";
  }
  // Entry 0 is "document_save", the first row of kRows. Disabling it must leave its stored default
  // at "Ctrl+S", which the next line looks up by id.
  keymap.bindings[0].binding = application::settings::KeyBinding::disabled();
  EXPECT_EQ(format_key_binding(keymap.find_default("document_save")->binding), "Ctrl+S");
}

}  // namespace
}  // namespace core::state::settings
