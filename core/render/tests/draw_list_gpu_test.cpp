// The draw lists synced into a panel's list resources and drawn with its
// uniforms, against the same shapes computed on the CPU from the lists'
// records: pixel positions, snapping, anti-aliased distances with outlines,
// the viewport rectangle, the scene list's depth test and the image list's
// tinted texels, blended in order as premultiplied colour; and the upload
// rules of the list resources (growth, bind groups, busy cells).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/projection.hpp"
#include "core/render/custom_draw_resources.hpp"
#include "core/render/draw_list_resources.hpp"
#include "draw/image_draw_list.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"
#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"

namespace core::render {
namespace {

using draw::ParamsData;
using draw::ShapeDrawList;
using draw::ShapeListKind;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

constexpr std::uint32_t kWindowW = 64, kWindowH = 48;
// The panel's rectangle in the window.
constexpr float kOriginX = 8, kOriginY = 4, kPanelW = 48, kPanelH = 40;
constexpr float kNear = 1.0f, kFar = 20.0f;

// ---------------------------------------------------------------- the CPU side

using Rgba = std::array<float, 4>;  // premultiplied, 0..1

Rgba unpack(std::uint32_t c) {
  return {static_cast<float>(c & 0xFF) / 255, static_cast<float>((c >> 8) & 0xFF) / 255,
          static_cast<float>((c >> 16) & 0xFF) / 255, static_cast<float>(c >> 24) / 255};
}

float round_even(float v) {
  std::fesetround(FE_TONEAREST);
  return std::nearbyint(v);
}

// Where a record's point lands in the window, in pixels, and its clip depth.
struct Placed {
  Vec2 pixel;
  float depth = 0;
};

Placed place(const ParamsData& p, Vec3 point, bool viewport_list, std::uint32_t snap) {
  const Vec4 clip = Mat4::from_cols_array(p.xform_projection.data()) * Vec4{point.x, point.y, point.z, 1};
  const float nx = clip.x / clip.w, ny = clip.y / clip.w;
  Vec2 pixel{(nx * 0.5f + 0.5f) * kPanelW + kOriginX, (-ny * 0.5f + 0.5f) * kPanelH + kOriginY};
  if (viewport_list) pixel = pixel + Vec2{0.5f, 0.5f};
  // Both snaps round to even at whole pixel positions: a snap decided there
  // by float noise would make the comparison meaningless.
  if (snap != 0) {
    for (float c : {pixel.x, pixel.y}) {
      const float frac = c - std::floor(c);
      EXPECT_GT(std::min(frac, 1 - frac), 0.02f) << "choose a point away from the snap's tie";
    }
  }
  if (snap == 1) pixel = Vec2{round_even(pixel.x - 0.5f) + 0.5f, round_even(pixel.y - 0.5f) + 0.5f};
  if (snap == 2) pixel = Vec2{round_even(pixel.x + 0.5f), round_even(pixel.y + 0.5f)};
  return {pixel, clip.z / clip.w};
}

std::uint32_t even_odd_snap(std::uint32_t len) { return len % 2 == 1 ? 1 : 2; }

float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 pa = p - a, ba = b - a;
  const float len2 = mathlib::dot(ba, ba);
  const float h = len2 > 0 ? std::clamp(mathlib::dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
  return mathlib::length(pa - ba * h);
}

Rgba antialiased(Rgba c, float distance, float outline) {
  const float alpha = std::clamp(0.5f - distance, 0.0f, 1.0f);
  const float o = outline > 0 ? std::clamp(distance + outline + 0.5f, 0.0f, 1.0f) : 0.0f;
  return {c[0] * (1 - o) * alpha, c[1] * (1 - o) * alpha, c[2] * (1 - o) * alpha,
          std::clamp(c[3] * (1 - o) + o, 0.0f, 1.0f) * alpha};
}

float linear_depth(float d) { return kNear * kFar / (kNear + d * (kFar - kNear)); }

// A frame on the CPU: premultiplied colour blended "over" and stored in 8
// bits after every draw, as the GPU's target does.
class CpuFrame {
 public:
  CpuFrame() : pixels_(kWindowW * kWindowH, Rgba{0, 0, 0, 0}) {}

  // One draw: `shade(p)` gives the fragment at pixel centre p, or none.
  template <class F>
  void draw(F shade) {
    for (std::uint32_t y = 0; y < kWindowH; ++y) {
      for (std::uint32_t x = 0; x < kWindowW; ++x) {
        const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        if (p.x < kOriginX || p.y < kOriginY || p.x > kOriginX + kPanelW || p.y > kOriginY + kPanelH) continue;
        const std::optional<Rgba> src = shade(p);
        if (!src) continue;
        Rgba& dst = pixels_[y * kWindowW + x];
        for (int c = 0; c < 4; ++c) {
          const float v = (*src)[c] + dst[c] * (1 - (*src)[3]);
          dst[c] = std::round(std::clamp(v, 0.0f, 1.0f) * 255) / 255;
        }
      }
    }
  }

  // The shape records of a list, in order.
  void draw_shapes(const ShapeDrawList& list, float scene_depth) {
    const bool viewport_list = list.kind() == ShapeListKind::Viewport;
    const std::size_t stride = list.point_stride();
    for (const ParamsData& p : list.records()) {
      auto point = [&](std::uint32_t i) {
        const float* v = list.vertices().data() + (p.base_vertex + i) * stride;
        return viewport_list ? Vec3{v[0], v[1], 0} : Vec3{v[0], v[1], v[2]};
      };
      const Rgba color = unpack(p.color);
      const float reach = static_cast<float>(p.width) / 2 + static_cast<float>(p.outline_width);
      const std::uint32_t total = p.width + 2 * p.outline_width;
      auto hidden = [&](float depth) {
        return !viewport_list && p.depth_test_bias >= 0 &&
               linear_depth(depth) - p.depth_test_bias > linear_depth(scene_depth);
      };
      switch (static_cast<draw::DrawMode>(p.draw_mode)) {
        case draw::DrawMode::Segments:
          for (std::uint32_t s = 0; s + 1 < p.vertex_count; s += 2) {
            const Placed a = place(p, point(s), viewport_list, even_odd_snap(total));
            const Placed b = place(p, point(s + 1), viewport_list, even_odd_snap(total));
            if (hidden(a.depth)) continue;
            draw([&](Vec2 q) -> std::optional<Rgba> {
              return antialiased(color, segment_distance(q, a.pixel, b.pixel) - reach,
                                 static_cast<float>(p.outline_width));
            });
          }
          break;
        case draw::DrawMode::Points:
          for (std::uint32_t i = 0; i < p.vertex_count; ++i) {
            const Placed c = place(p, point(i), viewport_list, even_odd_snap(total));
            if (hidden(c.depth)) continue;
            draw([&](Vec2 q) -> std::optional<Rgba> {
              return antialiased(color, mathlib::length(q - c.pixel) - reach, static_cast<float>(p.outline_width));
            });
          }
          break;
        case draw::DrawMode::Quad: {
          const Vec2 lo = place(p, point(0), viewport_list, 2).pixel;
          const Vec2 hi = place(p, point(2), viewport_list, 2).pixel;
          draw([&](Vec2 q) -> std::optional<Rgba> {
            if (q.x < lo.x || q.y < lo.y || q.x > hi.x || q.y > hi.y) return std::nullopt;
            return color;
          });
          break;
        }
        default: ADD_FAILURE() << "mode " << p.draw_mode << " is not drawn on the CPU here";
      }
    }
  }

  const std::vector<Rgba>& pixels() const { return pixels_; }

 private:
  std::vector<Rgba> pixels_;
};

// ---------------------------------------------------------------- the GPU side

class GpuDrawLists : public gfx::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    // The panel's first sync makes its list resources, as the panels do.
    update_custom_draw_data(slot_, device_, queue_, kWindowW, kWindowH, {8, 4, 48, 40, true, 255});
    sync_viewport_draw_lists(canvas_, slot_, lists_, device_, queue_, gfx::TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(canvas_.borrow()->has_value());
  }

  template <class T>
  T made(std::expected<T, gfx::Error> r) {
    if (!r) ADD_FAILURE() << r.error().message;
    return std::move(r).value();
  }

  const ShapeCanvasResources& canvas() { return **canvas_.borrow(); }

  std::vector<std::array<std::uint8_t, 4>> read_target(const gfx::Texture& target) {
    const std::uint32_t pitch = 256;
    auto buffer = made(device_.create_buffer(
        {"test::read_back", std::uint64_t{pitch} * kWindowH, gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst}));
    auto encoder = made(device_.create_command_encoder());
    encoder.copy_texture_to_buffer({target, 0, {}}, {buffer, {0, pitch, kWindowH}}, {kWindowW, kWindowH, 1});
    EXPECT_TRUE(queue_.submit(encoder.finish()));
    auto bytes = buffer.map_read(0, std::uint64_t{pitch} * kWindowH);
    std::vector<std::array<std::uint8_t, 4>> out(kWindowW * kWindowH);
    if (!bytes) return out;
    for (std::uint32_t y = 0; y < kWindowH; ++y)
      std::memcpy(out[y * kWindowW].data(), bytes->data() + y * pitch, kWindowW * 4);
    buffer.unmap();
    return out;
  }

  // The lists to draw; the scene list over a depth target cleared to
  // `scene_depth`.
  struct Lists {
    const ShapeDrawList* scene = nullptr;
    float scene_depth = 0;
    const ShapeDrawList* overlay = nullptr;
    const draw::ImageDrawList* images = nullptr;
    // The scene camera's depth range, for the depth test.
    float near = kNear, far = kFar;
  };

  // Puts the lists into the panel's cell, syncs them and draws them with a
  // panel at (8, 4) of 48 x 40 pixels in a 64 x 48 window, and reads the
  // window back.
  std::vector<std::array<std::uint8_t, 4>> render(const Lists& lists) {
    (*slot_.borrow_mut())->update_project_constants(queue_, lists.near, lists.far);
    {
      OverlayLists& cpu = *lists_.borrow_mut();
      if (lists.scene) cpu.scene = *lists.scene;
      if (lists.overlay) cpu.viewport = *lists.overlay;
      if (lists.images) cpu.images = *lists.images;
    }
    sync_viewport_draw_lists(canvas_, slot_, lists_, device_, queue_, gfx::TextureFormat::Rgba8Unorm);

    gfx::SamplerDescriptor nearest_desc;
    nearest_desc.label = "state::viewport::framebuffer::depth_sampler";
    gfx::Texture target = made(device_.create_texture(
        {"test::target", {kWindowW, kWindowH, 1}, 1, 1, gfx::TextureDimension::D2, gfx::TextureFormat::Rgba8Unorm,
         gfx::TextureUsage::RenderAttachment | gfx::TextureUsage::CopySrc}));
    auto encoder = made(device_.create_command_encoder());
    std::optional<gfx::BindGroup> depth_group;
    if (lists.scene) {
      // The scene's depth target, cleared to the given depth.
      gfx::Texture depth = made(device_.create_texture(
          {"test::depth", {48, 40, 1}, 1, 1, gfx::TextureDimension::D2, gfx::TextureFormat::Depth32Float,
           gfx::TextureUsage::TextureBinding | gfx::TextureUsage::RenderAttachment}));
      const gfx::TextureView depth_view = made(depth.create_view());
      gfx::RenderPassDescriptor clear;
      clear.label = "test::depth_clear";
      clear.depth_stencil_attachment = gfx::RenderPassDepthStencilAttachment{
          depth_view, gfx::LoadOp::Clear, gfx::StoreOp::Store, lists.scene_depth, false};
      encoder.begin_render_pass(clear).end();
      depth_group = made(device_.create_bind_group({"state::viewport::framebuffer::depth_bind_group",
                                                    canvas().scene.extra_layout,
                                                    {{0, depth_view}, {1, made(device_.create_sampler(nearest_desc))}}}));
    }
    gfx::RenderPassDescriptor pass_desc;
    pass_desc.label = "test::draw_lists";
    pass_desc.color_attachments = {{made(target.create_view()), std::nullopt, gfx::LoadOp::Clear,
                                    gfx::StoreOp::Store, gfx::Color{0, 0, 0, 0}}};
    gfx::RenderPass pass = encoder.begin_render_pass(pass_desc);
    draw_viewport_draw_lists(pass, canvas(), (*slot_.borrow())->custom_draw_bind_group,
                             depth_group ? &*depth_group : nullptr, *lists_.borrow());
    pass.end();
    EXPECT_TRUE(queue_.submit(encoder.finish()));
    return read_target(target);
  }

  CustomDrawSlot slot_;
  ShapeCanvasSlot canvas_;
  OverlayListsCell lists_;
};

// Compares every pixel within 1 of 255; returns the pixels with colour.
int expect_same(const std::vector<std::array<std::uint8_t, 4>>& gpu, const std::vector<Rgba>& cpu) {
  int failures = 0, coloured = 0;
  for (std::uint32_t i = 0; i < gpu.size(); ++i) {
    coloured += cpu[i][3] > 0 ? 1 : 0;
    for (int c = 0; c < 4 && failures < 12; ++c) {
      const int w = static_cast<int>(std::lround(cpu[i][c] * 255));
      if (std::abs(w - gpu[i][c]) > 1) {
        ADD_FAILURE() << "pixel " << i % kWindowW << "," << i / kWindowW << " channel " << c << ": GPU "
                      << int(gpu[i][c]) << ", CPU " << w;
        ++failures;
      }
    }
  }
  return coloured;
}

TEST_F(GpuDrawLists, ShapesAndImagesMatchTheCpu) {
  // The scene list: one segment in front of the scene's depth, one behind
  // it, one behind without a depth test, and a round point in front.
  mathlib::camera::Camera camera;
  camera.near = kNear;
  camera.far = kFar;
  ShapeDrawList scene(ShapeListKind::Scene);
  scene.set_view(draw::SceneView{48, 40, camera, 1.0f});
  const Vec3 in_front[] = {{-0.8f, 0.5f, 1}, {0.8f, 0.5f, 1}};
  const Vec3 behind[] = {{-0.8f, -0.5f, -1}, {0.8f, -0.5f, -1}};
  const Vec3 untested[] = {{-0.8f, -0.9f, -1}, {0.8f, -0.9f, -1}};
  const Vec3 dot[] = {{0.1f, 0.1f, 2}};
  scene.push_segments_3d({in_front, Mat4{}, 2, 0, 0.0f, 0xFFFFFF00u});
  scene.push_segments_3d({behind, Mat4{}, 2, 0, 0.0f, 0xFF00FF00u});
  scene.push_segments_3d({untested, Mat4{}, 2, 0, -1.0f, 0xFFFF00FFu});
  scene.push_points_3d({dot, Mat4{}, 5, 0, 0.0f, 0xFF0080FFu});
  // The scene's depth: the plane z = 0, 5 units in front of the camera.
  const Vec4 plane = camera::reversed_depth_view_projection(camera, 48, 40) * Vec4{0, 0, 0, 1};
  const float scene_depth = plane.z / plane.w;

  // The viewport list: an outlined line, a translucent point, a filled
  // rectangle, a line that leaves the panel and an outlined point.
  ShapeDrawList overlay(ShapeListKind::Viewport);
  overlay.set_view(draw::ViewportView{48, 40, 1.0f});
  const Vec2 line[] = {{4, 6}, {30, 6}};
  const Vec2 leaving[] = {{-6, 36}, {20, 36}};
  const Vec2 point[] = {{40, 30}};
  const Vec2 ringed[] = {{20, 12}};
  overlay.push_lines({line, 3, 1, 0xFF0000FFu});
  overlay.push_points({point, 6, 0, 0x80008000u});
  overlay.push_filled_rect({2, 20, 10, 8, 0xFFFF0000u});
  overlay.push_lines({leaving, 1, 0, 0xFFFFFFFFu});
  overlay.push_points({ringed, 4, 2, 0xFF00FFFFu});

  // The image list: a 2 x 2 texture over 16 x 16 pixels at half intensity.
  const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  gfx::Texture texture = made(device_.create_texture(
      {"test::image", {2, 2, 1}, 1, 1, gfx::TextureDimension::D2, gfx::TextureFormat::Rgba8Unorm,
       gfx::TextureUsage::TextureBinding | gfx::TextureUsage::CopyDst}));
  ASSERT_TRUE(queue_.write_texture({texture, 0, {}}, std::as_bytes(std::span(texels)), {0, 8, 2}, {2, 2, 1}));
  gfx::SamplerDescriptor nearest_desc;
  nearest_desc.label = "test::nearest";
  gfx::BindGroup texture_group = made(device_.create_bind_group(
      {"test::image_group",
       canvas().images.extra_layout,
       {{0, made(texture.create_view())}, {1, made(device_.create_sampler(nearest_desc))}}}));
  draw::ImageDrawList images;
  images.set_view({48, 40, 1.0f});
  Mat4 quad;
  quad.cols[0].x = 16;
  quad.cols[1].y = 16;
  quad.cols[3] = {30, 2, 0, 1};
  images.push(texture_group, quad, 0x80808080u);

  const auto gpu = render({&scene, scene_depth, &overlay, &images});

  // The same on the CPU.
  CpuFrame cpu;
  cpu.draw_shapes(scene, scene_depth);
  cpu.draw_shapes(overlay, scene_depth);
  const Rgba tint = unpack(0x80808080u);
  const float qx = kOriginX + 30, qy = kOriginY + 2;
  cpu.draw([&](Vec2 p) -> std::optional<Rgba> {
    if (p.x < qx || p.y < qy || p.x > qx + 16 || p.y > qy + 16) return std::nullopt;
    const int tx = std::min(1, static_cast<int>((p.x - qx) / 8)), ty = std::min(1, static_cast<int>((p.y - qy) / 8));
    const std::uint8_t* t = texels + (ty * 2 + tx) * 4;
    return Rgba{t[0] / 255.0f * tint[0], t[1] / 255.0f * tint[1], t[2] / 255.0f * tint[2], t[3] / 255.0f * tint[3]};
  });
  EXPECT_GT(expect_same(gpu, cpu.pixels()), 400) << "the shapes cover part of the panel";
}

// Joined lines (an open strip, a closed loop, a circle) are drawn segment by
// segment, each shaded by its own capsule: wherever the union of the
// capsules is solid the colour is solid, and nothing reaches beyond it.
TEST_F(GpuDrawLists, JoinedLinesCoverTheirCapsulesAndNothingElse) {
  ShapeDrawList overlay(ShapeListKind::Viewport);
  overlay.set_view(draw::ViewportView{48, 40, 1.0f});
  const Vec2 strip[] = {{4, 4}, {20, 4}, {20, 16}};
  const Vec2 loop[] = {{28, 4}, {44, 10}, {30, 18}};
  overlay.push_polyline({strip, 4, 0, 0xFF0000FFu, false, true});
  overlay.push_polyline({loop, 3, 0, 0xFF0000FFu, true, true});
  overlay.push_circle({24, 29, 7, 2, 0, 0xFF0000FFu});
  const auto gpu = render({nullptr, 0, &overlay, nullptr});

  // Every segment of every shape with its pixel end points and reach.
  struct Capsule {
    Vec2 a, b;
    float reach;
  };
  std::vector<Capsule> capsules;
  for (const ParamsData& p : overlay.records()) {
    const bool circle = p.draw_mode == static_cast<std::uint32_t>(draw::DrawMode::Circle);
    const std::uint32_t points = circle ? 128 : p.vertex_count;
    const std::uint32_t segments = p.draw_mode == static_cast<std::uint32_t>(draw::DrawMode::Strip) ? points - 1 : points;
    auto at = [&](std::uint32_t i) {
      i %= points;
      if (circle) {
        const float f = static_cast<float>(i) * 6.2831855f / 128;
        return place(p, {std::sin(f), std::cos(f), 0}, true, 0).pixel;
      }
      const float* v = overlay.vertices().data() + (p.base_vertex + i) * 2;
      return place(p, {v[0], v[1], 0}, true, 0).pixel;
    };
    for (std::uint32_t s = 0; s < segments; ++s) {
      Vec2 a = at(s), b = at(s + 1);
      if (!circle) {  // snapped: odd widths to pixel centres, even ones to corners
        auto snap = [&](Vec2 q) {
          return p.width % 2 == 1 ? Vec2{std::floor(q.x) + 0.5f, std::floor(q.y) + 0.5f}
                                  : Vec2{std::round(q.x), std::round(q.y)};
        };
        a = snap(a);
        b = snap(b);
      }
      capsules.push_back({a, b, static_cast<float>(p.width) / 2});
    }
  }
  int solid = 0, checked = 0;
  for (std::uint32_t y = 0; y < kWindowH; ++y) {
    for (std::uint32_t x = 0; x < kWindowW; ++x) {
      const Vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float nearest = 1e9f;
      for (const Capsule& c : capsules) nearest = std::min(nearest, segment_distance(q, c.a, c.b) - c.reach);
      const auto& px = gpu[y * kWindowW + x];
      if (nearest <= -0.55f) {
        ++solid;
        EXPECT_EQ(px, (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << "inside at " << x << "," << y;
      } else if (nearest >= 0.55f) {
        ++checked;
        EXPECT_EQ(px[3], 0) << "outside at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(solid, 100);
  EXPECT_GT(checked, 1000);
}

// The pixels that the circles and segments of the scene list `scene` cover,
// segment by segment, cut to a tenth of a unit before the camera (clip w is
// the distance before it) and projected there, against the GPU's: solid
// colour within the capsules, nothing well outside them. Returns how many
// pixels of each kind it checked.
struct CoverCount {
  int solid = 0, clear = 0;
};
CoverCount expect_scene_lines_cover(const ShapeDrawList& scene, const std::vector<std::array<std::uint8_t, 4>>& gpu) {
  struct Capsule {
    Vec2 a, b;
    float reach;
  };
  constexpr float kFront = 0.1f;
  std::vector<Capsule> capsules;
  for (const ParamsData& p : scene.records()) {
    const Mat4 m = Mat4::from_cols_array(p.xform_projection.data());
    const bool circle = p.draw_mode == static_cast<std::uint32_t>(draw::DrawMode::Circle);
    if (!circle && p.draw_mode != static_cast<std::uint32_t>(draw::DrawMode::Segments)) {
      ADD_FAILURE() << "mode " << p.draw_mode << " is not drawn on the CPU here";
      continue;
    }
    auto at = [&](std::uint32_t i) {
      if (circle) {
        const float f = static_cast<float>(i % 128) * 6.2831855f / 128;
        return m * Vec4{std::sin(f), std::cos(f), 0, 1};
      }
      const float* v = scene.vertices().data() + (p.base_vertex + i) * 4;
      return m * Vec4{v[0], v[1], v[2], 1};
    };
    // Segment ends snap to pixel centres (odd widths) except on circles.
    auto pixel = [&](Vec4 clip) {
      const Vec2 q{(clip.x / clip.w * 0.5f + 0.5f) * kPanelW + kOriginX,
                   (-clip.y / clip.w * 0.5f + 0.5f) * kPanelH + kOriginY};
      return circle ? q : Vec2{std::floor(q.x) + 0.5f, std::floor(q.y) + 0.5f};
    };
    const std::uint32_t segments = circle ? 128 : p.vertex_count / 2;
    for (std::uint32_t s = 0; s < segments; ++s) {
      Vec4 a = at(circle ? s : 2 * s), b = at(circle ? s + 1 : 2 * s + 1);
      if (a.w < kFront && b.w < kFront) continue;
      if (a.w < kFront) a = a + (b - a) * ((kFront - a.w) / (b.w - a.w));
      if (b.w < kFront) b = b + (a - b) * ((kFront - b.w) / (a.w - b.w));
      capsules.push_back({pixel(a), pixel(b), static_cast<float>(p.width) / 2});
    }
  }
  CoverCount count;
  int failures = 0;
  for (std::uint32_t y = 0; y < kWindowH; ++y) {
    for (std::uint32_t x = 0; x < kWindowW; ++x) {
      const Vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      if (q.x < kOriginX || q.y < kOriginY || q.x > kOriginX + kPanelW || q.y > kOriginY + kPanelH) continue;
      float nearest = 1e9f;
      for (const Capsule& c : capsules) nearest = std::min(nearest, segment_distance(q, c.a, c.b) - c.reach);
      const auto& px = gpu[y * kWindowW + x];
      if (nearest <= -0.55f) {
        ++count.solid;
        if (px != std::array<std::uint8_t, 4>{255, 0, 0, 255} && ++failures <= 12)
          ADD_FAILURE() << "inside at " << x << "," << y << ": " << int{px[0]} << " " << int{px[3]};
      } else if (nearest >= 0.55f) {
        ++count.clear;
        if (px[3] != 0 && ++failures <= 12) ADD_FAILURE() << "outside at " << x << "," << y << ": " << int{px[3]};
      }
    }
  }
  EXPECT_EQ(failures, 0);
  return count;
}

// Scene lines larger than the scene, seen by a camera five units from the
// scene's centre: a ring on the floor below the eye, 12 across, as the
// brush ring draws it, whose far arc lies beyond the scene and whose near
// arc passes behind the camera, not depth tested; a small ring half a unit
// before the camera, depth tested in front of the scene; and a segment from
// half a unit before the camera to half a unit behind it, whose front half
// runs out of the panel. With a depth range that hugs the scene (near 4,
// far 6, as the framing gives) the far arc lies beyond the far plane and the
// small ring and the segment's front before the near one; with a wide one
// only the parts behind the camera are at stake. Every line shows where it
// lies in front of the camera, and nothing else is drawn.
TEST_F(GpuDrawLists, LinesBeyondTheDepthRangeAndBehindTheCameraShowTheirPartsInFront) {
  struct Row {
    const char* name;
    float near, far;
  } rows[] = {
      {"a depth range hugging the scene", 4.0f, 6.0f},
      {"a wide depth range", 0.01f, 100.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mathlib::camera::Camera camera;  // at (0, 0, 5) looking down -z
    camera.near = r.near;
    camera.far = r.far;
    ShapeDrawList scene(ShapeListKind::Scene);
    scene.set_view(draw::SceneView{48, 40, camera, 1.0f});
    scene.push_circle_3d({{0, -0.3f, 0}, {0, 1, 0}, 6.0f, 3, 0, -1.0f, 0xFF0000FFu});
    scene.push_circle_3d({{0.02f, 0.06f, 4.5f}, {0, 0, 1}, 0.05f, 3, 0, 0.0f, 0xFF0000FFu});
    const Vec3 through[] = {{-0.06f, 0.02f, 4.5f}, {-0.06f, 0.02f, 5.5f}};
    scene.push_segments_3d({through, Mat4{}, 3, 0, -1.0f, 0xFF0000FFu});
    // The scene's depth: the plane z = 0, five units before the camera.
    const Vec4 plane = camera::reversed_depth_view_projection(camera, 48, 40) * Vec4{0, 0, 0, 1};
    const auto gpu = render({&scene, plane.z / plane.w, nullptr, nullptr, camera.near, camera.far});
    const CoverCount count = expect_scene_lines_cover(scene, gpu);
    EXPECT_GT(count.solid, 150);
    EXPECT_GT(count.clear, 1000);
  }
}

}  // namespace
}  // namespace core::render

namespace core::render {
namespace {

TEST_F(GpuDrawLists, UploadsChangedListsAndGrowsTheirBuffersByPowersOfTwo) {
  // The first sync made every list's buffers with room for one element and
  // no bind group: nothing has changed yet.
  EXPECT_EQ(canvas().scene.records.size, 112u);
  EXPECT_EQ(canvas().scene.points->size, 16u);
  EXPECT_EQ(canvas().viewport.points->size, 8u);
  EXPECT_EQ(canvas().images.records.size, 80u);
  EXPECT_FALSE(canvas().images.points);
  for (const DrawListGpu* list : {&canvas().scene, &canvas().viewport, &canvas().images}) EXPECT_FALSE(list->bind_group);

  mathlib::camera::Camera camera;
  auto put = [&](std::size_t points) {
    OverlayLists& cpu = *lists_.borrow_mut();
    cpu.scene.clear();
    cpu.scene.set_view(draw::SceneView{48, 40, camera, 1.0f});
    const std::vector<Vec3> p(points, Vec3{0, 0, 0});
    cpu.scene.push_points_3d({p, Mat4{}, 3, 0, -1.0f, 0xFFFFFFFFu});
  };
  struct Row {
    std::size_t points;
    std::uint64_t capacity;
    bool new_bind_group;
  };
  const Row rows[] = {{1, 1, true}, {3, 4, true}, {4, 4, false}, {5, 8, true}};
  const void* last = nullptr;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.points << " points");
    put(r.points);
    sync_viewport_draw_lists(canvas_, slot_, lists_, device_, queue_, gfx::TextureFormat::Rgba8Unorm);
    EXPECT_FALSE(lists_.borrow()->scene.changed);
    const DrawListGpu& scene = canvas().scene;
    EXPECT_EQ(scene.points->capacity, r.capacity);
    EXPECT_EQ(scene.points->size, 16 * r.capacity);
    ASSERT_TRUE(scene.bind_group);
    EXPECT_EQ(scene.bind_group->object().get() != last, r.new_bind_group);
    last = scene.bind_group->object().get();
    EXPECT_FALSE(canvas().viewport.bind_group) << "an unchanged list is not uploaded";
  }

  // A busy slot, or lists in use elsewhere, upload nothing and keep the flag.
  put(2);
  {
    auto busy = canvas_.borrow();
    ::testing::internal::CaptureStderr();
    sync_viewport_draw_lists(canvas_, slot_, lists_, device_, queue_, gfx::TextureFormat::Rgba8Unorm);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to borrow shape canvas resources\n");
  }
  {
    auto in_use = lists_.borrow();
    sync_viewport_draw_lists(canvas_, slot_, lists_, device_, queue_, gfx::TextureFormat::Rgba8Unorm);
  }
  EXPECT_TRUE(lists_.borrow()->scene.changed);
  EXPECT_EQ(canvas().scene.points->length, 5u);
  sync_viewport_draw_lists(canvas_, slot_, lists_, device_, queue_, gfx::TextureFormat::Rgba8Unorm);
  EXPECT_EQ(canvas().scene.points->length, 2u);
}

}  // namespace
}  // namespace core::render
