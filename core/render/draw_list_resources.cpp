/*
 * Turns a panel's three CPU draw lists into draws in three stages: build the pipelines and buffers
 * once, upload the lists that changed, then record the draws. The pipelines take no vertex
 * buffers; records and points sit in storage buffers, and the first-instance number of each draw
 * carries the record's index. The upload and the draw share the CPU lists: the upload clears their
 * `changed` flags, and the draw takes its counts from them. The upload therefore has to come
 * first, with the lists unchanged between the two.
 */
#include "core/render/draw_list_resources.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "draw/programs.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"

namespace core::render {
namespace {

template <class T>
T made(std::expected<T, gfx::Error> result, const std::string& label) {
  if (!result) toolkit::core::fatal("Failed to create " + label + ": " + result.error().message);
  return std::move(*result);
}

// The pattern arrives as an argument, so `fmt` cannot check it at compile time and a malformed one
// throws when used. "draw::{}::shader" with the image list's name gives "draw::Image Draw List
// Resources::shader".
std::string label(const char* pattern, std::string_view list) { return fmt::format(fmt::runtime(pattern), list); }

// Decides the bindings: Scene adds the planes to group 1 and the depth at group 2, Images drops
// the points and adds a texture at group 2, Viewport has records and points only.
enum class ListKind { Scene, Viewport, Images };

DrawListGpu create_list(const gfx::Device& device, ListKind kind, std::string_view name,
                        gfx::TextureFormat target_format) {
  const gfx::ShaderStages vertex = gfx::ShaderStage::Vertex;
  const gfx::ShaderStages fragment = gfx::ShaderStage::Fragment;
  const gfx::ShaderStages both = vertex | fragment;
  const gfx::BufferBindingLayout storage{gfx::BufferBindingType::ReadOnlyStorage, false};
  DrawListGpu list;

  const std::string viewport_label = label("draw::{}::viewport_bindings_layout", name);
  // Takes the entries of the custom draw layout under a label of its own. They have to stay equal,
  // because the panel's bind group, made from a separate layout object, is bound at group 0 of
  // these pipelines.
  list.viewport_layout = made(
      device.create_bind_group_layout({viewport_label, custom_draw_bind_group_layout_descriptor().entries}),
      viewport_label);
  // The binding numbers are a contract with `upload`, which fills them: 0 records, 1 points, 2 the
  // near and far planes. Changing one side alone makes the bind group creation fail.
  std::vector<gfx::BindGroupLayoutEntry> buffers;
  if (kind == ListKind::Images) {
    buffers = {{0, both, storage}};
  } else {
    buffers = {{0, both, storage}, {1, vertex, storage}};
    if (kind == ListKind::Scene) buffers.push_back({2, fragment, gfx::BufferBindingLayout{}});
  }
  const std::string buffer_label = label("draw::{}::buffer_bindings_layout", name);
  list.buffer_layout = made(device.create_bind_group_layout({buffer_label, buffers}), buffer_label);
  // These entries have to agree with the framebuffer's depth bind group layout, since that group
  // is bound here when drawing.
  if (kind == ListKind::Scene) {
    const std::string depth_label = "draw::shape_draw_list::depth_bindings_layout";
    list.extra_layout = made(device.create_bind_group_layout(
                                 {depth_label,
                                  {{0, both, gfx::TextureBindingLayout{gfx::TextureSampleType::Depth}},
                                   {1, both, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}}),
                             depth_label);
  } else if (kind == ListKind::Images) {
    const std::string texture_label = label("draw::{}::texture_bindings_layout", name);
    list.extra_layout =
        made(device.create_bind_group_layout(
                 {texture_label, {{0, both, gfx::TextureBindingLayout{}}, {1, fragment, gfx::SamplerBindingLayout{}}}}),
             texture_label);
  }

  const std::string shader_label = label("draw::{}::shader", name);
  // Images falls into the Viewport case, but the value goes unused there because the image
  // programs are chosen instead.
  const draw::ShapeListKind shape_kind = kind == ListKind::Scene ? draw::ShapeListKind::Scene : draw::ShapeListKind::Viewport;
  list.vertex = made(device.create_shader_module({shader_label, kind == ListKind::Images
                                                                    ? draw::image_list_vertex_program()
                                                                    : draw::shape_list_vertex_program(shape_kind)}),
                     shader_label);
  list.fragment = made(device.create_shader_module({shader_label, kind == ListKind::Images
                                                                      ? draw::image_list_fragment_program()
                                                                      : draw::shape_list_fragment_program(shape_kind)}),
                       shader_label);

  // The position in this vector is the group index. The 2D list leaves `extra_layout` unset, so
  // its pipeline layout ends after group 1.
  std::vector<gfx::BindGroupLayout> groups = {list.viewport_layout, list.buffer_layout};
  if (list.extra_layout.is_valid()) groups.push_back(list.extra_layout);
  const std::string pipeline_layout_label = label("draw::{}::pipeline_layout", name);
  list.pipeline_layout =
      made(device.create_pipeline_layout({pipeline_layout_label, std::move(groups), 0}), pipeline_layout_label);
  const std::string pipeline_label = label("draw::{}::pipeline", name);
  gfx::RenderPipelineDescriptor d;
  d.label = pipeline_label;
  d.layout = list.pipeline_layout;
  d.vertex.module = list.vertex;
  // Without culling, the winding of the triangles does not matter, so the builders may emit them
  // either way round.
  d.primitive = {gfx::PrimitiveTopology::TriangleList, gfx::FrontFace::Ccw, gfx::CullMode::None};
  d.fragment = gfx::FragmentState{
      list.fragment, "main", {{target_format, gfx::BlendState::premultiplied_alpha_blending(), gfx::kColorWritesAll}}};
  list.pipeline = made(device.create_render_pipeline(d), pipeline_label);

  // The element sizes set how the buffers are counted: 100 points take 1600 bytes in the 3D list
  // and 800 in the 2D list. The image list leaves `points` empty, which `upload` tests.
  if (kind == ListKind::Images) {
    list.records = draw::create_storage_array(device, "ImageDrawList_ParamsBuffer", sizeof(draw::ImageParams));
  } else {
    list.records = draw::create_storage_array(device, "ShapeDrawList_ParamsBuffer", sizeof(draw::ParamsData));
    list.points = draw::create_storage_array(device, "ShapeDrawList_VertexBuffer", kind == ListKind::Scene ? 16 : 8);
  }
  return list;
}

// Writes one list; re-makes its bind group when a buffer was replaced or it
// has none.
void upload(DrawListGpu& gpu, const gfx::Device& device, const gfx::Queue& queue, std::string_view name,
            std::span<const std::byte> records, std::uint64_t record_count, const draw::ShapeDrawList* shapes,
            const gfx::Buffer* project_constants) {
  // Either buffer being replaced is enough to need a new bind group. The `|=` below does not
  // short-circuit, so the points are written even when the records already caused a replacement.
  bool replaced = draw::write_array(gpu.records, device, queue, records, record_count) == draw::BufferWrite::Replaced;
  if (shapes && gpu.points) {
    replaced |= draw::write_array(*gpu.points, device, queue, shapes->vertex_bytes(), shapes->point_count()) ==
                draw::BufferWrite::Replaced;
  }
  // After a replacement the old group still refers to the old buffer, so keeping it would draw
  // stale data. A list without a group goes on even when empty, because the group's presence is
  // what enables drawing.
  if (gpu.bind_group && !replaced) return;
  std::vector<gfx::BindGroupEntry> entries = {{0, gfx::BufferBinding{gpu.records.buffer, 0, 0}}};
  if (gpu.points) entries.push_back({1, gfx::BufferBinding{gpu.points->buffer, 0, 0}});
  if (project_constants) entries.push_back({2, gfx::BufferBinding{*project_constants, 0, 0}});
  const std::string group_label = label("draw::{}::bind_group", name);
  gpu.bind_group = made(device.create_bind_group({group_label, gpu.buffer_layout, std::move(entries)}), group_label);
}

// The caller sets groups 0 and, for the 3D list, 2 beforehand. A record at index 7 with 4
// triangles becomes a draw of 12 vertices, one instance, first instance 7.
void draw_shapes(gfx::RenderPass& pass, const DrawListGpu& gpu, const draw::ShapeDrawList& list) {
  pass.set_pipeline(gpu.pipeline);
  pass.set_bind_group(1, *gpu.bind_group);
  const auto& records = list.records();
  // Skipped records still count in `i`, so the ones after them keep the index they were uploaded
  // under.
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    // A record's `_padding` holds its triangle count.
    if (records[i]._padding == 0) continue;
    pass.draw(3 * records[i]._padding, 1, 0, i);
  }
}

constexpr const char* kSceneName = "Scene Draw List Resources";
constexpr const char* kViewportName = "Viewport Draw List Resources";
constexpr const char* kImagesName = "Image Draw List Resources";

}  // namespace

void OverlayLists::clear() {
  scene.clear();
  viewport.clear();
  images.clear();
}

ShapeCanvasResources ShapeCanvasResources::create(const gfx::Device& device, gfx::TextureFormat target_format) {
  return {create_list(device, ListKind::Scene, kSceneName, target_format),
          create_list(device, ListKind::Viewport, kViewportName, target_format),
          create_list(device, ListKind::Images, kImagesName, target_format)};
}

// Each early return leaves the `changed` flags set, so the pending upload is taken up by a later
// call.
void sync_viewport_draw_lists(ShapeCanvasSlot& slot, const CustomDrawSlot& custom_draw, OverlayListsCell& lists,
                              const gfx::Device& device, const gfx::Queue& queue, gfx::TextureFormat target_format) {
  auto resources = slot.try_borrow_mut();
  if (!resources) {
    toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to borrow shape canvas resources");
    return;
  }
  std::optional<ShapeCanvasResources>& held = **resources;
  // `target_format` counts only on the call that fills the slot; later calls keep the pipelines
  // made for the first format.
  if (!held) held.emplace(ShapeCanvasResources::create(device, target_format));
  ShapeCanvasResources& gpu = *held;

  // This borrow lasts until the function returns, which keeps the reference to the planes' buffer
  // valid through the uploads.
  auto uniforms = custom_draw.try_borrow();
  if (!uniforms || !**uniforms) return;
  const gfx::Buffer& project_constants = (**uniforms)->project_constants_buffer;
  // Uploading clears the lists' flags, so it needs the lists to itself; a
  // list in use elsewhere is uploaded on a later frame.
  auto borrowed = lists.try_borrow_mut();
  if (!borrowed) return;
  OverlayLists& cpu = **borrowed;
  if (cpu.scene.changed) {
    upload(gpu.scene, device, queue, kSceneName, cpu.scene.record_bytes(), cpu.scene.records().size(), &cpu.scene,
           &project_constants);
    cpu.scene.changed = false;
  }
  if (cpu.viewport.changed) {
    // No planes are passed, since the 2D layout has no binding 2 and an extra entry would not
    // match it.
    upload(gpu.viewport, device, queue, kViewportName, cpu.viewport.record_bytes(), cpu.viewport.records().size(),
           &cpu.viewport, nullptr);
    cpu.viewport.changed = false;
  }
  if (cpu.images.changed) {
    // With null shapes `upload` writes the records alone.
    upload(gpu.images, device, queue, kImagesName, cpu.images.param_bytes(), cpu.images.params().size(), nullptr,
           nullptr);
    cpu.images.changed = false;
  }
}

void draw_viewport_draw_lists(gfx::RenderPass& pass, const ShapeCanvasResources& resources,
                              const gfx::BindGroup& custom_draw_bind_group, const gfx::BindGroup* depth_bind_group,
                              const OverlayLists& lists) {
  // Set once for the three lists: their pipelines have equal layouts at group 0, so the binding
  // survives the pipeline changes.
  pass.set_bind_group(0, custom_draw_bind_group);
  // There is no depth attachment test, so order decides what covers what: 3D shapes first, then 2D
  // shapes, then images on top.
  if (resources.scene.bind_group && depth_bind_group) {
    pass.set_bind_group(2, *depth_bind_group);
    draw_shapes(pass, resources.scene, lists.scene);
  }
  if (resources.viewport.bind_group) draw_shapes(pass, resources.viewport, lists.viewport);
  if (resources.images.bind_group) {
    pass.set_pipeline(resources.images.pipeline);
    pass.set_bind_group(1, *resources.images.bind_group);
    const auto& draws = lists.images.draws();
    // The draw's index doubles as its record's index, so `draws()` and the uploaded `params()`
    // have to be in the same order. The third image is drawn as 6 vertices, two triangles, with
    // first instance 2. Group 2 is set for each image because the texture can differ from one to
    // the next.
    for (std::uint32_t i = 0; i < draws.size(); ++i) {
      pass.set_bind_group(2, lists.images.texture_of(draws[i]));
      pass.draw(6, 1, 0, i);
    }
  }
}

}  // namespace core::render
