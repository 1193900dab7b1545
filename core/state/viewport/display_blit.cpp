/*
 * Turns rendered surfaces into g-buffer texels in two stages: a GPU pass writes, per pixel, a
 * texture set and a UV into the viewport's pick map, and a CPU pass samples the layers at those
 * UVs. `render_display_blit` drives both for each panel: tool changes join the recompute list,
 * buffers are resized if the render size changed, the pick map is redrawn on a full refresh, and
 * the queued rectangles are composed and passed on to the upload list. The order matters, because
 * composing reads the pick map and both buffers must already have the blit size. A pick map stays
 * valid across calls, so a paint change costs only the CPU stage.
 */
#include "core/state/viewport/display_blit.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "camera/projection.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/pipeline_states.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/framing.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "shaders/display_blit.frag.spv.h"
#include "shaders/display_blit.vert.spv.h"
#include "toolkit/core/diagnostics.hpp"

// Sections: texels; the pick render; the blit.
namespace core::state::viewport {

using model::TextureSetDisplayMode;
using model::layer::LayerStackEntry;
using model::layer::LayerStackView;

// The GPU objects that the pick render reuses between calls. A viewport's `blit_pipeline` slot
// holds one; `render_pick_map` fills it on first use through `make_pipeline`.
struct DisplayBlitPipeline {
  gfx::ShaderModule vertex;
  gfx::ShaderModule fragment;
  gfx::BindGroupLayout camera_layout;
  gfx::PipelineLayout pipeline_layout;
  gfx::RenderPipeline pipeline;
};

// ---------------------------------------------------------------------------
// Texels

GBufferTexel encode_gbuffer_texel(const mathlib::Vec4& color, float metalness, float roughness, float bump) {
  // Clamping comes before the cast because converting an out-of-range float to an integer is
  // undefined. The cast truncates: 0.5 gives 32767.5 and is stored as 32767, while 1.0 gives
  // 65535.
  auto u16 = [](float c) { return static_cast<std::uint16_t>(std::clamp(c * 65535.0f, 0.0f, 65535.0f)); };
  auto u8 = [](float c) { return static_cast<std::uint8_t>(std::clamp(c * 255.0f, 0.0f, 255.0f)); };
  GBufferTexel t;
  t.color = {u16(color.x), u16(color.y), u16(color.z), u16(color.w)};
  t.metalness = u8(metalness);
  t.roughness = u8(roughness);
  t.bump = u8(bump);
  return t;
}

std::string format_duration(std::uint64_t ns) {
  // Prints three decimals, then strips zeros from the end and a dot left bare: 1500000 ns becomes
  // "1.500", then "1.5ms". The dot stops the stripping, so "1000.000" ends as "1000" and keeps its
  // whole-number zeros.
  auto trimmed = [](double v, const char* unit) {
    std::string s = fmt::format("{:.3f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s + unit;
  };
  // The unit is chosen on the integer count, before rounding. So 999999999 ns is still below a
  // second and prints as "1000ms", not "1s".
  if (ns >= 1000000000ull) return trimmed(static_cast<double>(ns) / 1e9, "s");
  if (ns >= 1000000ull) return trimmed(static_cast<double>(ns) / 1e6, "ms");
  if (ns >= 1000ull) return trimmed(static_cast<double>(ns) / 1e3, "µs");
  return std::to_string(ns) + "ns";
}

void compose_gbuffer_texels(std::span<const PickTexel> pick_map, std::span<GBufferTexel> texels, std::int32_t width,
                            std::int32_t height, RefreshRect rect, std::span<const model::TextureSet> texture_sets,
                            const model::Model& model, const std::optional<ToolPreview>& preview) {
  // `rect` is a by-value parameter that outlives the call, so a span of one over it is valid.
  compose_gbuffer_texels(pick_map, texels, width, height, std::span<const RefreshRect>(&rect, 1), texture_sets, model,
                         preview);
}

void compose_gbuffer_texels(std::span<const PickTexel> pick_map, std::span<GBufferTexel> texels, std::int32_t width,
                            std::int32_t height, std::span<const RefreshRect> rects,
                            std::span<const model::TextureSet> texture_sets, const model::Model& model,
                            const std::optional<ToolPreview>& preview) {
  if (width <= 0 || height <= 0) return;
  // Both buffers are indexed by y x width + x without further checks below, so buffers that are
  // too small end the call here with nothing written.
  if (pick_map.size() < std::size_t(width) * std::size_t(height) || texels.size() < pick_map.size()) return;
  // The rows of every rectangle, clipped to the pick map.
  struct RowSpan {
    // One row of one rectangle, with `x1` exclusive. Rows are the unit of work handed to the job
    // pool.
    std::int32_t y, x0, x1;
  };
  std::vector<RowSpan> rows;
  for (const RefreshRect& rect : rects) {
    // The clipping is done in 64 bits so that x + width cannot overflow. With a map 10 wide, a
    // rectangle at x = -5 of width 20 gives x0 = 0 and x1 = min(15, 10) = 10.
    const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0), y0 = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, height);
    // Catches rectangles that are empty or wholly outside in x; for those empty in y the loop
    // below simply does not run.
    if (x0 >= x1) continue;
    for (std::int64_t y = y0; y < y1; ++y)
      rows.push_back({static_cast<std::int32_t>(y), static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1)});
  }
  if (rows.empty()) return;

  // One plan per texture set: a checkerboard under its visible layers.
  std::vector<LayerStackView> plans;
  // Plans keep the order of `texture_sets`, because a pick texel's set index is used directly as
  // an index into them. No set may be skipped here.
  plans.reserve(texture_sets.size());
  for (std::size_t s = 0; s < texture_sets.size(); ++s) {
    const auto& set = texture_sets[s];
    LayerStackView view = LayerStackView::of_texture_set(set);
    // The preview replaces the active layer in this temporary view only; the texture set itself is
    // not changed. Without an active layer there is nothing to replace and the set shows as
    // stored.
    if (preview && preview->texture_set == s && preview->slot && view.active) {
      const auto* layer = view.active->layer;
      const LayerStackEntry slot_entry = LayerStackEntry::of_override(*layer, preview->slot->domain_canvases);
      for (auto& e : view.entries)
        if (e.kind == LayerStackEntry::Kind::Layer && e.layer == layer) e = slot_entry;
      // The view holds the active layer twice, in `entries` and in `active`, so both copies get
      // the preview entry.
      view.active = slot_entry;
    }
    if (set.display_mode == TextureSetDisplayMode::CpuDeferred)
      view.entries.insert(view.entries.begin(), LayerStackEntry::checkerboard());
    plans.push_back(std::move(view));
  }
  // The position in `slots` gives the meaning used below: 0 colour, 1 metalness, 2 roughness, 3
  // bump. An empty slot means that the model has no domain for that use.
  const auto slots = model.domains.find_usage_slots();

  // A stroke's worker may be painting a layer: every set's canvas lock is
  // held shared while the rectangles are read (a worker holds one set's
  // only, so taking them in turn cannot deadlock).
  std::vector<std::shared_lock<const model::CanvasLock>> canvases;
  // The locks live until the function returns, which is after `parallel_for` has finished all
  // rows.
  canvases.reserve(texture_sets.size());
  for (const model::TextureSet& set : texture_sets) canvases.emplace_back(set.canvas_lock);

  // Rows in parallel; within a row, each stretch of pixels that show one
  // texture set is sampled a domain at a time over the whole stretch.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size()), [&](const tbb::blocked_range<std::size_t>& range) {
    // Scratch buffers belong to one task, so tasks share none of them, and they keep their
    // capacity from one stretch to the next.
    std::vector<float> u, v;
    std::array<std::vector<model::layer::Color>, 4> sampled;
    for (std::size_t r = range.begin(); r < range.end(); ++r) {
      const RowSpan row = rows[r];
      const std::size_t base = std::size_t(row.y) * std::size_t(width);
      std::int32_t x = row.x0;
      while (x < row.x1) {
        const auto set = pick_map[base + std::size_t(x)].set();
        // A set removed since the pick map was drawn reads as nothing.
        if (!set || *set >= plans.size()) {
          texels[base + std::size_t(x)] = GBufferTexel{};
          ++x;
          continue;
        }
        // Finds the end of the stretch, exclusive. For sets 2 2 2 5 starting at x = 0, `end`
        // becomes 3, three pixels are sampled together, and the loop goes on at x = 3 with set 5.
        std::int32_t end = x + 1;
        while (end < row.x1 && pick_map[base + std::size_t(end)].set() == set) ++end;
        const std::size_t n = std::size_t(end - x);
        u.resize(n);
        v.resize(n);
        // Element i of `u`, `v` and each sampled vector belongs to pixel x + i of the row.
        for (std::size_t i = 0; i < n; ++i) {
          const mathlib::Vec2 uv = pick_map[base + std::size_t(x) + i].uv();
          u[i] = uv.x;
          v[i] = uv.y;
        }
        for (std::size_t d = 0; d < slots.size(); ++d) {
          // A skipped domain may leave old values in `sampled[d]`, which is why the reads below
          // test the slot again.
          if (!slots[d]) continue;
          sampled[d].resize(n);
          // The stretch's first pixel is passed besides the UVs because a preview's canvases are
          // read by screen pixel, not by UV.
          model::layer::CanvasLayer::sample_uv_points(plans[*set], *slots[d], u, v, x, row.y, sampled[d]);
        }
        for (std::size_t i = 0; i < n; ++i) {
          // Opaque black stands in for a missing colour domain, and zero for the other three.
          mathlib::Vec4 color{0, 0, 0, 1};
          if (slots[0]) color = {sampled[0][i].r, sampled[0][i].g, sampled[0][i].b, sampled[0][i].a};
          const float metalness = slots[1] ? sampled[1][i].r : 0.0f;
          const float roughness = slots[2] ? sampled[2][i].r : 0.0f;
          const float bump = slots[3] ? sampled[3][i].r : 0.0f;
          texels[base + std::size_t(x) + i] = encode_gbuffer_texel(color, metalness, roughness, bump);
        }
        x = end;
      }
    }
  });
}

// ---------------------------------------------------------------------------
// The pick render

namespace {

// Builds the pipeline for the pick pass. Any failure returns null and drops what was made so far;
// the slot then stays empty, so the next render tries again.
std::shared_ptr<DisplayBlitPipeline> make_pipeline(const gfx::Device& device) {
  auto p = std::make_shared<DisplayBlitPipeline>();
  auto vertex = device.create_shader_module({"display_blit::shader", display_blit_vert_spv});
  auto fragment = device.create_shader_module({"display_blit::shader", display_blit_frag_spv});
  if (!vertex || !fragment) return nullptr;
  p->vertex = *vertex;
  p->fragment = *fragment;
  // Binding 0, a uniform buffer seen by the vertex stage, has to match the camera bind group that
  // `render_pick_map` builds.
  auto layout = device.create_bind_group_layout(
      {"display_blit::camera_bind_group_layout",
       {{0, gfx::ShaderStage::Vertex, gfx::BufferBindingLayout{gfx::BufferBindingType::Uniform}}}});
  if (!layout) return nullptr;
  p->camera_layout = *layout;
  auto pipeline_layout = device.create_pipeline_layout({"display_blit::pipeline_layout", {p->camera_layout}});
  if (!pipeline_layout) return nullptr;
  p->pipeline_layout = *pipeline_layout;
  const render::ShaderProgram program{p->vertex, p->fragment, "vs_main", "fs_main"};
  // The same target is listed three times below, matching the three r32uint attachments of the
  // render pass in number and format.
  gfx::ColorTargetState target;
  target.format = gfx::TextureFormat::R32Uint;
  auto pipeline = device.create_render_pipeline(
      render::mesh_pipeline_descriptor("display_blit::pipeline", p->pipeline_layout, program, true, {target, target, target}));
  if (!pipeline) return nullptr;
  p->pipeline = *pipeline;
  return p;
}

// Writes the matrix column by column, so row r, column c lands at c x 4 + r: row 1, column 3 goes
// to element 13.
void store_matrix(const mathlib::Mat4& m, std::array<float, 16>& out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[static_cast<std::size_t>(c * 4 + r)] = m.at(r, c);
}

// How a pick render ended. `Drawn` means the map was read back, `Cleared` that there was no
// surface to draw. `Skipped` and `MapFailed` leave the map as it was, and `MapFailed` is the one
// that makes the caller keep `full_refresh` set.
enum class PickOutcome { Drawn, Cleared, Skipped, MapFailed };

// Renders the pick map of `viewport` from `candidates` and reads it back.
PickOutcome render_pick_map(Viewport& viewport, const std::vector<const model::MeshSurface*>& candidates,
                            const gfx::Device& device, const gfx::Queue& queue, const DisplayBlitInputs& inputs) {
  // The caller has sized `pick_map` to `blit_size`; the read-back loop relies on this when it
  // writes w x h entries.
  const std::int32_t w = viewport.blit_size.x, h = viewport.blit_size.y;
  if (w <= 0 || h <= 0) return PickOutcome::Skipped;
  // With no surfaces the result is known, so the map is filled with default texels and the GPU is
  // not used.
  if (candidates.empty()) {
    std::fill(viewport.pick_map.begin(), viewport.pick_map.end(), PickTexel{});
    return PickOutcome::Cleared;
  }
  // The borrow lasts to the end of the function because `pipeline` refers into the slot.
  auto pipeline_slot = viewport.blit_pipeline.borrow_mut();
  if (!*pipeline_slot) *pipeline_slot = make_pipeline(device);
  if (!*pipeline_slot) return PickOutcome::Skipped;
  const DisplayBlitPipeline& pipeline = **pipeline_slot;
  // Timing starts after the pipeline exists, so building it on first use does not count in the
  // printed duration.
  const auto start = std::chrono::steady_clock::now();

  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  // The packed x and y words and the whole texture-set index, one r32uint
  // target each, read back into one staging buffer one after the other.
  constexpr const char* kLabels[3] = {"display_blit::render_texture", "display_blit::render_texture_y",
                                      "display_blit::render_texture_set"};
  gfx::TextureDescriptor d;
  d.size = {uw, uh, 1};
  d.format = gfx::TextureFormat::R32Uint;
  d.usage = gfx::TextureUsage::CopySrc | gfx::TextureUsage::RenderAttachment;
  std::array<gfx::Texture, 3> targets;
  std::array<gfx::TextureView, 3> views;
  for (int t = 0; t < 3; ++t) {
    d.label = kLabels[t];
    auto made = device.create_texture(d);
    if (!made) return PickOutcome::Skipped;
    auto view = made->create_view();
    if (!view) return PickOutcome::Skipped;
    targets[t] = *made;
    views[t] = *view;
  }
  d.label = "display_blit::depth_texture";
  d.format = gfx::TextureFormat::Depth32Float;
  d.usage = gfx::TextureUsage::RenderAttachment;
  auto depth = device.create_texture(d);
  // Texture-to-buffer copies need rows that are a multiple of 256 bytes. A width of 100 takes 400
  // bytes and is padded to 512; a width of 64 takes exactly 256 and gets no padding.
  const std::uint32_t row = (uw * 4u + 255u) / 256u * 256u;
  // Bytes of one padded target. At 100 x 50 that is 512 x 50 = 25600, so the three targets start
  // at 0, 25600 and 51200 in a buffer of 76800 bytes.
  const std::uint64_t plane = std::uint64_t{row} * uh;
  auto staging = device.create_buffer(
      {"display_blit::staging_buffer", 3 * plane, gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst});
  std::array<float, 16> view_proj{};
  // Depth is reversed, with far at 0, which is why the depth attachment below is cleared to 0.0
  // rather than 1.0.
  store_matrix(camera::reversed_depth_view_projection(viewport.render_camera, uw, uh), view_proj);
  auto camera_buffer = device.create_buffer_init("display_blit::camera_buffer", std::as_bytes(std::span(view_proj)),
                                                 gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst);
  if (!depth || !staging || !camera_buffer) return PickOutcome::Skipped;
  auto camera_group = device.create_bind_group(
      {"display_blit::camera_bind_group", pipeline.camera_layout, {{0, gfx::BufferBinding{*camera_buffer, 0, 0}}}});
  auto depth_view = depth->create_view();
  auto encoder = device.create_command_encoder();
  if (!camera_group || !depth_view || !encoder) return PickOutcome::Skipped;
  {
    // Where nothing is drawn: code 63 (65535 and 63) and no texture set.
    gfx::RenderPass pass = encoder->begin_render_pass(
        {"display_blit::render_pass",
         {{views[0], std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {65535, 0, 0, 0}},
          {views[1], std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0, 0, 0, 0}},
          {views[2], std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {4294967295.0, 0, 0, 0}}},
         gfx::RenderPassDepthStencilAttachment{*depth_view, gfx::LoadOp::Clear, gfx::StoreOp::Store, 0.0f}});
    pass.set_pipeline(pipeline.pipeline);
    pass.set_bind_group(0, *camera_group);
    // Holds the read locks of the drawn surfaces until the pass has ended, so their buffers are
    // not replaced while draws are being recorded.
    std::vector<std::shared_lock<std::shared_mutex>> locks;
    for (const model::MeshSurface* surface : candidates) {
      const auto* runtime = model::surface::find_surface_runtime(*surface);
      if (!runtime) continue;
      std::shared_lock lock(runtime->gpu.lock, std::try_to_lock);
      // Does not wait: a surface whose GPU state is locked for writing, poisoned or not yet built
      // is left out of this pick map.
      if (!lock.owns_lock() || runtime->gpu.poisoned || !runtime->gpu.resources.has_value()) continue;
      const render::SurfaceGpuResources& r = *runtime->gpu.resources.get();
      // The set index goes to the shader as the draw's last argument. A surface without a set, or
      // with an index that does not fit, gets 0xFFFFFFFF, the same value the set target is cleared
      // to.
      const std::uint32_t k = surface->texture_set_idx && *surface->texture_set_idx < 0xFFFFFFFFu
                                  ? static_cast<std::uint32_t>(*surface->texture_set_idx)
                                  : 0xFFFFFFFFu;
      pass.set_vertex_buffer(0, r.vertex_buffer.buffer);
      // No index buffer is used: each triangle has three vertices of its own in the vertex buffer.
      pass.draw(static_cast<std::uint32_t>(3 * r.triangle_count), 1, 0, k);
      locks.push_back(std::move(lock));
    }
    pass.end();
  }
  // Places target t at `plane * t` with the padded row length; `word` below must use the same
  // layout.
  for (int t = 0; t < 3; ++t)
    encoder->copy_texture_to_buffer({targets[t], 0, {}}, {*staging, {plane * t, row, uh}}, {uw, uh, 1});
  if (!queue.submit(encoder->finish())) return PickOutcome::Skipped;

  PickOutcome outcome = PickOutcome::Drawn;
  auto mapped = staging->map_read(0, 3 * plane);
  if (!mapped) {
    toolkit::core::print_line(toolkit::core::Stream::Err,
                              "Failed to map GPU staging buffer for reading: " + mapped.error().message + "\n");
    outcome = PickOutcome::MapFailed;
  } else {
    // Reads one value of target t, stepping by the padded row and not by w x 4. With the 100 x 50
    // sizes, t = 1, r = 2, c = 3 is at 25600 + 1024 + 12 = 26636.
    auto word = [&](int t, std::uint32_t r, std::uint32_t c) {
      std::uint32_t v;
      std::memcpy(&v, mapped->data() + plane * t + std::size_t(r) * row + std::size_t(c) * 4, 4);
      return v;
    };
    for (std::uint32_t r = 0; r < uh; ++r)
      for (std::uint32_t c = 0; c < uw; ++c)
        viewport.pick_map[std::size_t(r) * uw + c] = PickTexel{word(0, r, c), word(1, r, c), word(2, r, c)};
    staging->unmap();
  }
  // The duration covers the wait for the read-back, and the line is printed after a failed mapping
  // too.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  const std::string line = fmt::format("[blit] resolution: {}x{}, surfaces: {}, duration: {}", w, h, candidates.size(),
                                       format_duration(static_cast<std::uint64_t>(elapsed)));
  if (inputs.print_line) inputs.print_line(line);
  else toolkit::core::print_line(toolkit::core::Stream::Out, line);
  return outcome;
}

// The preview a tool interaction left on the viewport: the set the tool
// works on (a 3D panel's active surface's, a UV panel's UV surface's) read
// from the first slot.
std::optional<ToolPreview> tool_preview_of(const Viewport& v, const model::Model& model,
                                           model::ViewportSceneContent content) {
  // The result points into `tool_blit_slots`, so it may be used only while that list is unchanged;
  // the caller uses it at once for composing.
  if (!v.tool_preview || v.tool_blit_slots.empty()) return std::nullopt;
  const model::MeshSurface* surface = nullptr;
  if (content == model::ViewportSceneContent::Uv2d) {
    surface = &model.surfaces.uv_plane;
  } else if (content == model::ViewportSceneContent::Scene3d) {
    const auto& active = model.surfaces.active_surface_idx;
    if (active && *active < model.surfaces.surfaces.size()) surface = &model.surfaces.surfaces[*active];
  }
  // A reference board, a missing or out-of-range active surface and a surface without a texture
  // set all end here without a preview.
  if (!surface || !surface->texture_set_idx) return std::nullopt;
  return ToolPreview{*surface->texture_set_idx, &v.tool_blit_slots[0]};
}

}  // namespace

// ---------------------------------------------------------------------------
// The blit

bool render_display_blit(RenderState& render, model::Model& model, const DisplayBlitInputs& inputs) {
  auto& viewports = render.viewports;
  // 1. The viewport-scale setting.
  for (Viewport& v : viewports) {
    if (v.viewport_scale == inputs.viewport_scale) continue;
    v.viewport_scale = inputs.viewport_scale;
    // The stored logical size is in whole pixels; reduced again it gives
    // the render size the panel's own sizing will give (a floor of a floor
    // is the floor of the whole division), so the panel keeps these texels.
    (void)v.set_display_size(v.logical_size.x * 256, v.logical_size.y * 256, v.display_scale);
    queue_whole_viewport(v);
  }
  // 2. The viewport list follows the layout.
  sync_viewports_with_layout(model.layout, viewports);
  // 3. Panels frame content they show for the first time.
  frame_first_shown_contents(model, viewports, inputs.content_bounds, inputs.modal_active);

  bool processed = false;
  // The smaller count bounds the loop, since index i is used for both the panel and its viewport.
  const std::size_t n = std::min(model.layout.panels.size(), viewports.size());
  for (std::size_t i = 0; i < n; ++i) {
    Viewport& v = viewports[i];
    // Stays borrowed for the whole iteration, as `refresh` below refers into it.
    auto refresh_slot = v.gbuffer_refresh.borrow_mut();
    {
      // What the tools changed on screen; without CPU texels the material
      // pass draws the whole panel anyway.
      auto dirty = v.dirty.borrow_mut();
      // The marked rectangles are cleared whether or not there is a refresh state to receive them,
      // so they do not pile up for panels without CPU texels.
      if (*dirty) {
        if (*refresh_slot)
          for (const model::IRect& r : (*dirty)->rects) add_refresh_rect((**refresh_slot).recompute, {r.x, r.y, r.w, r.h});
        (*dirty)->rects.clear();
      }
    }
    if (!*refresh_slot) continue;
    GBufferRefresh& refresh = **refresh_slot;
    if (refresh.recompute.empty() && !refresh.full_refresh) continue;
    // Set before the device check, so a call without a GPU still reports pending work.
    processed = true;

    // The only place where the pick map and texels change size, together with `blit_size`.
    // Negative sizes count as 0 before the conversion to an unsigned count.
    if (v.render_size != v.blit_size) {
      v.blit_size = v.render_size;
      const std::size_t count = std::size_t(std::max(v.blit_size.x, 0)) * std::size_t(std::max(v.blit_size.y, 0));
      v.pick_map.assign(count, PickTexel{});
      v.cpu_texels.texels.assign(count, GBufferTexel{});
      v.cpu_texels.width = v.blit_size.x;
      v.cpu_texels.height = v.blit_size.y;
      const RefreshRect whole{0, 0, v.blit_size.x, v.blit_size.y};
      // Replaces the queue instead of adding to it: older rectangles refer to the old size, and
      // the whole panel covers anything still wanted. The upload list is reset for the same
      // reason.
      refresh.recompute = {whole};
      *refresh.upload.borrow_mut() = {whole};
      refresh.recompute_requested = true;
      // The pick map was just emptied, so it has to be rendered again before the texels are
      // composed below.
      refresh.full_refresh = true;
    }
    if (!inputs.device || !inputs.queue) continue;  // the rectangles stay queued

    // The surfaces' GPU buffers, brought up to date first.
    for (auto& surface : model.surfaces.surfaces)
      (void)render::prepare_gpu_buffers(surface, *inputs.device, inputs.queue, model.texture_sets);
    (void)render::prepare_gpu_buffers(model.surfaces.uv_plane, *inputs.device, inputs.queue, model.texture_sets);
    refresh.recompute_requested = false;

    // Without a full refresh the stored pick map is reused and only the queued rectangles are
    // sampled again.
    if (refresh.full_refresh) {
      std::vector<const model::MeshSurface*> candidates;
      // Leaves out surfaces whose set is drawn by the forward path. A surface with no set, or an
      // index past the list, stays a candidate, and its pixels are composed as zero texels.
      auto consider = [&](const model::MeshSurface& s) {
        const auto set = s.texture_set_idx;
        if (set && *set < model.texture_sets.size() &&
            model.texture_sets[*set].display_mode == TextureSetDisplayMode::GpuForward)
          return;
        candidates.push_back(&s);
      };
      // A reference board adds no candidate, so its pick map is cleared.
      switch (model.layout.panels[i].content) {
        case model::ViewportSceneContent::Scene3d:
          for (const auto& s : model.surfaces.surfaces)
            if (model::surface::is_effectively_visible(s)) consider(s);
          break;
        case model::ViewportSceneContent::Uv2d:
          consider(model.surfaces.uv_plane);
          break;
        case model::ViewportSceneContent::ReferenceBoard:
          break;
      }
      // A failed read-back keeps the old pick map and asks again next time.
      if (render_pick_map(v, candidates, *inputs.device, *inputs.queue, inputs) != PickOutcome::MapFailed)
        refresh.full_refresh = false;
    }

    // The queued rectangles never overlap: each texel is composed once.
    std::vector<RefreshRect> rects;
    for (const RefreshRect& r : refresh.recompute)
      if (r.width > 0 && r.height > 0) rects.push_back(r);
    if (!rects.empty()) {
      // With no layers to sample, the whole buffer is zeroed, not just the rectangles; the
      // rectangles are still queued for upload below.
      if (model.texture_sets.empty()) {
        std::fill(v.cpu_texels.texels.begin(), v.cpu_texels.texels.end(), GBufferTexel{});
      } else {
        compose_gbuffer_texels(v.pick_map, v.cpu_texels.texels, v.blit_size.x, v.blit_size.y, rects,
                               model.texture_sets, model, tool_preview_of(v, model, model.layout.panels[i].content));
      }
      // Queued only after composing, so the upload list names texels that are already written.
      auto upload = refresh.upload.borrow_mut();
      for (const RefreshRect& r : rects) add_refresh_rect(*upload, r);
    }
    // Reached only with a device and queue; the early `continue` above keeps the rectangles for a
    // later call.
    refresh.recompute.clear();
  }
  return processed;
}

}  // namespace core::state::viewport
