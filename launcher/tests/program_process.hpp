#pragma once

// The program `quoda` started as a process of its own on the test's display,
// watched and driven through the X server as a window manager would: its
// window is found by its process id, its pixels are read back from the screen
// and it is asked to close with WM_DELETE_WINDOW.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "filesys/testing/temp_tree.hpp"

extern char** environ;

namespace launcher::testing {

using namespace std::chrono_literals;

/// What the started program's standard streams are.
enum class Streams {
  Closed,    ///< descriptors 0, 1 and 2 closed
  DevNull,   ///< all three on the null device
};

/// A rectangle of screen pixels, 0xRRGGBB each, row by row.
struct ScreenImage {
  int width = 0;
  int height = 0;
  int x0 = 0;  ///< where the image starts inside the window (the part on the screen)
  int y0 = 0;
  std::vector<std::uint32_t> pixels;

  /// The pixel at window coordinates (x, y); none outside the image.
  std::optional<std::uint32_t> at(int x, int y) const {
    const int i = x - x0, j = y - y0;
    if (i < 0 || j < 0 || i >= width || j >= height) return std::nullopt;
    return pixels[static_cast<std::size_t>(j) * width + i];
  }
};

/// The part of `window` that lies on the screen of `display`, read from the
/// screen (what the window presents, as the user sees it).
inline ScreenImage read_screen_window(Display* display, Window window) {
  ScreenImage out;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a)) return out;
  int x = 0, y = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display);
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  XWindowAttributes r{};
  XGetWindowAttributes(display, root, &r);
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + a.width, r.width), y1 = std::min(y + a.height, r.height);
  if (x1 <= x0 || y1 <= y0) return out;
  XImage* image = XGetImage(display, root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                            AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.x0 = x0 - x;
  out.y0 = y0 - y;
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (int j = 0; j < out.height; ++j) {
    for (int i = 0; i < out.width; ++i) out.pixels.push_back(XGetPixel(image, i, j) & 0xFFFFFFu);
  }
  XDestroyImage(image);
  return out;
}

/// Asks `window` to close the way a window manager does (WM_DELETE_WINDOW).
/// A program asked already may have destroyed its window by the time the
/// server reads the request: the server's BadWindow for it is no error (the
/// default handler would end the test's process), and is waited for here,
/// while it is known to be this request's.
inline void send_close_request(Display* display, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  static XErrorHandler others = nullptr;
  others = XSetErrorHandler([](Display* d, XErrorEvent* error) -> int {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return others ? others(d, error) : 0;
  });
  XSendEvent(display, window, False, NoEventMask, &e);
  XSync(display, False);
  XSetErrorHandler(others);
}

/// A user of its own for the program: its configuration, data and temporary
/// folders (settings, assets, undo snapshots) in a fresh tree while this
/// lives, so no test reads or writes the real user's files.
class IsolatedUser : public filesys::testing::TmpdirOverride {
 public:
  IsolatedUser() : config_(swap("XDG_CONFIG_HOME", dir("config"))), data_(swap("XDG_DATA_HOME", dir("data"))) {}
  ~IsolatedUser() {
    restore("XDG_CONFIG_HOME", config_);
    restore("XDG_DATA_HOME", data_);
  }

 private:
  static std::optional<std::string> swap(const char* name, const std::filesystem::path& value) {
    const char* old = std::getenv(name);
    std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(name, value.c_str(), 1);
    return kept;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  std::optional<std::string> config_;
  std::optional<std::string> data_;
};

/// A connection to the display that DISPLAY names, held while this lives.
/// An X server resets when its last client leaves (unless it was started
/// with -noreset) and refuses connections until it is up again, a moment
/// that a busy machine stretches: a refused connection is tried again for a
/// few seconds, and a benchmark that starts the program again and again
/// holds one of these over all its runs, so the server never resets between
/// them. Empty without DISPLAY or when the server stays unreachable.
class DisplayConnection {
 public:
  DisplayConnection() {
    if (!std::getenv("DISPLAY")) return;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!(display_ = XOpenDisplay(nullptr)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
  }
  ~DisplayConnection() {
    if (display_) XCloseDisplay(display_);
  }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  /// The connection; null when there is none.
  Display* get() const { return display_; }
  /// Why there is no connection, for the message of a skipped test or
  /// benchmark: no DISPLAY, or the server it names stayed unreachable.
  static std::string missing_text() {
    if (!std::getenv("DISPLAY")) return "needs a display (run under xvfb-run)";
    return std::string("cannot open the display ") + XDisplayName(nullptr);
  }

 private:
  Display* display_ = nullptr;
};

/// Every call but `start` and `has_display` needs the display: check
/// `has_display` first (without one they find no window, read an empty
/// image and send nothing).
class ProgramProcess {
 public:
  ProgramProcess() = default;
  ~ProgramProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool has_display() const { return display_.get() != nullptr; }

  /// Starts `program` with `args` (after the program name). False when it could
  /// not be started.
  bool start(const std::string& program, const std::vector<std::string>& args, Streams streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) {
      if (streams == Streams::Closed) {
        posix_spawn_file_actions_addclose(&actions, fd);
      } else {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
      }
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  /// Waits up to `timeout` for a viewable top-level window of the process.
  std::optional<Window> wait_for_window(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (has_exited()) return std::nullopt;
      if (auto w = find_window()) return w;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  /// The part of `window` that lies on the screen, read from the screen.
  ScreenImage read_window(Window window) {
    return has_display() ? read_screen_window(display_.get(), window) : ScreenImage{};
  }

  /// Asks the window to close the way a window manager does.
  void request_close(Window window) {
    if (has_display()) send_close_request(display_.get(), window);
  }

  /// Waits up to `timeout` for the process to end; its wait status, or none when
  /// it is still running.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (has_exited()) return status_;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

 private:
  bool has_exited() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return exited_;
  }

  std::optional<Window> find_window() {
    if (!has_display()) return std::nullopt;
    Display* display = display_.get();
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) return std::nullopt;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data && items == 1 && format == 32) {
        const auto owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XWindowAttributes a{};
        if (owner == pid_ && XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) {
          found = children[i];
        }
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }

  DisplayConnection display_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace launcher::testing
