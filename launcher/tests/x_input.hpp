#pragma once

// The test display's own mouse and keyboard, driven through the X server's
// XTEST extension: the program receives the events the way it receives a
// user's, from the window system. Include after every header of ours (X11's
// headers define macros such as `None`).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <initializer_list>

namespace launcher::testing {

/// The mouse and keyboard of `display`, aimed at the X window `window`
/// (positions are the window's pixels). Every call sends its events at once.
/// Main thread.
class XInput {
 public:
  XInput(Display* display, ::Window window) : display_(display), window_(window) {}

  /// Whether the server takes synthetic input.
  bool available() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }

  /// The pointer moves to window position (x, y) (held buttons stay held).
  void move(float x, float y) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y)), &rx, &ry, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rx, ry, 0);
    XFlush(display_);
  }
  /// The left button goes down at (x, y).
  void press(float x, float y) {
    move(x, y);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XFlush(display_);
  }
  /// The left button goes up at (x, y).
  void release(float x, float y) {
    move(x, y);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
  }
  /// `clicks` notches of the wheel where the pointer is: towards the user
  /// (positive) or away from them (negative).
  void wheel(int clicks) {
    const unsigned button = clicks > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(clicks); ++i) {
      XTestFakeButtonEvent(display_, button, True, 0);
      XTestFakeButtonEvent(display_, button, False, 0);
    }
    XFlush(display_);
  }
  /// The key `key` pressed and released with `modifiers` (keysyms such as
  /// XK_Control_L) held around it.
  void key(KeySym key, std::initializer_list<KeySym> modifiers = {}) {
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, 0);
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), False, 0);
    XFlush(display_);
  }

 private:
  Display* display_;
  ::Window window_;
};

}  // namespace launcher::testing
