// The toolkit's window application: frames of its layers rendered by the
// renderer, into an offscreen GPU context, read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu_frame_fixture.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/draw_gpu/window_app.hpp"
#include "toolkit/draw_gpu/window_gpu.hpp"
#include "toolkit/testing/fake_platform.hpp"
#include "toolkit/testing/fake_state.hpp"
#include "toolkit/testing/test_widgets.hpp"

namespace toolkit::draw_gpu {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::px;

// A red square filling its node.
class Swatch : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Swatch>(*this); }
  core::NodeProperties properties(const core::ToolkitContext&) override {
    core::NodeProperties p;
    p.paints = true;
    return p;
  }
  // Coordinates are relative to the node, so the square starts at 0, 0 and takes whatever size the
  // layout gave it.
  void draw(draw::Painter& p, int) const override {
    p.rect(0, 0, p.node().width, p.node().height, core::BoxStyle{core::rgba(255, 0, 0, 255), 0, 0, 0, 0, 0});
  }
};

class TestWindowApp final : public WindowApp {
 public:
  using WindowApp::WindowApp;
  void request_quit() override {}
  bool should_quit() const override { return false; }
  void open_file(const std::filesystem::path&) override {}
};

// Runs the application on a fake state, a fake platform and a clock that moves by hand. The
// application is built from `state_` and a lambda that reads `now_`, so both are declared before
// it and outlive it.
class GpuWindowApp : public ::testing::Test {
 protected:
  ~GpuWindowApp() override {
    // The application goes first because its renderer holds objects of the windows' devices. The
    // messages are read last, so that those reported while the devices are destroyed also fail the
    // test.
    app_.reset();
    windows_.clear();
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }

  /// A new offscreen context of 32 x 32 on a new device.
  GpuWindow& new_window() {
    GpuStartOptions options;
    options.validation = true;
    // The callback keeps its own share of the list, so the list exists for as long as a context
    // can still report to it.
    auto messages = messages_;
    options.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
    options.report = [](std::string_view) {};
    auto ctx = gpu_start_offscreen(32, 32, gfx::TextureFormat::Rgba8Unorm, options);
    EXPECT_TRUE(ctx) << (ctx ? "" : ctx.error());
    // Held through a pointer so that a reference returned earlier stays valid when the vector
    // grows for the next window.
    windows_.push_back(std::make_unique<GpuWindow>(std::move(*ctx)));
    return *windows_.back();
  }

  /// Runs frames until the layer's shapes have faded in.
  void frames() {
    // Six steps of 100 ms move the clock by 600 ms in total.
    for (int i = 0; i < 6; ++i) {
      now_ += 100ms;
      app_->update_ui_frame(platform_);
    }
  }

  std::array<std::uint8_t, 4> texel(GpuWindow& window, int x, int y) {
    // Reads back the whole target for one texel. Rows are 32 texels wide, so (8, 8) is at index
    // 264.
    const auto texels = testing::read_texture(window.context(), window.context().offscreen_target);
    return texels.at(static_cast<std::size_t>(y) * 32 + x);
  }

  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  toolkit::testing::FakeState state_;
  toolkit::testing::FakePlatform platform_;
  // Starts at 100 s and advances only in frames(), so timing does not depend on how fast the test
  // runs.
  trackparser::Instant now_ = trackparser::Instant{} + 100s;
  std::unique_ptr<TestWindowApp> app_ = std::make_unique<TestWindowApp>(state_, [this] { return now_; });
  std::vector<std::unique_ptr<GpuWindow>> windows_;
};

std::array<std::uint8_t, 4> grey(std::uint8_t g) { return {g, g, g, 255}; }

// A red square at (4, 4), 8 x 8, on the theme's window background; the theme the
// state picks changes the background of the next frame; a context on a new
// device gets the same picture.
TEST_F(GpuWindowApp, RendersItsLayersOnTheThemesBackground) {
  app_->driver().push_layer(toolkit::testing::layer_of("ui", [] {
    std::vector<core::Node> v;
    core::Node n(std::make_unique<Swatch>());
    // Minimum and preferred size are both fixed at 8 x 8, so the square covers x and y from 4 to
    // 11: texel (8, 8) is inside it and (20, 20) outside.
    n.layout.min_override = n.layout.preferred_override = core::LuPair{px(8), px(8)};
    v.push_back(std::move(n));
    return v;
  }, {{4, 4}}));
  // At scale 1 a logical pixel is one texel of the 32 x 32 target.
  app_->set_scale_and_size(px(32), px(32), 1.0f);
  frames();
  GpuWindow& first = new_window();
  app_->render(first);
  EXPECT_EQ(texel(first, 8, 8), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(texel(first, 20, 20), grey(20)) << "the dark theme's window background";
  EXPECT_TRUE(app_->is_dark_theme());

  state_.theme_override = std::make_shared<const core::Theme>(core::Theme::light());
  // The override is picked up by the frame update, not by render(), so the frames must run before
  // the check.
  frames();
  EXPECT_FALSE(app_->is_dark_theme());
  app_->render(first);
  EXPECT_EQ(texel(first, 20, 20), grey(240)) << "the light theme's window background";

  // The first window is still alive, so the second has a different device. No frame update runs in
  // between: render() has to build the picture again from the same layers.
  GpuWindow& second = new_window();
  app_->render(second);
  EXPECT_EQ(texel(second, 8, 8), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(texel(second, 20, 20), grey(240));
  EXPECT_EQ(app_->frames_presented(), 0u) << "offscreen frames are rendered, not presented";
}

}  // namespace
}  // namespace toolkit::draw_gpu
