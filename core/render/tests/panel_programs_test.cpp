// The panel programs drawn through the overlay routines into a 32 x 32
// window whose panel is 24 x 24 pixels at (4, 4): the reference board's
// background, the UV triangles with their selection and flash overlays, the
// 3D surface overlay and wireframe faded behind the scene with their
// symmetry lines, the UV wireframe and padding outline, the UV grid and a
// reference image; every pixel against the programs' description computed
// on the CPU.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/render/bind_group_layouts.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/overlay_draws.hpp"
#include "core/render/panel_pipelines.hpp"
#include "gpu/buffer.hpp"
#include "scene_fixture.hpp"

namespace core::render {
namespace {

using namespace testing;
namespace ref = reference;

// The panel covers window pixels 4 to 28 in both directions with its centre at 16, the number that
// keeps returning in the expected formulas.
constexpr std::uint32_t kWindow = 32;
constexpr std::uint32_t kPanel = 24;
constexpr float kOrigin = 4;
constexpr float kOpacity = 0.8f;

// Expected window pixels; none: not compared (a rasteriser's choice on an
// edge through pixel centres).
using Expected = std::vector<std::optional<Vec4>>;

// Eases from 0 at a to 1 at b with flat ends; halfway it gives 0.25 x 2 = 0.5. a and b must
// differ, as their distance is the divisor.
float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
// a may be larger than b, which makes a falling ramp: linearstep(1, 0, 0.3) is (0.3 - 1) / (0 - 1)
// = 0.7.
float linearstep(float a, float b, float x) { return std::clamp((x - a) / (b - a), 0.0f, 1.0f); }
// Turns a signed distance to an edge in pixels into coverage: -0.5 and below give 1, the edge
// itself 0.5, and 0.5 and beyond 0.
float antialiased(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }
// Multiplies alpha along with the colour, as premultiplied colours need.
Vec4 scale(Vec4 c, float s) { return c * s; }

float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 pa = p - a, ba = b - a;
  // h is the nearest point's place along the segment, held to 0 .. 1 so that points past an end
  // measure to that end. a and b must differ, since their squared distance is the divisor.
  const float h = std::clamp(mathlib::dot(pa, ba) / mathlib::dot(ba, ba), 0.0f, 1.0f);
  return mathlib::length(pa - ba * h);
}

// A corner with just the place that matters to a test, by position or by UV; the normal and the
// tangent are fixed fillers.
StorageVertex vertex(Vec3 position, Vec2 uv) { return {{position.x, position.y, position.z}, 0, {0, 0, 1}, {1, 0, 0, 1}, {uv.x, uv.y}}; }

// Fixture for comparing programs pixel by pixel: surface() makes the GPU record from hand-written
// lists, render() draws into a fresh window, and expect_window() holds the result against what
// each_pixel() computed. The uniforms are shared between draws, so a test writes its frame and
// panel before it renders.
class GpuPanels : public SceneGpuTest {
 protected:
  void SetUp() override {
    SceneGpuTest::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so this check keeps the code
    // below from using a renderer that was not made.
    if (HasFatalFailure()) return;
    auto made_pipelines = PanelPipelines::create(*renderer_, device_, gfx::TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(made_pipelines) << made_pipelines.error().message;
    pipelines_ = *made_pipelines;
    set_panel(kOrigin, kOrigin, kPanel, kPanel);
  }

  // Where the panel lies in the window and the overlay opacity.
  void set_panel(float x, float y, float w, float h) {
    CustomDrawData d;
    d.viewport.window_size = {kWindow, kWindow};
    // The inverses are stored beside the sizes and have to be changed along with them.
    d.viewport.inverse_window_size = {1.0f / kWindow, 1.0f / kWindow};
    d.viewport.viewport_size = {w, h};
    d.viewport.inverse_viewport_size = {1 / w, 1 / h};
    d.viewport.viewport_origin = {x, y};
    d.opacity_modulate = kOpacity;
    // Kept so that outside_panel() judges pixels by the same rectangle that the shaders get.
    panel_ = d.viewport;
    ASSERT_TRUE(queue_.write_buffer(resources_->custom_draw_data_buffer, 0, std::as_bytes(std::span(&d, 1))));
  }

  // The UV panel's camera: looking at the UV plane, 1.2 units across.
  static mathlib::camera::Camera uv_camera() {
    // 1.2 units over 24 pixels are 20 pixels per unit. The world origin, where UV (0.5, 0.5) lies,
    // falls on window position (16, 16).
    return {{0, 0, 5}, {0, 0, -1}, {0, 1, 0}, 0.1f, 10.0f, mathlib::camera::Orthographic{1.2f}};
  }

  // The window pixel of a world point seen by the panel's camera.
  Vec2 window_of(Vec3 p) const {
    const Vec4 clip = Mat4::from_cols_array(ctx_.frame.view_proj.data()) * Vec4{p.x, p.y, p.z, 1};
    // Clip y points up and window y down, hence the minus sign. The default panel's constants are
    // used, not panel_, so the result does not follow a set_panel() with other values.
    return {(clip.x / clip.w * 0.5f + 0.5f) * kPanel + kOrigin, (-clip.y / clip.w * 0.5f + 0.5f) * kPanel + kOrigin};
  }

  // A surface's GPU record holding exactly these buffers.
  SurfaceGpuResources surface(const std::vector<StorageVertex>& vertices, const std::vector<std::uint32_t>& states,
                              const OverlayData& overlay, const std::vector<std::uint32_t>& wire,
                              const std::vector<std::uint32_t>& uv_wire, const std::vector<Vec2>& padding) {
    const gfx::BufferUsages storage = gfx::BufferUsage::Storage;
    SurfaceGpuResources r;
    // Takes the element count and the element size apart from the bytes, so the three have to
    // agree: two states are n = 2, size = 4 and 8 bytes.
    auto filled = [&](const char* label, std::span<const std::byte> bytes, std::uint64_t n, std::uint64_t size,
                      gfx::BufferUsages usage) {
      auto b = gpu::GpuBuffer::create_filled(device_, label, n, size, bytes, usage);
      EXPECT_TRUE(b);
      return *b;
    };
    // Bound as vertex input for the solid overlays and read as storage through the wire groups, so
    // it needs both usages.
    r.vertex_buffer = filled("MeshSurface_VertexBuffer", std::as_bytes(std::span(vertices)), vertices.size(), 52,
                             storage | gfx::BufferUsage::Vertex);
    r.triangle_state_buffer = filled("states", std::as_bytes(std::span(states)), states.size(), 4, storage);
    r.overlay_buffer = made(device_.create_buffer_init("overlay", std::as_bytes(std::span(&overlay, 1)),
                                                       gfx::BufferUsage::Uniform));
    r.triangle_count = vertices.size() / 3;
    r.wire_index_buffer = filled("wire", std::as_bytes(std::span(wire)), wire.size(), 4, storage);
    r.uv_wire_index_buffer = filled("uv_wire", std::as_bytes(std::span(uv_wire)), uv_wire.size(), 4, storage);
    r.padding_uv_buffer = filled("padding", std::as_bytes(std::span(padding)), padding.size(), 8, storage);
    // Two list entries make one segment: {0, 1, 1, 2} gives 2. An empty list gives 0 while its
    // group is still made.
    r.wire_segment_count = wire.size() / 2;
    r.uv_wire_segment_count = uv_wire.size() / 2;
    r.padding_segment_count = padding.size() / 2;
    auto group = [&](const gfx::BindGroupLayoutDescriptor& d, std::vector<gfx::BindGroupEntry> entries) {
      return made(device_.create_bind_group({"test::surface", made(device_.create_bind_group_layout(d)), entries}));
    };
    // Binding 0 is the states and binding 1 the overlay; these numbers have to follow the layout
    // descriptor.
    r.surface_data_bind_group = group(surface_data_bind_group_layout_descriptor(),
                                      {{0, gfx::BufferBinding{r.triangle_state_buffer.buffer}},
                                       {1, gfx::BufferBinding{r.overlay_buffer}}});
    // The two wire groups differ in their index list alone and share the vertices.
    r.wire_bind_group = group(wire_bind_group_layout_descriptor(), {{0, gfx::BufferBinding{r.vertex_buffer.buffer}},
                                                                    {1, gfx::BufferBinding{r.wire_index_buffer.buffer}}});
    r.uv_wire_bind_group =
        group(wire_bind_group_layout_descriptor(),
              {{0, gfx::BufferBinding{r.vertex_buffer.buffer}}, {1, gfx::BufferBinding{r.uv_wire_index_buffer.buffer}}});
    r.padding_bind_group = group(padding_bind_group_layout_descriptor(), {{0, gfx::BufferBinding{r.padding_uv_buffer.buffer}}});
    return r;
  }

  // The framebuffer depth of a 3D panel and its bind group.
  gfx::BindGroup depth_group(const std::vector<float>& depths) {
    // One depth per panel pixel, row by row, 24 x 24 = 576 values; the texture covers the panel
    // and not the window.
    depth_ = texture_of(gfx::TextureFormat::Depth32Float, gfx::TextureUsage::TextureBinding, depths, kPanel, kPanel);
    return made(device_.create_bind_group({"state::viewport::framebuffer::depth_bind_group",
                                           made(device_.create_bind_group_layout(framebuffer_depth_bind_group_layout_descriptor())),
                                           {{0, view(depth_)}, {1, made(device_.create_sampler({}))}}}));
  }

  // Draws into a cleared window and reads it back.
  std::vector<Vec4> render(const std::function<void(gfx::RenderPass&)>& draws) {
    // A new window per call, cleared to zero, so pixels that no draw touches read back as Vec4{}.
    const gfx::Texture window =
        texture(gfx::TextureFormat::Rgba8Unorm, gfx::TextureUsage::RenderAttachment, {}, kWindow, kWindow);
    auto encoder = device_.create_command_encoder();
    {
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"test::window", {{view(window), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {}}}, std::nullopt});
      // The frame's group is bound here once; the draws bind what else their program needs.
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      draws(pass);
      pass.end();
    }
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    return read_rgba8(window);
  }

  void expect_window(const std::vector<Vec4>& gpu, const Expected& cpu, float tolerance, const char* what) {
    ASSERT_EQ(gpu.size(), cpu.size());
    // Counts the channels that are off but reports the first eight: a wrong program could
    // otherwise print 32 x 32 x 4 = 4096 failures.
    int reported = 0;
    for (std::size_t i = 0; i < gpu.size(); ++i) {
      if (!cpu[i]) continue;
      for (int ch = 0; ch < 4; ++ch)
        if (std::abs(gpu[i][ch] - (*cpu[i])[ch]) > tolerance && reported++ < 8)
          ADD_FAILURE() << what << ": pixel " << i % kWindow << "," << i / kWindow << " channel " << ch << ": GPU "
                        << gpu[i][ch] << ", CPU " << (*cpu[i])[ch];
    }
  }

  // The window's pixel centres, each given to `f`.
  template <class F>
  Expected each_pixel(F f) {
    // Goes row by row with x fastest, the order in which expect_window() turns index i back into i
    // % 32 and i / 32.
    Expected out;
    for (std::uint32_t y = 0; y < kWindow; ++y)
      for (std::uint32_t x = 0; x < kWindow; ++x) out.push_back(f(Vec2{x + 0.5f, y + 0.5f}));
    return out;
  }

  // The comparisons are strict, so a pixel centre lying exactly on an edge counts as inside.
  bool outside_panel(Vec2 p) const {
    return p.x < panel_.viewport_origin[0] || p.y < panel_.viewport_origin[1] ||
           p.x > panel_.viewport_origin[0] + panel_.viewport_size[0] ||
           p.y > panel_.viewport_origin[1] + panel_.viewport_size[1];
  }

  PanelPipelines pipelines_;
  ViewportDefinition panel_;
  gfx::Texture depth_;
};

// ---------------------------------------------------------------- reference board

TEST_F(GpuPanels, ReferenceBackgroundDotsThePanel) {
  // The panel's edges fall on pixel centres: those pixels are drawn, the
  // next ones are not.
  set_panel(3.5f, 2.5f, 20.0f, 21.0f);
  // `base` is the background between the dots and `shift` is what a dot's centre adds to each
  // colour channel.
  struct Row {
    const char* name;
    std::uint32_t mode;
    Vec3 base;
    float shift;  // darker on light backgrounds
  };
  // Mode 1 takes the frame's own colour, modes 0 and 2 the theme's (0.2, 0.3, 0.4). The light
  // custom colour gets darker dots, the dark theme colour lighter ones.
  for (const Row& r : {Row{"custom light colour", 1, {0.9f, 0.9f, 0.8f}, -0.08f},
                       Row{"theme colour", 0, {0.2f, 0.3f, 0.4f}, 0.08f}, Row{"environment: theme", 2, {0.2f, 0.3f, 0.4f}, 0.08f}}) {
    FrameData f = frame_data(uv_camera(), kPanel, kPanel);
    f.viewport.background_mode = r.mode;
    // Set for all three rows, so that the two theme rows also show that it is ignored there.
    f.viewport.background_color = {0.9f, 0.9f, 0.8f};
    write_frame(f);
    const auto gpu = render([&](gfx::RenderPass& pass) {
      draw_reference_background(pass, pipelines_, resources_->custom_draw_bind_group);
    });
    const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
      if (outside_panel(p)) return Vec4{};
      // Dots repeat every 20 window pixels, measured from the window's corner and not the panel's,
      // with centres at 10, 30 and so on: x = 10.5 gives 0.525 - 0.5 = 0.025, which is half a
      // pixel from the centre.
      const Vec2 cell{p.x / 20 - std::floor(p.x / 20) - 0.5f, p.y / 20 - std::floor(p.y / 20) - 0.5f};
      // Full strength up to 1 pixel from the dot's centre, nothing from 2 pixels on.
      const float mask = 1 - smoothstep(1, 2, mathlib::length(cell * 20));
      const Vec3 c = r.base + Vec3{1, 1, 1} * (r.shift * mask);
      return Vec4{c.x, c.y, c.z, 1};
    });
    // Allows one and a half steps of the 8-bit target, which leaves room for rounding.
    expect_window(gpu, cpu, 1.5f / 255, r.name);
  }
}

// ---------------------------------------------------------------- UV triangles

TEST_F(GpuPanels, UvTrianglesLaySelectionAndFlashOverlays) {
  // The UV square [0.15, 0.85] as two triangles, window pixels 9 .. 23; the
  // lower right one first.
  const Vec2 a{0.15f, 0.15f}, b{0.85f, 0.15f}, c{0.85f, 0.85f}, d{0.15f, 0.85f};
  // The positions are left at zero: this program places the corners by their UVs.
  const std::vector<StorageVertex> vertices = {vertex({}, a), vertex({}, b), vertex({}, c),
                                               vertex({}, a), vertex({}, c), vertex({}, d)};
  // Red 48, green 32, blue 16, alpha 64, lowest byte first; no colour exceeds the alpha, as a
  // premultiplied colour requires.
  const std::uint32_t flash = 48u | 32u << 8 | 16u << 16 | 64u << 24;
  struct Row {
    const char* name;
    std::uint32_t overlays;
    std::array<std::uint32_t, 2> states;
  };
  // In `overlays` the value 1 switches on the tint for state 0 and the value 2 the stripes for
  // state 1. With 3 both are on, yet states 2 and 7 match neither; with 0 the flash is still laid.
  const Row rows[] = {
      {"stripes on the unselected, tint on the selected", 3, {1, 0}},
      {"overlays off: the flash alone", 0, {1, 0}},
      {"other states: neither stripes nor tint", 3, {2, 7}},
  };
  write_frame(frame_data(uv_camera(), kPanel, kPanel));
  for (const Row& r : rows) {
    FrameData f = frame_data(uv_camera(), kPanel, kPanel);
    f.viewport.overlays = r.overlays;
    write_frame(f);
    OverlayData overlay{};
    overlay.symm_transform[0] = overlay.symm_transform[5] = overlay.symm_transform[10] = overlay.symm_transform[15] = 1;
    overlay.color_modulate = flash;
    // 4 stands for no hovered axis, and the bytes that enable the axes stay zero, so no symmetry
    // line is asked for.
    overlay.hovered_axis = 4;
    overlay.uv_aspect_ratio = 1;
    const SurfaceGpuResources s = surface(vertices, {r.states[0], r.states[1]}, overlay, {0, 1}, {0, 1}, {});
    const auto gpu = render([&](gfx::RenderPass& pass) {
      draw_uv_solid_overlay(pass, pipelines_, resources_->custom_draw_bind_group, s);
    });
    const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
      // 20 x (0.15 - 0.5) + 16 = 9 and 20 x (0.85 - 0.5) + 16 = 23.
      if (p.x < 9 || p.x > 23 || p.y < 9 || p.y > 23) return Vec4{};
      // a lies at window (9, 23) and c at (23, 9), so x + y is 32 along the edge and larger below
      // it: b at (23, 23) gives 14.
      const float diagonal = p.x + p.y - 32;  // the shared edge from a to c
      // Sums of pixel centres are whole numbers, so this leaves out just the pixels whose centres
      // lie on the edge, which either triangle may claim.
      if (std::abs(diagonal) < 0.75f) return std::nullopt;
      const std::uint32_t state = r.states[diagonal > 0 ? 0 : 1];
      Vec4 color{};
      if ((r.overlays & 2) && state == 1) {
        // The stripes follow lines of equal x + y with a period of 20: a sum of 35 gives the
        // fraction 0.75 and so the darker half.
        const float s = (p.x + p.y) / 20 - std::floor((p.x + p.y) / 20);
        color = ref::premul_overlay(color, s > 0.5f ? Vec4{0.15f, 0.15f, 0.15f, 0.5f} : Vec4{0.35f, 0.35f, 0.35f, 0.5f});
      }
      if ((r.overlays & 1) && state == 0) color = ref::premul_overlay(color, scale({0.3f, 0.6f, 1.0f, 1.0f}, 0.6f));
      // The flash goes over stripes and tint and depends neither on the triangle's state nor on
      // `overlays`.
      color = ref::premul_overlay(color, ref::unpack_color(flash));
      // The panel opacity scales the finished mix, alpha included.
      return scale(color, kOpacity);
    });
    expect_window(gpu, cpu, 1.5f / 255, r.name);
  }
}

TEST_F(GpuPanels, UvSymmetryLinesAlone) {
  // The symmetry mesh lies on the UV plane by its positions; its mirror
  // along y (the hovered axis: 4 pixels) shows as a line where y = 0, in
  // the axis's colour, without the opacity; nothing where it is off.
  const float h = 0.7f;
  // 0.7 units are 14 pixels, so the square reaches from 2 to 30 and covers the panel of 4 to 28 on
  // all sides. The UVs stay zero, as this program goes by the positions.
  const std::vector<StorageVertex> vertices = {vertex({-h, -h, 0}, {}), vertex({h, -h, 0}, {}), vertex({h, h, 0}, {}),
                                               vertex({-h, -h, 0}, {}), vertex({h, h, 0}, {}), vertex({-h, h, 0}, {})};
  OverlayData overlay{};
  overlay.symm_transform[0] = overlay.symm_transform[5] = overlay.symm_transform[10] = overlay.symm_transform[15] = 1;
  overlay.hovered_axis = 1u | 1u << 16;  // y hovered and enabled
  overlay.uv_aspect_ratio = 1;
  const SurfaceGpuResources s = surface(vertices, {1, 1}, overlay, {}, {}, {});
  // 4 is the symmetry bit; 3 sets the other two and must leave the window empty.
  for (const std::uint32_t overlays : {4u, 3u}) {
    FrameData f = frame_data(uv_camera(), kPanel, kPanel);
    f.viewport.overlays = overlays;
    write_frame(f);
    const auto gpu = render([&](gfx::RenderPass& pass) {
      draw_uv_symmetry_overlay(pass, pipelines_, resources_->custom_draw_bind_group, s);
    });
    const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
      if (overlays != 4u || outside_panel(p)) return Vec4{};
      const float y = (16 - p.y) / 20;  // 20 pixels per unit
      // The line reaches 4 pixels to either side of y = 0: the centre at 12.5 is 3.5 away and
      // fully covered, the one at 11.5 is 4.5 away and empty.
      return scale(ref::unpack_color(kSymmetryColorY), antialiased(std::abs(y) * 20 - 4));
    });
    expect_window(gpu, cpu, 1.5f / 255, overlays == 4u ? "symmetry overlay on" : "symmetry overlay off");
  }
}

// ---------------------------------------------------------------- 3D overlays

class GpuPanels3d : public GpuPanels {
 protected:
  void SetUp() override {
    GpuPanels::SetUp();
    if (HasFatalFailure()) return;
    // The frame is written before the depths are made, because depth_at() takes the projection
    // from ctx_.frame.
    FrameData f = frame_data(camera_, kPanel, kPanel);
    f.viewport.overlays = 2 | 4;  // stripes and symmetry lines
    f.viewport.wireframe_value = 0.9f;
    f.viewport.wireframe_opacity = 0.7f;
    write_frame(f);
    // The scene's depth in three bands of columns: the plane z = 0 itself,
    // a surface 0.01 nearer (the overlay fades to 0.6) and one 0.1 nearer
    // (hidden).
    std::vector<float> depths;
    // The bands are panel columns 0 to 7, 8 to 15 and 16 to 23; fade() repeats these bounds and
    // has to change with them.
    for (std::uint32_t y = 0; y < kPanel; ++y)
      for (std::uint32_t x = 0; x < kPanel; ++x) depths.push_back(depth_at(x < 8 ? 0.0f : (x < 16 ? 0.01f : 0.1f)));
    depth_group_ = depth_group(depths);
  }

  // The reversed depth of the plane z on the view axis.
  float depth_at(float z) const {
    const Vec4 clip = Mat4::from_cols_array(ctx_.frame.view_proj.data()) * Vec4{0, 0, z, 1};
    // The division by w gives the value a depth buffer would hold for that point.
    return clip.z / clip.w;
  }

  // The overlay's fade at window pixel p for a fragment on the plane z = 0.
  float fade(Vec2 p) const {
    // p must lie in the panel, as a negative difference cannot be turned into an unsigned number;
    // the callers test outside_panel() first.
    const auto column = static_cast<std::uint32_t>(p.x - kOrigin);
    const float scene = depth_at(column < 8 ? 0.0f : (column < 16 ? 0.01f : 0.1f));
    // The linear distances differ by 0 on the plane itself, giving 1, by -0.01 in the middle band,
    // giving (-0.01 + 0.025) / 0.025 = 0.6, and by -0.1 in the last, which is clamped to 0.
    return linearstep(-0.025f, 0, ref::linearize_depth(ctx_.frame, scene) - ref::linearize_depth(ctx_.frame, depth_at(0)));
  }

  // The world x of the plane z = 0 under window pixel p.
  float world_x(Vec2 p) const {
    // Undoes the panel's mapping from clip space to window pixels, with y turned around.
    const Vec2 ndc{(p.x - kOrigin) / kPanel * 2 - 1, 1 - (p.y - kOrigin) / kPanel * 2};
    // Two points on the pixel's line of sight, at depths 1 and 0.5. The last step walks along that
    // line to where z is 0, which needs a line that is not parallel to the plane.
    const Vec3 n = ref::clip_to_world_position(ctx_.frame, {ndc.x, ndc.y, 1, 1});
    const Vec3 f = ref::clip_to_world_position(ctx_.frame, {ndc.x, ndc.y, 0.5f, 1});
    return n.x + (f.x - n.x) * (0 - n.z) / (f.z - n.z);
  }

  gfx::BindGroup depth_group_;
};

TEST_F(GpuPanels3d, SurfaceOverlayFadesBehindTheSceneWithItsSymmetryLines) {
  const float half = 2.0f;  // beyond the panel's view at z = 0
  const std::vector<StorageVertex> vertices = {
      vertex({-half, -half, 0}, {}), vertex({half, -half, 0}, {}), vertex({half, half, 0}, {}),
      vertex({-half, -half, 0}, {}), vertex({half, half, 0}, {}),  vertex({-half, half, 0}, {})};
  // World units per pixel on the plane, along x.
  const float per_pixel = std::abs(world_x({20.5f, 16}) - world_x({19.5f, 16}));
  struct Row {
    const char* name;
    std::uint32_t hovered;  // the hovered axis: its line is 4 pixels wide, else 2
    float width;
  };
  // No axis is hovered in the first row. In the second, 0 names x as the hovered axis and the line
  // becomes twice as wide.
  for (const Row& r : {Row{"x enabled", 4, 2}, Row{"x hovered", 0, 4}}) {
    OverlayData overlay{};
    overlay.symm_transform[0] = overlay.symm_transform[5] = overlay.symm_transform[10] = overlay.symm_transform[15] = 1;
    overlay.hovered_axis = r.hovered | 1u << 8;  // mirror along x only
    overlay.uv_aspect_ratio = 1;
    const SurfaceGpuResources s = surface(vertices, {1, 1}, overlay, {0, 1}, {0, 1}, {});
    const auto gpu = render([&](gfx::RenderPass& pass) {
      draw_surface_solid_overlay(pass, pipelines_, &depth_group_, resources_->custom_draw_bind_group, s);
    });
    const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
      if (outside_panel(p)) return Vec4{};
      const float o = fade(p);
      // Where the scene hides the overlay, the cleared window has to show unchanged.
      if (o <= 0.0001f) return Vec4{};
      // State 1 on both triangles means unselected, so the stripes cover the whole panel.
      const float t = (p.x + p.y) / 20 - std::floor((p.x + p.y) / 20);
      Vec4 color = t > 0.5f ? Vec4{0.15f, 0.15f, 0.15f, 0.5f} : Vec4{0.35f, 0.35f, 0.35f, 0.5f};
      // The distance from the mirror plane x = 0 in pixels, less the width, which counts to either
      // side of the plane.
      const float alpha = antialiased(std::abs(world_x(p)) / per_pixel - r.width);
      color = ref::premul_overlay(color, scale(ref::unpack_color(kSymmetryColorX), alpha));
      // The line is scaled and faded together with the stripes here, unlike in the UV symmetry
      // test, where it keeps its full colour.
      return scale(color, kOpacity * o);
    });
    expect_window(gpu, cpu, 2.0f / 255, r.name);
  }
}

TEST_F(GpuPanels3d, WireframeFadesBehindTheScene) {
  // One horizontal wire across the whole panel, a little above the middle.
  const std::vector<StorageVertex> vertices = {vertex({-3, 0.3f, 0}, {}), vertex({3, 0.3f, 0}, {}), vertex({0, 0, 0}, {})};
  const SurfaceGpuResources s = surface(vertices, {1}, OverlayData{}, {0, 1}, {0, 1}, {});
  const auto gpu = render([&](gfx::RenderPass& pass) {
    draw_surface_wireframe_overlay(pass, pipelines_, &depth_group_, resources_->custom_draw_bind_group, s);
  });
  // The line's width is measured in window pixels, so the ends are projected before the distance
  // is taken.
  const Vec2 a = window_of({-3, 0.3f, 0}), b = window_of({3, 0.3f, 0});
  const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
    if (outside_panel(p)) return Vec4{};
    const float o = fade(p);
    if (o <= 0.0001f) return Vec4{};
    // Subtracting 0.5 makes the line one pixel wide: a centre on the wire gives 1, one that is 0.4
    // pixels away gives 0.6.
    const float alpha = antialiased(segment_distance(p, a, b) - 0.5f);
    return scale({0.9f, 0.9f, 0.9f, 1.0f}, 0.7f * alpha * kOpacity * o);
  });
  expect_window(gpu, cpu, 1.5f / 255, "3D wireframe");
}

// ---------------------------------------------------------------- UV wireframe and grid

TEST_F(GpuPanels, UvWireframeAndPaddingOutline) {
  FrameData f = frame_data(uv_camera(), kPanel, kPanel);
  f.viewport.wireframe_value = 0.6f;
  f.viewport.wireframe_opacity = 0.9f;
  f.viewport.uv_padding_opacity = 0.5f;
  write_frame(f);
  const std::vector<StorageVertex> vertices = {vertex({}, {0.1f, 0.2f}), vertex({}, {0.9f, 0.3f}),
                                               vertex({}, {0.4f, 0.9f})};
  const std::vector<Vec2> padding = {{0.2f, 0.75f}, {0.7f, 0.05f}};
  OverlayData overlay{};
  overlay.uv_aspect_ratio = 0.5f;  // the texture is twice as wide as high
  // Aspect 0.5 halves the distance from v = 0.5: UV (0.1, 0.2) goes to the plane point (-0.4,
  // -0.15) and so to window (8, 19).
  auto uv_window = [&](Vec2 uv) { return window_of({uv.x - 0.5f, (uv.y - 0.5f) * 0.5f, 0}); };
  struct Row {
    const char* name;
    std::vector<Vec2> padding;
  };
  for (const Row& r : {Row{"wires and padding", padding}, Row{"no padding: wires only", {}}}) {
    // The 3D wire list is empty because this draw goes by the UV list: two wires that meet at
    // corner 1.
    const SurfaceGpuResources s = surface(vertices, {1}, overlay, {}, {0, 1, 1, 2}, r.padding);
    const auto gpu = render([&](gfx::RenderPass& pass) {
      draw_uv_wireframe_overlay(pass, pipelines_, resources_->custom_draw_bind_group, s);
    });
    struct Segment {
      Vec2 a, b;
      Vec4 color;
    };
    // Listed in drawing order, wires before padding, since blending depends on it where lines
    // cross.
    std::vector<Segment> segments = {
        {uv_window({0.1f, 0.2f}), uv_window({0.9f, 0.3f}), scale({0.6f, 0.6f, 0.6f, 1}, 0.9f)},
        {uv_window({0.9f, 0.3f}), uv_window({0.4f, 0.9f}), scale({0.6f, 0.6f, 0.6f, 1}, 0.9f)}};
    if (!r.padding.empty()) segments.push_back({uv_window(padding[0]), uv_window(padding[1]), scale({0.8f, 0.2f, 0.2f, 1}, 0.5f)});
    const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
      if (outside_panel(p)) return Vec4{};
      Vec4 c{};
      for (const Segment& s : segments) {
        // The panel opacity goes into a segment before it is blended, as the segments are separate
        // layers over each other.
        c = ref::premul_overlay(c, scale(s.color, antialiased(segment_distance(p, s.a, s.b) - 0.5f) * kOpacity));
        for (int ch = 0; ch < 4; ++ch) c[ch] = std::round(c[ch] * 255) / 255;  // the target keeps 8 bits per draw
      }
      return c;
    });
    expect_window(gpu, cpu, 1.5f / 255, r.name);
  }
}

TEST_F(GpuPanels, UvGridFadesWithItsCells) {
  // 20 window pixels per UV unit.
  struct Row {
    const char* name;
    std::array<float, 2> resolution;
    float aspect;
  };
  const Row rows[] = {
      {"cells of 10 pixels", {2, 2}, 1.0f},
      {"cells of 2.5 pixels vanish, the border stays", {8, 8}, 1.0f},
      {"aspect 0 divides by 0.0001", {2, 2}, 0.0f},
  };
  write_frame(frame_data(uv_camera(), kPanel, kPanel));
  for (const Row& r : rows) {
    const GridUniforms uniforms{r.resolution, r.aspect, 0};
    const gfx::Buffer buffer = made(device_.create_buffer_init("grid", std::as_bytes(std::span(&uniforms, 1)),
                                                               gfx::BufferUsage::Uniform));
    const gfx::BindGroup grid = made(device_.create_bind_group(
        {"render::renderer::uv2d_grid::bind_group", renderer_->panels.uv2d_grid_layout, {{0, gfx::BufferBinding{buffer}}}}));
    const auto gpu = render([&](gfx::RenderPass& pass) {
      draw_uv_grid(pass, pipelines_, resources_->custom_draw_bind_group, grid);
    });
    const float per_pixel = 1.0f / 20;  // UV units per pixel
    // The lower bound keeps an aspect of 0 from dividing by zero. v is then stretched by 10000, so
    // the lines across v fade out and those at fixed u remain.
    const float v_scale = 1.0f / std::max(r.aspect, 0.0001f);
    // Adds up the lines of both directions and clamps the sum, so a crossing does not exceed 1.
    auto strength = [&](Vec2 uv, Vec2 res) {
      float sum = 0;
      for (int axis = 0; axis < 2; ++axis) {
        const float q = uv[axis] * res[axis];
        // Cells per pixel, which decides the fade: 2 cells per UV unit give 2 / 20 = 0.1.
        const float e = res[axis] * per_pixel * (axis == 1 ? v_scale : 1.0f);
        // Distance to the nearest whole q, in pixels: q = 1.9 gives |0.4 - 0.5| = 0.1 cells, which
        // is 1 pixel at 0.1 cells per pixel.
        const float d = std::abs(q - 0.5f - std::floor(q - 0.5f) - 0.5f) / e;
        // A line is strongest on the cell border and gone one pixel away. The second factor falls
        // as cells shrink: 0.1 cells per pixel give 0.6, the border's 0.05 gives 0.8, and the 0.4
        // of eight cells gives 0.
        sum += linearstep(1, 0, d) * linearstep(0.25f, 0, e);
      }
      return std::clamp(sum, 0.0f, 1.0f);
    };
    const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
      if (outside_panel(p)) return Vec4{};
      const Vec2 plane{(p.x - 16) * per_pixel, (16 - p.y) * per_pixel};
      const Vec2 uv{plane.x + 0.5f, plane.y * v_scale + 0.5f};
      // The cells lie under the border, which is the same grid with one cell per UV unit.
      Vec4 c = ref::premul_overlay({}, scale({0.15f, 0.15f, 0.15f, 0.5f}, strength(uv, {r.resolution[0], r.resolution[1]})));
      c = ref::premul_overlay(c, scale({0.3f, 0.3f, 0.3f, 0.8f}, strength(uv, {1, 1})));
      return scale(c, kOpacity);
    });
    expect_window(gpu, cpu, 2.0f / 255, r.name);
  }
}

// ---------------------------------------------------------------- reference image

TEST_F(GpuPanels, ReferenceImageShowsItsTexels) {
  write_frame(frame_data(uv_camera(), kPanel, kPanel));
  // A quad over window pixels 10 .. 22 as a strip; its texture's first row
  // (red, green) shows at the top.
  const std::vector<float> strip = {-0.3f, -0.3f, 0, 0, 0.3f, -0.3f, 1, 0, -0.3f, 0.3f, 0, 1, 0.3f, 0.3f, 1, 1};
  // Four corners of x, y, u and v; 0.3 units are 6 pixels, hence 16 - 6 = 10 to 16 + 6 = 22.
  const gfx::Buffer quad = made(device_.create_buffer_init("quad", std::as_bytes(std::span(strip)), gfx::BufferUsage::Vertex));
  // Row 0 is red and green, row 1 blue and a half transparent grey whose colour equals its alpha.
  const std::vector<std::uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};
  const gfx::Texture image = texture_of(gfx::TextureFormat::Rgba8Unorm, gfx::TextureUsage::TextureBinding, texels, 2, 2);
  const gfx::BindGroup group = made(device_.create_bind_group({"test::reference",
                                                               renderer_->panels.reference_image_texture_layout,
                                                               {{0, view(image)}, {1, made(device_.create_sampler({}))}}}));
  const auto gpu = render([&](gfx::RenderPass& pass) {
    // The test binds this program itself instead of going through a draw routine: group 0 is
    // already set by render(), the image is group 1 and the panel's data group 2.
    pass.set_pipeline(pipelines_.reference_image);
    pass.set_bind_group(1, group);
    pass.set_bind_group(2, resources_->custom_draw_bind_group);
    pass.set_vertex_buffer(0, quad);
    pass.draw(4);
  });
  const Expected cpu = each_pixel([&](Vec2 p) -> std::optional<Vec4> {
    if (p.x < 10 || p.x > 22 || p.y < 10 || p.y > 22) return Vec4{};
    // UV (u, 1 - v): the top of the quad (v = 1) reads row 0.
    const int tx = p.x < 16 ? 0 : 1, ty = p.y < 16 ? 0 : 1;
    const std::uint8_t* t = &texels[(ty * 2 + tx) * 4];
    // The texel's colour is not multiplied by its own alpha, just by the panel opacity: the grey
    // comes out at about 128 / 255 x 0.8 = 0.4 in all channels.
    return scale({t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f}, kOpacity);
  });
  expect_window(gpu, cpu, 1.5f / 255, "reference image");
}

}  // namespace
}  // namespace core::render

namespace core::render {
namespace {

// The grid's uniform is made once and written again only when the texel
// counts change or the aspect moves by more than the float epsilon.
TEST_F(GpuPanels, UvGridUniformIsWrittenOnlyWhenItChanges) {
  // `written` is what the call should report for the row, given the rows before it.
  struct Row {
    const char* name;
    std::int32_t width, height;
    float aspect;
    bool written;
  };
  const Row rows[] = {
      {"first values make the buffer", 256, 128, 0.5f, true},
      {"the same values", 256, 128, 0.5f, false},
      {"aspect within the epsilon", 256, 128, 0.5f + 1.0e-8f, false},
      {"aspect beyond the epsilon", 256, 128, 0.5f + 1.0e-3f, true},
      {"another height", 256, 64, 0.5f + 1.0e-3f, true},
      {"another width", 1, 64, 0.5f + 1.0e-3f, true},
  };
  // Kept across the rows, so their order matters: a row is compared with what the earlier ones
  // left here. The first call finds it empty and makes the buffer.
  std::optional<UvGridResources> grid;
  for (const Row& r : rows) {
    const auto written = update_uv_grid(grid, *renderer_, device_, queue_, r.width, r.height, r.aspect);
    // The result has two levels: whether the call worked, and inside it whether the uniform was
    // written.
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, r.written) << r.name;
    ASSERT_TRUE(grid.has_value());
    // The record names the row's sizes whether or not this call wrote the uniform.
    EXPECT_EQ(grid->width, r.width) << r.name;
    EXPECT_EQ(grid->height, r.height) << r.name;
  }
  // The last two rows change the sizes but not the aspect, so the fourth row's value is still
  // there exactly.
  EXPECT_EQ(grid->aspect, 0.5f + 1.0e-3f);
}

}  // namespace
}  // namespace core::render
