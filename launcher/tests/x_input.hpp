#pragma once

// Input as a mouse and a keyboard give it: events made by the X server's
// test extension (XTest) on the test's display, which the server then
// delivers to the window under the pointer exactly as it delivers a real
// device's. Positions are in the coordinates of a window of the display.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace launcher::testing {

/// Drives the pointer and the keyboard of `display` for one window. Main
/// thread of the test; the display connection is borrowed.
class XInput {
 public:
  XInput(Display* display, Window window) : display_(display), window_(window) {}

  /// Whether the server offers the test extension.
  bool available() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ != nullptr && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }

  /// Moves the pointer to window position (x, y).
  void move(int x, int y) {
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(display_, -1, sx, sy, CurrentTime);
    XFlush(display_);
  }

  /// Presses or releases pointer button `button` (1 left, 2 middle, 3 right,
  /// 4 and 5 the wheel's steps up and down).
  void button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  /// A click of `button` where the pointer is.
  void click(unsigned button = 1) {
    this->button(button, true);
    this->button(button, false);
  }

  /// `steps` steps of the wheel, towards the user (down) when `down`.
  void wheel(int steps, bool down) {
    for (int i = 0; i < steps; ++i) click(down ? 5u : 4u);
  }

  /// Presses the keys `held` (modifiers first), types `key` and lets them
  /// all go in reverse order.
  void chord(KeySym key, std::initializer_list<KeySym> held = {}) {
    for (KeySym k : held) key_event(k, true);
    key_event(key, true);
    key_event(key, false);
    for (auto it = held.end(); it != held.begin();) key_event(*--it, false);
    XFlush(display_);
  }

 private:
  void key_event(KeySym key, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
  }

  Display* display_;
  Window window_;
};

}  // namespace launcher::testing
