#pragma once

// The program's window as tests and benchmarks drive it: whether a display is
// there, placing the window, closing it as a user who keeps nothing does, and
// finding laid-out nodes by id. Their hands are the X server's (x_input.hpp).

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "application/command/document_command.hpp"
#include "core/state/state.hpp"
#include "launcher/ui_app.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/testing/display.hpp"
#include "toolkit/widget/element/label.hpp"

namespace launcher::testing {

using toolkit::testing::has_display;

/// Closes the program the way a user does who keeps nothing of the run:
/// called once a frame, it asks the window to close every few frames (with
/// `close`: the window manager's request, `XInput::closer`) and answers
/// the unsaved-changes dialog with "don't save". (A close request every frame
/// would dismiss the dialog that the one before opened.)
inline void close_discarding_changes(UiApp& app, SDL_Window* window, int frame,
                                     const std::function<void(SDL_Window*)>& close) {
  using Kind = core::state::document::DocumentControllerState::Kind;
  using application::command::DocumentCommand;
  const Kind kind = app.state().document.state().kind();
  if (kind == Kind::UnsavedDocument || kind == Kind::UnsavedChanges)
    app.driver().post(std::make_unique<DocumentCommand>(DocumentCommand::kProceed));
  else if (frame % 8 == 0)
    close(window);
}

/// Gives `window` the size `width` by `height` at the screen's top-left corner.
inline void place_window(SDL_Window* window, int width, int height) {
  SDL_SetWindowSize(window, width, height);
  SDL_SetWindowPosition(window, 0, 0);
}

/// The laid-out node with id hash `hash` in `node`'s subtree, or null.
inline const toolkit::core::Node* find_node(const toolkit::core::Node& node, std::uint64_t hash) {
  if (node.id_hash == hash) return &node;
  for (const toolkit::core::Node& c : node.children)
    if (const toolkit::core::Node* f = find_node(c, hash)) return f;
  return nullptr;
}

/// The laid-out node with id hash `hash` in the layers of the application,
/// or null.
inline const toolkit::core::Node* find_node(UiApp& app, std::uint64_t hash) {
  for (toolkit::core::Layer& layer : app.driver().layers()) {
    if (!layer.root) continue;
    if (const toolkit::core::Node* f = find_node(*layer.root, hash)) return f;
  }
  return nullptr;
}

/// The laid-out node with id `id` in the layers of the application, or null.
inline const toolkit::core::Node* find_node(UiApp& app, std::string_view id) {
  return find_node(app, toolkit::core::Node().with_id(id).id_hash);
}

/// The laid-out label showing `text` in `node`'s subtree, or null.
inline const toolkit::core::Node* find_text(const toolkit::core::Node& node, std::string_view text) {
  if (const auto* l = dynamic_cast<const toolkit::widget::Label*>(node.widget.get()); l && l->text && *l->text == text)
    return &node;
  for (const toolkit::core::Node& c : node.children)
    if (const toolkit::core::Node* f = find_text(c, text)) return f;
  return nullptr;
}

/// The laid-out label showing `text` inside the node with id `within`, in
/// the layers of the application, or null.
inline const toolkit::core::Node* find_text(UiApp& app, std::string_view within, std::string_view text) {
  const toolkit::core::Node* scope = find_node(app, within);
  return scope ? find_text(*scope, text) : nullptr;
}

/// Posts one step of undo, as the history's Undo does.
inline void post_undo(UiApp& app) {
  app.driver().post(
      std::make_unique<application::command::HistoryCommand>(application::command::HistoryCommand::undo(1)));
}

}  // namespace launcher::testing
