#pragma once

// Small widgets and messages for toolkit tests: a sized box, a probe that logs
// every call it receives, a root whose children come from a function, and a named
// message.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/layer.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::testing {

/// `v` logical pixels in logical units.
inline constexpr core::Lu px(int v) { return v * core::kLuPixel; }

/// A shared list of lines that fakes and probes append to, so that a test reads
/// the order of everything that happened as one table.
struct Log {
  std::vector<std::string> lines;
  void add(std::string s) { lines.push_back(std::move(s)); }
  /// The lines so far, leaving the log empty.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

/// An application message with a name; `commit` makes `FakeState::is_commit`
/// answer true for it.
struct Named : core::Message {
  explicit Named(std::string n, bool commit = false) : name(std::move(n)), commit(commit) {}
  std::unique_ptr<core::Message> clone_box() const override { return std::make_unique<Named>(*this); }
  std::string name;
  bool commit = false;
};

/// A leaf with fixed preferred and minimum sizes.
class Box : public core::Widget {
 public:
  Box(core::LuPair pref = {}, core::LuPair min = {}) : pref_(pref), min_(min) {}
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Box>(*this); }
  core::Lu measure_min(const core::ToolkitContext&, int axis) const override { return min_[axis]; }
  core::Lu measure_preferred(const core::ToolkitContext&, int axis) const override { return pref_[axis]; }

 private:
  core::LuPair pref_, min_;
};

/// Logs every handler call as "<name>:<call>" and answers as configured:
/// "pointer<phase>" (with "h" when a deeper node handled it, "t" when the pointer
/// was taken), "gesture<kind>", "wheel", "key<code>", "kb<kind>", "hover",
/// "focus", "blur", "message", "tick".
class Probe : public core::Widget {
 public:
  Probe(std::string name, std::shared_ptr<Log> log, core::NodeProperties props = pointer_props())
      : name(std::move(name)), log(std::move(log)), props(props) {}
  /// Properties of a node that takes the pointer.
  static core::NodeProperties pointer_props() {
    core::NodeProperties p;
    p.pointer_mode = 1;
    return p;
  }
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Probe>(*this); }
  core::NodeProperties properties(const core::ToolkitContext&) override { return props; }
  core::Lu measure_preferred(const core::ToolkitContext&, int axis) const override { return pref[axis]; }
  core::PointerResult on_pointer(core::EventContext&, const core::PointerEvent& e) override {
    log->add(name + ":pointer" + std::to_string(e.input.phase) + (e.handled ? "h" : "") + (e.taken ? "t" : ""));
    return pointer_result;
  }
  void on_gesture(core::EventContext&, const core::GestureEvent& e) override {
    log->add(name + ":gesture" + std::to_string(static_cast<int>(e.kind)));
  }
  bool on_wheel(core::EventContext&, const core::WheelEvent&) override {
    log->add(name + ":wheel");
    return wheel_result;
  }
  bool on_key(core::EventContext&, const core::KeyInput& e) override {
    log->add(name + ":key" + std::to_string(e.code));
    return key_result;
  }
  bool on_keyboard_input(core::EventContext&, core::KeyboardInput e) override {
    log->add(name + ":kb" + std::to_string(e.index()));
    return keyboard_result;
  }
  void on_hover(core::EventContext&, float, float) override { log->add(name + ":hover"); }
  void on_focus(core::EventContext&) override { log->add(name + ":focus"); }
  void on_blur(core::EventContext&) override { log->add(name + ":blur"); }
  std::uint32_t cursor() const override { return cursor_kind; }
  core::EventResponse handle_message(const core::Message& m) override {
    log->add(name + ":message");
    return on_message_response ? on_message_response(m) : core::EventResponse{};
  }
  void tick(core::EventContext&, core::Duration) override { log->add(name + ":tick"); }

  std::string name;
  std::shared_ptr<Log> log;
  core::NodeProperties props;
  core::LuPair pref{px(10), px(10)};
  core::PointerResult pointer_result = core::PointerResult::Ignored;
  bool wheel_result = false, key_result = false, keyboard_result = false;
  std::uint32_t cursor_kind = 0;
  std::function<core::EventResponse(const core::Message&)> on_message_response;
};

/// A root widget whose children come from a function, asked again whenever the
/// node is rebuilt; child i is placed at `positions[i]` (the rest at (0, 0)).
class Builder : public core::Widget {
 public:
  explicit Builder(std::function<std::vector<core::Node>()> make, core::NodeProperties props = {})
      : make(std::move(make)), props(props) {}
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Builder>(*this); }
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext&) override {
    ++*builds;
    return make();
  }
  core::NodeProperties properties(const core::ToolkitContext&) override { return props; }
  void place_children(core::LayoutCtx& ctx) override {
    for (std::size_t i = 0; i < ctx.children.size(); ++i)
      ctx.children[i].layout.relative = i < positions.size() ? positions[i] : core::LuPair{};
  }
  std::function<std::vector<core::Node>()> make;
  core::NodeProperties props;
  std::vector<core::LuPair> positions;
  std::shared_ptr<int> builds = std::make_shared<int>(0);  ///< times the children were asked for
};

/// A probe node of `w` x `h` logical pixels (minimum and preferred).
inline core::Node probe(std::shared_ptr<Log> log, const std::string& name, int w, int h,
                        core::NodeProperties props = Probe::pointer_props()) {
  core::Node n(std::make_unique<Probe>(name, std::move(log), props));
  n.layout.min_override = core::LuPair{px(w), px(h)};
  n.layout.preferred_override = core::LuPair{px(w), px(h)};
  return n;
}

/// A layer whose root (a `Builder`) builds `make()` and places child i at
/// `positions[i]` (logical pixels).
inline core::Layer layer_of(std::string name, std::function<std::vector<core::Node>()> make,
                            std::vector<std::pair<int, int>> positions = {}, core::NodeProperties root_props = {}) {
  auto b = std::make_unique<Builder>(std::move(make), root_props);
  for (auto [x, y] : positions) b->positions.push_back({px(x), px(y)});
  return core::Layer(std::move(name), std::move(b));
}

}  // namespace toolkit::testing
