#include "launcher/shell_app.hpp"

#include <memory>

#include "application/command/document_command.hpp"
#include "launcher/grey_gpu.hpp"
#include "toolkit/backend/sdl3/diagnostics.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace launcher {

using application::command::DocumentCommand;

void ShellState::handle_message(const toolkit::core::Message& m, const toolkit::core::TrackList& tracks) {
  (void)tracks;
  const auto* command = toolkit::core::message_cast<DocumentCommand>(m);
  if (!command) return;
  if (command->tag() == DocumentCommand::kCloseRequest) quit = true;
  if (command->tag() == DocumentCommand::kOpen && command->path()) opened.push_back(*command->path());
}

ShellApp::ShellApp() : app_(state_) {
  app_.push_layer(toolkit::core::Layer("ui", std::make_unique<toolkit::core::EmptyWidget>()));
}

void ShellApp::input(const toolkit::core::InputEvent& event, toolkit::core::Platform& platform) {
  app_.input(event, platform);
}

void ShellApp::set_scale_and_size(toolkit::core::Lu width, toolkit::core::Lu height, float scale) {
  app_.set_scale_and_size(width, height, scale);
}

void ShellApp::request_quit() { app_.post(std::make_unique<DocumentCommand>(DocumentCommand::kCloseRequest)); }

void ShellApp::open_file(const std::filesystem::path& path) {
  app_.post(std::make_unique<DocumentCommand>(DocumentCommand::open(filesys::make_shared_path(path))));
}

bool ShellApp::is_dark_theme() const { return app_.theme().is_dark(); }

void ShellApp::update_ui_frame(toolkit::core::Platform& platform) {
  app_.update_frame(platform);
  ++frames_;
}

void ShellApp::render(toolkit::backend::sdl3::WindowGpu& gpu) {
  if (auto* grey = dynamic_cast<GreyGpu*>(&gpu)) {
    if (auto drawn = grey->draw_frame(); !drawn) {
      toolkit::backend::sdl3::print_line(toolkit::backend::sdl3::Stream::Err,
                                         "Failed to get surface texture: " + drawn.error());
    }
  }
}

}  // namespace launcher
