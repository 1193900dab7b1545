// Platform input that reaches the core as messages: key bindings fired by
// input no element consumed, and files handed to the program. Both only
// append messages; the frame handles them later.

#include <variant>

#include "application/command/document_command.hpp"
#include "core/state/document_commands.hpp"
#include "core/state/state.hpp"
#include "filesys/document_path.hpp"
#include "filesys/text.hpp"
#include "product/product.hpp"

namespace core::state {

namespace tk = toolkit::core;
using application::settings::KeyBinding;
using application::settings::KeymapBinding;

namespace {

// The message a binding sends for `release` (the event lets a key or a
// button go), or null when it sends nothing for it: a release fires only the
// release message of a press-and-release pair.
const tk::Message* message_for(const KeymapBinding& binding, bool release) {
  if (release) return binding.action.release.get();
  return binding.action.press.get();
}

bool matches(const KeyBinding& binding, const tk::InputEvent& e) {
  if (const auto* state = std::get_if<tk::KeyStateInput>(&e)) {
    const auto* single = std::get_if<KeyBinding::Single>(&binding.value);
    return single && single->is_key == (state->source == 1) && single->code == state->code;
  }
  if (const auto* stroke = std::get_if<tk::KeyInput>(&e)) {
    const auto* chord = std::get_if<KeyBinding::Chord>(&binding.value);
    return chord && chord->code == stroke->code && chord->shift == stroke->shift && chord->ctrl == stroke->command &&
           chord->alt == stroke->alt;
  }
  return false;  // text and wheel events fire no binding
}

bool is_release(const tk::InputEvent& e) {
  if (const auto* state = std::get_if<tk::KeyStateInput>(&e)) return (state->transition & 1) != 0;
  if (const auto* stroke = std::get_if<tk::KeyInput>(&e)) return stroke->released;
  return false;
}

}  // namespace

void State::shortcut_input(const tk::InputEvent& e, tk::MessageList& queue) {
  if (std::holds_alternative<tk::PointerInput>(e)) return;
  if (settings.settings) {
    if (auto s = settings.settings->try_borrow()) {
      const bool release = is_release(e);
      for (const KeymapBinding& binding : (*s)->keymap.bindings) {
        if (!matches(binding.binding, e)) continue;
        if (const tk::Message* m = message_for(binding, release)) queue.push_back(m->clone_box());
      }
    }
  }
  // Viewport navigation sees every key, bound or not.
  queue.push_back(editor::box_editor_action(editor::ViewportCameraKey{e}));
}

void State::open_file(const filesys::PersistentFile& file, tk::MessageList& queue) {
  notifications->add_text("Received file: " + filesys::path_to_text(file.path().filename()));
  const std::string_view document_extension = product::Product::get().document_extension;
  const auto extension = filesys::path_extension(file.path());
  if (!extension) return;
  if (*extension == document_extension) {
    queue.push_back(std::make_unique<application::command::DocumentCommand>(
        application::command::DocumentCommand::carrying(application::command::DocumentCommand::kOpen, file)));
  } else if (is_mesh_extension(*extension)) {
    queue.push_back(editor::box_editor_action(editor::ImportSceneFile{file}));
  }
}

}  // namespace core::state
