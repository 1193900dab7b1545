#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/input_event.hpp"

namespace toolkit::core {

class Platform;
class Theme;

/// A viewport element's laid-out rectangle, reported after its layer settled.
struct ViewportRecord {
  Lu left = 0;
  Lu top = 0;
  Lu right = 0;
  Lu bottom = 0;
  std::uint64_t panel = 0;
  float scale = 1;
};

using TrackList = std::vector<std::optional<trackparser::PointerTrack>>;

/// What the state's tick asks of the frame.
struct TickOutcome {
  /// Another frame: something the state shows is still moving.
  bool redraw = false;
  /// What the layers are built from changed without a message (work of the
  /// state's own, or a result that arrived in the background): the frame
  /// builds every layer again, as after a committing message, and draws it.
  bool rebuild_every_layer = false;
};

/// The application's state as the toolkit's frame driver sees it. The application
/// implements it; every operation defaults to doing nothing. Views recover their
/// concrete state with `dynamic_cast`. Main thread only.
class AppState {
 public:
  virtual ~AppState() = default;

  /// Advances the state's clocks and takes in what its services finished.
  virtual TickOutcome tick(double dt_seconds, const TrackList& tracks) {
    (void)dt_seconds, (void)tracks;
    return {};
  }
  /// Appends messages of the state's own services (called under the queue's lock).
  virtual void poll_events(MessageList& queue) { (void)queue; }
  /// True when the message ends an edit; the frame then rebuilds every layer.
  virtual bool is_commit(const Message& m) const { (void)m; return false; }
  /// Handles one application message.
  virtual void handle_message(const Message& m, const TrackList& tracks) { (void)m, (void)tracks; }
  /// Handles an input event that no element consumed (shortcuts); may append messages.
  virtual void shortcut_input(const InputEvent& e, MessageList& queue) { (void)e, (void)queue; }
  /// Applies a viewport panel's laid-out rectangle.
  virtual void set_viewport_rect(const ViewportRecord& r, const TrackList& tracks) { (void)r, (void)tracks; }
  /// Sets the window title and the pen interface through the platform.
  virtual void window_title(Platform& platform) { (void)platform; }
  /// Moves the state's pending platform request out (a file to share).
  virtual std::optional<PlatformRequest> take_pending() { return std::nullopt; }
  /// The current theme (picked from the settings); the frame puts it into the
  /// resource database, where widgets read it. Null: keep the one in force (the
  /// dark theme until a state gives another).
  virtual std::shared_ptr<const Theme> theme() const { return nullptr; }
};

}  // namespace toolkit::core
