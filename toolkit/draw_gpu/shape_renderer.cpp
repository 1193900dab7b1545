/*
 * Draws one frame of layered interface shapes through the GPU and hands the image to the window's
 * surface or leaves it in an offscreen target. A frame runs in a fixed order: get an image, upload
 * resources and shape storage, make missing pipelines, let draw callbacks prepare, then record one
 * render pass and submit it. Pipelines, layouts and per-layer storage persist between frames and
 * are made when first needed, so later steps lean on what earlier steps left in the members.
 * Surface trouble is noted as flags on the context, which the next frame's image acquisition acts
 * on.
 */
#include "toolkit/draw_gpu/shape_renderer.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <algorithm>

#include "gfx/device.hpp"
#include "gfx/surface.hpp"
#include "shaders/shape.frag.spv.h"
#include "shaders/shape.vert.spv.h"
#include "shaders/texture.frag.spv.h"
#include "shaders/texture.vert.spv.h"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/draw/layer_painter.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::draw_gpu {
namespace {

// Unwraps a creation result or ends the program with the object's name and the device's message.
// The dereference after the check relies on `core::fatal` not returning.
template <class T>
T require(std::expected<T, gfx::Error> made, std::string_view what) {
  if (!made) core::fatal(fmt::format("{} could not be created: {}", what, made.error().message));
  return std::move(*made);
}

}  // namespace

// `InvalidValue` has no case of its own and is reported as "Validation", although `acquire` treats
// it like an outdated surface.
std::string_view surface_outcome_name(gfx::ErrorKind kind) {
  switch (kind) {
    case gfx::ErrorKind::Timeout:
      return "Timeout";
    case gfx::ErrorKind::SurfaceOutdated:
      return "Outdated";
    case gfx::ErrorKind::SurfaceLost:
      return "Lost";
    default:
      return "Validation";
  }
}

namespace {

void report_surface_failure(std::string_view name) {
  core::print_line(core::Stream::Err, "Failed to get surface texture: " + std::string(name));
}

/// The image of one frame: the surface image, or the offscreen target.
struct FrameImage {
  // For a window frame this is the texture of `surface_texture`; an empty `surface_texture` marks
  // an offscreen frame, and `render` uses that to decide whether there is anything to present.
  gfx::Texture texture;
  std::optional<gfx::SurfaceTexture> surface_texture;
};

// A surface that was outdated or suboptimal is configured again before the
// next image is taken, so a resize the platform missed never leaves the
// window blank for good; a lost surface is made again from the window.
std::optional<FrameImage> acquire(GpuContext& ctx) {
  // The offscreen target is used when there is neither a window nor a surface. A window whose
  // surface is gone goes on to the recovery path below instead.
  if (ctx.window == nullptr && !ctx.has_surface()) return FrameImage{ctx.offscreen_target, std::nullopt};
  if (ctx.surface_needs_configure || ctx.surface_lost) ctx.configure_surface_again();
  // Tested after the attempt to configure, so a surface that could not be brought back skips this
  // frame; a flag still set makes the next frame try again.
  if (ctx.surface_lost || !ctx.has_surface()) {
    report_surface_failure("Lost");
    return std::nullopt;
  }
  auto image = ctx.surface.get_current_texture();
  if (!image) {
    const gfx::ErrorKind kind = image.error().kind;
    report_surface_failure(surface_outcome_name(kind));
    if (kind == gfx::ErrorKind::SurfaceOutdated || kind == gfx::ErrorKind::InvalidValue) {
      ctx.surface_needs_configure = true;
    }
    // A timeout sets neither flag: the next frame simply asks for an image again.
    if (kind == gfx::ErrorKind::SurfaceLost) ctx.surface_lost = true;
    return std::nullopt;
  }
  // A suboptimal image is still drawn and presented; configuring waits until the next frame,
  // before another image is taken.
  if (image->is_suboptimal()) ctx.surface_needs_configure = true;
  // Taken out first, because the surface image is moved into the result on the next line.
  gfx::Texture texture = image->texture();
  return FrameImage{texture, std::move(*image)};
}

gfx::Color clear_color(const core::Theme* theme) {
  const core::Theme fallback = core::Theme::dark();
  const core::Theme& t = theme != nullptr ? *theme : fallback;
  const std::uint32_t fill = t.style(core::StyleSpec{1, 0, {}}, core::kNormal).fill;
  auto channel = [fill](int i) { return static_cast<double>((fill >> (8 * i)) & 0xFFu) / 255.0; };
  return {channel(0), channel(1), channel(2), channel(3)};
}

// Builds a pipeline with a single colour target in the surface configuration's format.
// Premultiplied blending adds the fragment colour as it is, so the shaders must output colour
// already multiplied by alpha. The format is fixed at creation, and the renderer keeps its
// pipelines until `release_gpu_resources`.
gfx::RenderPipeline make_pipeline(const GpuContext& ctx, std::string_view label, const gfx::PipelineLayout& layout,
                                  std::span<const std::uint32_t> vertex_spv, std::span<const std::uint32_t> fragment_spv,
                                  std::string_view shader_label) {
  gfx::ShaderModule vertex = require(ctx.device.create_shader_module({shader_label, vertex_spv}), shader_label);
  gfx::ShaderModule fragment = require(ctx.device.create_shader_module({shader_label, fragment_spv}), shader_label);
  gfx::RenderPipelineDescriptor descriptor;
  descriptor.label = label;
  descriptor.layout = layout;
  descriptor.vertex = {vertex, "main", {}};
  descriptor.fragment = gfx::FragmentState{
      fragment, "main", {{ctx.surface_config.format, gfx::BlendState::premultiplied_alpha_blending(), gfx::kColorWritesAll}}};
  return require(ctx.device.create_render_pipeline(descriptor), label);
}

// Overlay shapes are numbered after the presented ones: 5 presented and 2 overlay shapes give 7
// instances, with the overlay at 5 and 6.
std::uint64_t shape_count(const draw::LayerShapes& shapes) {
  return shapes.presented.shapes.size() + shapes.overlay.shapes.size();
}

}  // namespace

void ShapeRenderer::upload_layers(GpuContext& ctx, gfx::CommandEncoder& encoder, std::span<core::Layer> layers) {
  // Indexing `storage_` adds an entry for a new layer, so after this loop each current id is
  // present. With unique layer ids, a larger map therefore means stale entries: 3 entries for 2
  // layers leave one to erase.
  for (core::Layer& layer : layers) upload_shapes(draw::layer_shapes(layer), storage_[layer.id()], ctx, encoder);
  // Storage of layers that are gone goes with them (a linear scan: there
  // are only a handful of layers).
  if (storage_.size() > layers.size()) {
    std::erase_if(storage_, [layers](const auto& entry) {
      return std::none_of(layers.begin(), layers.end(),
                          [&entry](const core::Layer& layer) { return layer.id() == entry.first; });
    });
  }
}

// Makes whichever pipeline is missing. The shape pipeline comes first because its branch also
// creates `viewport_layout_`, which the texture pipeline shares. The first drawn layer's buffer
// layout serves for group 1 of both, so the bind groups of the other layers must be compatible
// with it.
void ShapeRenderer::create_pipelines(const GpuContext& ctx, const LayerGpuStorage& first_layer) {
  if (!shape_pipeline_) {
    const gfx::BindGroupLayout* glyph_layout = resources_.glyph_bind_group_layout();
    if (glyph_layout == nullptr) {
      core::print_line(core::Stream::Err,
                                "Cannot create shape pipeline: glyph bind group layout is None.");
    } else {
      if (!first_layer.layout.is_valid()) core::fatal("None shape buffer bind group layout.");
      viewport_layout_ = require(
          ctx.device.create_bind_group_layout(
              {"toolkit::draw::renderer::shape::viewport_uniform_layout",
               {{0, gfx::ShaderStage::Vertex | gfx::ShaderStage::Fragment,
                 gfx::BufferBindingLayout{gfx::BufferBindingType::Uniform}}}}),
          "viewport uniform layout");
      // The position in this list is the group number used while drawing: 0 viewport, 1 the
      // layer's shapes, 2 glyphs. The texture pipeline keeps 0 and 1 and puts its texture and
      // sampler at 2.
      gfx::PipelineLayout layout = require(
          ctx.device.create_pipeline_layout({"toolkit::draw::renderer::shape::pipeline_layout",
                                             {*viewport_layout_, first_layer.layout, *glyph_layout}}),
          "shape pipeline layout");
      shape_pipeline_ = make_pipeline(ctx, "toolkit::draw::renderer::shape::pipeline", layout, shape_vert_spv,
                                      shape_frag_spv, "toolkit::draw::renderer::shape::shader");
    }
  }
  if (!texture_pipeline_) {
    if (!viewport_layout_) core::fatal("Shape pipeline must be created before texture pipeline");
    if (!first_layer.layout.is_valid()) core::fatal("Shape buffer bind group layout is None.");
    texture_layout_ = require(
        ctx.device.create_bind_group_layout(
            {"toolkit::draw::renderer::texture::bind_group_layout",
             {{0, gfx::ShaderStage::Fragment,
               gfx::TextureBindingLayout{gfx::TextureSampleType::Float, gfx::TextureViewDimension::D2, false}},
              {1, gfx::ShaderStage::Fragment, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}}),
        "texture bind group layout");
    gfx::PipelineLayout layout = require(
        ctx.device.create_pipeline_layout({"toolkit::draw::renderer::texture::pipeline_layout",
                                           {*viewport_layout_, first_layer.layout, *texture_layout_}}),
        "texture pipeline layout");
    texture_pipeline_ = make_pipeline(ctx, "toolkit::draw::renderer::texture::pipeline", layout, texture_vert_spv,
                                      texture_frag_spv, "toolkit::draw::renderer::texture::shader");
  }
}

// Draws the half-open instance range from `from` to `to`, six vertices per instance: 3 to 7 draws
// four instances starting at 3. Pipeline and groups are set again on each call because a draw
// event in between may have replaced them. Callers must ensure that the pipeline, viewport bind
// group and glyph bind group exist.
void ShapeRenderer::draw_shapes(gfx::RenderPass& pass, const LayerGpuStorage& storage, std::uint64_t layer,
                                std::uint32_t from, std::uint32_t to) {
  // Also keeps the unsigned `to - from` from wrapping when two events share one shape index.
  if (to <= from) return;
  pass.set_pipeline(*shape_pipeline_);
  pass.set_bind_group(0, *shape_bind_group_);
  pass.set_bind_group(1, storage.bind_group);
  pass.set_bind_group(2, *resources_.glyph_bind_group());
  pass.draw(6, to - from, 0, from);
  draws_.push_back({DrawRecord::Kind::Shapes, layer, from, to - from});
}

// Draws a layer in shape order, breaking the instanced run at each draw event; `u` is the first
// instance not yet handled. With 8 shapes and events at 2 and 5 it draws 0 to 1, event 2, 3 to 4,
// event 5, then 6 to 7. This needs events sorted by shape index, since a lower index later would
// move `u` back and repeat shapes.
void ShapeRenderer::draw_layer(gfx::RenderPass& pass, core::Layer& layer, core::AppState* state) {
  if (resources_.glyph_bind_group() == nullptr) return;
  draw::LayerShapes& shapes = draw::layer_shapes(layer);
  const LayerGpuStorage& storage = storage_[layer.id()];
  const std::uint64_t id = layer.id();
  const auto n = static_cast<std::uint32_t>(shape_count(shapes));
  const std::vector<draw::DrawEvent>& events = shapes.presented.draw_events;
  if (events.empty()) {
    if (storage.bind_group.is_valid() && shape_pipeline_) draw_shapes(pass, storage, id, 0, n);
    return;
  }
  if (!storage.bind_group.is_valid()) return;
  std::uint32_t u = 0;
  for (const draw::DrawEvent& event : events) {
    const auto a = static_cast<std::uint32_t>(event.shape_index);
    if (u != a) {
      if (!shape_pipeline_) return;
      draw_shapes(pass, storage, id, u, a);
    }
    draw::DrawContext dc{state, &resources_, nullptr, std::nullopt};
    if (event.kind == static_cast<std::uint64_t>(draw::DrawEventKind::Direct)) {
      // Colour charts are drawn here: the chart callback lives below this
      // module and carries only its pipeline selector.
      if (const auto* chart = dynamic_cast<const draw::ChartSelectorCallback*>(event.callback.get())) {
        // The selected chart draws the event's own shape as one instance, with `a` as first
        // instance. If the pipeline or viewport group is null, nothing is drawn for that shape.
        const gfx::RenderPipeline* pipeline = resources_.chart_pipeline(chart->selector());
        const gfx::BindGroup* viewport_group = resources_.chart_viewport_bind_group();
        if (pipeline != nullptr && viewport_group != nullptr) {
          pass.set_pipeline(*pipeline);
          pass.set_bind_group(0, *viewport_group);
          pass.set_bind_group(1, storage.bind_group);
          pass.draw(6, 1, 0, a);
          draws_.push_back({DrawRecord::Kind::Chart, id, a, 1});
        }
      } else if (event.callback) {
        // The pass is handed over for this kind alone. Group 1 is bound beforehand; the pipeline
        // and other groups are up to the callback.
        dc.pass = &pass;
        pass.set_bind_group(1, storage.bind_group);
        event.callback->draw(dc, a);
        draws_.push_back({DrawRecord::Kind::Direct, id, a, 1});
      }
    } else if (event.callback) {
      // Here the callback gets no pass; it answers through `dc.texture`, and leaving that empty
      // draws nothing.
      event.callback->draw(dc, a);
      if (dc.texture) {
        if (!texture_pipeline_) return;
        pass.set_pipeline(*texture_pipeline_);
        pass.set_bind_group(0, *shape_bind_group_);
        pass.set_bind_group(1, storage.bind_group);
        pass.set_bind_group(2, *dc.texture);
        pass.draw(6, 1, 0, a);
        draws_.push_back({DrawRecord::Kind::Texture, id, a, 1});
      }
    }
    // The event's shape counts as handled even if its callback drew nothing, so the shape pipeline
    // does not draw it as an ordinary shape.
    u = a + 1;
  }
  // The rest after the last event, which includes the overlay shapes.
  if (u < n && shape_pipeline_) draw_shapes(pass, storage, id, u, n);
}

FrameOutcome ShapeRenderer::render(GpuContext& ctx, const FrameInput& frame) {
  ctx.staging->recall();
  // Taken before anything is recorded or cleared, so a skipped frame leaves `last_draws`
  // describing the last frame that was rendered.
  std::optional<FrameImage> image = acquire(ctx);
  if (!image) return FrameOutcome::Skipped;
  draws_.clear();
  gfx::CommandEncoder encoder =
      require(ctx.device.create_command_encoder({"toolkit::core::application::frame_encoder"}), "frame encoder");
  // Must come before `create_pipelines`, which needs the glyph layout and the layers' buffer
  // layouts made here.
  prepare_gpu_resources(ctx, encoder, frame);

  // Kept between frames so steady frames allocate nothing.
  std::vector<core::Layer*>& drawn = drawn_;
  // The pointers refer to the caller's borrowed layers, so those from the previous frame must be
  // dropped before use.
  drawn.clear();
  for (core::Layer& layer : frame.layers) {
    if (shape_count(draw::layer_shapes(layer)) > 0) drawn.push_back(&layer);
  }
  if (!drawn.empty()) create_pipelines(ctx, storage_[drawn.front()->id()]);
  // Made once and kept until release, so it stays tied to the viewport buffer of that moment;
  // replacing that buffer calls for a release first.
  if (viewport_layout_ && !shape_bind_group_) {
    shape_bind_group_ = require(ctx.device.create_bind_group({"toolkit::draw::renderer::shape::bind_group",
                                                              *viewport_layout_,
                                                              {{0, gfx::BufferBinding{ctx.viewport.buffer}}}}),
                                "shape bind group");
  }
  for (core::Layer* layer : drawn) {
    draw::LayerShapes& shapes = draw::layer_shapes(*layer);
    for (const draw::DrawEvent& event : shapes.presented.draw_events) {
      // Checked against the presented shapes alone, because the event's shape is looked up there;
      // an index reaching into the overlay ends the program.
      if (event.shape_index >= shapes.presented.shapes.size()) core::fatal("Draw event outside its layer's shapes");
      if (!event.callback) continue;
      draw::DrawPrepareContext pc{frame.state, &resources_, &ctx, &encoder};
      event.callback->prepare(pc, shapes.presented.shapes[event.shape_index]);
    }
  }
  // Resources, layers, core and callbacks may all have staged uploads by now, so the pool is
  // closed after the last of them and before submission.
  ctx.staging->finish();

  gfx::TextureView view = require(image->texture.create_view(), "surface view");
  {
    // Begun even when no layer has shapes, so an empty frame still shows the background colour.
    gfx::RenderPass pass = encoder.begin_render_pass(
        {"toolkit::draw::renderer::shape::render_pass",
         {{view, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, clear_color(frame.theme)}},
         std::nullopt});
    if (!drawn.empty() && shape_bind_group_) {
      for (core::Layer* layer : drawn) draw_layer(pass, *layer, frame.state);
    }
    pass.end();
  }
  (void)ctx.queue.submit(encoder.finish());
  ++ctx.frames_since_resize;
  if (!image->surface_texture) return FrameOutcome::Rendered;
  // A failed present still counts as `Presented`; the flags set here make the next `acquire`
  // configure or remake the surface.
  if (auto presented = image->surface_texture->present(); !presented) {
    if (presented.error().kind == gfx::ErrorKind::SurfaceLost) {
      ctx.surface_lost = true;
    } else {
      ctx.surface_needs_configure = true;
    }
  }
  return FrameOutcome::Presented;
}

void ShapeRenderer::release_gpu_resources(std::span<core::Layer> layers, CoreGpuHooks* core) {
  resources_.release();
  shape_pipeline_.reset();
  texture_pipeline_.reset();
  texture_layout_.reset();
  shape_bind_group_.reset();
  // Reset together with the shape pipeline, since `create_pipelines` makes this layout again only
  // when that pipeline is missing.
  viewport_layout_.reset();
  storage_.clear();
  // With the buffers gone, uploading just later changes would leave the new ones incomplete, hence
  // the mark for a full upload.
  for (core::Layer& layer : layers) draw::mark_gpu_released(draw::layer_shapes(layer));
  if (core != nullptr) core->release_gpu_resources();
}

void ShapeRenderer::prepare_gpu_resources(GpuContext& ctx, gfx::CommandEncoder& encoder, const FrameInput& frame) {
  resources_.prepare(ctx, encoder);
  upload_layers(ctx, encoder, frame.layers);
  // Runs for frames without any shapes too, as this step does not depend on what the layers hold.
  if (frame.core != nullptr) frame.core->prepare_gpu_resources(ctx, encoder);
}

}  // namespace toolkit::draw_gpu
