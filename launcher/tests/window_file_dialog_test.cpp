// Doc → Save As in the running program, with the system's file dialogs (no
// scripted answers): without any dialog service the user reads why nothing
// opened; with zenity, its dialog window appears on the screen, and closing
// it unanswered saves nothing. Clicks and the close request go through the X
// server.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/notification/notifications.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "support/testing/prerequisite.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using namespace std::chrono_literals;
using application::notification::NotificationKind;

// Sets an environment variable while it lives.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~EnvironmentValue() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What the program showed after Doc → Save As.
struct AfterSaveAs {
  bool clicked = false;
  /// Every notice posted after the click: listed, or expired since.
  std::vector<application::notification::Notification> notices;
  bool shown = false;  // the notice's text is laid out on the screen
  bool titled = false;  // the document got a file
};

// Runs the program, clicks Doc then Save As once the demonstration shows, and
// watches `frames_after` frames after the click (which waits while the
// system's dialog is open) for a notice whose text is `text`.
AfterSaveAs click_save_as(const std::string& text, int frames_after = 120) {
  AfterSaveAs out;
  std::size_t expired_before = 0;
  const std::vector<testing::Step> steps = {
      testing::wait(10),
      testing::click("Doc"),
      testing::wait(10),
      testing::act([&](CallbackState& s, testing::StepRun&) {
        expired_before = s.app.state().dismissed_notifications.size();
      }),
      testing::click("document.buttons.save_as"),
      [&](CallbackState& s, testing::StepRun&, int f) {
        out.clicked = true;
        for (const tk::Layer& layer : s.app.driver().layers())
          if (layer.root && testing::find_text(*layer.root, text)) out.shown = true;
        if (f < frames_after) return false;
        const core::state::State& state = s.app.state();
        out.notices = state.notifications->snapshot();
        const auto& expired = state.dismissed_notifications;
        if (expired_before < expired.size())
          out.notices.insert(out.notices.end(), expired.begin() + static_cast<std::ptrdiff_t>(expired_before),
                             expired.end());
        out.titled = state.document.current_file().has_value();
        return true;
      },
  };
  testing::StepOptions options;
  options.max_frames = 3000;
  EXPECT_TRUE(testing::run_steps(steps, std::move(options)));
  return out;
}

constexpr const char* kNoDialog = "No file dialog could be shown: install zenity or a desktop portal";

TEST(WindowFileDialog, WithoutADialogServiceSaveAsTellsTheUserWhyNothingOpened) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  // A dialog driver SDL does not know: as on a machine with neither a desktop
  // portal nor zenity.
  const EnvironmentValue driver("SDL_FILE_DIALOG_DRIVER", "none");
  const AfterSaveAs after = click_save_as(kNoDialog);
  ASSERT_TRUE(after.clicked) << "never reached Save As";
  EXPECT_TRUE(after.shown) << "the notice is on the screen";
  std::optional<application::notification::Notification> notice;
  for (const auto& n : after.notices)
    if (n.message == kNoDialog) notice = n;
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->kind, NotificationKind::Error);
  ASSERT_TRUE(notice->detail.has_value());
  EXPECT_NE(notice->detail->find("File dialog driver unsupported"), std::string::npos) << *notice->detail;
  EXPECT_FALSE(after.titled);
}

// The name zenity's windows carry in their class hint.
bool is_zenity_window(Display* display, ::Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  const bool zenity = hint.res_name && std::string(hint.res_name) == "zenity";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return zenity;
}

TEST(WindowFileDialog, SaveAsShowsZenitysDialogAndClosingItUnansweredSavesNothing) {
  QUODA_REQUIRE_DISPLAY();
  QUODA_REQUIRE_PREREQUISITE(std::system("command -v zenity >/dev/null 2>&1") == 0, "no zenity (scripts/setup-deps installs it)");
  testing::IsolatedUser user;
  // Zenity even where the session offers a desktop portal.
  const EnvironmentValue driver("SDL_FILE_DIALOG_DRIVER", "zenity");
  // While the dialog is open the program's main thread waits for it: a
  // thread of the test watches the screen for the dialog's window and closes
  // it as a window manager would, without choosing a file.
  std::atomic<bool> stop{false}, appeared{false};
  std::thread watcher([&] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    while (!stop.load()) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
          XWindowAttributes a{};
          if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
              is_zenity_window(display, children[i])) {
            appeared = true;
            testing::send_close_request(display, children[i]);
          }
        }
        if (children) XFree(children);
      }
      std::this_thread::sleep_for(200ms);
    }
    XCloseDisplay(display);
  });
  const AfterSaveAs after = click_save_as(kNoDialog, 60);
  stop = true;
  watcher.join();
  ASSERT_TRUE(after.clicked) << "never reached Save As";
  EXPECT_TRUE(appeared) << "zenity's dialog window appeared";
  EXPECT_FALSE(after.shown);
  for (const auto& n : after.notices) EXPECT_NE(n.kind, NotificationKind::Error) << n.message;
  EXPECT_FALSE(after.titled) << "a dialog closed without a choice saves nothing";
}

}  // namespace
}  // namespace launcher
