// A gallery of the toolkit's elements drawn through the real renderer into a
// window under the X server, read back from the window and compared with the
// same tree's shapes drawn on the CPU (toolkit/testing/shape_raster).

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/draw/renderer/layer_shapes.hpp"
#include "toolkit/draw_gpu/window_app.hpp"
#include "toolkit/draw_gpu/window_gpu.hpp"
#include "toolkit/testing/display.hpp"
#include "toolkit/testing/fake_platform.hpp"
#include "toolkit/testing/fake_state.hpp"
#include "toolkit/testing/shape_raster.hpp"
#include "toolkit/testing/test_widgets.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/curve_editor.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/element/text.hpp"
#include "toolkit/widget/element/toggle_button.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "toolkit/widget/property/text_field.hpp"
#include "x11_reader.hpp"

namespace toolkit::widget {
namespace {

using namespace std::chrono_literals;
using testing::px;

// Window size in logical pixels. The test runs at scale 1 and checks that the window has as many
// device pixels, so both pictures can be compared pixel by pixel.
constexpr int kWidth = 360;
constexpr int kHeight = 280;

// Fills in the quit and open hooks with empty bodies, since the test drives every frame itself and
// nothing asks the application to end.
class GalleryApp final : public draw_gpu::WindowApp {
 public:
  using WindowApp::WindowApp;
  void request_quit() override {}
  bool should_quit() const override { return false; }
  void open_file(const std::filesystem::path&) override {}
};

// Raises both the preferred and the minimum size. A height of 0, as given to the fields and the
// toggle button below, leaves the element's own height in force.
core::Node at_size(core::Node n, int w, int h) {
  n.layout.preferred_override = core::LuPair{px(w), px(h)};
  n.layout.min_override = core::LuPair{px(w), px(h)};
  return n;
}

// The gallery: labels (one cut to its width), a two-line text, a button, two
// icons, separators in a styled box, a focused line edit with a selection in
// mixed-direction text, a switch (track and knob), a float number field (its
// fading ruler and value), a curve editor (lines and discs), a toggle button and
// a scroll container clipping its text with soft edges.
core::Layer gallery() {
  return testing::layer_of(
      "ui",
      [] {
        // Nodes and the positions at the end of this function are paired by index, 13 of each, so
        // a node added in the middle needs its position at the same place in that list.
        std::vector<core::Node> v;
        Label title = Label::create("Quoda \xE2\x80\x94 interface gallery");
        title.font = 3;
        v.push_back(core::Node::of<Label>(std::move(title)));
        Label cut = Label::create("A caption too long for its box");
        cut.clip_to_width = true;
        cut.colour = core::StyleSpec{3, 1, {}};
        v.push_back(at_size(core::Node::of<Label>(std::move(cut)), 120, 18));
        core::Node apply = Button::create("Apply", {});
        // `Button::create` returns a finished node, so the style has to be set through the widget
        // it holds.
        static_cast<Button&>(*apply.widget).style = core::StyleSpec{1, 0, {}};  // raised: border and shadow
        v.push_back(at_size(std::move(apply), 90, 28));
        v.push_back(core::Node::of<Icon>(Icon::create("app::document_new", 0)));
        v.push_back(core::Node::of<Icon>(Icon::create("tool::paint", 1)));
        TextElement text = TextElement::create("Two lines\nof text");
        text.h_align = 1;
        v.push_back(core::Node::of<TextElement>(std::move(text)));
        core::Node line = node::separator();
        static_cast<Separator&>(*line.widget).colour = core::StyleSpec{4, 4, {}};
        v.push_back(at_size(core::Node::of<StyledBox>(core::StyleSpec{1, 2, {}}, core::LengthSpec{0, 256})
                                .with_child(std::move(line))
                                .with_child(vertical_separator(5)),
                            120, 50));
        // The literal is split after its first two escapes because a hex escape takes in every hex
        // digit that follows, and the "d" of the next part would become one. This is the only node
        // with an id, which is how the test finds it.
        v.push_back(at_size(core::Node::of<TextField>(
                                TextField::create("\xC3\x89" "dition \xD7\x90\xD7\x91\xD7\x92 ok")),
                            220, 0)
                        .with_id("field"));
        Switch on;
        on.record.value = true;
        v.push_back(core::Node::of<Switch>(std::move(on)));
        NumberField<float> drag;
        drag.record.value = 0.25f;
        v.push_back(at_size(core::Node::of<NumberField<float>>(std::move(drag)), 84, 0));
        CurveEditor curve;
        curve.value.value = CubicCurve{0.1f, 0.2f, 0.8f, 0.7f, 0.3f, 0.9f};
        v.push_back(at_size(core::Node::of<CurveEditor>(std::move(curve)), 110, 90));
        ToggleButton toggle;
        toggle.record.value = true;
        v.push_back(at_size(core::Node::of<ToggleButton>(std::move(toggle)), 60, 0));
        TextElement lines = TextElement::create("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight");
        auto scroll = std::make_unique<ScrollContainer>(std::uint8_t{1});
        // Starts scrolled by 20 pixels, so that the clip runs through the text and not along its
        // natural beginning.
        scroll->scroll.offset.y = -px(20);
        v.push_back(at_size(core::Node(std::move(scroll)).with_child(core::Node::of<TextElement>(std::move(lines))),
                            100, 60));
        return v;
      },
      {{8, 6}, {8, 34}, {140, 30}, {240, 34}, {270, 30}, {8, 64}, {140, 70}, {8, 140}, {280, 76}, {268, 140},
       {8, 180}, {140, 190}, {230, 190}});
}

class WindowGallery : public ::testing::Test {
 protected:
  void SetUp() override {
    QUODA_REQUIRE_DISPLAY();
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("gallery", kWidth, kHeight, SDL_WINDOW_VULKAN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_ShowWindow(window_);
    // Waits until the window system has dealt with the show request, so that the test measures and
    // reads a window that is already up.
    SDL_SyncWindow(window_);
  }
  // The order matters: the app gives up its GPU resources while the GPU object still exists, and
  // the window goes only after both. Messages are reported last, so that any raised during
  // teardown also fail the test. The null checks cover a test that stopped before creating the app
  // or the window.
  ~WindowGallery() override {
    if (app_) app_->release_gpu_resources();
    gpu_.reset();
    app_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }

  // Moves the clock before each frame, so `frames(4)` covers 200 ms of animation whatever the real
  // speed of the machine.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += 50ms;
      app_->update_ui_frame(platform_);
    }
  }
  // Moves the clock after the event, so that successive events carry different times.
  void input(core::InputEvent e) {
    app_->input(e, platform_);
    now_ += 10ms;
  }

  SDL_Window* window_ = nullptr;
  // Shared with the validation callback, which holds its own reference and so can write to the
  // list for as long as the callback exists.
  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  testing::FakeState state_;
  testing::FakePlatform platform_;
  // The only clock the app sees, read through the lambda given to its constructor; it moves only
  // in `frames` and `input`.
  trackparser::Instant now_ = trackparser::Instant{} + 100s;
  std::unique_ptr<GalleryApp> app_;
  std::unique_ptr<backend::sdl3::WindowGpu> gpu_;
};

TEST_F(WindowGallery, PresentedPixelsMatchTheShapesDrawnOnTheCpu) {
  // A one pixel read tells whether the window can be read back at all, before the app and the GPU
  // are set up.
  QUODA_REQUIRE_PREREQUISITE(test::read_window_pixels(window_, 1, 1), "an X11 window");
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  ASSERT_EQ(std::pair(pw, ph), std::pair(kWidth, kHeight));

  app_ = std::make_unique<GalleryApp>(state_, [this] { return now_; });
  app_->driver().push_layer(gallery());
  app_->set_scale_and_size(px(kWidth), px(kHeight), 1.0f);
  frames(4);
  // Focus the line edit, then select its first three characters from the start.
  const core::Node* field = nullptr;
  // The other gallery nodes have no id and keep a hash of 0, so the one that differs is the line
  // edit.
  for (const core::Node& n : app_->driver().layers()[0].root->children) {
    if (n.id_hash != 0) field = &n;
  }
  ASSERT_NE(field, nullptr);
  // Centre of the field, turned from 1/256 pixel units into pixels: a left edge at 8 and a width
  // of 220 give 118.
  const float fx = (field->layout.absolute.x + field->layout.size.x / 2) / 256.0f;
  const float fy = (field->layout.absolute.y + field->layout.size.y / 2) / 256.0f;
  core::PointerInput p;
  p.x = fx, p.y = fy, p.pressure = 1, p.phase = 0;
  input(p);
  // The same point with phase 3 and no pressure lifts the pointer, completing the tap that gives
  // the field the focus.
  p.phase = 3, p.pressure = 0;
  input(p);
  // The tap puts the caret wherever it landed, so Home brings it to the start first. The flag set
  // on the Right keys makes each step extend the selection instead of only moving the caret.
  input(core::KeyInput{core::key::kHome, false, false, false, false});
  for (int i = 0; i < 3; ++i) input(core::KeyInput{core::key::kRight, false, true, false, false});
  // Gives transitions begun by the input 500 ms to run. The clock stands still from here on, so
  // the repeated renders below show the same state as the shapes collected for the CPU picture.
  frames(10);

  draw_gpu::GpuStartOptions options;
  options.validation = true;
  // A local copy of the pointer, so that the callback captures the list itself and not the
  // fixture.
  auto messages = messages_;
  options.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
  options.report = [](std::string_view) {};
  auto started = draw_gpu::make_sdl3_gpu_start(options)(window_);
  ASSERT_TRUE(started) << started.error();
  gpu_ = std::move(*started);

  // The CPU picture of what the layer presents (its shapes, then its overlay).
  core::Layer& layer = app_->driver().layers()[0];
  const draw::LayerShapes& shapes = draw::layer_shapes(layer);
  // A copy, because the overlay is appended to it; the overlay has to come last to be painted on
  // top, as in the window.
  std::vector<draw::Shape> all = shapes.presented.shapes;
  all.insert(all.end(), shapes.overlay.shapes.begin(), shapes.overlay.shapes.end());
  ASSERT_GT(all.size(), 40u);
  std::size_t glyph_shapes = 0, icon_shapes = 0, lines = 0;
  for (const auto& s : all) {
    // Each comparison adds 0 or 1. Type 3 covers glyphs and icons alike and the atlas index tells
    // them apart, with 0 for text; type 1 is a line.
    glyph_shapes += s.type == 3 && s.atlas_index == 0;
    icon_shapes += s.type == 3 && s.atlas_index != 0;
    lines += s.type == 1;
  }
  EXPECT_GT(glyph_shapes, 30u);
  EXPECT_EQ(icon_shapes, 2u);
  EXPECT_EQ(lines, 2u + 8u + 17u) << "the separators, the ruler's ticks and the curve editor's segments and tangents";
  core::resources::TextResources& text = *app_->driver().resources().text();
  const testing::AtlasTexel atlas = [&text](std::uint8_t index, int x, int y) -> std::uint8_t {
    const auto image = text.image(index);
    // Texels outside the atlas count as empty, so sampling at the edge of an image cannot read
    // beyond its buffer.
    if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) return 0;
    return image.texels[static_cast<std::size_t>(y) * image.width + x];
  };
  // The CPU picture starts from this fill, which has to equal the window's background wherever no
  // shape covers it.
  const std::uint32_t clear = app_->driver().theme().style(core::StyleSpec{1, 0, {}}, core::kNormal).fill;
  const testing::CpuFrame expected = testing::raster_shapes(kWidth, kHeight, clear, all, shapes.clip_pages, atlas);

  // The window shows the frame once the presentation has reached the server.
  constexpr int kTolerance = 3;
  int worst = 0, worst_x = 0, worst_y = 0;
  std::size_t off = 0;
  // Rendering again covers a frame that has not reached the server yet: up to 40 attempts with 25
  // ms between them, about a second in all, ending at the first match.
  for (int attempt = 0; attempt < 40; ++attempt) {
    app_->render(*gpu_);
    std::this_thread::sleep_for(25ms);
    const auto got = *test::read_window_pixels(window_, kWidth, kHeight);
    ASSERT_EQ(got.size(), expected.pixels.size());
    // Counted afresh for each attempt, so a failure describes the last picture read and not the
    // sum of all attempts.
    worst = 0, off = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto& g = got[static_cast<std::size_t>(y) * kWidth + x];
        const auto e = expected.at(x, y);
        int d = 0;
        // The largest difference over red, green and blue; alpha is left out. Differences of 1, 4
        // and 2 give 4, which is above the tolerance and counts as one pixel off.
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(g[c]) - int(e[c])));
        if (d > kTolerance) ++off;
        if (d > worst) worst = d, worst_x = x, worst_y = y;
      }
    }
    if (off == 0) break;
  }
  EXPECT_EQ(off, 0u) << "pixels off by more than " << kTolerance << "; worst " << worst << " at (" << worst_x << ", "
                     << worst_y << ")";
  // A matching picture must also have come from frames that the app really presented.
  EXPECT_GT(app_->frames_presented(), 0u);
}

}  // namespace
}  // namespace toolkit::widget
