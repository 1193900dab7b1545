#pragma once

#include <string_view>

#include "gfx/binding.hpp"

// The entries of the renderer's bind group layouts, shared by the `Renderer`
// (which builds its pipeline layouts from them) and by the code that makes
// matching layouts and bind groups elsewhere (environment resources, linked
// list buffers, framebuffers). V, F, C: vertex, fragment, compute stage.
// Any thread. The frame data and custom draw layouts are in
// custom_draw_resources.hpp, the surface layouts in mesh_surface.hpp.
namespace core::render {

/// "Environment Bind Group Layout": 0 cube texture, 1 uniform
/// (`SHCoefficients`), 2 cube texture, 3 filtering sampler; all F.
gfx::BindGroupLayoutDescriptor environment_bind_group_layout_descriptor();

/// "state::viewport::framebuffer::depth_bind_group_layout": 0 2D depth
/// texture, 1 filtering sampler; V+F.
gfx::BindGroupLayoutDescriptor framebuffer_depth_bind_group_layout_descriptor();

/// "render::renderer::resolve::gbuffer_bind_group_layout": 0 normal
/// (unfilterable float), 1 colour-alpha (uint), 2 metal-roughness-bump
/// (uint), 3 non-filtering sampler, 4 BRDF look-up texture, 5 filtering
/// sampler; all F.
gfx::BindGroupLayoutDescriptor resolve_gbuffer_bind_group_layout_descriptor();

/// A normal map: 0 2D texture, 1 filtering sampler; F.
gfx::BindGroupLayoutDescriptor normal_map_bind_group_layout_descriptor(std::string_view label);

/// "render::renderer::gbuffer_material::texture_bind_group_layout": 0 colour,
/// 1 material texture, 2 filtering sampler; F.
gfx::BindGroupLayoutDescriptor gbuffer_material_texture_bind_group_layout_descriptor();

/// The display textures of the forward and collect programs: 0 colour, 1
/// material texture, 2 filtering sampler, 4 BRDF look-up texture, 5
/// filtering sampler; F.
gfx::BindGroupLayoutDescriptor display_texture_bind_group_layout_descriptor(std::string_view label);

/// "state::viewport::ppll::bind_group_layout": 0 head, 1 nodes, 2 counter, 3
/// overflow, read-write storage; F.
gfx::BindGroupLayoutDescriptor ppll_bind_group_layout_descriptor();

/// "render::renderer::ppll_collect::normal_map_ppll_bind_group_layout": 0 2D
/// texture, 1 filtering sampler, 2 .. 5 the four list buffers; F.
gfx::BindGroupLayoutDescriptor ppll_normal_map_bind_group_layout_descriptor();

/// "state::viewport::ppll::resolve_bind_group_layout": 0 head, 1 nodes,
/// read-only storage; F.
gfx::BindGroupLayoutDescriptor ppll_resolve_bind_group_layout_descriptor();

/// "render::renderer::uv2d_grid::grid_bind_group_layout": 0 uniform
/// (`GridUniforms`); F.
gfx::BindGroupLayoutDescriptor grid_bind_group_layout_descriptor();

/// "render::renderer::reference_image::texture_bind_group_layout": 0 2D
/// texture, 1 filtering sampler; F.
gfx::BindGroupLayoutDescriptor reference_image_texture_bind_group_layout_descriptor();

/// "ibl::brdf_lut_bind_group_layout": 0 write-only 2D storage texture,
/// rgba16float; C.
gfx::BindGroupLayoutDescriptor brdf_lut_bind_group_layout_descriptor();

/// The textures of a cube program ("ibl::downsample_bind_group_layout", ...):
/// 0 cube texture, 1 filtering sampler, 2 write-only 2D-array storage
/// texture, rgba16float; C.
gfx::BindGroupLayoutDescriptor cube_textures_bind_group_layout_descriptor(std::string_view label);

/// The parameter block of a cube program: 0 uniform; C.
gfx::BindGroupLayoutDescriptor cube_params_bind_group_layout_descriptor(std::string_view label);

}  // namespace core::render
