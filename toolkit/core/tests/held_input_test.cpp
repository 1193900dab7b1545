// The keys and buttons a message handler finds held: those held when the
// event that posted the message was delivered, however many events came in
// before the frame handed the message over.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/testing/harness.hpp"

namespace toolkit::core {
namespace {

using namespace toolkit::testing;

constexpr std::uint32_t kSpace = 44, kMiddle = 2;

// What a handler found when the frame handed it the message of one event.
struct Seen {
  std::string event;  // "down", "move", "up", or "key" (a key or button change)
  bool space = false;
  bool middle = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.event << (s.space ? " +Space" : "") << (s.middle ? " +middle" : "");
}

// An application state that posts one message for every event no element
// takes (as a program's shortcut handling does), and looks at the held keys
// when the frame hands that message back.
class HeldProbe final : public FakeState {
 public:
  void shortcut_input(const InputEvent& e, MessageList& queue) override {
    // The key strokes beside the key state changes post nothing.
    if (std::holds_alternative<KeyStateInput>(e)) queue.push_back(box_message(std::string("key")));
    if (const auto* p = std::get_if<PointerInput>(&e)) {
      const char* phases[] = {"down", "move", "hover", "up"};
      queue.push_back(box_message(std::string(phases[p->phase])));
    }
  }
  void handle_message(const Message& m, const TrackList&) override {
    const std::string* name = message_value<std::string>(m);
    ASSERT_NE(name, nullptr) << "only the events' messages reach the state";
    const PlatformInputState& held = PlatformInputState::get();
    seen.push_back({*name, held.is_held(InputBinding::key(kSpace)), held.is_held(InputBinding::button(kMiddle))});
  }
  std::vector<Seen> seen;
};

class HeldInput : public ::testing::Test {
 protected:
  HeldInput() { PlatformInputState::install(held); }
  ~HeldInput() override { PlatformInputState::install(nullptr); }

  std::shared_ptr<PlatformInputState> held = std::make_shared<PlatformInputState>();
  HeldProbe probe;
  Harness h{HarnessOptions{.text = false, .painting = Painting::None, .app_state = &probe}};
};

// Every row's events come in before one frame, as they do when a frame
// takes longer than the gesture; each pointer event's message is handled
// with the keys held when that event came.
TEST_F(HeldInput, AHandlerSeesTheKeysHeldWhenItsEventCame) {
  // A mouse button's change, sent ahead of its pointer event as the back end
  // sends it.
  auto button = [this](std::uint32_t b, bool down) {
    h.app().input(KeyStateInput{b, 0, static_cast<std::uint8_t>(down ? 0 : 1)}, h.platform());
  };
  struct Row {
    const char* name;
    std::function<void()> events;
    std::vector<Seen> seen;
  };
  const Row rows[] = {
      {"Space held through a drag and let go before the frame",
       [&] {
         h.key_down(kSpace);
         h.press(50, 50);
         h.move(60, 50);
         h.release(70, 50);
         h.key_up(kSpace);
       },
       {{"key", true}, {"down", true}, {"move", true}, {"up", true}, {"key", false}}},
      {"Space pressed and let go before the press",
       [&] {
         h.key(kSpace);
         h.press(50, 50);
         h.release(50, 50);
       },
       {{"key", true}, {"key", false}, {"down", false}, {"up", false}}},
      {"Space pressed during the drag",
       [&] {
         h.press(50, 50);
         h.key_down(kSpace);
         h.release(50, 50);
         h.key_up(kSpace);
       },
       {{"down", false}, {"key", true}, {"up", true}, {"key", false}}},
      {"the middle button's drag",
       [&] {
         button(kMiddle, true);
         h.pointer(50, 50, PointerPhase::Down, kMiddle);
         h.pointer(60, 50, PointerPhase::Move, kMiddle);
         button(kMiddle, false);
         h.pointer(60, 50, PointerPhase::Up, kMiddle);
       },
       {{"key", false, true}, {"down", false, true}, {"move", false, true}, {"key"}, {"up"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    probe.seen.clear();
    r.events();
    EXPECT_TRUE(probe.seen.empty()) << "nothing is handled before the frame";
    h.frame();
    EXPECT_EQ(probe.seen, r.seen);
    // After the frame the state is the one the last event left.
    EXPECT_FALSE(held->is_held(InputBinding::key(kSpace)));
    EXPECT_FALSE(held->is_held(InputBinding::button(kMiddle)));
  }
}

}  // namespace
}  // namespace toolkit::core
