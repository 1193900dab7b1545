/*
 * Builds the default shortcuts as one flat list: each entry joins a key or chord to one boxed
 * message, or to a press and release pair, and the finished list goes to make_keymap. Document and
 * history commands are constructed here directly, while editor requests come from the
 * KeymapEditorActions passed in, so the editor's own action type stays unknown to this code. Small
 * lambdas fix the shape of each action, and nothing is kept between calls.
 */
#include "core/state/settings/default_keymap.hpp"

#include <vector>

#include "application/command/document_command.hpp"

namespace core::state::settings {

using application::command::DocumentCommand;
using application::command::HistoryCommand;
using application::settings::KeyBinding;
using application::settings::KeymapAction;
using application::settings::KeymapBinding;
using toolkit::core::Message;

namespace {

// Key codes (USB HID keyboard usages) the defaults use.
constexpr std::uint32_t kA = 4, kC = 6, kF = 9, kH = 11, kN = 17, kR = 21, kS = 22, kT = 23, kX = 27,
                        kZ = 29, k1 = 30, kTab = 43, kLeftBracket = 47, kRightBracket = 48,
                        kLeftShift = 225, kLeftAlt = 226;

// M has to derive from Message, because the unique_ptr to M converts to one to the base on return.
// The box is then the only owner of the message.
template <class M>
std::unique_ptr<Message> boxed(M message) {
  return std::make_unique<M>(std::move(message));
}

// Takes the texts as group, id, label, but the record stores label, group, id. All three are plain
// strings, so a mix-up at a call would still compile.
KeymapBinding binding(const char* group, const char* id, const char* label, KeyBinding input,
                      KeymapAction action) {
  return KeymapBinding{label, group, id, std::move(action), input};
}

}  // namespace

application::settings::Keymap default_keymap(const KeymapEditorActions& a) {
  // The flags are positional, ctrl before shift: chord(kZ, true, true) is Ctrl+Shift+Z, while
  // chord(kC, false, true) is Shift+C. The last flag of KeyBinding::chord is false for every
  // default.
  const auto chord = [](std::uint32_t code, bool ctrl = false, bool shift = false) {
    return KeyBinding::chord(code, ctrl, shift, false);
  };
  const auto one = [](std::unique_ptr<Message> m) { return KeymapAction(std::move(m)); };
  const auto pair = [](std::unique_ptr<Message> press, std::unique_ptr<Message> release) {
    return KeymapAction(std::move(press), std::move(release));
  };
  // Press starts the interaction and release cancels it, so a modal tweak lasts as long as its key
  // is held. Each call asks for fresh messages, since a binding owns its own.
  const auto modal = [&](std::uint8_t kind) { return pair(a.begin_modal(kind), a.cancel_modal()); };
  const auto override_tool = [&](std::uint8_t tool) {
    return pair(a.override_tool(tool), a.restore_previous_tool());
  };

  std::vector<KeymapBinding> list;
  // 5 document, 5 inspector, 2 viewport, 1 action, 7 tweak and 5 tool override entries. A further
  // binding would only cost a reallocation, but the count promised in the header would change.
  list.reserve(25);
  const char* document = "keymap_group.document";
  list.push_back(binding(document, "document_save", "keymap_entry.document_save", chord(kS, true),
                         one(boxed(DocumentCommand(DocumentCommand::kSave)))));
  list.push_back(binding(document, "document_save_version", "keymap_entry.document_save_version",
                         chord(kS, true, true), one(boxed(DocumentCommand(DocumentCommand::kSaveVersion)))));
  list.push_back(binding(document, "document_new", "keymap_entry.document_new", chord(kN, true),
                         one(boxed(DocumentCommand(DocumentCommand::kNew)))));
  list.push_back(binding(document, "document_undo", "keymap_entry.document_undo", chord(kZ, true),
                         one(boxed(HistoryCommand::undo(1)))));
  list.push_back(binding(document, "document_redo", "keymap_entry.document_redo", chord(kZ, true, true),
                         one(boxed(HistoryCommand::redo(1)))));

  const char* inspector = "keymap_group.inspector";
  struct Page {
    const char* id;
    const char* label;
  };
  const Page pages[] = {
      {"inspector_tool", "settings.keymap.tool_inspector"},
      {"inspector_layer", "settings.keymap.layer_inspector"},
      {"inspector_scene", "settings.keymap.scene_inspector"},
      {"inspector_viewport", "settings.keymap.viewport_inspector"},
      {"inspector_document", "settings.keymap.document_inspector"},
  };
  // The position in the table is both the inspector number sent and the offset from the "1" key:
  // page 2 gives code 32, the "3" key, and the scene inspector. Reordering the table would
  // therefore put labels on the wrong inspectors.
  for (std::uint8_t page = 0; page < 5; ++page)
    list.push_back(binding(inspector, pages[page].id, pages[page].label, chord(k1 + page),
                           one(a.toggle_inspector(page))));

  const char* viewport = "keymap_group.viewport";
  list.push_back(binding(viewport, "viewport_switch_activate", "settings.keymap.activate_frame_mesh_surface",
                         KeyBinding::key(kTab), modal(4)));
  list.push_back(binding(viewport, "viewport_frame_scene", "settings.keymap.frame_scene",
                         chord(kC, false, true), one(a.frame_scene(0))));

  list.push_back(binding("keymap_group.action", "action_select_all", "settings.keymap.select_all",
                         chord(kA, false, true), one(a.set_all_triangle_selection(true))));

  const char* tweak = "keymap_group.tweak";
  list.push_back(binding(tweak, "tweak_primary_secondary", "settings.keymap.swap_primary_secondary_color",
                         KeyBinding::key(kX), one(a.swap_all_paint_colors())));
  list.push_back(binding(tweak, "tweak_step_radius_increase", "settings.keymap.increase_step_radius",
                         chord(kRightBracket), one(a.step_brush_radius(2.0f))));
  list.push_back(binding(tweak, "tweak_step_radius_decrease", "settings.keymap.decrease_step_radius",
                         chord(kLeftBracket), one(a.step_brush_radius(-2.0f))));
  list.push_back(binding(tweak, "tweak_control_radius", "settings.keymap.radius", KeyBinding::key(kF), modal(0)));
  // Shares its key code with the radius tweak above; only the shift flag tells the two apart.
  list.push_back(binding(tweak, "tweak_control_flow", "settings.keymap.flow", chord(kF, false, true), modal(1)));
  list.push_back(binding(tweak, "tweak_stencil_position", "settings.keymap.stencil_position",
                         KeyBinding::key(kT), modal(2)));
  list.push_back(binding(tweak, "tweak_stencil_rotation_scale", "settings.keymap.stencil_rotation_scale",
                         KeyBinding::key(kR), modal(3)));

  const char* tools = "keymap_group.tool_override";
  list.push_back(binding(tools, "tool_override_sampler", "settings.keymap.sampler", KeyBinding::key(kLeftAlt),
                         override_tool(0)));
  list.push_back(binding(tools, "tool_override_blur", "settings.keymap.blur", KeyBinding::key(kLeftShift),
                         override_tool(1)));
  // The entries do not follow the tool numbers: fill is 3 and selection is 2, as
  // KeymapEditorActions::override_tool defines them. Plain S and A also serve save and select all,
  // there with modifiers.
  list.push_back(binding(tools, "tool_override_fill", "settings.keymap.fill", KeyBinding::key(kS),
                         override_tool(3)));
  list.push_back(binding(tools, "tool_override_selection", "settings.keymap.selection", KeyBinding::key(kA),
                         override_tool(2)));
  list.push_back(binding(tools, "tool_override_partial_visibility", "settings.keymap.partial_visibility",
                         KeyBinding::key(kH), override_tool(4)));
  // The list has to be moved, as its actions hold uniquely owned messages.
  return application::settings::make_keymap(std::move(list));
}

}  // namespace core::state::settings
