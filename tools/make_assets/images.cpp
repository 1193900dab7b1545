/*
 * Computes three start-up images pixel by pixel and writes them to disk together with the demo
 * mesh. Each image maker starts from a blank texture and fills it row by row from fixed formulas.
 * Writing takes one of two routes: an encoder that returns bytes for a plain file write, or an
 * OpenImageIO writer for WebP. Failures the writers detect come back as message strings, and the
 * first one ends the run.
 */
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "duviraza/image/export.hpp"
#include "mathlib/vec.hpp"
#include "tools/make_assets/assets.hpp"

namespace tools::make_assets {
namespace {

using mathlib::Vec3;
using mathlib::Vec4;
using scene_ir::scene::IrTexture;
constexpr float kPi = std::numbers::pi_v<float>;

IrTexture blank(std::uint32_t w, std::uint32_t h) {
  IrTexture t;
  t.width = w;
  t.height = h;
  t.pixels.resize(std::size_t{w} * h);
  return t;
}

// Height of rounded bumps on a hexagonal grid, 0..1, in texture units.
float bump_height(float x, float y) {
  const float cell = 1.0f / 16.0f;
  // Rows sit cell * sqrt(3) / 2 apart and odd rows shift by half a cell, which puts the six
  // neighbours of a bump one cell away from it.
  const float row_h = cell * std::sqrt(3.0f) / 2.0f;
  float best = 1e9f;
  // Uses floor because the normal map also samples half a texel outside the texture, where
  // coordinates are negative; a cast alone would round -0.3 up to row 0.
  const int row = static_cast<int>(std::floor(y / row_h));
  for (int dr = -1; dr <= 1; ++dr) {
    const int r = row + dr;
    const float cy = (static_cast<float>(r) + 0.5f) * row_h;
    const float shift = (r & 1) ? cell / 2 : 0.0f;
    const int col = static_cast<int>(std::floor((x - shift) / cell));
    for (int dc = -1; dc <= 1; ++dc) {
      const float cx = (static_cast<float>(col + dc) + 0.5f) * cell + shift;
      best = std::min(best, std::hypot(x - cx, y - cy));
    }
  }
  // Below half a cell, so neighbouring bumps do not touch and flat ground stays between them. The
  // profile is a half circle: at t = 0.6 the height is 0.8.
  const float radius = cell * 0.42f;
  if (best >= radius) return 0.0f;
  const float t = best / radius;
  return std::sqrt(1.0f - t * t);
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers it as well as a
  // failed write.
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

std::expected<void, std::string> export_to(const IrTexture& image, const std::filesystem::path& path,
                                           duviraza::image::ImageFormat format) {
  auto bytes = duviraza::image::encode_image(image, format, false);
  if (!bytes) return std::unexpected(bytes.error().message);
  return write_file(path, *bytes);
}

std::expected<void, std::string> write_webp(const IrTexture& image, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::vector<std::uint8_t> rgba;
  rgba.reserve(image.pixels.size() * 4);
  for (const Vec4& px : image.pixels)
    for (int c = 0; c < 4; ++c) rgba.push_back(static_cast<std::uint8_t>(duviraza::image::quantize_channel(px[c], 255)));
  auto out = OIIO::ImageOutput::create(path.string());
  if (!out) return std::unexpected("no WebP writer");
  OIIO::ImageSpec spec(static_cast<int>(image.width), static_cast<int>(image.height), 4, OIIO::TypeDesc::UINT8);
  spec.attribute("oiio:UnassociatedAlpha", 1);
  spec.attribute("compression", "webp:92");
  // The steps run left to right and stop at the first failure, so geterror() reports on that step.
  if (!out->open(path.string(), spec) || !out->write_image(OIIO::TypeDesc::UINT8, rgba.data()) || !out->close())
    return std::unexpected(out->geterror());
  return {};
}

}  // namespace

IrTexture make_normal_map(std::uint32_t size) {
  IrTexture t = blank(size, size);
  const float step = 1.0f / static_cast<float>(size);
  const float strength = 0.04f;  // height in texture units at a bump's top
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) * step, v = (static_cast<float>(y) + 0.5f) * step;
      // Central differences, one texel to each side, give the slope of the height; scaling both
      // slopes by strength equals scaling the height itself. On flat ground both are 0, so the
      // normal (0, 0, 1) is stored as (0.5, 0.5, 1).
      const float dx = (bump_height(u + step, v) - bump_height(u - step, v)) / (2 * step);
      const float dy = (bump_height(u, v + step) - bump_height(u, v - step)) / (2 * step);
      // Rows run downwards in the image, so +v in texture space is -y here.
      const Vec3 n = normalize_or_zero(Vec3{-dx * strength, dy * strength, 1.0f});
      t.pixels[std::size_t{y} * size + x] = {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1.0f};
    }
  return t;
}

IrTexture make_color_texture(std::uint32_t size) {
  IrTexture t = blank(size, size);
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(size), v = static_cast<float>(y) / static_cast<float>(size);
      // A soft two-colour gradient with faint stripes: something to paint over.
      const Vec3 warm{0.78f, 0.52f, 0.36f}, cool{0.36f, 0.5f, 0.66f};
      const float g = 0.5f + 0.5f * std::sin(2 * kPi * (u + 0.35f * v));
      Vec3 c = warm * g + cool * (1 - g);
      // The stripes add at most 0.06 either way and the mix lies between 0.36 and 0.78, so the
      // channels stay within 0.3..0.84 and need no clamping.
      const float stripe = 0.06f * std::cos(2 * kPi * 32 * u) * std::cos(2 * kPi * 32 * v);
      c = c + Vec3{stripe, stripe, stripe};
      t.pixels[std::size_t{y} * size + x] = {c.x, c.y, c.z, 1.0f};
    }
  return t;
}

IrTexture make_studio_environment(std::uint32_t width) {
  const std::uint32_t height = width / 2;
  IrTexture t = blank(width, height);
  struct Softbox { float lon, lat, half_w, half_h; Vec3 radiance; };
  const Softbox boxes[] = {
      {0.6f, 0.55f, 0.35f, 0.22f, {14.0f, 13.0f, 11.5f}},   // warm key
      {3.6f, 0.35f, 0.25f, 0.18f, {5.0f, 5.5f, 6.5f}},     // cool fill
      {5.2f, 1.25f, 0.6f, 0.12f, {3.0f, 3.0f, 3.0f}},      // overhead strip
  };
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const float lon = 2 * kPi * (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      // Latitude falls from just under +pi/2 in the top row to just above -pi/2 in the bottom one.
      const float lat = kPi * (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
      Vec3 c;
      if (lat >= 0) {
        const float k = std::sin(lat);
        c = Vec3{0.55f, 0.52f, 0.5f} * (1 - k) + Vec3{0.3f, 0.33f, 0.38f} * k;
      } else {
        // The floor reaches its darkest colour 0.25 radians below the horizon.
        const float k = std::min(1.0f, -lat * 4);
        c = Vec3{0.3f, 0.28f, 0.26f} * (1 - k) + Vec3{0.08f, 0.075f, 0.07f} * k;
      }
      for (const Softbox& b : boxes) {
        float d_lon = std::fabs(lon - b.lon);
        // Longitude wraps, so take the shorter way round: 6.2 and 0.6 are 5.6 apart directly but
        // about 0.68 across the seam.
        d_lon = std::min(d_lon, 2 * kPi - d_lon);
        const float fx = d_lon / b.half_w, fy = std::fabs(lat - b.lat) / b.half_h;
        if (fx < 1 && fy < 1) {
          // fx and fy run from 0 at the centre to 1 at the border. Where the larger is 0.95 the
          // blend is 0.4; from 0.875 inwards the box has its full radiance.
          const float edge = std::min(1.0f, (1 - std::max(fx, fy)) * 8);  // soft border
          c = c * (1 - edge) + b.radiance * edge;
        }
      }
      t.pixels[std::size_t{y} * width + x] = {c.x, c.y, c.z, 1.0f};
    }
  return t;
}

std::expected<void, std::string> write_all_assets(const std::filesystem::path& assets_dir) {
  using duviraza::image::ImageFormat;
  // Returns at the first failure; files written before it stay on disk.
  if (auto r = write_file(assets_dir / "demo" / "mesh.glb", make_demo_mesh_glb()); !r) return r;
  if (auto r = export_to(make_normal_map(1024), assets_dir / "demo" / "normal_map.jpg", ImageFormat::Jpg); !r) return r;
  if (auto r = write_webp(make_color_texture(1024), assets_dir / "demo" / "color.webp"); !r) return r;
  return export_to(make_studio_environment(1024), assets_dir / "builtin" / "HDRI" / "machine_shop_01_1k.exr",
                   ImageFormat::Exr);
}

}  // namespace tools::make_assets
