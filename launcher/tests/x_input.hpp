#pragma once

// The keyboard and the mouse of the test's display, worked through the X
// server's test extension (XTest) the way a user's hands work them: the
// server turns each press, release and move into the events it sends the
// window under the pointer or with the keyboard focus, and the program reads
// them like any others (key codes through the keyboard map, text through its
// input method). Nothing is put into SDL's queue by hand. Main thread (the
// test's), while the program runs in the test process.
//
// X11's headers define macros such as `None`: include this after every
// header of ours.

#include <SDL3/SDL.h>

#include "program_process.hpp"
#include "stroke_driver.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace launcher::testing {

/// Positions are pixels of the target window (`aim`), as SDL reports them.
class XInput {
 public:
  /// Input through a connection of its own to the default display.
  XInput() : display_(XOpenDisplay(nullptr)), owned_(true) { check(); }
  /// Input through `display` (borrowed; it must outlive this), aimed at the
  /// X window `target`.
  XInput(Display* display, ::Window target) : display_(display), target_(target) { check(); }
  ~XInput() {
    if (owned_ && display_) XCloseDisplay(display_);
  }
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  /// Whether the display is there and has the test extension (Xvfb has).
  bool available() const { return available_; }
  Display* display() const { return display_; }

  /// Positions from now on are those of `window`.
  void aim(SDL_Window* window) { target_ = x11_window(window); }

  /// The pointer moves to (x, y) (held buttons stay held).
  void move(float x, float y) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, target_, DefaultRootWindow(display_), static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y)), &rx, &ry, &child);
    XTestFakeMotionEvent(display_, -1, rx, ry, CurrentTime);
    XFlush(display_);
  }

  /// Presses (`down`) or releases mouse button `button` (1 left, 2 middle,
  /// 3 right) where the pointer is.
  void button(bool down, unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }
  /// The left button goes down at (x, y).
  void press(float x, float y) {
    move(x, y);
    button(true);
  }
  /// The left button goes up at (x, y).
  void release(float x, float y) {
    move(x, y);
    button(false);
  }
  /// A left click at (x, y): the move, the press, the release.
  void click(float x, float y) {
    press(x, y);
    button(false);
  }
  /// A left click on the centre of a laid-out node of the program's window.
  void click(const toolkit::core::Node& node) {
    const auto [x, y] = centre_of(node);
    click(x, y);
  }
  /// Clicks the centre of the node with id `id` once the program has laid it
  /// out; false while there is no such node.
  bool click_node(UiApp& app, std::string_view id) {
    const toolkit::core::Node* node = find_node(app, id);
    if (node == nullptr || node->layout.size.x <= 0 || node->layout.size.y <= 0) return false;
    click(*node);
    return true;
  }

  /// The left button's part of a drag at (x, y): the move then the press,
  /// the move with the button held, or the move then the release.
  void mouse(Mouse kind, float x, float y) {
    move(x, y);
    if (kind != Mouse::Drag) button(kind == Mouse::Press);
  }
  /// `mouse`, as the stroke helpers take it.
  MouseSender sender() {
    return [this](Mouse kind, float x, float y) { mouse(kind, x, y); };
  }

  /// `clicks` notches of the wheel where the pointer is: towards the user
  /// (positive) or away from them (negative).
  void wheel(int clicks) {
    const unsigned b = clicks > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(clicks); ++i) {
      button(true, b);
      button(false, b);
    }
  }

  /// `clicks` notches of a tilting wheel (or a second wheel) where the
  /// pointer is: tilted left (negative, X button 6) or right (positive,
  /// button 7).
  void tilt_wheel(int clicks) {
    const unsigned b = clicks > 0 ? 7 : 6;
    for (int i = 0; i < std::abs(clicks); ++i) {
      button(true, b);
      button(false, b);
    }
  }

  /// Presses and releases the key of `sym` with the keys of `held` (for
  /// example `XK_Control_L`) held down around it.
  void key(KeySym sym, std::initializer_list<KeySym> held = {}) {
    for (KeySym h : held) hold_key(h, true);
    hold_key(sym, true);
    hold_key(sym, false);
    for (auto h = std::rbegin(held); h != std::rend(held); ++h) hold_key(*h, false);
  }
  /// Presses or releases the key of `sym` alone. A hand's press and release
  /// come frames apart: send them on different frames.
  void hold_key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
    XFlush(display_);
  }

  /// Types `text` (printable ASCII) key by key, with Shift held for the
  /// characters that the keyboard map puts on the shifted level ("#", "C").
  /// False when a character has no key.
  bool type(std::string_view text) {
    for (const char c : text) {
      // Printable Latin-1 characters are their own key symbols.
      const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(display_, sym);
      if (code == 0) return false;
      const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
      if (shifted) hold_key(XK_Shift_L, true);
      XTestFakeKeyEvent(display_, code, True, CurrentTime);
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
      if (shifted) hold_key(XK_Shift_L, false);
    }
    XFlush(display_);
    return true;
  }

  /// Asks `window` to close the way a window manager does (WM_DELETE_WINDOW).
  void request_close(SDL_Window* window) { send_close_request(display_, x11_window(window)); }
  /// `request_close` as `close_discarding_changes` takes it.
  std::function<void(SDL_Window*)> closer() {
    return [this](SDL_Window* window) { request_close(window); };
  }

  /// The X window behind `window`.
  static ::Window x11_window(SDL_Window* window) {
    return static_cast<::Window>(
        SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  }

 private:
  void check() {
    int event = 0, error = 0, major = 0, minor = 0;
    available_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }

  Display* display_ = nullptr;
  bool owned_ = false;
  ::Window target_ = 0;
  bool available_ = false;
};

}  // namespace launcher::testing
