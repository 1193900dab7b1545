/*
 * Owns the GPU side of the glyph atlases and the colour chart pipelines. `prepare` is the entry
 * point: it builds the charts and the glyph layout once, passes the device limits to the atlas
 * source, brings each atlas texture up to date and rebuilds the glyph bind group when a texture
 * was replaced. Uploads are recorded in the caller's encoder, so they take effect in recording
 * order once it is submitted. The getters return null until the matching object exists, and
 * `release` drops everything so that a later `prepare` starts afresh. A refused GPU object ends
 * the program.
 */
#include "toolkit/draw_gpu/resource_database_gpu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "gfx/device.hpp"
#include "gpu/write_buffer_padded.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/core/resources/atlas_upload.hpp"
#include "toolkit/draw_gpu/layer_gpu_storage.hpp"
#include "shaders/chart.vert.spv.h"
#include "shaders/chart_a_horizontal_bar.frag.spv.h"
#include "shaders/chart_a_vertical_bar.frag.spv.h"
#include "shaders/chart_b_horizontal_bar.frag.spv.h"
#include "shaders/chart_b_vertical_bar.frag.spv.h"
#include "shaders/chart_g_horizontal_bar.frag.spv.h"
#include "shaders/chart_g_vertical_bar.frag.spv.h"
#include "shaders/chart_h_horizontal_bar.frag.spv.h"
#include "shaders/chart_h_ring.frag.spv.h"
#include "shaders/chart_h_vertical_bar.frag.spv.h"
#include "shaders/chart_hsl_disc.frag.spv.h"
#include "shaders/chart_hsl_square.frag.spv.h"
#include "shaders/chart_hsv_disc.frag.spv.h"
#include "shaders/chart_hsv_square.frag.spv.h"
#include "shaders/chart_l_horizontal_bar.frag.spv.h"
#include "shaders/chart_l_vertical_bar.frag.spv.h"
#include "shaders/chart_r_horizontal_bar.frag.spv.h"
#include "shaders/chart_r_vertical_bar.frag.spv.h"
#include "shaders/chart_s_horizontal_bar.frag.spv.h"
#include "shaders/chart_s_vertical_bar.frag.spv.h"
#include "shaders/chart_sl_square.frag.spv.h"
#include "shaders/chart_sv_square.frag.spv.h"
#include "shaders/chart_v_horizontal_bar.frag.spv.h"
#include "shaders/chart_v_vertical_bar.frag.spv.h"

namespace toolkit::draw_gpu {
namespace {

// Ties a selector to its label and fragment shader. The label and the shader words are borrowed
// from static data, so copying an entry is cheap.
struct ChartEntry {
  std::uint8_t selector;
  std::string_view label;
  std::span<const std::uint32_t> fragment;
};

// In creation order; the selector is the byte a chart's draw event carries.
const ChartEntry kCharts[kChartCount] = {
    {15, "toolkit::widget::property::color::r_bar::pipeline_vertical", chart_r_vertical_bar_frag_spv},
    {16, "toolkit::widget::property::color::r_bar::pipeline_horizontal", chart_r_horizontal_bar_frag_spv},
    {17, "toolkit::widget::property::color::g_bar::pipeline_vertical", chart_g_vertical_bar_frag_spv},
    {18, "toolkit::widget::property::color::g_bar::pipeline_horizontal", chart_g_horizontal_bar_frag_spv},
    {19, "toolkit::widget::property::color::b_bar::pipeline_vertical", chart_b_vertical_bar_frag_spv},
    {20, "toolkit::widget::property::color::b_bar::pipeline_horizontal", chart_b_horizontal_bar_frag_spv},
    {0, "toolkit::widget::property::color::hsv_square::pipeline", chart_hsv_square_frag_spv},
    {1, "toolkit::widget::property::color::hsl_square::pipeline", chart_hsl_square_frag_spv},
    {3, "toolkit::widget::property::color::sv_square::pipeline", chart_sv_square_frag_spv},
    {2, "toolkit::widget::property::color::sl_square::pipeline", chart_sl_square_frag_spv},
    {4, "toolkit::widget::property::color::hsv_disc::pipeline", chart_hsv_disc_frag_spv},
    {5, "toolkit::widget::property::color::hsl_disc::pipeline", chart_hsl_disc_frag_spv},
    {6, "toolkit::widget::property::color::h_ring::pipeline", chart_h_ring_frag_spv},
    {7, "toolkit::widget::property::color::h_vertical_bar::pipeline", chart_h_vertical_bar_frag_spv},
    {8, "toolkit::widget::property::color::h_horizontal_bar::pipeline", chart_h_horizontal_bar_frag_spv},
    {9, "toolkit::widget::property::color::s_vertical_bar::pipeline", chart_s_vertical_bar_frag_spv},
    {10, "toolkit::widget::property::color::s_horizontal_bar::pipeline", chart_s_horizontal_bar_frag_spv},
    {11, "toolkit::widget::property::color::v_vertical_bar::pipeline", chart_v_vertical_bar_frag_spv},
    {12, "toolkit::widget::property::color::v_horizontal_bar::pipeline", chart_v_horizontal_bar_frag_spv},
    {13, "toolkit::widget::property::color::l_vertical_bar::pipeline", chart_l_vertical_bar_frag_spv},
    {14, "toolkit::widget::property::color::l_horizontal_bar::pipeline", chart_l_horizontal_bar_frag_spv},
    {21, "toolkit::widget::property::color::a_vertical_bar::pipeline", chart_a_vertical_bar_frag_spv},
    {22, "toolkit::widget::property::color::a_horizontal_bar::pipeline", chart_a_horizontal_bar_frag_spv},
};

// Unwraps a creation result or ends the program with the name and the error text. The dereference
// relies on `core::fatal` not returning.
template <class T>
T require(std::expected<T, gfx::Error> made, std::string_view what) {
  if (!made) core::fatal(fmt::format("{} could not be created: {}", what, made.error().message));
  return std::move(*made);
}

// Index 0 is the text atlas and is treated differently in `prepare_atlas` too: it is uploaded
// afresh after a size change instead of being copied.
constexpr std::string_view atlas_label(std::size_t index) {
  return index == 0 ? "toolkit::text_atlas" : "toolkit::core::resources::glyph_atlas::texture";
}

}  // namespace

// The pointer looks into the optional member, so it must not be kept across `release`.
const gfx::BindGroupLayout* ResourceDatabaseGpu::glyph_bind_group_layout() const {
  return glyph_layout_ ? &*glyph_layout_ : nullptr;
}
// `prepare` may assign a new group into the same member, so callers should fetch it after
// `prepare` has run.
const gfx::BindGroup* ResourceDatabaseGpu::glyph_bind_group() const { return glyph_group_ ? &*glyph_group_ : nullptr; }
const gfx::RenderPipeline* ResourceDatabaseGpu::chart_pipeline(std::uint8_t selector) const {
  if (!charts_) return nullptr;
  // An out-of-range selector falls back to slot 0, the HSV square, instead of reading past the
  // array.
  return &charts_->pipelines[selector < kChartCount ? selector : 0];
}
const gfx::BindGroup* ResourceDatabaseGpu::chart_viewport_bind_group() const {
  return chart_viewport_group_ ? &*chart_viewport_group_ : nullptr;
}

// Builds everything in a local `Charts` and stores it at the end. The pipelines share one layout
// and one vertex shader source and differ in their fragment shader.
void ResourceDatabaseGpu::create_charts(const GpuContext& ctx) {
  const gfx::Device& device = ctx.device;
  const gfx::ShaderStages stages = gfx::ShaderStage::Vertex | gfx::ShaderStage::Fragment;
  Charts charts;
  charts.viewport_layout = require(
      device.create_bind_group_layout({"toolkit::widget::property::color::chart::viewport_layout",
                                       {{0, stages, gfx::BufferBindingLayout{gfx::BufferBindingType::Uniform}}}}),
      "chart viewport layout");
  charts.shapes_layout = create_shape_buffer_layout(device, "toolkit::widget::property::color::chart::shapes_layout");
  // The position in this list is the group number: the viewport is group 0 and the shapes are
  // group 1, which is also where the shape shader reads a layer's bind group.
  charts.pipeline_layout = require(
      device.create_pipeline_layout({"toolkit::widget::property::color::chart::pipeline_layout",
                                     {charts.viewport_layout, charts.shapes_layout}}),
      "chart pipeline layout");
  for (const ChartEntry& entry : kCharts) {
    gfx::ShaderModule vertex = require(device.create_shader_module({entry.label, chart_vert_spv}), entry.label);
    gfx::ShaderModule fragment = require(device.create_shader_module({entry.label, entry.fragment}), entry.label);
    // The target format is taken from the context once. Since `prepare` skips this method while
    // `charts_` is set, a context with another format needs `release` first.
    gfx::RenderPipelineDescriptor descriptor;
    descriptor.label = entry.label;
    descriptor.layout = charts.pipeline_layout;
    descriptor.vertex = {vertex, "main", {}};
    descriptor.fragment = gfx::FragmentState{
        fragment,
        "main",
        {{ctx.surface_config.format, gfx::BlendState::premultiplied_alpha_blending(), gfx::kColorWritesAll}}};
    // Stored by selector, not by loop position: the first table entry goes to slot 15. The table
    // uses each selector from 0 to 22 once, so `chart_pipeline` can index directly.
    charts.pipelines[entry.selector] = require(device.create_render_pipeline(descriptor), entry.label);
  }
  // The group refers to the context's viewport buffer. `GpuContext::resize` rewrites that buffer
  // in place, so a size change does not require a new group.
  chart_viewport_group_ = require(
      device.create_bind_group({"toolkit::widget::property::color::viewport_bind_group",
                                charts.viewport_layout,
                                {{0, gfx::BufferBinding{ctx.viewport.buffer}}}}),
      "chart viewport bind group");
  // `prepare` tests `charts_` to decide whether to build, so it is set last.
  charts_ = std::move(charts);
}

// Stages the region's rows (the atlas copy `stage_atlas_rect`, rows padded
// to the copy alignment) in the atlas's staging buffer and records the copy
// into the texture. Every write and copy goes into the same encoder in order,
// so one staging buffer serves all regions.
void ResourceDatabaseGpu::upload_region(GpuContext& ctx, gfx::CommandEncoder& encoder, std::size_t index,
                                        const AtlasImage& image, const AtlasRegion& r) {
  AtlasTexture& atlas = atlases_[index];
  const core::resources::AtlasUpload staged =
      core::resources::stage_atlas_rect({image.width, image.height, image.texels}, {r.x, r.y, r.width, r.height});
  const std::uint64_t size = staged.bytes.size();
  // The buffer only grows: a region needing fewer bytes than the current size reuses it, and a
  // larger one replaces it.
  if (!atlas.staging.is_valid() || atlas.staging.size() < size) {
    atlas.staging = require(ctx.device.create_buffer({"toolkit::core::resources::glyph_atlas::staging_buffer", size,
                                                      gfx::BufferUsage::CopySrc | gfx::BufferUsage::CopyDst, false}),
                            "atlas staging buffer");
  }
  gpu::write_buffer_padded(*ctx.staging, encoder, atlas.staging, 0, std::as_bytes(std::span(staged.bytes)));
  // The row stride must come from the staged result because padding can make it larger than the
  // region's width.
  encoder.copy_buffer_to_texture({atlas.staging, {0, staged.bytes_per_row, r.height}},
                                 {atlas.texture, 0, {r.x, r.y, 0}}, {r.width, r.height, 1});
}

// Returns true when the atlas got a new texture.
bool ResourceDatabaseGpu::prepare_atlas(GpuContext& ctx, gfx::CommandEncoder& encoder, std::size_t index) {
  AtlasImage image;
  if (source_ != nullptr) image = source_->image(index);
  // An image also counts as empty when it has fewer texels than its size claims. The product is
  // formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and let a short image pass.
  const bool empty = image.width == 0 || image.height == 0 ||
                     image.texels.size() < std::uint64_t{image.width} * image.height;
  // An empty atlas still gets a 1 x 1 texture, because the glyph bind group needs a view for each
  // of its bindings.
  const std::uint32_t width = empty ? 1 : image.width;
  const std::uint32_t height = empty ? 1 : image.height;
  AtlasTexture& atlas = atlases_[index];
  std::vector<AtlasRegion> changes;
  if (source_ != nullptr) changes = source_->take_changes(index);

  const bool same = atlas.texture.is_valid() && atlas.width == width && atlas.height == height;
  if (!same) {
    if (index == 0 && std::max(width, height) > ctx.device.limits().max_texture_dimension_2d) {
      core::fatal("text atlas exceeds enabled device limits");
    }
    gfx::TextureUsages usage = gfx::TextureUsage::CopyDst | gfx::TextureUsage::TextureBinding;
    // Only atlases other than index 0 are ever copied from, in the step below that keeps old
    // contents.
    if (index != 0) usage |= gfx::TextureUsage::CopySrc;
    gfx::Texture texture =
        require(ctx.device.create_texture({atlas_label(index), {width, height, 1}, 1, 1, gfx::TextureDimension::D2,
                                           gfx::TextureFormat::R8Unorm, usage}),
                atlas_label(index));
    // Old texels are worth keeping only if there was a texture and the new image has content.
    // Otherwise the new texture is filled by a full upload.
    const bool keep_old = index != 0 && atlas.texture.is_valid() && !empty;
    if (keep_old) {
      // Only the area common to both sizes is copied: growing from 512 x 512 to 1024 x 512 copies
      // 512 x 512. The copy is recorded before the uploads below, so changed regions overwrite the
      // old texels.
      encoder.copy_texture_to_texture({atlas.texture, 0, {}}, {texture, 0, {}},
                                      {std::min(atlas.width, width), std::min(atlas.height, height), 1});
    }
    // The old handle and size are replaced only after the copy above has used them.
    atlas.texture = texture;
    atlas.width = width;
    atlas.height = height;
    // One region covering the whole image replaces the reported changes, so nothing is uploaded
    // twice.
    if (!empty && !keep_old) changes = {{0, 0, width, height}};
  }
  if (!empty) {
    for (AtlasRegion r : changes) {
      // The position is clamped first so that the subtractions below cannot wrap. In an atlas 256
      // wide, x 250 with width 20 is cut to width 6, while x 300 becomes 256 with width 0 and is
      // skipped.
      r.x = std::min(r.x, width);
      r.y = std::min(r.y, height);
      r.width = std::min(r.width, width - r.x);
      r.height = std::min(r.height, height - r.y);
      if (r.width > 0 && r.height > 0) upload_region(ctx, encoder, index, image, r);
    }
  }
  // The caller needs to know about a new texture, not about new contents: an upload into the same
  // texture leaves the bind group valid.
  return !same;
}

void ResourceDatabaseGpu::prepare(GpuContext& ctx, gfx::CommandEncoder& encoder) {
  if (!charts_) create_charts(ctx);
  if (!glyph_layout_) {
    std::vector<gfx::BindGroupLayoutEntry> entries;
    // The entry index is both the binding number and the atlas index; the bind group below must
    // use the same numbering.
    for (std::uint32_t i = 0; i < kAtlasCount; ++i) {
      entries.push_back({i, gfx::ShaderStage::Fragment,
                         gfx::TextureBindingLayout{gfx::TextureSampleType::UnfilterableFloat,
                                                   gfx::TextureViewDimension::D2, false}});
    }
    glyph_layout_ = require(
        ctx.device.create_bind_group_layout({"toolkit::core::resources::glyph_atlas::bind_group_layout", entries}),
        "glyph bind group layout");
  }
  // Applied before the first image is fetched, so the source knows the device's limits by then.
  if (source_ != nullptr && !limits_applied_) {
    const gfx::Limits& limits = ctx.device.limits();
    source_->apply_limits(limits.max_texture_dimension_2d, limits.max_buffer_size);
    limits_applied_ = true;
  }
  bool rebuild = !glyph_group_;
  // The call stands to the left of `||` on purpose: the other way round, one replaced texture
  // would make the short circuit skip the uploads of the atlases after it.
  for (std::size_t i = 0; i < kAtlasCount; ++i) rebuild = prepare_atlas(ctx, encoder, i) || rebuild;
  if (rebuild) {
    std::vector<gfx::BindGroupEntry> entries;
    for (std::uint32_t i = 0; i < kAtlasCount; ++i) {
      // Views are created from the textures as they stand after the loop above, so the group never
      // refers to a replaced one.
      entries.push_back({i, require(atlases_[i].texture.create_view(), "atlas view")});
    }
    glyph_group_ = require(ctx.device.create_bind_group(
                               {"toolkit::core::resources::glyph_atlas::bind_group", *glyph_layout_, entries}),
                           "glyph bind group");
  }
}

// Clearing `limits_applied_` as well makes the next `prepare` pass on the limits of the device it
// is given, which may be a different one.
void ResourceDatabaseGpu::release() {
  glyph_layout_.reset();
  glyph_group_.reset();
  charts_.reset();
  chart_viewport_group_.reset();
  atlases_ = {};
  limits_applied_ = false;
}

}  // namespace toolkit::draw_gpu
