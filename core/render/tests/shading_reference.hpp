#pragma once

// The renderer's shading computed on the CPU, written from its description
// (not from the GLSL): frame-data transforms, normal packing, the
// physically based terms, simple and image-based shading, tone mapping, the
// panel background with its bicubic environment, and premultiplied
// compositing. The GPU tests compare the programs' pixels with these.

#include <array>
#include <cstdint>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/frame_data.hpp"
#include "ibl_reference.hpp"
#include "mathlib/vec.hpp"

namespace core::render::reference {

using mathlib::Mat4;
using mathlib::Vec2;

/// What the scene programs read besides their own inputs.
struct ShadingContext {
  FrameData frame;
  IrradianceCoefficients sh{};
  /// The environment cube (level 0), shown by background mode 2.
  CubeLevel environment;
  /// The prefiltered cube's eight levels, each one uniform colour.
  std::array<Vec3, 8> prefiltered{};
  /// The BRDF look-up texture as read back, `lut_size` x `lut_size`.
  std::vector<Vec4> lut;
  std::uint32_t lut_size = 0;
};

Vec3 normalized(Vec3 v);
Vec3 mix(Vec3 a, Vec3 b, float t);

Vec2 encode_octahedral_normal(Vec3 n);
Vec3 decode_octahedral_normal(Vec2 e);

Vec3 world_to_view_normal(const FrameData& f, Vec3 n);
Vec3 view_to_world_normal(const FrameData& f, Vec3 n);
Vec3 clip_to_world_position(const FrameData& f, Vec4 c);
/// The world position of pixel position `pixel` (y down) at `depth`.
Vec3 reconstruct_world_position(const FrameData& f, Vec2 pixel, float depth, Vec2 size);
/// Distance from the camera of a reversed depth.
float linearize_depth(const FrameData& f, float d);

Vec3 normal_from_tangent_sample(Vec3 n, Vec4 t, Vec3 s);

Vec3 fresnel_schlick(float cos_theta, Vec3 f0);
Vec3 fresnel_schlick_roughness(float cos_theta, Vec3 f0, float roughness);
float distribution_ggx(float n_dot_h, float roughness);
float geometry_smith(float n_dot_v, float n_dot_l, float roughness);
Vec3 cook_torrance_brdf(Vec3 n, Vec3 v, Vec3 l, Vec3 base, float metalness, float roughness);

Vec3 shade_simple(const ShadingContext& c, Vec3 n, Vec3 v, Vec3 base);
Vec3 sample_irradiance(const IrradianceCoefficients& sh, Vec3 n);
/// The prefiltered cube at level of detail `lod` (linear between the
/// uniform levels).
Vec3 sample_prefiltered(const ShadingContext& c, float lod);
/// The BRDF look-up texture sampled bilinearly, clamped to its edges.
Vec2 sample_brdf_lut(const ShadingContext& c, float n_dot_v, float roughness);
Vec3 calculate_ibl(const ShadingContext& c, Vec3 n, Vec3 v, Vec3 base, float metalness, float roughness, float ao);

Vec3 aces_fitted(Vec3 c);
Vec3 linear_to_srgb(Vec3 c);

/// The shaded colour of a surface point (mode, roughness floor, tone map).
Vec3 shade_surface(const ShadingContext& c, Vec3 n, Vec3 p, Vec3 base, float metalness, float roughness, float ao);
Vec4 shade_surface_premultiplied(const ShadingContext& c, Vec3 n, Vec3 p, Vec3 base, float metalness,
                                 float roughness, float ao, float alpha);

/// The environment filtered by a cubic B-spline over 4 x 4 texels.
Vec3 sample_environment_bicubic(const CubeLevel& environment, Vec3 d);
Vec3 background_color(const ShadingContext& c, Vec3 view_dir);

/// Premultiplied `over` laid over `base`.
Vec4 premul_overlay(Vec4 base, Vec4 over);
/// rgb / a, or black where a is 0.
Vec3 normalize_opaque(Vec4 c);
/// Four 8-bit channels, red lowest, as 0..1.
Vec4 unpack_color(std::uint32_t c);

}  // namespace core::render::reference
