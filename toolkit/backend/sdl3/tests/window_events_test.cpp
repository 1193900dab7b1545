// Event translation, driven through SDL's own queue: every case pushes synthetic
// events with SDL_PushEvent, takes them back with SDL_PollEvent and hands them to
// the translation. Needs a display (Xvfb).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <SDL3/SDL.h>

#include "recording_app.hpp"
#include "toolkit/backend/sdl3/entry.hpp"
#include "toolkit/backend/sdl3/event_translation.hpp"
#include "toolkit/testing/display.hpp"

namespace toolkit::backend::sdl3 {
namespace {

using testing::RecordingApp;
using Lines = std::vector<std::string>;

using toolkit::testing::has_display;

// ---------------------------------------------------------------------------
// Event builders

SDL_Event key(bool down, SDL_Scancode sc, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.scancode = sc;
  e.key.mod = mod;
  e.key.down = down;
  // The repeat flag alone tells a held key from a first press: with it set, only the key stroke
  // line is expected, with no second button press.
  e.key.repeat = repeat;
  return e;
}
SDL_Event motion(float x, float y, SDL_MouseButtonFlags state = 0) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_MOTION;
  e.motion.x = x;
  e.motion.y = y;
  // The held buttons travel as a mask in the motion event itself, so a drag can be tested without
  // pushing a press first.
  e.motion.state = state;
  return e;
}
SDL_Event button(bool down, Uint8 b, float x, float y) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  // SDL counts left 1, middle 2, right 3, then 4 and 5 for the extra buttons; the application sees
  // 0, 2, 1, 3 and 4.
  e.button.button = b;
  e.button.down = down;
  e.button.x = x;
  e.button.y = y;
  return e;
}
SDL_Event wheel(float dx, float dy, float x, float y) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_WHEEL;
  // For a wheel event x and y are the scroll amounts; the pointer position goes into `mouse_x` and
  // `mouse_y`.
  e.wheel.x = dx;
  e.wheel.y = dy;
  e.wheel.mouse_x = x;
  e.wheel.mouse_y = y;
  return e;
}
SDL_Event finger(SDL_EventType type, SDL_FingerID id, float x, float y, float pressure) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerID = id;
  // Finger positions are fractions of the window: 0.5, 0.25 becomes 400, 150 at the 800 by 600
  // logical size set in `reset`.
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.pressure = pressure;
  return e;
}
SDL_Event proximity(bool in, SDL_PenID pen) {
  SDL_Event e{};
  e.type = in ? SDL_EVENT_PEN_PROXIMITY_IN : SDL_EVENT_PEN_PROXIMITY_OUT;
  // A proximity event is given no position, so a release caused by the pen leaving is reported at
  // the last known point.
  e.pproximity.which = pen;
  return e;
}
SDL_Event pen_touch(bool down, SDL_PenID pen, float x, float y, bool eraser = false) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_PEN_DOWN : SDL_EVENT_PEN_UP;
  e.ptouch.which = pen;
  e.ptouch.x = x;
  e.ptouch.y = y;
  e.ptouch.eraser = eraser;
  e.ptouch.down = down;
  return e;
}
SDL_Event pen_motion(SDL_PenID pen, float x, float y) {
  SDL_Event e{};
  e.type = SDL_EVENT_PEN_MOTION;
  e.pmotion.which = pen;
  e.pmotion.x = x;
  e.pmotion.y = y;
  return e;
}
SDL_Event pen_axis(SDL_PenID pen, SDL_PenAxis axis, float value, float x = 10, float y = 20) {
  SDL_Event e{};
  e.type = SDL_EVENT_PEN_AXIS;
  e.paxis.which = pen;
  e.paxis.axis = axis;
  e.paxis.value = value;
  // Each axis event also carries a position. The defaults equal the touch point of the pressure
  // and tilt case, so its axis events change one value without moving the pen.
  e.paxis.x = x;
  e.paxis.y = y;
  return e;
}
SDL_Event pen_button(bool down, SDL_PenID pen, Uint8 b, float x, float y) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_PEN_BUTTON_DOWN : SDL_EVENT_PEN_BUTTON_UP;
  e.pbutton.which = pen;
  // Pen side buttons count from 1; the tip is reported by the pen down and up events instead.
  e.pbutton.button = b;
  e.pbutton.down = down;
  e.pbutton.x = x;
  e.pbutton.y = y;
  return e;
}
SDL_Event typed(SDL_EventType type) {
  SDL_Event e{};
  // Sets the type only; a caller that needs a payload, such as text or a dropped path, fills it in
  // afterwards.
  e.type = type;
  return e;
}

// ---------------------------------------------------------------------------
// Fixture: one window for the whole suite; each case starts from a fresh pen,
// touch and focus state.

class WindowEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a display `platform_` stays null, and `SetUp` has to stop each test before anything
    // uses it.
    if (!has_display()) return;
    platform_ = new Sdl3Platform();
    app_ = new RecordingApp();
    platform_->app = app_;
    // Set before start-up, which is when errors are shown; an empty function would open a message
    // box and wait for the user. `gpu_start` stays empty, so the window has no GPU objects, which
    // the resize case relies on.
    platform_->show_error = [](std::string_view) {};
    // Reads the static flag on each call, so a test changes the focus answer by assigning
    // `focused_`.
    platform_->focus_probe = [] { return focused_; };
    auto started = sdl3_platform_init(*platform_);
    ASSERT_TRUE(started) << started.error();
  }
  static void TearDownTestSuite() {
    // The platform goes first because it borrows the application. Both pointers are null when
    // there was no display, and deleting null does nothing.
    delete platform_;
    delete app_;
    platform_ = nullptr;
    app_ = nullptr;
  }
  void SetUp() override {
    QUODA_REQUIRE_DISPLAY();
    // Focus is restored first because draining already translates events, and `reset` comes last
    // because those events may have changed the pen, focus or scale state it sets.
    focused_ = true;
    drain();
    reset();
  }
  void reset() {
    platform_->pen = PenState{};
    platform_->touch_slots = {};
    platform_->focus_lost = false;
    // A latch left set by an earlier case would swallow the next close request.
    platform_->close_requested = false;
    platform_->display_scale = 1.0f;
    // Fixed numbers, whatever size the real window has, so the touch positions in the tables can
    // be worked out by hand.
    platform_->logical_width = 800;
    platform_->logical_height = 600;
    app_->inputs.clear();
    app_->calls.clear();
    app_->quit = false;
  }
  // Hands every waiting SDL event (the window's own) to the translation and forgets
  // what it produced.
  void drain() {
    SDL_Event e;
    // One pass could stop early for the reason given in `deliver` and leave start-up events of the
    // window to appear inside a test.
    for (int round = 0; round < 3; ++round) {
      while (SDL_PollEvent(&e)) sdl3_handle_event(*platform_, e);
    }
    app_->inputs.clear();
    app_->calls.clear();
  }
  // Pushes the events through SDL's queue and translates them in order; events the
  // system adds meanwhile are left out.
  std::vector<AppResult> deliver(std::vector<SDL_Event> events) {
    const SDL_WindowID id = SDL_GetWindowID(platform_->window_state->window());
    for (SDL_Event& e : events) {
      // The builders leave the window id at 0. Close, focus, resize and scale events fall in this
      // range and get the real window's id; quit, theme and drop events lie outside it.
      if (e.type >= SDL_EVENT_WINDOW_FIRST && e.type <= SDL_EVENT_WINDOW_LAST) e.window.windowID = id;
      // The queue takes a copy of the event but not of strings it points to, so text and paths
      // must live until the event has been translated.
      EXPECT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
    }
    std::vector<AppResult> results;
    std::size_t next = 0;
    SDL_Event got;
    // SDL_PollEvent answers false once per pump cycle (its poll sentinel) even with
    // events waiting, so a few rounds are allowed.
    for (int round = 0; round < 20 && next < events.size(); ++round) {
      while (next < events.size() && SDL_PollEvent(&got)) {
        // Compares the type with that of the next event still awaited. An event of another type is
        // taken off the queue and dropped untranslated, so it adds no line to the expected
        // sequence.
        if (got.type != events[next].type) continue;
        results.push_back(sdl3_handle_event(*platform_, got));
        ++next;
      }
    }
    // Fails when the rounds ran out first; `results` is then shorter than `events`.
    EXPECT_EQ(next, events.size()) << "events lost in SDL's queue";
    return results;
  }

  static inline Sdl3Platform* platform_ = nullptr;
  static inline RecordingApp* app_ = nullptr;
  // Static because the focus probe is installed once for the suite and outlives each test object.
  static inline bool focused_ = true;
};

struct Case {
  const char* name;
  std::vector<SDL_Event> events;
  Lines expected;
};

// Takes callables because a free function can't reach the fixture's protected members. Each row
// starts with `reset`, so rows don't depend on each other, and a failed row doesn't stop the ones
// after it.
void run_cases(std::vector<Case> cases, const std::function<void()>& reset,
               const std::function<void(std::vector<SDL_Event>)>& deliver, RecordingApp& app) {
  for (Case& c : cases) {
    reset();
    deliver(c.events);
    EXPECT_EQ(app.inputs, c.expected) << c.name;
  }
}

// A macro, so that the lambdas are written inside the test body, where `this` is the fixture. The
// results of `deliver` are dropped; only the recorded input is compared.
#define RUN_CASES(cases) \
  run_cases(cases, [this] { reset(); }, [this](std::vector<SDL_Event> e) { deliver(std::move(e)); }, *app_)

TEST_F(WindowEvents, KeysAndText) {
  // Static storage, because the events hold only pointers to these strings.
  static const char composing[] = "かな";
  static const char committed[] = "é";
  SDL_Event edit = typed(SDL_EVENT_TEXT_EDITING);
  edit.edit.text = composing;
  // Start and length must arrive unchanged as "at 1 length 2". They are not byte offsets: each of
  // these characters takes three bytes in UTF-8.
  edit.edit.start = 1;
  edit.edit.length = 2;
  SDL_Event text = typed(SDL_EVENT_TEXT_INPUT);
  text.text.text = committed;
  // A first press gives two lines, the button state and then the key stroke, and a release follows
  // the same order. The numbers are scancodes: 4 is A, 22 S, 29 Z, 42 Backspace and 80 the left
  // arrow.
  std::vector<Case> cases = {
      {"first press then release",
       {key(true, SDL_SCANCODE_A), key(false, SDL_SCANCODE_A)},
       {"Button 4 keyboard press", "Key 4 pressed", "Button 4 keyboard release", "Key 4 released"}},
      {"repeat sends the key stroke only",
       {key(true, SDL_SCANCODE_BACKSPACE), key(true, SDL_SCANCODE_BACKSPACE, SDL_KMOD_NONE, true)},
       {"Button 42 keyboard press", "Key 42 pressed", "Key 42 pressed"}},
      {"modifiers: shift, command from Ctrl or the system key, alt",
       {key(true, SDL_SCANCODE_Z, SDL_KMOD_LSHIFT | SDL_KMOD_RCTRL), key(true, SDL_SCANCODE_S, SDL_KMOD_LGUI),
        key(true, SDL_SCANCODE_LEFT, SDL_KMOD_RALT)},
       {"Button 29 keyboard press", "Key 29 pressed shift command", "Button 22 keyboard press",
        "Key 22 pressed command", "Button 80 keyboard press", "Key 80 pressed alt"}},
      {"right Alt reports as left Alt", {key(true, SDL_SCANCODE_RALT)}, {"Button 226 keyboard press", "Key 226 pressed"}},
      {"unsupported keys send nothing",
       {key(true, SDL_SCANCODE_EQUALS), key(true, SDL_SCANCODE_F5), key(false, SDL_SCANCODE_PAGEUP)},
       {}},
      {"composition and committed text", {edit, text}, {"Text composing 'かな' at 1 length 2", "Text 'é'"}},
  };
  RUN_CASES(cases);
}

TEST_F(WindowEvents, MouseWheelAndTouch) {
  // Pressure stands in for contact with a mouse: 1 while a button is held, 0 for hover and
  // release. Button lines come before their pointer line. For touch the button field is the slot:
  // finger 78 at 0.1, 0.1 gets slot 1 and position 80, 60. A cancelled finger ends with the same
  // Up line as a lifted one.
  std::vector<Case> cases = {
      {"motion without buttons is one hover with button 0",
       {motion(10, 20)},
       {"Pointer 10,20 tilt 0,0 pressure 0 distance 0 button 0 Hover Mouse"}},
      {"motion with left and middle held drags both, in button order",
       {motion(5, 6, SDL_BUTTON_MMASK | SDL_BUTTON_LMASK)},
       {"Pointer 5,6 tilt 0,0 pressure 1 distance 0 button 0 Move Mouse",
        "Pointer 5,6 tilt 0,0 pressure 1 distance 0 button 2 Move Mouse"}},
      {"left press and release",
       {button(true, SDL_BUTTON_LEFT, 3, 4), button(false, SDL_BUTTON_LEFT, 3, 4)},
       {"Button 0 mouse press", "Pointer 3,4 tilt 0,0 pressure 1 distance 0 button 0 Down Mouse",
        "Button 0 mouse release", "Pointer 3,4 tilt 0,0 pressure 0 distance 0 button 0 Up Mouse"}},
      {"right, middle and the extra buttons map to 1, 2, 3, 4",
       {button(true, SDL_BUTTON_RIGHT, 1, 1), button(true, SDL_BUTTON_MIDDLE, 1, 1), button(true, SDL_BUTTON_X1, 1, 1),
        button(true, SDL_BUTTON_X2, 1, 1)},
       {"Button 1 mouse press", "Pointer 1,1 tilt 0,0 pressure 1 distance 0 button 1 Down Mouse",
        "Button 2 mouse press", "Pointer 1,1 tilt 0,0 pressure 1 distance 0 button 2 Down Mouse",
        "Button 3 mouse press", "Pointer 1,1 tilt 0,0 pressure 1 distance 0 button 3 Down Mouse",
        "Button 4 mouse press", "Pointer 1,1 tilt 0,0 pressure 1 distance 0 button 4 Down Mouse"}},
      {"wheel amounts unchanged, at the mouse position",
       {wheel(0.5f, -2.0f, 30, 40)},
       {"Wheel 0.5,-2 at 30,40"}},
      {"touch: positions scale by the logical size, fingers get slots",
       {finger(SDL_EVENT_FINGER_DOWN, 77, 0.5f, 0.25f, 0.8f), finger(SDL_EVENT_FINGER_DOWN, 78, 0.1f, 0.1f, 1.0f),
        finger(SDL_EVENT_FINGER_MOTION, 77, 0.25f, 0.5f, 0.6f), finger(SDL_EVENT_FINGER_UP, 77, 0.25f, 0.5f, 0.0f),
        finger(SDL_EVENT_FINGER_CANCELED, 78, 0.1f, 0.1f, 0.0f)},
       {"Pointer 400,150 tilt 0,0 pressure 0.8 distance 0 button 0 Down Touch",
        "Pointer 80,60 tilt 0,0 pressure 1 distance 0 button 1 Down Touch",
        "Pointer 200,300 tilt 0,0 pressure 0.6 distance 0 button 0 Move Touch",
        "Pointer 200,300 tilt 0,0 pressure 0 distance 0 button 0 Up Touch",
        "Pointer 80,60 tilt 0,0 pressure 0 distance 0 button 1 Up Touch"}},
  };
  RUN_CASES(cases);
}

TEST_F(WindowEvents, EleventhFingerIsDropped) {
  std::vector<SDL_Event> events;
  // Fingers 1 to 10 take slots 0 to 9, so the last recorded line is button 9 and finger 11 leaves
  // none.
  for (SDL_FingerID f = 1; f <= 11; ++f) events.push_back(finger(SDL_EVENT_FINGER_DOWN, f, 0, 0, 1));
  deliver(events);
  // Fatal, because `back` on an empty list is undefined.
  ASSERT_EQ(app_->inputs.size(), 10u);
  EXPECT_EQ(app_->inputs.back(), "Pointer 0,0 tilt 0,0 pressure 1 distance 0 button 9 Down Touch");
}

TEST_F(WindowEvents, PenPressureTiltAndContact) {
  // Axis values are clamped: tilt -100 becomes -90, pressure 1.5 becomes 1 and distance -1 becomes
  // 0. While hovering, axis events only store their value. In contact, pressure and distance each
  // send a move but rotation doesn't, so four events after the touch give three moves. Pen 8
  // taking over doesn't inherit pen 7's pressure of 0.3 and reports 1.
  std::vector<Case> cases = {
      {"pen down before any pressure reports 1.0",
       {proximity(true, 7), pen_touch(true, 7, 100, 50), pen_touch(false, 7, 101, 51)},
       {"Button 0 mouse press", "Pointer 100,50 tilt 0,0 pressure 1 distance 0 button 0 Down Pen",
        "Button 0 mouse release", "Pointer 101,51 tilt 0,0 pressure 0 distance 0 button 0 Up Pen"}},
      {"pressure and tilt before the touch are used; axes in contact send moves",
       {pen_axis(7, SDL_PEN_AXIS_PRESSURE, 0.5f), pen_axis(7, SDL_PEN_AXIS_XTILT, 30),
        pen_axis(7, SDL_PEN_AXIS_YTILT, -100), pen_touch(true, 7, 10, 20),
        pen_axis(7, SDL_PEN_AXIS_PRESSURE, 1.5f), pen_axis(7, SDL_PEN_AXIS_DISTANCE, -1),
        pen_axis(7, SDL_PEN_AXIS_ROTATION, 45), pen_motion(7, 12, 22)},
       {"Button 0 mouse press", "Pointer 10,20 tilt 30,-90 pressure 0.5 distance 0 button 0 Down Pen",
        "Pointer 10,20 tilt 30,-90 pressure 1 distance 0 button 0 Move Pen",
        "Pointer 10,20 tilt 30,-90 pressure 1 distance 0 button 0 Move Pen",
        "Pointer 12,22 tilt 30,-90 pressure 1 distance 0 button 0 Move Pen"}},
      {"hovering pen: motion is a hover with pressure 0; non-finite axis values are dropped",
       {pen_axis(7, SDL_PEN_AXIS_PRESSURE, std::nanf("")), pen_axis(7, SDL_PEN_AXIS_DISTANCE, 0.25f),
        pen_motion(7, 1, 2)},
       {"Pointer 1,2 tilt 0,0 pressure 0 distance 0.25 button 0 Hover Pen"}},
      {"eraser end reports button 1",
       {pen_touch(true, 7, 5, 5, true)},
       {"Button 0 mouse press", "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 1 Down Pen"}},
      {"side button 1 acts as the right button and drags while held; other pen buttons are ignored",
       {pen_button(true, 7, 1, 8, 9), pen_button(true, 7, 2, 8, 9), pen_motion(7, 10, 11), pen_button(false, 7, 1, 10, 11)},
       {"Button 1 mouse press", "Pointer 8,9 tilt 0,0 pressure 1 distance 0 button 1 Down Mouse",
        "Pointer 10,11 tilt 0,0 pressure 0 distance 0 button 0 Hover Pen",
        "Pointer 10,11 tilt 0,0 pressure 1 distance 0 button 1 Move Mouse", "Button 1 mouse release",
        "Pointer 10,11 tilt 0,0 pressure 0 distance 0 button 1 Up Mouse"}},
      {"proximity out releases the claimed pen",
       {pen_touch(true, 7, 5, 5), proximity(false, 7)},
       {"Button 0 mouse press", "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 0 Down Pen",
        "Pointer 5,5 tilt 0,0 pressure 0 distance 0 button 0 Up Pen", "Button 0 mouse release"}},
      {"a second pen is ignored while the first is in contact",
       {pen_touch(true, 7, 5, 5), pen_touch(true, 8, 6, 6), pen_motion(8, 6, 6)},
       {"Button 0 mouse press", "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 0 Down Pen"}},
      {"a second pen takes over a hovering first one",
       {pen_axis(7, SDL_PEN_AXIS_PRESSURE, 0.3f), pen_touch(true, 8, 6, 6)},
       {"Button 0 mouse press", "Pointer 6,6 tilt 0,0 pressure 1 distance 0 button 0 Down Pen"}},
  };
  // The release order differs by cause: a plain lift sends the button release and then the pointer
  // Up, while a pen going out of proximity sends Up first.
  RUN_CASES(cases);
}

TEST_F(WindowEvents, PenAndMouseHoldingOneButtonReportItOnce) {
  // Only the shared button lines are merged: with the mouse holding left, the pen still sends its
  // own Down and Up. A pen motion also drags a button held by the mouse, which is the Move Mouse
  // line at 6,6 for button 2. In the last row the pen's side button still holds button 1, so the
  // mouse release must stay silent.
  std::vector<Case> cases = {
      {"pen drawing while the mouse holds the middle button: no second middle press or release",
       {button(true, SDL_BUTTON_MIDDLE, 1, 1), pen_touch(true, 7, 5, 5), pen_motion(7, 6, 6),
        pen_touch(false, 7, 6, 6), button(false, SDL_BUTTON_MIDDLE, 1, 1)},
       {"Button 2 mouse press", "Pointer 1,1 tilt 0,0 pressure 1 distance 0 button 2 Down Mouse",
        "Button 0 mouse press", "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 0 Down Pen",
        "Pointer 6,6 tilt 0,0 pressure 1 distance 0 button 0 Move Pen",
        "Pointer 6,6 tilt 0,0 pressure 1 distance 0 button 2 Move Mouse", "Button 0 mouse release",
        "Pointer 6,6 tilt 0,0 pressure 0 distance 0 button 0 Up Pen", "Button 2 mouse release",
        "Pointer 1,1 tilt 0,0 pressure 0 distance 0 button 2 Up Mouse"}},
      {"mouse left held, pen touches: the pen sends no press or release of button 0",
       {button(true, SDL_BUTTON_LEFT, 1, 1), pen_touch(true, 7, 5, 5), pen_touch(false, 7, 5, 5)},
       {"Button 0 mouse press", "Pointer 1,1 tilt 0,0 pressure 1 distance 0 button 0 Down Mouse",
        "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 0 Down Pen",
        "Pointer 5,5 tilt 0,0 pressure 0 distance 0 button 0 Up Pen"}},
      {"pen side button held, mouse right press and release send nothing",
       {pen_button(true, 7, 1, 2, 2), button(true, SDL_BUTTON_RIGHT, 1, 1), button(false, SDL_BUTTON_RIGHT, 1, 1)},
       {"Button 1 mouse press", "Pointer 2,2 tilt 0,0 pressure 1 distance 0 button 1 Down Mouse"}},
  };
  RUN_CASES(cases);
}

TEST_F(WindowEvents, LosingFocusEndsThePenContactAndIgnoresThePen) {
  // Holds the side button and the tip together, so that losing focus has two buttons to release.
  deliver({pen_button(true, 7, 1, 3, 3), pen_touch(true, 7, 4, 4)});
  app_->inputs.clear();
  // Changed before the events are delivered, because the translation asks the probe while it
  // handles them.
  focused_ = false;
  deliver({typed(SDL_EVENT_WINDOW_FOCUS_LOST), pen_touch(true, 7, 9, 9), pen_motion(7, 9, 9)});
  // The tip is released first, then the side button. Both report 4,4, the last pen position,
  // although the side button went down at 3,3. The two pen events after the focus loss add
  // nothing.
  EXPECT_EQ(app_->inputs, (Lines{"Pointer 4,4 tilt 0,0 pressure 0 distance 0 button 0 Up Pen",
                                 "Button 0 mouse release", "Button 1 mouse release",
                                 "Pointer 4,4 tilt 0,0 pressure 0 distance 0 button 1 Up Mouse"}));
  EXPECT_TRUE(platform_->focus_lost);
  // The mirror for outside readers has to drop the held buttons too.
  EXPECT_EQ(pen_buttons_global(), 0);
  focused_ = true;
  app_->inputs.clear();
  // Contact resumes at once, with a fresh press and no proximity event needed.
  deliver({typed(SDL_EVENT_WINDOW_FOCUS_GAINED), pen_touch(true, 7, 9, 9)});
  EXPECT_EQ(app_->inputs, (Lines{"Button 0 mouse press", "Pointer 9,9 tilt 0,0 pressure 1 distance 0 button 0 Down Pen"}));
}

TEST_F(WindowEvents, CloseRequestReachesTheApplicationOncePerFrame) {
  // Two different event types share one latch, so the pair gives a single `request_quit`. Both
  // answer Continue because the application hasn't agreed to quit.
  auto results = deliver({typed(SDL_EVENT_WINDOW_CLOSE_REQUESTED), typed(SDL_EVENT_QUIT)});
  EXPECT_EQ(results, (std::vector<AppResult>{AppResult::Continue, AppResult::Continue}));
  EXPECT_EQ(app_->calls, Lines{"request_quit"});
  // The user cancelled the unsaved-changes dialog; after the frame a new close
  // request must reach the application again.
  EXPECT_EQ(sdl3_iterate(*platform_), AppResult::Continue);
  // Removes what the frame itself recorded, so only the new request is compared.
  app_->calls.clear();
  deliver({typed(SDL_EVENT_WINDOW_CLOSE_REQUESTED)});
  EXPECT_EQ(app_->calls, Lines{"request_quit"});
  // The latch is still set from the close just delivered, yet the next one must answer Success:
  // the application's `should_quit` decides that, and the iterate step follows it as well.
  app_->quit = true;
  results = deliver({typed(SDL_EVENT_WINDOW_CLOSE_REQUESTED)});
  EXPECT_EQ(results, std::vector<AppResult>{AppResult::Success});
  EXPECT_EQ(sdl3_iterate(*platform_), AppResult::Success);
}

TEST_F(WindowEvents, DroppedFilesOpenAtOnce) {
  static const char path[] = "/tmp/dropped model.glb";
  SDL_Event drop = typed(SDL_EVENT_DROP_FILE);
  drop.drop.data = path;
  // No iterate step runs here, so the recorded call shows that the file is opened while the event
  // is handled. The space in the path must survive.
  deliver({drop});
  EXPECT_EQ(app_->calls, Lines{"open /tmp/dropped model.glb"});
}

TEST_F(WindowEvents, ResizeBeforeAGpuContextAsksNothing) {
  // With no GPU context there is nothing to resize, and the application isn't told a size either.
  deliver({typed(SDL_EVENT_WINDOW_RESIZED), typed(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED)});
  EXPECT_TRUE(app_->calls.empty());
  // A display scale change always resizes.
  deliver({typed(SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED)});
  ASSERT_EQ(app_->calls.size(), 1u);
  // `rfind` from position 0 tests the prefix only; the numbers after it depend on the display.
  EXPECT_EQ(app_->calls[0].rfind("size ", 0), 0u) << app_->calls[0];
}

TEST_F(WindowEvents, ThemeChangeAsksForTheFrameModeAgain) {
  // Starts from a value so that the theme event visibly empties it. The value found after the
  // iterate step can then only come from that step, which takes it from the application's theme.
  platform_->window_state->dark_frame = true;
  deliver({typed(SDL_EVENT_SYSTEM_THEME_CHANGED)});
  EXPECT_FALSE(platform_->window_state->dark_frame.has_value());
  sdl3_iterate(*platform_);
  EXPECT_EQ(platform_->window_state->dark_frame, std::optional<bool>(app_->dark));
}

// ---------------------------------------------------------------------------
// The pen hook's packet ring, fed with synthetic packets.

WintabPacket sample(std::uint32_t cursor, bool tip, float x, float y, float pressure, bool eraser = false,
                    bool barrel = false, float tx = 0, float ty = 0) {
  // Fields not passed keep their defaults, so a lift packet built without tilt reports tilt 0,0
  // even after tilted ones.
  WintabPacket p;
  p.kind = PacketKind::Pen;
  p.cursor = cursor;
  p.tip_down = tip;
  p.x = x;
  p.y = y;
  p.pressure = pressure;
  p.eraser = eraser;
  p.barrel = barrel;
  p.tilt_x = tx;
  p.tilt_y = ty;
  return p;
}

// Feeds packets to the hook directly, bypassing SDL's queue: `install` puts a hook in place,
// `pump` queues packets and runs one update, which drains the ring into pen events.
class WindowPenHook : public WindowEvents {
 protected:
  void install() {
    // The window id and tablet choice are recorded as current, so the update keeps this hook. A
    // mismatch makes it build a new one, which fails on a system without a native window handle.
    platform_->hook_window_id = SDL_GetWindowID(platform_->window_state->window());
    platform_->hook_wintab_enabled = use_wintab();
    platform_->wintab_hook = WintabHook::create(nullptr, true, true);
  }
  Lines pump(const std::vector<WintabPacket>& packets) {
    for (const WintabPacket& p : packets) platform_->wintab_hook->queue(p);
    // Cleared just before the update, so the result holds the lines of this update alone.
    app_->inputs.clear();
    update_pen_hook(*platform_);
    return app_->inputs;
  }
  void TearDown() override {
    // The platform is shared by the suite, so the hook must not outlive its test. The null check
    // is needed because GoogleTest runs `TearDown` even when `SetUp` skipped the test.
    if (platform_) platform_->wintab_hook.reset();
  }
};

TEST_F(WindowPenHook, PacketsBecomePenEvents) {
  struct Row {
    const char* name;
    std::vector<WintabPacket> packets;
    Lines expected;
  };
  // The eraser counts as another contact: the tip ends at its old point 1,1 and the eraser starts
  // at 2,2 as button 1. A held barrel gives a hover and a drag for each packet, and only the first
  // adds a press. The repeated auxiliary press is sent once.
  std::vector<Row> rows = {
      {"touch, move with pressure and tilt, lift",
       {sample(1, true, 10, 20, 0.25f, false, false, 15, -20), sample(1, true, 11, 21, 0.5f, false, false, 15, -20),
        sample(1, false, 12, 22, 0.0f)},
       {"Button 0 mouse press", "Pointer 10,20 tilt 15,-20 pressure 0.25 distance 0 button 0 Down Pen",
        "Pointer 11,21 tilt 15,-20 pressure 0.5 distance 0 button 0 Move Pen", "Button 0 mouse release",
        "Pointer 12,22 tilt 0,0 pressure 0 distance 0 button 0 Up Pen"}},
      {"switching from tip to eraser ends the old contact before the new one",
       {sample(1, true, 1, 1, 0.5f), sample(1, true, 2, 2, 0.5f, true)},
       {"Button 0 mouse press", "Pointer 1,1 tilt 0,0 pressure 0.5 distance 0 button 0 Down Pen",
        "Pointer 1,1 tilt 0,0 pressure 0 distance 0 button 0 Up Pen", "Button 0 mouse release",
        "Button 0 mouse press", "Pointer 2,2 tilt 0,0 pressure 0.5 distance 0 button 1 Down Pen"}},
      {"barrel held while hovering drags as the right button",
       {sample(1, false, 5, 5, 0, false, true), sample(1, false, 6, 6, 0, false, true)},
       {"Button 1 mouse press", "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 1 Down Mouse",
        "Pointer 5,5 tilt 0,0 pressure 0 distance 0 button 0 Hover Pen",
        "Pointer 5,5 tilt 0,0 pressure 1 distance 0 button 1 Move Mouse",
        "Pointer 6,6 tilt 0,0 pressure 0 distance 0 button 0 Hover Pen",
        "Pointer 6,6 tilt 0,0 pressure 1 distance 0 button 1 Move Mouse"}},
      {"auxiliary button at (40, 30): press and release as the middle button at x 40, y 30",
       {WintabPacket::aux_button(true, 40, 30), WintabPacket::aux_button(true, 40, 30),
        WintabPacket::aux_button(false, 41, 31)},
       {"Button 2 mouse press", "Pointer 40,30 tilt 0,0 pressure 1 distance 0 button 2 Down Mouse",
        "Button 2 mouse release", "Pointer 41,31 tilt 0,0 pressure 0 distance 0 button 2 Up Mouse"}},
      {"a leave entry ends the contact",
       {sample(1, true, 3, 3, 0.5f), WintabPacket::leave()},
       {"Button 0 mouse press", "Pointer 3,3 tilt 0,0 pressure 0.5 distance 0 button 0 Down Pen",
        "Pointer 3,3 tilt 0,0 pressure 0 distance 0 button 0 Up Pen", "Button 0 mouse release"}},
  };
  for (const Row& r : rows) {
    reset();
    // A new hook for each row, so the ring starts empty just as `reset` starts the pen state
    // afresh.
    install();
    EXPECT_EQ(pump(r.packets), r.expected) << r.name;
    // The update must consume the whole ring; a leftover entry would show up in a later frame.
    EXPECT_EQ(platform_->wintab_hook->ring.count(), 0u) << r.name;
  }
}

TEST_F(WindowPenHook, PositionsAreDividedByTheDisplayScale) {
  install();
  // Packet positions are in window pixels: 80, 60 at scale 2 gives 40, 30. The next `SetUp` puts
  // the scale back to 1.
  platform_->display_scale = 2.0f;
  EXPECT_EQ(pump({WintabPacket::aux_button(true, 80, 60)}),
            (Lines{"Button 2 mouse press", "Pointer 40,30 tilt 0,0 pressure 1 distance 0 button 2 Down Mouse"}));
}

TEST_F(WindowPenHook, AResetRequestReleasesThePenWithoutReadingStaleEntries) {
  install();
  pump({sample(1, true, 3, 3, 0.5f)});
  // Goes straight into the ring as the stale entry. Were it read, a move to 9,9 would appear;
  // instead the pen is released at 3,3, its last handled position.
  platform_->wintab_hook->ring.push(sample(1, true, 9, 9, 0.5f));
  platform_->wintab_hook->reset_requested = true;
  EXPECT_EQ(pump({}), (Lines{"Pointer 3,3 tilt 0,0 pressure 0 distance 0 button 0 Up Pen", "Button 0 mouse release"}));
}

TEST_F(WindowPenHook, PacketsWhileUnfocusedAreDropped) {
  install();
  focused_ = false;
  // Lets the hook notice the lost focus first. `pump` then clears the recorded lines, so only the
  // packet queued afterwards could add any.
  update_pen_hook(*platform_);
  EXPECT_EQ(pump({sample(1, true, 3, 3, 0.5f)}), Lines{});
}

TEST_F(WindowPenHook, HookIsRemadeWhenTheTabletChoiceChanges) {
  install();
  ::testing::internal::CaptureStderr();
  // Now differs from the choice `install` recorded, which makes the update drop the hook and try
  // to make another.
  set_use_wintab(!use_wintab());
  update_pen_hook(*platform_);
  // Puts the process-wide choice back for the other tests. No update follows, so the failed remake
  // can still be checked.
  set_use_wintab(!use_wintab());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // This system has no native window handle: no hook, one line.
  EXPECT_EQ(platform_->wintab_hook, nullptr);
  // Searches for the line, so other captured output doesn't matter.
  EXPECT_NE(err.find("Native tablet hook unavailable: window has no HWND\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace toolkit::backend::sdl3
