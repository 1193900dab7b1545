#pragma once

// The headless harness of interface tests: the toolkit's frame driver over a fake
// application state and platform, with an injected clock, synthetic input events,
// node lookup by id, the shapes a node draws and the messages widgets post.
// Sections: options; the harness (set-up, frames, events, lookup, messages).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/core/application.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"
#include "toolkit/testing/fake_platform.hpp"
#include "toolkit/testing/fake_state.hpp"
#include "toolkit/testing/recording_painter.hpp"
#include "toolkit/testing/test_widgets.hpp"

namespace toolkit::draw {
class ShapeLayerPainter;
}

namespace toolkit::testing {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- options

/// How the harness paints its layers.
enum class Painting {
  Shapes,     ///< the real layer painter: shapes, clip pages, animations
  Recording,  ///< a `RecordingPainter`: records each layer's paint pass, paints nothing
  None,       ///< no painter at all
};

struct HarnessOptions {
  /// Window size in logical pixels; none: no size yet, frames do nothing until
  /// `resize`.
  std::optional<std::pair<int, int>> window = std::pair{800, 600};
  float scale = 1.0f;
  /// Loads the interface font into the resource database, so that widgets measure
  /// and draw real text.
  bool text = true;
  Painting painting = Painting::Shapes;
  /// The application state the frame driver runs over (borrowed; must outlive
  /// the harness); null: the harness's `FakeState`. Tests of an application's
  /// interface pass its real state.
  core::AppState* app_state = nullptr;
};

/// Modifier keys held with a key stroke.
struct Modifiers {
  bool shift = false;
  bool command = false;
  bool alt = false;
};

// ---------------------------------------------------------------- harness

/// One window's toolkit application, run by hand: the test pushes layers, sends
/// events, runs frames with a clock it moves, and inspects nodes, shapes and
/// messages. Positions are logical pixels in window coordinates. Not movable (the
/// application's clock reads `now`). Main thread.
class Harness {
 public:
  explicit Harness(HarnessOptions options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  /// The injected clock: every frame and input event reads it; tests move it
  /// (`frame` advances it too).
  trackparser::Instant now = trackparser::Instant{} + std::chrono::seconds(10000);

  core::Application& app() { return *app_; }
  /// The fake state (also when `HarnessOptions::app_state` replaced it for
  /// the frame driver).
  FakeState& state() { return state_; }
  FakePlatform& platform() { return platform_; }
  /// The log the state writes into (and that probes may share).
  const std::shared_ptr<Log>& log() const { return log_; }
  /// The recording painter (`Painting::Recording`), else null.
  RecordingPainter* recording() { return recording_.get(); }

  // --- set-up and frames

  /// Pushes a layer on top; returns it (valid until the next frame).
  core::Layer& push_layer(core::Layer layer);
  /// Pushes a layer named `name` whose root is `root`.
  core::Layer& push_root(std::unique_ptr<core::Widget> root, std::string name = "ui");
  /// The topmost layer named `name`, or null.
  core::Layer* layer(std::string_view name);
  /// A new window size (logical pixels) and display scale.
  void resize(int width, int height, float scale = 1.0f);
  /// Moves the clock by `advance` and runs one frame.
  void frame(std::chrono::milliseconds advance = 16ms);
  /// Marks every layer to be built again from its root, as after a change that
  /// every panel reads: the next frame builds, lays out and paints them all.
  void rebuild_all();
  /// Runs frames (16 ms apart) until one asks for no further frame: builds, lays
  /// out, paints and lets every animation end. Returns the frames run; at most
  /// `max_frames`.
  int settle(int max_frames = 200);

  // --- events (what the platform back end sends)

  /// One pointer event.
  void pointer(float x, float y, core::PointerPhase phase, std::uint8_t button = 0,
               core::PointerKind device = core::PointerKind::Mouse);
  void press(float x, float y, std::uint8_t button = 0) { pointer(x, y, core::PointerPhase::Down, button); }
  void move(float x, float y, std::uint8_t button = 0) { pointer(x, y, core::PointerPhase::Move, button); }
  void release(float x, float y, std::uint8_t button = 0) { pointer(x, y, core::PointerPhase::Up, button); }
  void hover(float x, float y) { pointer(x, y, core::PointerPhase::Hover); }
  /// Press, `hold` on the clock, release at the same place (a tap and a click).
  void tap(float x, float y, std::chrono::milliseconds hold = 50ms);
  /// Taps the centre of the node with id `id`; false when there is none.
  bool tap_on(std::string_view id);
  void wheel(float x, float y, float dx, float dy);
  /// A key press as the keyboard sends it: the key's state (pressed), then the
  /// stroke.
  void key_down(std::uint32_t code, Modifiers mods = {});
  /// A key release: the key's state (released), then the released stroke.
  void key_up(std::uint32_t code, Modifiers mods = {});
  /// `key_down` then `key_up`.
  void key(std::uint32_t code, Modifiers mods = {});
  /// Committed text (an input method's result, or typed characters).
  void type(std::string text);
  /// Composition text with the input method's cursor: the position and length (in
  /// characters) of the part it is working on. Empty text ends the composition.
  void compose(std::string text, std::int32_t cursor = 0, std::int32_t length = 0);

  // --- lookup

  /// The node with id `id` (`Node::with_id`): the first in pre-order, topmost layer
  /// first; null when none. Valid until the next frame or event.
  core::Node* find(std::string_view id);
  /// The address of that node.
  std::optional<core::NodeAddress> address_of(std::string_view id);
  /// The centre of that node's laid-out box, logical pixels.
  std::optional<std::pair<float, float>> centre_of(std::string_view id);
  /// The shapes that node draws itself in its current layout, as the last paint
  /// recorded them: its `draw`, its paint callbacks and its after-children drawing
  /// (not its children's), in device pixels with the clip bits it had. Empty when
  /// there is no such node or it does not paint.
  std::vector<draw::Shape> shapes_of(std::string_view id);
  /// The shapes a layer presents now (after its animations), or null before it
  /// was painted (`Painting::Shapes` only).
  const draw::ShapeBuffer* presented(const core::Layer& layer) const;

  // --- messages

  /// Takes the messages waiting in the application's queue (posted by widgets,
  /// dialogs and services since the last frame), so the next frame does not route
  /// them. The held-key changes among them are recorded in the installed input
  /// state, as the frame records them, and not returned.
  core::MessageList take_queued();

 private:
  HarnessOptions options_;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  FakeState state_{log_};
  FakePlatform platform_;
  std::unique_ptr<draw::ShapeLayerPainter> shapes_;
  std::unique_ptr<RecordingPainter> recording_;
  std::unique_ptr<core::Application> app_;
};

}  // namespace toolkit::testing
