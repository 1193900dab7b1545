/*
 * Turns close and open requests into document commands and applies them to the shell's state when
 * they are delivered. request_quit and open_file only post to the driver; quit and opened change
 * later, in handle_message.
 */
#include "launcher/shell_app.hpp"

#include <memory>

#include "application/command/document_command.hpp"
#include "launcher/stand_in_root.hpp"

namespace launcher {

using application::command::DocumentCommand;

void ShellState::handle_message(const toolkit::core::Message& m, const toolkit::core::TrackList& tracks) {
  (void)tracks;
  const auto* command = toolkit::core::message_cast<DocumentCommand>(m);
  if (!command) return;
  if (command->tag() == DocumentCommand::kCloseRequest) quit = true;
  // An open command without a path is ignored. Paths are kept in order of arrival, and a repeated
  // one is stored again.
  if (command->tag() == DocumentCommand::kOpen && command->path()) opened.push_back(*command->path());
}

ShellApp::ShellApp() : WindowApp(shell_state_) {
  driver().push_layer(toolkit::core::Layer("ui", std::make_unique<StandInRoot>()));
}

void ShellApp::request_quit() { driver().post(std::make_unique<DocumentCommand>(DocumentCommand::kCloseRequest)); }

void ShellApp::open_file(const std::filesystem::path& path) {
  driver().post(std::make_unique<DocumentCommand>(DocumentCommand::open(filesys::make_shared_path(path))));
}

void ShellApp::update_ui_frame(toolkit::core::Platform& platform) {
  WindowApp::update_ui_frame(platform);
  ++frames_;
}

}  // namespace launcher
