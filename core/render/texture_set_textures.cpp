#include "core/render/texture_set_textures.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/model/layer/display_tile.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::render {

namespace {

using model::layer::DisplayTileJob;
using model::layer::LayerStackEntry;
using model::layer::LayerStackView;

constexpr std::uint32_t kTile = 128;
// Opaque black: what a texel holds before the stack is sampled into it.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// The single texel of the mask texture without roughness and metalness.
constexpr std::uint32_t kMaskTexel = 0xFF0000FFu;

void report(std::string_view what, const gfx::Error& error) {
  toolkit::core::print_line(toolkit::core::Stream::Err, fmt::format("{}: {}", what, error.message));
}

std::expected<gfx::Texture, gfx::Error> make_texture(const gfx::Device& device, std::string_view label,
                                                     std::uint32_t width, std::uint32_t height) {
  return device.create_texture({label,
                                {width, height, 1},
                                1,
                                1,
                                gfx::TextureDimension::D2,
                                gfx::TextureFormat::Rgba8Unorm,
                                gfx::TextureUsage::CopyDst | gfx::TextureUsage::TextureBinding});
}

std::expected<void, gfx::Error> write_region(const gfx::Queue& queue, const gfx::Texture& texture, TileRect rect,
                                             std::span<const std::uint32_t> texels) {
  return queue.write_texture({texture, 0, {rect.x, rect.y, 0}}, std::as_bytes(texels), {0, 4 * rect.width, rect.height},
                             {rect.width, rect.height, 1});
}

// The slots as the tile job names them: its second texture holds the bytes
// 255, slot 2, slot 1, 255, that is roughness in green and metalness in blue.
model::layer::DisplaySlots tile_slots(const DomainSlots& slots) { return {slots.color, slots.metalness, slots.roughness}; }

// Makes the two textures of a slot with their views: colour `width` x
// `height`, mask the same when `full_material`, else 1 x 1 holding
// `kMaskTexel`.
std::expected<DisplayRenderResources, gfx::Error> make_resources(const gfx::Device& device, const gfx::Queue& queue,
                                                                 std::string_view color_label,
                                                                 std::string_view mask_label, std::uint32_t width,
                                                                 std::uint32_t height, bool full_material) {
  DisplayRenderResources r;
  r.width = width;
  r.height = height;
  r.full_material = full_material;
  auto color = make_texture(device, color_label, width, height);
  if (!color) return std::unexpected(color.error());
  r.color_texture = *color;
  auto mask = make_texture(device, mask_label, full_material ? width : 1, full_material ? height : 1);
  if (!mask) return std::unexpected(mask.error());
  r.mask_texture = *mask;
  if (!full_material) {
    const std::uint32_t texel = kMaskTexel;
    if (auto written = write_region(queue, r.mask_texture, {0, 0, 1, 1}, std::span(&texel, 1)); !written) {
      return std::unexpected(written.error());
    }
  }
  auto color_view = r.color_texture.create_view();
  if (!color_view) return std::unexpected(color_view.error());
  r.color_view = *color_view;
  auto mask_view = r.mask_texture.create_view();
  if (!mask_view) return std::unexpected(mask_view.error());
  r.mask_view = *mask_view;
  return r;
}

// Material slot: the stack over a checkerboard, sampled at the centres of a
// 128 x 128 grid into both textures.
std::expected<void, gfx::Error> make_material(model::TextureSet& set, const DomainSlots& slots,
                                              const gfx::Device& device, const gfx::Queue& queue) {
  LayerStackView view = LayerStackView::of_texture_set(set);
  view.entries.insert(view.entries.begin(), LayerStackEntry::checkerboard());
  std::vector<std::uint32_t> color(kMaterialTextureSize * kMaterialTextureSize, kOpaqueBlack);
  std::vector<std::uint32_t> mask(color.size(), kOpaqueBlack);
  DisplayTileJob job;
  job.origin = {0, 0};
  job.tile_width = kMaterialTextureSize;
  job.row_begin = 0;
  job.row_end = kMaterialTextureSize;
  job.display_size = {kMaterialTextureSize, kMaterialTextureSize};
  job.view = &view;
  job.slots = tile_slots(slots);
  job.color_tile = color;
  job.second_tile = mask;
  model::layer::run_display_tile_job(job);

  auto made = make_resources(device, queue, "texture_set::color_texture",
                             "texture_set::mask_roughness_metalness_texture", kMaterialTextureSize,
                             kMaterialTextureSize, true);
  if (!made) return std::unexpected(made.error());
  made->full_material = slots.full_material();
  const TileRect whole{0, 0, kMaterialTextureSize, kMaterialTextureSize};
  if (auto written = write_region(queue, made->color_texture, whole, color); !written) return written;
  if (auto written = write_region(queue, made->mask_texture, whole, mask); !written) return written;
  auto material = std::make_unique<model::TextureSetMaterial>();
  static_cast<DisplayRenderResources&>(*material) = std::move(*made);
  set.material.set(std::move(material));
  return {};
}

// The tiles a display upload writes: every tile after a (re)creation, else
// the marked ones in ascending order.
std::vector<std::uint64_t> tiles_to_write(const mathlib::data::BitVec& marks, bool recreated) {
  std::vector<std::uint64_t> tiles;
  const auto words = marks.words();
  if (recreated) {
    tiles.resize(marks.bit_len());
    for (std::uint64_t i = 0; i < tiles.size(); ++i) tiles[i] = i;
    return tiles;
  }
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::uint32_t bits = words[w]; bits != 0; bits &= bits - 1) {
      const std::uint64_t index = w * 32 + static_cast<std::uint64_t>(std::countr_zero(bits));
      if (index < marks.bit_len()) tiles.push_back(index);
    }
  }
  return tiles;
}

// Display slot of a shown `GpuForward` set: (re)creation, then the tiles.
void update_display(model::TextureSet& set, const DomainSlots& slots, const gfx::Device& device,
                    const gfx::Queue& queue) {
  const mathlib::IVec2 size = set.display_tiles.size();
  // A display without texels (either side 0) has no tile to show.
  if (size.x <= 0 || size.y <= 0) return;
  const auto width = static_cast<std::uint32_t>(size.x);
  const auto height = static_cast<std::uint32_t>(size.y);
  const bool full_material = slots.full_material();

  bool recreated = false;
  const model::TextureSetDisplay* display = set.display.get();
  if (!display || display->width != width || display->height != height || display->full_material != full_material) {
    set.display.reset();
    auto made = make_resources(device, queue, "texture_set::display::color_texture",
                               "texture_set::display::mask_roughness_metalness_texture", width, height, full_material);
    if (!made) {
      report("Failed to create display textures", made.error());
      return;
    }
    auto fresh = std::make_unique<model::TextureSetDisplay>();
    static_cast<DisplayRenderResources&>(*fresh) = std::move(*made);
    set.display.set(std::move(fresh));
    display = set.display.get();
    recreated = true;
  }

  const std::vector<std::uint64_t> tiles = tiles_to_write(set.display_tiles.marks(), recreated);
  if (tiles.empty()) return;

  const LayerStackView view = LayerStackView::of_texture_set(set);
  toolkit::core::print_line(toolkit::core::Stream::Out, fmt::format("\tUpdating {} dirty tiles", tiles.size()));
  std::vector<std::uint32_t> color, mask;
  for (const std::uint64_t tile : tiles) {
    const TileRect rect = display_tile_rect(tile, width, height);
    if (rect.width == 0 || rect.height == 0) continue;
    const std::size_t texels = std::size_t{rect.width} * rect.height;
    color.assign(texels, kOpaqueBlack);
    if (full_material) mask.assign(texels, kOpaqueBlack);
    DisplayTileJob job;
    job.origin = {static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y)};
    job.tile_width = static_cast<std::int32_t>(rect.width);
    job.row_begin = 0;
    job.row_end = static_cast<std::int32_t>(rect.height);
    job.display_size = size;
    job.view = &view;
    job.slots = tile_slots(slots);
    job.color_tile = color;
    if (full_material) job.second_tile = mask;
    model::layer::run_display_tile_job(job);
    if (auto written = write_region(queue, display->color_texture, rect, color); !written) {
      report("Failed to write a display tile", written.error());
      return;  // the marks stay: the tiles are written again next frame
    }
    if (full_material) {
      if (auto written = write_region(queue, display->mask_texture, rect, mask); !written) {
        report("Failed to write a display tile", written.error());
        return;
      }
    }
  }
  (void)set.display_tiles.take();
}

}  // namespace

DomainSlots DomainSlots::from_usage(const std::array<std::optional<std::size_t>, 4>& slots) {
  return {slots[0], slots[1], slots[2], slots[3]};
}

TileRect display_tile_rect(std::uint64_t tile, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  const std::uint64_t per_row = (std::uint64_t{width} + kTile - 1) / kTile;
  const std::uint64_t x = (tile % per_row) * kTile;
  const std::uint64_t y = (tile / per_row) * kTile;
  if (y >= height) return {};
  return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kTile, width - x)),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kTile, height - y))};
}

void prepare_texture_set_textures(std::span<model::TextureSet> texture_sets, std::span<const std::uint8_t> used,
                                  const DomainSlots& slots, const gfx::Device& device, const gfx::Queue& queue) {
  for (std::size_t i = 0; i < texture_sets.size(); ++i) {
    model::TextureSet& set = texture_sets[i];
    if (!set.material.has_value()) {
      if (auto made = make_material(set, slots, device, queue); !made) {
        report("Failed to create material textures", made.error());
      }
    }
    const bool shown = i < used.size() && used[i] != 0;
    if (!shown) {
      if (set.display.has_value()) {
        set.display.reset();
        model::mark_all_display_tiles_dirty(set);
      }
      continue;
    }
    if (set.display_mode == model::TextureSetDisplayMode::CpuDeferred) {
      set.display.reset();
      continue;
    }
    update_display(set, slots, device, queue);
  }
}

}  // namespace core::render
