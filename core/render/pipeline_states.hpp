#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/render/renderer.hpp"
#include "gfx/pipeline.hpp"

// The render pipeline states the renderer's programs share: the
// `MeshVertexInput` vertex buffer, triangle lists with counter-clockwise
// front faces, reversed depth tested "greater or equal" against depth32float,
// one sample. Any thread.
namespace core::render {

/// The program's vertex stage over no vertex buffer, triangle lists with
/// counter-clockwise front faces, nothing culled, one sample; no depth
/// state and no fragment stage yet.
gfx::RenderPipelineDescriptor program_pipeline_descriptor(std::string_view label, const gfx::PipelineLayout& layout,
                                                          const ShaderProgram& program);

/// `MeshVertexInput`: one buffer stepped per vertex, stride 52: location 0
/// position (three f32 at 0), 1 flags (u32 at 12), 2 normal (three f32 at
/// 16), 3 tangent (four f32 at 28), 4 uv (two f32 at 44).
gfx::VertexBufferLayout mesh_vertex_buffer_layout();

/// A surface program over `MeshVertexInput`, back faces culled, depth tested
/// with or without writing it, into `targets` (none: a fragment stage that
/// writes only storage).
gfx::RenderPipelineDescriptor mesh_pipeline_descriptor(std::string_view label, const gfx::PipelineLayout& layout,
                                                       const ShaderProgram& program, bool depth_write,
                                                       std::vector<gfx::ColorTargetState> targets);

/// A full-screen program (three generated vertices, nothing culled) into one
/// target; `depth_write` set: depth tested and written as it says, unset: no
/// depth-stencil state.
gfx::RenderPipelineDescriptor fullscreen_pipeline_descriptor(std::string_view label,
                                                             const gfx::PipelineLayout& layout,
                                                             const ShaderProgram& program,
                                                             std::optional<bool> depth_write,
                                                             gfx::ColorTargetState target);

}  // namespace core::render
