// The core's GPU work inside the window renderer's frame: the toolkit's
// renderer, drawing offscreen with the validation layers on, runs the
// preparation with its own encoder (the environment is processed in the
// first frame) and the release when it drops its GPU objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/viewport/render_hooks.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace core::state::viewport {
namespace {

// Runs the toolkit's renderer on a 16 x 16 offscreen target with RenderHooks attached. Validation
// messages are collected during the test and turned into failures only at the end.
class GpuRenderHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit::draw_gpu::GpuStartOptions options;
    options.validation = true;
    // The callback captures its own shared pointer, so the log stays alive for as long as the
    // context may still report into it.
    auto messages = messages_;
    options.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
    options.report = [](std::string_view) {};
    auto ctx = toolkit::draw_gpu::gpu_start_offscreen(16, 16, gfx::TextureFormat::Rgba8Unorm, options);
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::make_unique<toolkit::draw_gpu::GpuContext>(std::move(*ctx));
    served_.emplace();
    hooks_ = std::make_unique<RenderHooks>(render_, model_, served_->library);
  }

  // Teardown order matters: the hooks were built on render_, model_ and the served library, so
  // they go before those are reset, and the context goes last because the GPU objects were made
  // from it.
  ~GpuRenderHooks() override {
    renderer_.reset();
    hooks_.reset();
    render_ = {};
    served_.reset();
    ctx_.reset();
    // Read after the context is gone, so messages raised while it is destroyed count as failures
    // too.
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }

  toolkit::draw_gpu::FrameOutcome frame() {
    ::testing::internal::CaptureStdout();
    // The frame has no layers and no application state, which leaves the hooks as the source of
    // the core's work in it.
    const auto outcome = renderer_->render(*ctx_, {{}, nullptr, nullptr, hooks_.get()});
    (void)::testing::internal::GetCapturedStdout();
    // Waits for the submitted GPU work, so each frame is finished before a test inspects or
    // releases resources.
    EXPECT_TRUE(ctx_->device.poll(true));
    return outcome;
  }

  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<toolkit::draw_gpu::GpuContext> ctx_;
  model::Model model_ = model::Model::make_empty();
  // The test plays the thumbnail service thread.
  std::optional<asset::fixture::HandServedLibrary> served_;
  RenderState render_;
  std::unique_ptr<RenderHooks> hooks_;
  std::unique_ptr<toolkit::draw_gpu::ShapeRenderer> renderer_ = std::make_unique<toolkit::draw_gpu::ShapeRenderer>();
};

// Renders, releases and renders again: the second frame must rebuild everything.
TEST_F(GpuRenderHooks, TheWindowFramePreparesAndReleasesTheCoresResources) {
  EXPECT_EQ(frame(), toolkit::draw_gpu::FrameOutcome::Rendered);
  EXPECT_TRUE(render_.renderer.borrow()->has_value());
  EXPECT_TRUE(render_.environment.processed);

  // The release must also clear the processed flag. If it stayed set with the GPU data gone, the
  // next frame would have no reason to process the environment again.
  renderer_->release_gpu_resources({}, hooks_.get());
  EXPECT_FALSE(render_.renderer.borrow()->has_value());
  EXPECT_FALSE(render_.environment.gpu.borrow()->has_value());
  EXPECT_FALSE(render_.environment.processed);

  EXPECT_EQ(frame(), toolkit::draw_gpu::FrameOutcome::Rendered);
  EXPECT_TRUE(render_.renderer.borrow()->has_value());
  EXPECT_TRUE(render_.environment.processed);
}

}  // namespace
}  // namespace core::state::viewport
