/*
 * Provides two widgets for tests that need a predictable tree. Box reports fixed sizes, which
 * makes layout results easy to compute by hand. Probe writes the events it receives as short
 * strings into a Log and returns whatever answers the test has set. Several probes can share one
 * Log, so its lines show the order of calls across a whole tree.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/widget.hpp"

namespace toolkit::core::testing {

// One pixel is 256 logical units. With a 32-bit int the product overflows once v reaches 8388608.
inline constexpr Lu px(int v) { return v * 256; }

/// A leaf with fixed preferred and minimum sizes.
class Box : public Widget {
 public:
  Box(LuPair pref = {}, LuPair min = {}) : pref_(pref), min_(min) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Box>(*this); }
  Lu measure_min(const ToolkitContext&, int axis) const override { return min_[axis]; }
  Lu measure_preferred(const ToolkitContext&, int axis) const override { return pref_[axis]; }

 private:
  LuPair pref_, min_;
};

/// Records every call it receives into a shared log and answers as configured.
struct Log {
  std::vector<std::string> lines;
  void add(std::string s) { lines.push_back(std::move(s)); }
};

// A clone copies the pointer to the log, so calls on the copy land in the same list under the same
// name. Queries for properties, preferred size and cursor leave no line.
class Probe : public Widget {
 public:
  Probe(std::string name, std::shared_ptr<Log> log, NodeProperties props = pointer_props())
      : name(std::move(name)), log(std::move(log)), props(props) {}
  // The default properties, with pointer mode 1; a test can pass others to the constructor.
  static NodeProperties pointer_props() {
    NodeProperties p;
    p.pointer_mode = 1;
    return p;
  }
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Probe>(*this); }
  NodeProperties properties(const ToolkitContext&) override { return props; }
  Lu measure_preferred(const ToolkitContext&, int axis) const override { return pref[axis]; }
  PointerResult on_pointer(EventContext&, const PointerEvent& e) override {
    // For a probe named "a", phase 0 of an event already handled and taken gives "a:pointer0ht";
    // without either flag it gives "a:pointer0".
    log->add(name + ":pointer" + std::to_string(e.input.phase) + (e.handled ? "h" : "") + (e.taken ? "t" : ""));
    return pointer_result;
  }
  void on_gesture(EventContext&, const GestureEvent& e) override {
    log->add(name + ":gesture" + std::to_string(static_cast<int>(e.kind)));
  }
  bool on_wheel(EventContext&, const WheelEvent&) override {
    log->add(name + ":wheel");
    return wheel_result;
  }
  bool on_key(EventContext&, const KeyInput& e) override {
    log->add(name + ":key" + std::to_string(e.code));
    return key_result;
  }
  bool on_keyboard_input(EventContext&, KeyboardInput e) override {
    // Logs which alternative the input holds, not its content.
    log->add(name + ":kb" + std::to_string(e.index()));
    return keyboard_result;
  }
  void on_hover(EventContext&, float, float) override { log->add(name + ":hover"); }
  void on_focus(EventContext&) override { log->add(name + ":focus"); }
  void on_blur(EventContext&) override { log->add(name + ":blur"); }
  std::uint32_t cursor() const override { return cursor_kind; }
  EventResponse handle_message(const Message& m) override {
    log->add(name + ":message");
    // Calling an empty std::function would throw, so a probe without a handler gives an empty
    // response.
    return on_message_response ? on_message_response(m) : EventResponse{};
  }
  void tick(EventContext&, Duration) override { log->add(name + ":tick"); }

  std::string name;
  std::shared_ptr<Log> log;
  NodeProperties props;
  LuPair pref{px(10), px(10)};
  // These answers are public and read at each call, so a test can change them between events.
  PointerResult pointer_result = PointerResult::Ignored;
  bool wheel_result = false, key_result = false, keyboard_result = false;
  std::uint32_t cursor_kind = 0;
  std::function<EventResponse(const Message&)> on_message_response;
};

}  // namespace toolkit::core::testing
