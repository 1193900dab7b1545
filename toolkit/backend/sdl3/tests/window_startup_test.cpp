// Platform start-up and the iterate step, with a recording application and a fake
// GPU. Needs a display (Xvfb).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <SDL3/SDL.h>

#include "recording_app.hpp"
#include "toolkit/backend/sdl3/entry.hpp"
#include "toolkit/backend/sdl3/event_translation.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"
#include "toolkit/testing/display.hpp"

namespace toolkit::backend::sdl3 {
namespace {

using testing::FakeGpu;
using testing::RecordingApp;
using Lines = std::vector<std::string>;


// Standard error without the lines that system libraries print about the session
// (for example a missing XDG_RUNTIME_DIR under Xvfb).
std::string own_lines(const std::string& err) {
  // Walks the text line by line with the newline kept on its line, so what remains can be compared
  // exactly, final newline included.
  std::string out;
  std::size_t pos = 0;
  while (pos < err.size()) {
    std::size_t end = err.find('\n', pos);
    // A last line without a newline ends at the text's end. Adding 1 to npos would wrap to 0 and
    // send the loop back to the start forever.
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(pos, end - pos);
    // rfind from position 0 can match only at the start of the line, so a line that merely
    // mentions the variable further on is kept.
    if (line.rfind("error: XDG_RUNTIME_DIR", 0) != 0) out += line;
    pos = end;
  }
  return out;
}

// Holds an unstarted platform wired to a recording application; the tests start it themselves,
// after changing what they need. Without use_fake_gpu() the start leaves the GPU cell empty, and
// several tests rely on that. `app` is declared before `platform`, which keeps a raw pointer to
// it, so the platform is destroyed first.
class WindowStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    QUODA_REQUIRE_DISPLAY();
    platform.app = &app;
    platform.show_error = [this](std::string_view m) { shown_errors.emplace_back(m); };
    // A fixed answer keeps the tests independent of whether the display really gives the window
    // focus.
    platform.focus_probe = [] { return true; };
  }
  // Makes `gpu_start` hand out fake GPU objects (remembered in `gpus`).
  void use_fake_gpu() {
    // The return type is spelled out because the body returns a unique_ptr to FakeGpu, which has
    // to convert to the expected of a WindowGpu pointer.
    platform.gpu_start = [this](SDL_Window*) -> std::expected<std::unique_ptr<WindowGpu>, std::string> {
      ++gpu_starts;
      auto gpu = std::make_unique<FakeGpu>();
      // Only a borrowed pointer is kept, since ownership goes to the caller. It may be used only
      // while the platform still holds that GPU object.
      gpus.push_back(gpu.get());
      return gpu;
    };
  }

  RecordingApp app;
  Sdl3Platform platform;
  Lines shown_errors;
  std::vector<FakeGpu*> gpus;
  int gpu_starts = 0;
};

TEST_F(WindowStartup, OpensTheWindowWithItsPropertiesAndHints) {
  auto started = sdl3_platform_init(platform);
  ASSERT_TRUE(started) << started.error();
  SDL_Window* w = platform.window_state->window();
  // SDL window changes can complete asynchronously. Waiting for them here keeps the flags, size
  // and position read below from being stale.
  SDL_SyncWindow(w);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Quoda");
  const SDL_WindowFlags flags = SDL_GetWindowFlags(w);
  EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN) << "shown once ready";
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(flags & SDL_WINDOW_HIGH_PIXEL_DENSITY);
  int mw = 0, mh = 0, ww = 0, wh = 0;
  SDL_GetWindowMinimumSize(w, &mw, &mh);
  SDL_GetWindowSize(w, &ww, &wh);
  EXPECT_EQ(mw, 300);
  EXPECT_EQ(mh, 200);
  // Full HD where the screen has room for it; on a smaller screen the
  // window fits it (the test display has no panels: all of it is usable).
  SDL_Rect screen{};
  ASSERT_TRUE(SDL_GetDisplayBounds(SDL_GetPrimaryDisplay(), &screen));
  // The sides are cut independently: a 1280 x 1024 screen expects min(1920, 1280) by min(1080,
  // 1024), so 1280 x 1024.
  EXPECT_EQ(ww, std::min(1920, screen.w));
  EXPECT_EQ(wh, std::min(1080, screen.h));
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  // These four checks together place the whole window inside the screen. They are relative to
  // screen.x and screen.y because a display's origin need not be (0, 0).
  EXPECT_GE(wx, screen.x);
  EXPECT_GE(wy, screen.y);
  EXPECT_LE(wx + ww, screen.x + screen.w);
  EXPECT_LE(wy + wh, screen.y + screen.h);
  struct Hint {
    const char* name;
    const char* value;
  } hints[] = {{SDL_HINT_PEN_TOUCH_EVENTS, "0"},   {SDL_HINT_PEN_MOUSE_EVENTS, "0"},
               {SDL_HINT_MOUSE_TOUCH_EVENTS, "0"}, {SDL_HINT_TOUCH_MOUSE_EVENTS, "0"},
               {SDL_HINT_MAIN_CALLBACK_RATE, "120"}, {SDL_HINT_MAC_SCROLL_MOMENTUM, "1"}};
  for (const Hint& h : hints) {
    // SDL_GetHint gives null for a hint that was never set, which separates a missing hint from
    // one with a wrong value.
    const char* v = SDL_GetHint(h.name);
    ASSERT_NE(v, nullptr) << h.name;
    EXPECT_STREQ(v, h.value) << h.name;
  }
  EXPECT_TRUE(shown_errors.empty());
}

TEST_F(WindowStartup, FirstSizePendingFileFrameAndRenderInOrder) {
  use_fake_gpu();
  app.redraw_each_frame = true;
  platform.pending_file = "/tmp/start.qdx";
  auto started = sdl3_platform_init(platform);
  ASSERT_TRUE(started) << started.error();
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(platform.window_state->window(), &pw, &ph);
  const float scale = SDL_GetWindowDisplayScale(platform.window_state->window());
  // The logical size is pixels divided by scale, rounded before it is multiplied by 256 below.
  // With 1000 pixels at scale 1.5, 666.67 becomes 667 and the expected line carries 170752.
  const int lw = static_cast<int>(std::lround(pw / scale));
  const int lh = static_cast<int>(std::lround(ph / scale));
  // Comparing the whole list checks the order and also that nothing else was called. The size has
  // to come first, so that the file opens and the first frame runs with a known size.
  EXPECT_EQ(app.calls, (Lines{fmt::format("size {}x{} scale {:g}", lw * 256, lh * 256, scale), "open /tmp/start.qdx",
                              "frame", "render"}));
  EXPECT_FALSE(platform.pending_file.has_value());
  // The application asked for a redraw during the frame; the render that followed used the request
  // up.
  EXPECT_FALSE(platform.window_state->redraw_requested);
  ASSERT_EQ(gpus.size(), 1u);
  ASSERT_EQ(gpus[0]->resizes.size(), 1u);
  // The GPU is resized in physical pixels, unlike the application, which was told the logical size
  // and the scale.
  EXPECT_EQ(gpus[0]->resizes[0], std::make_pair(static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)));
  // The pending file went exactly once.
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
  EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), "open /tmp/start.qdx"), 1);
}

// A render needs both a redraw request and a GPU context. Each row takes one of the two away; the
// frame step must still run once during start-up.
TEST_F(WindowStartup, NoRenderWithoutARedrawRequestOrAGpuContext) {
  struct Row {
    const char* name;
    bool gpu;
    bool redraw;
  } rows[] = {{"GPU, no redraw request", true, false}, {"redraw request, no GPU", false, true}};
  for (const Row& r : rows) {
    // A fresh platform and application per row keep the counters and the GPU cell of one row out
    // of the next.
    Sdl3Platform p;
    RecordingApp a;
    p.app = &a;
    p.show_error = [](std::string_view) {};
    if (r.gpu) {
      p.gpu_start = [](SDL_Window*) -> std::expected<std::unique_ptr<WindowGpu>, std::string> {
        return std::make_unique<FakeGpu>();
      };
    }
    a.redraw_each_frame = r.redraw;
    ASSERT_TRUE(sdl3_platform_init(p)) << r.name;
    EXPECT_EQ(a.renders, 0) << r.name;
    EXPECT_EQ(a.frames, 1) << r.name;
  }
}

TEST_F(WindowStartup, FailuresAreShownReturnedAndLeaveNoWindow) {
  const std::string gpu_error = "Required GPU features not supported.\n\nMissing features: float32-filterable";
  struct Row {
    const char* name;
    // A std::string can carry the embedded NUL. The row passes the length 6 explicitly, since
    // construction from a plain C string would stop after "Quo"; those three characters fill
    // positions 0 to 2, hence "position: 3" in the message.
    std::string title;
    bool gpu_fails;
    std::string expected;
  } rows[] = {
      {"GPU start-up refused", "Quoda", true, gpu_error},
      {"title with a NUL byte", std::string("Quo\0da", 6), false,
       "Invalid window title: nul byte found in provided data at position: 3"},
  };
  for (const Row& r : rows) {
    // The fixture's own platform stays unstarted in this test. SDL_WasInit below answers for the
    // whole process, so another live window state would keep video initialised and spoil the
    // check.
    Sdl3Platform p;
    RecordingApp a;
    Lines shown;
    p.app = &a;
    p.title = r.title;
    p.show_error = [&shown](std::string_view m) { shown.emplace_back(m); };
    if (r.gpu_fails) {
      p.gpu_start = [&](SDL_Window*) -> std::expected<std::unique_ptr<WindowGpu>, std::string> {
        return std::unexpected(gpu_error);
      };
    }
    auto started = sdl3_platform_init(p);
    ASSERT_FALSE(started) << r.name;
    EXPECT_EQ(started.error(), r.expected) << r.name;
    // Comparing with a one-element list requires the message to be shown exactly once, with the
    // same text that the caller gets back.
    EXPECT_EQ(shown, Lines{r.expected}) << r.name;
    EXPECT_EQ(p.window_state, nullptr) << r.name;
    EXPECT_TRUE(a.calls.empty()) << r.name;
    // Everything made so far was released again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << r.name;
  }
}

TEST_F(WindowStartup, IterateRetriesAFailedStartAndReportsIt) {
  platform.title = std::string("a\0b", 3);
  ::testing::internal::CaptureStderr();
  // With no window state yet, the iterate step attempts the start-up itself and turns its error
  // into a Failure result and a line on standard error.
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Failure);
  EXPECT_EQ(own_lines(::testing::internal::GetCapturedStderr()),
            "Failed to initialize SDL3 platform: Invalid window title: nul byte found in provided data at position: 1\n");
  // Only the title changes between the two calls. The second must succeed, so a failed start may
  // not be remembered.
  platform.title = "Quoda";
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
  EXPECT_NE(platform.window_state, nullptr);
}

TEST_F(WindowStartup, ASecondStartReplacesTheWindow) {
  ASSERT_TRUE(sdl3_platform_init(platform));
  // The ID is saved because the window pointer is of no use once the second start has destroyed
  // that window. An ID can still be looked up, and gives null when its window is gone.
  const SDL_WindowID first = SDL_GetWindowID(platform.window_state->window());
  ASSERT_TRUE(sdl3_platform_init(platform));
  const SDL_WindowID second = SDL_GetWindowID(platform.window_state->window());
  EXPECT_NE(first, second);
  EXPECT_EQ(SDL_GetWindowFromID(first), nullptr);
  platform.window_state.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the last window state gives SDL back";
}

TEST_F(WindowStartup, UnknownSystemThemeKeepsTheDarkFlag) {
  // Both starting values are needed: with an unknown theme, a start that always set the flag to
  // one fixed value would pass for that value alone.
  for (bool before : {true, false}) {
    set_system_dark(before);
    Sdl3Platform p;
    p.show_error = [](std::string_view) {};
    ASSERT_TRUE(sdl3_platform_init(p));
    switch (SDL_GetSystemTheme()) {
      case SDL_SYSTEM_THEME_UNKNOWN: EXPECT_EQ(system_dark(), before); break;
      case SDL_SYSTEM_THEME_DARK: EXPECT_TRUE(system_dark()); break;
      case SDL_SYSTEM_THEME_LIGHT: EXPECT_FALSE(system_dark()); break;
    }
  }
  // The flag lives outside the platform object and outlasts it, so the test leaves a definite
  // value for whatever runs next.
  set_system_dark(true);
}

TEST_F(WindowStartup, RenderWaitsWhileTheGpuCellIsBusy) {
  use_fake_gpu();
  ASSERT_TRUE(sdl3_platform_init(platform));
  // Counting restarts here, so a render during start-up could not be mistaken for one made by the
  // iterate steps.
  app.renders = 0;
  {
    // A shared lock is enough to keep an exclusive one out. It is held by the same thread that
    // calls the iterate step, so a step that blocked on the lock would never return; it has to
    // skip the render instead.
    std::shared_lock reader(platform.window_state->gpu()->lock);
    EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
    EXPECT_EQ(app.renders, 0);
    // The request must survive the skipped render, because it is what makes the next step draw
    // once the reader has gone.
    EXPECT_TRUE(platform.window_state->redraw_requested);
  }
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
  EXPECT_EQ(app.renders, 1);
  EXPECT_EQ(app.frames, 3);  // start-up and both iterates ran their frame
}

TEST_F(WindowStartup, LazyGpuCheckFillsAnEmptyCellAndRetriesFailures) {
  ASSERT_TRUE(sdl3_platform_init(platform));
  bool fail = true;
  // Installed only after the start, so the cell is still empty and the iterate step has to fill
  // it. `fail` is captured by reference; flipping it later changes the outcome without a new
  // function.
  platform.gpu_start = [&](SDL_Window*) -> std::expected<std::unique_ptr<WindowGpu>, std::string> {
    ++gpu_starts;
    if (fail) return std::unexpected(std::string("no adapter"));
    return std::make_unique<FakeGpu>();
  };
  app.calls.clear();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
  // The exact comparison proves that "no adapter" is not printed. The tablet hook's notice is the
  // one line expected from this step.
  EXPECT_EQ(own_lines(::testing::internal::GetCapturedStderr()),
            "Native tablet hook unavailable: window has no HWND\n")
      << "GPU failures are silent";
  EXPECT_EQ(gpu_starts, 1);
  EXPECT_FALSE(platform.window_state->gpu()->context);
  fail = false;
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
  EXPECT_EQ(gpu_starts, 2);
  EXPECT_TRUE(platform.window_state->gpu()->context);
  EXPECT_TRUE(platform.gpu_changed);
  // `renders` is not reset in this test, so 1 also means that neither the start-up nor the failed
  // attempt rendered.
  EXPECT_EQ(app.renders, 1) << "the new context renders the frame";
  EXPECT_EQ(sdl3_iterate(platform), AppResult::Continue);
  EXPECT_EQ(gpu_starts, 2) << "a filled cell is left alone";
}

TEST_F(WindowStartup, PlatformServicesCursorClipboardTitle) {
  ASSERT_TRUE(sdl3_platform_init(platform));
  auto& ws = *platform.window_state;
  // Kind 3 is set first so that the refused kind 7 has a value to leave unchanged.
  ws.set_cursor(3);
  EXPECT_EQ(ws.current_cursor, 3);
  ws.set_cursor(7);
  EXPECT_EQ(ws.current_cursor, 3) << "kinds 7 and above do nothing";
  ws.set_window_title("Quoda - scene.qdx");
  EXPECT_STREQ(SDL_GetWindowTitle(ws.window()), "Quoda - scene.qdx");
  // Interface 0 selects WinTab and 1 turns it off. Testing both directions makes the result
  // independent of the earlier setting.
  ws.set_pen_interface(0);
  EXPECT_TRUE(use_wintab());
  ws.set_pen_interface(1);
  EXPECT_FALSE(use_wintab());
  ws.request_redraw();
  EXPECT_TRUE(ws.redraw_requested);
  ws.set_clipboard_text("copied text");
  // A display session may give no clipboard text back, so the content is compared only when there
  // is some.
  if (auto text = ws.clipboard_text()) {
    EXPECT_EQ(*text, "copied text");
  }
}

TEST_F(WindowStartup, AFileDroppedBeforeTheWindowOpensWithTheFirstFrame) {
  // The event carries just a pointer to the path, so the text has to outlive the call that handles
  // it.
  static const char first[] = "/tmp/first.qdx";
  static const char second[] = "/tmp/second.qdx";
  for (const char* path : {first, second}) {
    SDL_Event drop{};
    drop.type = SDL_EVENT_DROP_FILE;
    drop.drop.data = path;
    EXPECT_EQ(sdl3_handle_event(platform, drop), AppResult::Continue);
  }
  // One pending path is kept, not a queue: the second drop overwrites the first, and the first
  // file is never opened.
  EXPECT_EQ(platform.pending_file, std::optional<std::filesystem::path>("/tmp/second.qdx")) << "the later one wins";
  EXPECT_TRUE(app.calls.empty());
  ASSERT_TRUE(sdl3_platform_init(platform));
  // Guards the indexing below. Entry 0 is the size report, so the file opens after it and before
  // the first frame.
  ASSERT_GE(app.calls.size(), 3u);
  EXPECT_EQ(app.calls[1], "open /tmp/second.qdx");
  EXPECT_EQ(app.calls[2], "frame");
}

TEST_F(WindowStartup, FileDialogsWithoutADialogServiceSaySoWithSdlsReason) {
  // No dialog driver SDL knows: as on a system with neither a desktop portal
  // nor zenity, SDL answers at once with an error. The platform hands the
  // reason on instead of waiting forever or passing it off as a cancel.
  ASSERT_TRUE(SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none"));
  ASSERT_TRUE(sdl3_platform_init(platform));
  auto& ws = *platform.window_state;
  // All three dialogs are asked before anything is asserted. A failed ASSERT leaves the test at
  // once and would otherwise skip the hint reset, leaving later tests without a dialog driver.
  const auto picked = ws.pick_files({{"qdx", "glb"}, std::nullopt, true});
  const auto saved = ws.save_file({"Save", "scene.qdx", std::filesystem::path("/tmp")});
  const auto folder = ws.pick_folder({"Export", std::nullopt});
  (void)SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
  // A call that succeeded contributes a null pointer, which the assertion below reports instead of
  // reading an error that is not there.
  for (const std::string* reason : {picked ? nullptr : &picked.error().reason, saved ? nullptr : &saved.error().reason,
                                    folder ? nullptr : &folder.error().reason}) {
    ASSERT_NE(reason, nullptr) << "answered as if a dialog had been shown";
    EXPECT_NE(reason->find("File dialog driver unsupported"), std::string::npos) << *reason;
  }
}

// A platform given file dialogs of its own asks them instead of the system:
// window tests answer the program's dialogs from a script.
TEST_F(WindowStartup, FileDialogsGivenToThePlatformAnswerInsteadOfTheSystem) {
  // Shared ownership lets the test go on scripting and inspecting the dialogs after the platform
  // has received them.
  auto script = std::make_shared<toolkit::testing::ScriptedDialogs>();
  script->answer_save_file(std::filesystem::path("/tmp/chosen.qdx"));
  script->answer_pick_files({std::filesystem::path("/tmp/a.glb")});
  platform.file_dialogs = script;
  ASSERT_TRUE(sdl3_platform_init(platform));
  auto& ws = *platform.window_state;
  EXPECT_EQ(ws.save_file({"Save", "scene.qdx", std::nullopt}).value(),
            std::optional(std::filesystem::path("/tmp/chosen.qdx")));
  EXPECT_EQ(ws.pick_files({{"glb"}, std::nullopt, false}).value(), std::vector<std::filesystem::path>{"/tmp/a.glb"});
  // No folder answer was scripted. That counts as a cancel, a successful result holding no path,
  // whereas an unavailable service is an error.
  EXPECT_EQ(ws.pick_folder({"Export", std::nullopt}).value(), std::nullopt) << "no answer left: cancelled";
  script->make_unavailable("no dialog here");
  EXPECT_EQ(ws.save_file({"Save", "scene.qdx", std::nullopt}).error().reason, "no dialog here");
  // Save, pick, folder and the second save: the request that ended in an error is recorded too.
  ASSERT_EQ(script->dialogs.size(), 4u);
  // Checked with ASSERT because std::get throws when the variant holds another kind of dialog.
  ASSERT_TRUE(std::holds_alternative<core::SaveFileDialog>(script->dialogs[0]));
  EXPECT_EQ(std::get<core::SaveFileDialog>(script->dialogs[0]).default_name, "scene.qdx");
}

TEST_F(WindowStartup, AStartFromAnotherThreadFails) {
  ASSERT_TRUE(sdl3_platform_init(platform));
  Sdl3Platform other;
  Lines shown;
  other.show_error = [&shown](std::string_view m) { shown.emplace_back(m); };
  // A default-constructed expected<void> means success, so the failure seen below can only have
  // been written by the thread.
  std::expected<void, std::string> started;
  // Joining at once makes it fine to read `started` and `shown` here without a lock.
  std::thread([&] { started = sdl3_platform_init(other); }).join();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "The SDL3 platform can only start on the main thread");
  EXPECT_EQ(shown, Lines{started.error()});
  EXPECT_EQ(other.window_state, nullptr);
  EXPECT_NE(platform.window_state, nullptr) << "the running platform is untouched";
}

}  // namespace
}  // namespace toolkit::backend::sdl3
