/*
 * Joins the core state to the toolkit's window application. Quit requests and opened files end up
 * as messages on the driver's queue, and the quit decision is read back from the core.
 */
#include "launcher/ui_app.hpp"

#include "application/command/document_command.hpp"
#include "ui/entry/document_dialogs.hpp"
#include "ui/entry/root_view.hpp"

namespace launcher {

using application::command::DocumentCommand;

UiApp::UiApp(std::unique_ptr<core::state::State> state)
    : CoreStateHolder{std::move(state)}, WindowApp(*core_state_) {
  // The core's GPU preparation runs in every rendered frame, its release
  // with the window's.
  set_core_hooks(&core_state_->render_hooks);
  driver().push_layer(ui::entry::ui_layer());
  driver().push_layer(ui::entry::document_controller_layer());
}

UiApp::~UiApp() = default;

void UiApp::request_quit() { driver().post(std::make_unique<DocumentCommand>(DocumentCommand::kCloseRequest)); }

bool UiApp::should_quit() const {
  // Once the core has said yes it is not asked again, so a later no cannot take the quit back.
  if (!quit_accepted_ && core_state_->should_quit()) quit_accepted_ = true;
  return quit_accepted_;
}

void UiApp::open_file(const std::filesystem::path& path) {
  // The core fills this list during the call; posting starts after it returns, in list order.
  toolkit::core::MessageList messages;
  core_state_->open_file(filesys::PersistentFile::file_system(path), messages);
  for (auto& m : messages) driver().post(std::move(m));
}

void UiApp::update_ui_frame(toolkit::core::Platform& platform) {
  WindowApp::update_ui_frame(platform);
  ++frames_;
}

}  // namespace launcher
