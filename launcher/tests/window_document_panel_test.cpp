// The document panel of the running program (Xvfb and lavapipe) after a
// save: Doc → Save As (the place chosen in the dialog, answered from a
// script) gives the document its file, and the saved-ago line then counts
// the seconds on its own, with no further input, on the screen as in the
// node tree. Clicks go through the X server.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using Clock = std::chrono::steady_clock;
using testing::Step;
using testing::StepRun;
using testing::wait;

// The saved-ago line as the program shows it: its text, the screen's pixels
// in its box, and when it was read.
struct SavedAgo {
  std::string text;
  std::vector<std::uint32_t> pixels;
  Clock::time_point at;
};

// The saved-ago line's node once it is laid out, or null.
const tk::Node* saved_ago_node(UiApp& app) {
  const tk::Node* node = testing::find_node(app, "document_saved_ago");
  const auto* label = node ? dynamic_cast<const toolkit::widget::Label*>(node->widget.get()) : nullptr;
  if (!label || !label->text || node->layout.size.x <= 0 || node->layout.size.y <= 0) return nullptr;
  return node;
}

const std::string& text_of(const tk::Node& node) {
  return *dynamic_cast<const toolkit::widget::Label&>(*node.widget).text;
}

std::optional<SavedAgo> saved_ago(UiApp& app, const StepRun& run) {
  const tk::Node* node = saved_ago_node(app);
  if (!node) return std::nullopt;
  SavedAgo out{text_of(*node), {}, Clock::now()};
  const testing::ScreenImage screen = run.screen();
  const int x0 = node->layout.absolute.x / tk::kLuPixel, y0 = node->layout.absolute.y / tk::kLuPixel;
  const int w = node->layout.size.x / tk::kLuPixel, h = node->layout.size.y / tk::kLuPixel;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) out.pixels.push_back(screen.at(x, y).value_or(0));
  return out;
}

// The count of "Saved <n> seconds ago", or none for another text.
std::optional<int> seconds_of(std::string_view text) {
  constexpr std::string_view head = "Saved ", tail = " seconds ago";
  if (!text.starts_with(head) || !text.ends_with(tail)) return std::nullopt;
  const std::string_view count = text.substr(head.size(), text.size() - head.size() - tail.size());
  int n = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (error != std::errc() || end != count.data() + count.size()) return std::nullopt;
  return n;
}

TEST(WindowDocumentPanel, TheSavedAgoLineCountsTheSecondsAfterASaveWithNoInput) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const std::filesystem::path written = user.dir("documents") / "painting.qdx";
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_save_file(written);

  constexpr auto kWait = std::chrono::seconds(4);
  std::optional<SavedAgo> first, last;
  std::vector<std::string> seen;
  std::optional<Clock::time_point> since;
  const std::vector<Step> steps = {
      testing::save_as_from_document_panel(),
      wait(10),
      [&](CallbackState& s, StepRun& run, int f) {
        first = saved_ago(s.app, run);
        if (!first && f > 300) run.failure = "the saved-ago line never showed";
        return first.has_value();
      },
      // Hands off: only the clock moves. Every text the line shows is noted.
      [&](CallbackState& s, StepRun& run, int) {
        if (!since) since = Clock::now();
        if (const tk::Node* node = saved_ago_node(s.app); node && (seen.empty() || seen.back() != text_of(*node)))
          seen.push_back(text_of(*node));
        if (Clock::now() - *since < kWait) return false;
        last = saved_ago(s.app, run);
        if (!last) run.failure = "the saved-ago line went away";
        return true;
      },
  };
  testing::StepOptions options;
  options.launch.file_dialogs = dialogs;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(first && last);
  const std::optional<int> before = seconds_of(first->text), after = seconds_of(last->text);
  ASSERT_TRUE(before) << first->text;
  ASSERT_TRUE(after) << last->text;
  // The count follows the clock: it moved on by the whole seconds between the
  // two readings, give or take the time a frame takes on a busy machine.
  const double elapsed = std::chrono::duration<double>(last->at - first->at).count();
  EXPECT_GE(*after - *before, 3) << first->text << " stood still at " << last->text;
  EXPECT_GE(*after - *before, static_cast<int>(elapsed) - 2) << first->text << " then " << last->text;
  EXPECT_LE(*after - *before, static_cast<int>(elapsed) + 2) << first->text << " then " << last->text;
  // It only counts up (one second a text, unless a frame took longer).
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const std::optional<int> a = seconds_of(seen[i - 1]), b = seconds_of(seen[i]);
    ASSERT_TRUE(a && b) << seen[i - 1] << " then " << seen[i];
    EXPECT_GT(*b, *a) << seen[i - 1] << " then " << seen[i];
  }
  EXPECT_TRUE(first->pixels != last->pixels) << "the screen still shows " << first->text;
}

}  // namespace
}  // namespace launcher
