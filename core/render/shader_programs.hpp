#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The renderer's GPU programs as embedded SPIR-V, compiled from the GLSL
// under shaders/ at build time. A render program is one module of the
// renderer with a vertex and a fragment stage (each its own SPIR-V, with the
// entry points named below); a compute program has one stage, entry "main".
// Any thread.
namespace core::render {

enum class RenderProgramId : std::uint8_t {
  GBufferGeometry,
  GBufferGeometryNormalMap,
  GBufferMaterial,
  Resolve,
  ForwardGeometry,
  ForwardGeometryNormalMap,
  PpllCollect,
  PpllCollectNormalMap,
  PpllResolve,
  Uv2dGrid,
  Uv2dSolid,
  Uv2dSolidSymmetry,
  Uv2dWireframe,
  Uv2dWireframePadding,
  Surface3dWireframe,
  Surface3dSolid,
  ReferenceImage,
  ReferenceBackground,
};

struct RenderProgramSource {
  /// The module's label ("render::renderer::resolve::shader").
  std::string_view label;
  std::string_view vertex_entry;    ///< "vs_resolve"
  std::string_view fragment_entry;  ///< "fs_resolve"
  std::span<const std::uint32_t> vertex;
  std::span<const std::uint32_t> fragment;
};

RenderProgramSource render_program_source(RenderProgramId id);

enum class ComputeProgramId : std::uint8_t { BrdfLut, Downsample, Roughness, Blur };

struct ComputeProgramSource {
  std::string_view label;  ///< "ibl::brdf_lut_shader"
  std::span<const std::uint32_t> spirv;
};

ComputeProgramSource compute_program_source(ComputeProgramId id);

}  // namespace core::render
