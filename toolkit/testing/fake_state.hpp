#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/app_state.hpp"
#include "toolkit/testing/test_widgets.hpp"

namespace toolkit::testing {

/// The application state of headless tests: keeps a copy of every application
/// message the frame hands it, every input event no element consumed and every
/// viewport record, and answers the frame's questions from its fields. With a
/// `log`, it also appends "app:<name>" for each handled `Named` message ("app:?"
/// for other types), "shortcut<event kind>" and "viewport<panel>", so that their
/// order against the widgets' calls shows. Main thread.
class FakeState : public core::AppState {
 public:
  FakeState() = default;
  explicit FakeState(std::shared_ptr<Log> log) : log(std::move(log)) {}

  core::TickOutcome tick(double dt_seconds, const core::TrackList& tracks) override;
  void poll_events(core::MessageList& queue) override;
  bool is_commit(const core::Message& m) const override;
  void handle_message(const core::Message& m, const core::TrackList& tracks) override;
  void shortcut_input(const core::InputEvent& e, core::MessageList& queue) override;
  void set_viewport_rect(const core::ViewportRecord& r, const core::TrackList& tracks) override;
  void window_title(core::Platform& platform) override;
  std::optional<core::PlatformRequest> take_pending() override;
  std::shared_ptr<const core::Theme> theme() const override { return theme_override; }

  /// Copies of the messages handled so far, in order.
  std::vector<std::unique_ptr<core::Message>> handled;
  /// The handled messages of type `T`, in order (borrowed from `handled`).
  template <class T>
  std::vector<const T*> handled_of() const {
    std::vector<const T*> out;
    for (const auto& m : handled) {
      if (const T* t = core::message_cast<T>(*m)) out.push_back(t);
    }
    return out;
  }
  std::vector<core::InputEvent> shortcuts;  ///< events no element consumed
  std::vector<core::ViewportRecord> viewports;

  std::shared_ptr<Log> log;
  /// Messages that end an edit (the frame then rebuilds every tree); null: only
  /// `Named` messages made with `commit`.
  std::function<bool(const core::Message&)> commit;
  /// Messages of the state's own services, appended when the frame takes the queue.
  std::function<void(core::MessageList&)> on_poll;
  core::TickOutcome tick_result;  ///< what `tick` answers (another frame, every layer rebuilt)
  int ticks = 0;
  double ticked_seconds = 0;
  std::string title = "Quoda";  ///< set on the platform every frame
  std::optional<core::PlatformRequest> pending;
  std::shared_ptr<const core::Theme> theme_override;  ///< the state's theme (null: keep)
};

}  // namespace toolkit::testing
