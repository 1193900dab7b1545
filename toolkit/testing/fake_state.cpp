/*
 * Stands in for an application under the frame driver: incoming calls are kept in public fields,
 * and questions are answered from fields the test sets beforehand.
 */
#include "toolkit/testing/fake_state.hpp"

#include "toolkit/core/platform.hpp"

namespace toolkit::testing {

core::TickOutcome FakeState::tick(double dt_seconds, const core::TrackList&) {
  ++ticks;
  ticked_seconds += dt_seconds;
  return tick_result;
}

void FakeState::poll_events(core::MessageList& queue) {
  if (on_poll) on_poll(queue);
}

bool FakeState::is_commit(const core::Message& m) const {
  // A `commit` function replaces the `Named` rule entirely; the two are not combined.
  if (commit) return commit(m);
  const auto* n = core::message_cast<Named>(m);
  return n && n->commit;
}

void FakeState::handle_message(const core::Message& m, const core::TrackList&) {
  if (log) {
    const auto* n = core::message_cast<Named>(m);
    log->add("app:" + (n ? n->name : std::string("?")));
  }
  // The message is only lent for this call, so a clone is kept.
  handled.push_back(m.clone_box());
}

void FakeState::shortcut_input(const core::InputEvent& e, core::MessageList&) {
  if (log) log->add("shortcut" + std::to_string(e.index()));
  shortcuts.push_back(e);
}

void FakeState::set_viewport_rect(const core::ViewportRecord& r, const core::TrackList&) {
  if (log) log->add("viewport" + std::to_string(r.panel));
  viewports.push_back(r);
}

void FakeState::window_title(core::Platform& platform) { platform.set_window_title(title); }

// Hands a request over once: the exchange leaves `pending` empty for the next call.
std::optional<core::PlatformRequest> FakeState::take_pending() { return std::exchange(pending, std::nullopt); }

}  // namespace toolkit::testing
