/*
 * Draws the active surface once per symmetry transform and reads back, for each pixel, which
 * triangle is there and where on it the pixel falls. A run finds the surface and its active layer,
 * matches the slots to the mirror transforms, and takes the GPU without waiting. Each slot then
 * gets its size, fresh canvases and a camera moved by its transform, before the draw, the
 * read-back and the sampling of the layer into its canvases. That order matters, since the draw
 * reads values from the slot and the sampling follows the updated pixel records.
 */
#include "core/state/viewport/tool/tool_blit.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>

#include "camera/projection.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/surface/symmetry.hpp"
#include "core/render/mesh_surface.hpp"
#include "gfx/gfx.hpp"
#include "support/duration_text.hpp"
#include "toolkit/core/diagnostics.hpp"

// Sections: the target; the instance camera; one instance's GPU pass and
// read-back; the run.
namespace core::state::viewport {
namespace {

using mathlib::IVec2;
using mathlib::Mat4;
using mathlib::Vec3;
using mathlib::Vec4;
using tool::ToolBlitPixel;
using tool::ToolBlitSlot;
using toolkit::core::print_line;
using toolkit::core::Stream;

// Bytes per Rgba32Float texel, and the row alignment of texture copies.
constexpr std::uint64_t kTexelBytes = 16;
constexpr std::uint64_t kRowAlignment = 256;

// ---------------------------------------------------------------------------
// The target

struct Target {
  // Both pointers lead into the model and own nothing, so the model's surface and texture set
  // lists must not change while a target is in use.
  const model::MeshSurface* surface = nullptr;
  const model::layer::CanvasLayer* layer = nullptr;
};

// Succeeds with both pointers set or returns nothing. The surface index and the texture set index
// are optional and may be out of date, so each is checked against its list before use.
std::optional<Target> find_target(model::ViewportSceneContent content, const model::Model& model) {
  const model::MeshSurface* surface = nullptr;
  switch (content) {
    case model::ViewportSceneContent::Scene3d: {
      const auto& index = model.surfaces.active_surface_idx;
      if (!index || *index >= model.surfaces.surfaces.size()) return std::nullopt;
      surface = &model.surfaces.surfaces[*index];
      break;
    }
    case model::ViewportSceneContent::Uv2d:
      surface = &model.surfaces.uv_plane;
      break;
    case model::ViewportSceneContent::ReferenceBoard:
      return std::nullopt;
  }
  if (!surface || !surface->texture_set_idx || *surface->texture_set_idx >= model.texture_sets.size())
    return std::nullopt;
  const model::layer::CanvasLayer* layer = model.texture_sets[*surface->texture_set_idx].active_layer();
  if (!layer) return std::nullopt;
  return Target{surface, layer};
}

// ---------------------------------------------------------------------------
// One instance's GPU pass and read-back

std::span<const std::byte> bytes_of(const auto& value) { return std::as_bytes(std::span(&value, 1)); }

// Renders the target for `slot` (whose camera is set) into two float
// targets and reads them back into its pixel records. False when the pass
// was skipped or a read-back failed; the records are then left as they
// were (skipped pass) or hold "no triangle" (failed read-back).
bool render_and_read_back(ToolBlitSlot& slot, const Mat4& view_proj, const ToolBlit::InstanceContext& c,
                          std::chrono::steady_clock::time_point start) {
  // The casts rely on the caller, which comes here only when both sides are at least 1.
  const auto w = static_cast<std::uint32_t>(c.render_size.x), h = static_cast<std::uint32_t>(c.render_size.y);
  // Rounds the row up to the copy alignment: 100 texels take 1600 bytes, which becomes 7 * 256 =
  // 1792.
  const std::uint64_t padded_row = (w * kTexelBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const gfx::Device& device = c.device;
  // Shared exit for the GPU steps below. Pixel records are not written until the conversion near
  // the end, so leaving through here keeps the previous ones.
  const auto fail = [](const gfx::Error& e) {
    print_line(Stream::Err, "Failed to create tool blit GPU objects: " + e.message);
    return false;
  };

  const gfx::Extent3d extent{w, h, 1};
  const gfx::TextureUsages target_usage = gfx::TextureUsage::CopySrc | gfx::TextureUsage::RenderAttachment;
  auto texture0 = device.create_texture({"tool_blit::render_texture0", extent, 1, 1, gfx::TextureDimension::D2,
                                         kToolBlitTargetFormat, target_usage});
  if (!texture0) return fail(texture0.error());
  auto texture1 = device.create_texture({"tool_blit::render_texture1", extent, 1, 1, gfx::TextureDimension::D2,
                                         kToolBlitTargetFormat, target_usage});
  if (!texture1) return fail(texture1.error());
  // The depth texture serves the draw alone and is not read back, hence no CopySrc usage.
  auto depth = device.create_texture({"tool_blit::depth_texture", extent, 1, 1, gfx::TextureDimension::D2,
                                      kToolBlitDepthFormat, gfx::TextureUsage::RenderAttachment});
  if (!depth) return fail(depth.error());
  auto view0 = texture0->create_view();
  auto view1 = texture1->create_view();
  auto depth_view = depth->create_view();
  if (!view0 || !view1 || !depth_view) return fail(!view0 ? view0.error() : !view1 ? view1.error() : depth_view.error());
  const gfx::BufferUsages staging_usage = gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst;
  auto staging0 = device.create_buffer({"tool_blit::staging_buffer0", padded_row * h, staging_usage});
  if (!staging0) return fail(staging0.error());
  auto staging1 = device.create_buffer({"tool_blit::staging_buffer1", padded_row * h, staging_usage});
  if (!staging1) return fail(staging1.error());

  const gfx::BufferUsages uniform_usage = gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst;
  auto camera_buffer = device.create_buffer({"tool_blit::camera_buffer", sizeof(ToolBlitCameraData), uniform_usage});
  if (!camera_buffer) return fail(camera_buffer.error());
  ToolBlitCameraData camera_data;
  std::memcpy(camera_data.view_proj, &view_proj, sizeof camera_data.view_proj);
  if (auto written = c.queue.write_buffer(*camera_buffer, 0, bytes_of(camera_data)); !written)
    return fail(written.error());
  auto camera_group = device.create_bind_group(
      {"tool_blit::camera_bind_group", c.pipelines.camera_bind_group_layout, {{0, gfx::BufferBinding{*camera_buffer}}}});
  if (!camera_group) return fail(camera_group.error());
  auto uniforms_buffer = device.create_buffer({"tool_blit::uniforms_buffer", sizeof(ToolBlitUniforms), uniform_usage});
  if (!uniforms_buffer) return fail(uniforms_buffer.error());
  // Takes the layer size from the slot, which instance_pass must have filled before this call.
  const ToolBlitUniforms uniforms{{static_cast<float>(slot.layer_resolution.x), static_cast<float>(slot.layer_resolution.y)},
                                  {0.0f, 0.0f}};
  if (auto written = c.queue.write_buffer(*uniforms_buffer, 0, bytes_of(uniforms)); !written)
    return fail(written.error());
  auto encoder = device.create_command_encoder({"tool_blit::encoder"});
  if (!encoder) return fail(encoder.error());

  {
    // The surface's buffers are read under their lock, tried without
    // waiting: a surface being rebuilt is left out of this run.
    const model::SurfaceRuntime* runtime = model::surface::find_surface_runtime(c.surface);
    if (!runtime) return false;
    std::shared_lock lock(runtime->gpu.lock, std::try_to_lock);
    const render::SurfaceGpuResources* resources = runtime->gpu.resources.get();
    // A lock held elsewhere, a poisoned state or absent resources all end the pass here. Nothing
    // has been submitted yet, so the encoder is simply dropped.
    if (!lock.owns_lock() || runtime->gpu.poisoned || !resources) return false;
    auto triangle_group = device.create_bind_group({"tool_blit::triangle_data_bind_group",
                                                    c.pipelines.triangle_data_bind_group_layout,
                                                    {{0, gfx::BufferBinding{*uniforms_buffer}},
                                                     {1, gfx::BufferBinding{resources->vertex_buffer.buffer}}}});
    if (!triangle_group) return fail(triangle_group.error());
    // Target 0's red clears to the bit pattern 0xFFFFFFFF: an uncovered
    // pixel reads "no triangle".
    const double no_triangle = std::bit_cast<float>(ToolBlitPixel::kNoTriangle);
    gfx::RenderPassDescriptor pass_descriptor;
    pass_descriptor.label = "tool_blit::render_pass";
    pass_descriptor.color_attachments = {
        {*view0, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {no_triangle, 0, 0, 0}},
        {*view1, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0, 0, 0, 1}}};
    pass_descriptor.depth_stencil_attachment = gfx::RenderPassDepthStencilAttachment{*depth_view};
    gfx::RenderPass pass = encoder->begin_render_pass(pass_descriptor);
    // For a mirrored instance, instance_camera negates the projection's x row. That flips the sign
    // of this determinant, so the flag passed here differs from that of an unmirrored instance
    // under the same camera.
    pass.set_pipeline(c.pipelines.pipeline(mathlib::determinant(view_proj) < 0.0f));
    pass.set_bind_group(0, *camera_group);
    pass.set_bind_group(1, *triangle_group);
    // Three vertices per triangle, without an index buffer. The vertex buffer was bound as binding
    // 1 of group 1, so the draw call needs just the count.
    pass.draw(static_cast<std::uint32_t>(3 * resources->triangle_count));
    pass.end();
  }

  const gfx::TexelCopyBufferLayout layout{0, static_cast<std::uint32_t>(padded_row), h};
  // The copies go into the same encoder after the pass has ended, and must be submitted before the
  // staging buffers are mapped, as those hold no image until then.
  encoder->copy_texture_to_buffer({*texture0, 0, {}}, {*staging0, layout}, extent);
  encoder->copy_texture_to_buffer({*texture1, 0, {}}, {*staging1, layout}, extent);
  if (auto submitted = c.queue.submit(encoder->finish()); !submitted) return fail(submitted.error());
  (void)device.poll(true);

  const std::size_t n = std::size_t{w} * h;
  std::vector<Vec4> data0(n), data1(n);
  bool read = true;
  // A failed map does not stop the loop, but one failure marks the whole read-back as failed,
  // because each record combines values from both targets.
  for (auto [staging, data] : {std::pair{&*staging0, &data0}, std::pair{&*staging1, &data1}}) {
    auto mapped = staging->map_read(0, padded_row * h);
    if (!mapped) {
      print_line(Stream::Err, "Failed to map GPU staging buffer for reading: " + mapped.error().message);
      read = false;
      continue;
    }
    // Drops the row padding. With 100 texels per row, row 2 starts at byte 3584 of the mapping and
    // goes to texel 200 of the packed data.
    for (std::uint32_t r = 0; r < h; ++r)
      std::memcpy(data->data() + std::size_t{r} * w, mapped->data() + r * padded_row, w * kTexelBytes);
    staging->unmap();
  }

  const std::uint64_t triangles = [&] {
    const model::SurfaceRuntime* runtime = model::surface::find_surface_runtime(c.surface);
    const render::SurfaceGpuResources* r = runtime ? runtime->gpu.resources.get() : nullptr;
    return r ? r->triangle_count : 0;
  }();
  // Runs after a failed read-back too, so that the records are reset instead of keeping an older
  // picture.
  convert_pick_records(data0, data1, read, triangles, slot.pixels);

  auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() < 0) elapsed = {};
  print_line(Stream::Out, "[tool_blit] resolution: " + std::to_string(w) + "x" + std::to_string(h) +
                              ", duration: " + support::duration_text(elapsed));
  return read;
}

// One instance: the slot's size, records and fresh canvases, its camera,
// the GPU pass, then the layer sampled into its canvases.
bool instance_pass(ToolBlitSlot& slot, const Mat4& transform, const ToolBlit::InstanceContext& c) {
  const IVec2 size = c.render_size;
  // A side below 1 means no records, canvases of 0 by 0 and no GPU pass; the instance still counts
  // as complete.
  const bool has_pixels = size.x >= 1 && size.y >= 1;
  slot.resolution = size;
  // Records kept from the last run keep their contents; new ones show no
  // triangle until a read-back fills them.
  slot.pixels.resize(has_pixels ? std::size_t(size.x) * std::size_t(size.y) : 0);
  // Fresh canvases, none of them painted yet.
  slot.domain_canvases = {};
  // Canvases follow the order of the formats. If one cannot be created the list is emptied, so a
  // slot holds a canvas for every format or none at all.
  for (model::CanvasFormat format : c.domain_formats) {
    auto canvas = model::layer::Canvas::create(format, has_pixels ? size.x : 0, has_pixels ? size.y : 0);
    if (!canvas) {
      slot.domain_canvases.canvases.clear();
      break;
    }
    slot.domain_canvases.canvases.push_back(std::move(*canvas));
  }

  const InstanceCamera camera = instance_camera(c.camera, transform, size);
  slot.instance = transform;
  slot.view = camera.view;
  slot.projection = camera.projection;
  slot.eye = camera.eye;
  // Must be set before the GPU pass, which copies it into its uniforms. Negative sides become 0
  // ahead of the unsigned cast.
  slot.layer_resolution = {static_cast<std::uint32_t>(std::max(c.layer.resolution.x, 0)),
                           static_cast<std::uint32_t>(std::max(c.layer.resolution.y, 0))};

  const auto start = std::chrono::steady_clock::now();
  const bool complete = !has_pixels || render_and_read_back(slot, camera.projection * camera.view, c, start);
  // Runs whether or not the pass succeeded, working from whatever records the slot now holds.
  tool::sample_layer_into_slot(slot, c.layer);
  return complete;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pick records and the instance camera

void convert_pick_records(std::span<const Vec4> target0, std::span<const Vec4> target1, bool read_back,
                          std::uint64_t triangle_count, std::span<ToolBlitPixel> out) {
  // Stops at the shortest of the three spans; entries of the output beyond that keep their values.
  const std::size_t n = std::min({target0.size(), target1.size(), out.size()});
  for (std::size_t i = 0; i < n; ++i) {
    // The red channel carries an integer's bits, not its numeric value, so it is reinterpreted
    // rather than converted: triangle 1 would read as about 1.4e-45. With 12 triangles, 0 to 11
    // are accepted and 12 is rejected.
    const auto t = std::bit_cast<std::uint32_t>(target0[i].x);
    // A failed read-back leaves zeros, which would read as triangle 0 at
    // the origin: such pixels say "no triangle" instead.
    if (!read_back || t == ToolBlitPixel::kNoTriangle || t >= triangle_count) {
      out[i] = ToolBlitPixel{};
    } else {
      out[i] = ToolBlitPixel{{target1[i].x, target1[i].y}, {target1[i].z, target1[i].w}, t,
                             {target0[i].y, target0[i].z, target0[i].w}};
    }
  }
}

// Moves the camera by the instance instead of moving the mesh, so the surface's vertices can be
// drawn as stored. With a mirror across x = 0, a camera at (2, 0, 5) looking along -z gets its eye
// at (-2, 0, 5) and keeps its direction.
InstanceCamera instance_camera(const mathlib::camera::Camera& camera, const Mat4& instance, IVec2 size) {
  InstanceCamera out;
  out.eye = mathlib::transform_point(instance, camera.position);
  const Vec3 forward = mathlib::normalize_or_zero(mathlib::transform_vector(instance, camera.forward));
  const Vec3 up = mathlib::normalize_or_zero(mathlib::transform_vector(instance, camera.up));
  const Vec3 f = mathlib::normalize_or_zero(forward);
  // If up is parallel to forward the cross product is zero, and the normalisation then yields a
  // zero vector rather than NaN.
  const Vec3 s = mathlib::normalize_or_zero(mathlib::cross(f, up));
  const Vec3 u = mathlib::cross(s, f);
  const Vec3 e = out.eye;
  // The rows of the rotation are s, u and -f, so each stored column collects one component of the
  // three. The last column moves the eye to the origin: for eye (-2, 0, 5), forward -z and up +y
  // it is (2, 0, -5, 1).
  out.view.cols[0] = {s.x, u.x, -f.x, 0};
  out.view.cols[1] = {s.y, u.y, -f.y, 0};
  out.view.cols[2] = {s.z, u.z, -f.z, 0};
  out.view.cols[3] = {-mathlib::dot(s, e), -mathlib::dot(u, e), mathlib::dot(f, e), 1};
  // A height of 0 does reach this point, since the camera is also computed for slots without
  // pixels; the aspect is then 1.
  const float aspect = size.y != 0 ? static_cast<float>(size.x) / static_cast<float>(size.y) : 1.0f;
  out.projection = camera::reversed_depth_projection(camera.projection, camera.near, camera.far, aspect);
  // The cross products above build a right-handed basis even from mirrored directions, which
  // leaves the image flipped sideways. Negating the x row undoes that. In the example with the eye
  // at x = -2, mesh point x = -1 has view x 1, negated to -1, which matches its mirror image at x
  // = 1 seen from the real camera at x = 2.
  if (mathlib::determinant(instance) < 0.0f)
    for (Vec4& column : out.projection.cols) column.x = -column.x;
  return out;
}

// ---------------------------------------------------------------------------
// The run

bool ToolBlit::render_instances(std::span<ToolBlitSlot> slots, std::span<const Mat4> transforms,
                                const InstanceContext& context) {
  bool complete = true;
  // The call stands left of && so that it still runs after an earlier instance has failed; the
  // other order would skip the remaining slots.
  for (std::size_t i = 0; i < std::min(slots.size(), transforms.size()); ++i)
    complete = instance_pass(slots[i], transforms[i], context) && complete;
  return complete;
}

ToolBlitOutcome ToolBlit::run(const ToolBlitViewport& viewport, const model::Model& model, GpuStateAccess& gpu) {
  const std::optional<Target> target = find_target(viewport.content, model);
  if (!target) return ToolBlitOutcome::NoTarget;
  std::vector<tool::ToolBlitSlot>& slots = viewport.tool_blit_slots;
  const std::vector<Mat4> transforms = model::surface::mirror_transforms(target->surface->symmetry);
  // Slot i belongs to transform i, so the counts must agree before rendering, which would
  // otherwise stop at the shorter list. An unchanged count keeps the slots and their records.
  if (slots.size() != transforms.size()) tool::resize_tool_blit_slots(slots, transforms.size(), viewport.render_size);

  // Holds for a busy GPU, a lease without device or queue, and pipelines that could not be made.
  ToolBlitOutcome outcome = ToolBlitOutcome::Skipped;
  if (std::optional<GpuLease> lease = gpu.try_lock_for_writing(); lease && lease->device && lease->queue) {
    auto pipelines = viewport.tool_blit_pipelines.borrow_mut();
    // Pipelines are kept with the viewport for later runs. A failed creation leaves the place
    // empty, so the next run tries again.
    if (!*pipelines) {
      auto made = ToolBlitPipelines::create(*lease->device);
      if (made) {
        *pipelines = std::move(*made);
      } else {
        print_line(Stream::Err, "Failed to create tool blit GPU objects: " + made.error().message);
      }
    }
    if (*pipelines) {
      // The mask's format comes first, then the custom domains in model order; the canvases in
      // each slot have the same order.
      std::vector<model::CanvasFormat> formats{model.domains.mask.format};
      for (const model::Domain& d : model.domains.custom) formats.push_back(d.format);
      const InstanceContext context{viewport.render_size, viewport.camera, *target->surface, *target->layer,
                                    formats, *lease->device, *lease->queue, **pipelines};
      // One incomplete instance makes the whole run Skipped, though slots of other instances may
      // already hold new records.
      outcome = render_instances(slots, transforms, context) ? ToolBlitOutcome::Rendered : ToolBlitOutcome::Skipped;
    }
  }
  // Cleared after a skipped run as well, but not when there was no target, as that case returned
  // earlier.
  viewport.tool_preview = false;
  return outcome;
}

}  // namespace core::state::viewport
