#pragma once

// Input as a user's mouse and keyboard make it: the X server's test
// extension (XTest) makes pointer and key events that reach the program
// through the server like those of any device, through the same path as a
// hand's (SDL reads them from its X connection), unlike events pushed into
// SDL's own queue. Include after every header of ours: X11's headers define
// macros such as `None`. Main thread.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>

#include "stroke_driver.hpp"

namespace launcher::testing {

class XInput {
 public:
  /// Input on `display` (borrowed; it must outlive this), to the X window
  /// `window` (the program's, `SDL_PROP_WINDOW_X11_WINDOW_NUMBER`).
  XInput(Display* display, ::Window window) : display_(display), window_(window) {
    int event = 0, error = 0, major = 0, minor = 0;
    available_ = display_ && window_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }

  /// Whether the server has the test extension (Xvfb has).
  bool available() const { return available_; }

  /// Moves the pointer to window position (x, y), as a mouse does.
  void move(float x, float y) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), static_cast<int>(x), static_cast<int>(y),
                          &rx, &ry, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rx, ry, CurrentTime);
    XFlush(display_);
  }

  /// Presses or releases mouse button `button` (1 the left) where the
  /// pointer is.
  void button(bool down, unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  /// The left button's press, held move or release at window position
  /// (x, y): the pointer goes there first.
  void mouse(Mouse kind, float x, float y) {
    move(x, y);
    if (kind != Mouse::Drag) button(kind == Mouse::Press);
  }

  /// Presses or releases the key that types `symbol` (an X key symbol,
  /// such as `XK_bracketright`) with no modifier held. A hand's press and
  /// release come frames apart: send them on different frames.
  void key(KeySym symbol, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
    XFlush(display_);
  }

  /// What sends the left button's events for the stroke helpers.
  std::function<void(Mouse, float, float)> sender() {
    return [this](Mouse kind, float x, float y) { mouse(kind, x, y); };
  }

 private:
  Display* display_;
  ::Window window_;
  bool available_ = false;
};

}  // namespace launcher::testing
