/*
 * Keeps each viewport's g-buffer textures matched to its render size and copies texels computed on
 * the CPU into the colour and material ones. For each viewport the targets are settled before the
 * upload, so listed texels land in textures already remade for the current size. Both steps work
 * on the viewport's `gbuffer` slot, which the first borrows for writing and the second for
 * reading. A borrow that is refused ends the step without waiting.
 */
#include "core/state/viewport/render/gbuffer.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/state/viewport/viewport.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::viewport {

namespace {

void report(const gfx::Error& error) {
  toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to create the g-buffer: " + error.message);
}

// Returns the complete set or the first error, which the caller reports. The key is packed here
// without a range check, so both sides must lie in 1 to 65535; `update_targets` makes sure of that
// through `gbuffer_size_key`.
std::expected<ViewportGBuffer, gfx::Error> make_gbuffer(const gfx::Device& device, std::uint32_t width,
                                                        std::uint32_t height) {
  const gfx::TextureUsages usage =
      gfx::TextureUsage::CopyDst | gfx::TextureUsage::TextureBinding | gfx::TextureUsage::RenderAttachment;
  auto make = [&](std::string_view label, gfx::TextureFormat format, gfx::Texture& texture,
                  gfx::TextureView& view) -> std::expected<void, gfx::Error> {
    auto made = device.create_texture({label, {width, height, 1}, 1, 1, gfx::TextureDimension::D2, format, usage});
    if (!made) return std::unexpected(made.error());
    auto made_view = made->create_view();
    if (!made_view) return std::unexpected(made_view.error());
    texture = *made;
    view = *made_view;
    return {};
  };
  ViewportGBuffer g;
  g.size_key = (height << 16) | width;
  if (auto m = make("state::viewport::gbuffer::normal", gfx::TextureFormat::Rg32Float, g.normal, g.normal_view); !m) {
    return std::unexpected(m.error());
  }
  if (auto m = make("state::viewport::gbuffer::color_alpha", gfx::TextureFormat::Rgba16Uint, g.color_alpha,
                    g.color_alpha_view);
      !m) {
    return std::unexpected(m.error());
  }
  if (auto m = make("state::viewport::gbuffer::metal_roughness_bump", gfx::TextureFormat::Rgba8Uint,
                    g.metal_roughness_bump, g.metal_roughness_bump_view);
      !m) {
    return std::unexpected(m.error());
  }
  return g;
}

void update_targets(Viewport& viewport, const gfx::Device& device) {
  const mathlib::IVec2 size = viewport.render_size;
  // A zero side (a collapsed panel) keeps what there is.
  if (size.x == 0 || size.y == 0) return;
  auto slot = viewport.gbuffer.try_borrow_mut();
  if (!slot) return;
  const std::optional<std::uint32_t> key = gbuffer_size_key(size);
  const std::uint32_t largest = device.limits().max_texture_dimension_2d;
  // The missing key is tested first: a negative side has none, so the casts to unsigned run only
  // on positive sides.
  if (!key || static_cast<std::uint32_t>(size.x) > largest || static_cast<std::uint32_t>(size.y) > largest) {
    // Targets of another size would be drawn and written out of range.
    (*slot)->reset();
    return;
  }
  if (**slot && (**slot)->size_key == *key) return;
  (*slot)->reset();
  // The old targets are already released here, so a failed creation leaves the slot empty, and the
  // next frame's call tries again.
  auto made = make_gbuffer(device, static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(size.y));
  if (!made) {
    report(made.error());
    return;
  }
  **slot = std::move(*made);
}

void upload_texels(Viewport& viewport, const gfx::Queue& queue) {
  auto refresh = viewport.gbuffer_refresh.try_borrow();
  if (!refresh || !**refresh) return;
  auto gbuffer = viewport.gbuffer.try_borrow();
  if (!gbuffer || !**gbuffer) return;
  const GBufferRefresh& state = ***refresh;
  const ViewportGBuffer& targets = ***gbuffer;
  {
    // This scope ends the read borrow of the list before the write borrow at the end asks for the
    // same list.
    auto rects = state.upload.try_borrow();
    if (!rects) return;
    const CpuGBufferTexels& cpu = viewport.cpu_texels;
    // The texels that exist on both sides: the CPU list may be shorter
    // than its size says, and the targets may be of another size.
    const std::int64_t rows_held = cpu.width > 0 ? static_cast<std::int64_t>(cpu.texels.size()) / cpu.width : 0;
    const std::int64_t w = std::min<std::int64_t>(cpu.width, targets.color_alpha.width());
    // With width 100, height 50 and 4030 texels, `rows_held` is 40, so `h` is at most 40. The 30
    // texels of the incomplete row are left out, and the index computed below stays inside the
    // list.
    const std::int64_t h = std::min({static_cast<std::int64_t>(cpu.height), rows_held,
                                     static_cast<std::int64_t>(targets.color_alpha.height())});
    std::vector<std::uint16_t> color;
    std::vector<std::uint8_t> material;
    for (const RefreshRect& r : **rects) {
      // 64-bit sums: x + width cannot overflow.
      const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
      const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
      const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, w);
      const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, h);
      // With `w` = 100, a rectangle at x = -10 of width 30 becomes columns 0 to 19. One that lies
      // wholly outside, or has a negative size, is dropped here, before the casts to unsigned that
      // need positive differences.
      if (x1 <= x0 || y1 <= y0) continue;
      const auto rw = static_cast<std::uint32_t>(x1 - x0);
      const auto rh = static_cast<std::uint32_t>(y1 - y0);
      color.clear();
      material.clear();
      color.reserve(std::size_t{rw} * rh * 4);
      material.reserve(std::size_t{rw} * rh * 4);
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
          // The stride is the full CPU width and not the clipped `w`: with width 100, the texel at
          // x = 3, y = 2 has index 203.
          const GBufferTexel& t = cpu.texels[static_cast<std::size_t>(y * cpu.width + x)];
          color.insert(color.end(), t.color.begin(), t.color.end());
          material.insert(material.end(), {t.metalness, t.roughness, t.bump, 0});
        }
      }
      const gfx::Origin3d origin{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), 0};
      // The bytes of a u16 in memory are little-endian on every target the
      // program runs on, which is the order the texture expects.
      auto wrote = queue.write_texture({targets.color_alpha, 0, origin}, std::as_bytes(std::span(color)),
                                       {0, 8 * rw, rh}, {rw, rh, 1});
      if (wrote) {
        wrote = queue.write_texture({targets.metal_roughness_bump, 0, origin}, std::as_bytes(std::span(material)),
                                    {0, 4 * rw, rh}, {rw, rh, 1});
      }
      // `wrote` holds the first error of the pair, because the material write is attempted only
      // after the colour write succeeded. The loop then goes on with the next rectangle.
      if (!wrote) {
        toolkit::core::print_line(toolkit::core::Stream::Err,
                                  "Failed to upload g-buffer texels: " + wrote.error().message);
      }
    }
  }
  // Emptied once nobody else reads the list.
  if (auto rects = state.upload.try_borrow_mut()) (*rects)->clear();
}

}  // namespace

std::optional<std::uint32_t> gbuffer_size_key(mathlib::IVec2 render_size) {
  if (render_size.x <= 0 || render_size.y <= 0 || render_size.x > 0xFFFF || render_size.y > 0xFFFF) {
    return std::nullopt;
  }
  // 1920 x 1080 gives 1080 * 65536 + 1920 = 70780800. With both sides within 16 bits the halves
  // cannot overlap, so two different sizes never share a key.
  return (static_cast<std::uint32_t>(render_size.y) << 16) | static_cast<std::uint32_t>(render_size.x);
}

void prepare_viewport_gbuffers(std::span<Viewport> viewports, const gfx::Device& device, const gfx::Queue& queue) {
  for (Viewport& viewport : viewports) {
    update_targets(viewport, device);
    upload_texels(viewport, queue);
  }
}

}  // namespace core::state::viewport
