/*
 * Maps each program id to what is needed to make its shader modules: a debug label, the SPIR-V
 * words from the generated headers and, for render programs, the two entry point names. The
 * Builder in renderer.cpp looks programs up here, and its error texts begin with the label, as in
 * "render::renderer::resolve::shader: ...". Both functions are plain switches with no state, so
 * they can be called repeatedly and in any order. The literals and the arrays last as long as the
 * program runs, so views of them stay valid.
 */
#include "core/render/shader_programs.hpp"

#include <cstdint>

#include "shaders/blur.comp.spv.h"
#include "shaders/brdf_lut.comp.spv.h"
#include "shaders/downsample.comp.spv.h"
#include "shaders/forward_geometry.frag.spv.h"
#include "shaders/forward_geometry.vert.spv.h"
#include "shaders/forward_geometry_normal_map.frag.spv.h"
#include "shaders/forward_geometry_normal_map.vert.spv.h"
#include "shaders/gbuffer_geometry.frag.spv.h"
#include "shaders/gbuffer_geometry.vert.spv.h"
#include "shaders/gbuffer_geometry_normal_map.frag.spv.h"
#include "shaders/gbuffer_geometry_normal_map.vert.spv.h"
#include "shaders/gbuffer_material.frag.spv.h"
#include "shaders/gbuffer_material.vert.spv.h"
#include "shaders/ppll_collect.frag.spv.h"
#include "shaders/ppll_collect.vert.spv.h"
#include "shaders/ppll_collect_normal_map.frag.spv.h"
#include "shaders/ppll_collect_normal_map.vert.spv.h"
#include "shaders/ppll_resolve.frag.spv.h"
#include "shaders/ppll_resolve.vert.spv.h"
#include "shaders/reference_background.frag.spv.h"
#include "shaders/reference_background.vert.spv.h"
#include "shaders/reference_image.frag.spv.h"
#include "shaders/reference_image.vert.spv.h"
#include "shaders/resolve.frag.spv.h"
#include "shaders/resolve.vert.spv.h"
#include "shaders/roughness.comp.spv.h"
#include "shaders/surface3d_solid.frag.spv.h"
#include "shaders/surface3d_solid.vert.spv.h"
#include "shaders/surface3d_wireframe.frag.spv.h"
#include "shaders/surface3d_wireframe.vert.spv.h"
#include "shaders/uv2d_grid.frag.spv.h"
#include "shaders/uv2d_grid.vert.spv.h"
#include "shaders/uv2d_solid.frag.spv.h"
#include "shaders/uv2d_solid.vert.spv.h"
#include "shaders/uv2d_solid_symmetry.frag.spv.h"
#include "shaders/uv2d_solid_symmetry.vert.spv.h"
#include "shaders/uv2d_wireframe.frag.spv.h"
#include "shaders/uv2d_wireframe.vert.spv.h"
#include "shaders/uv2d_wireframe_padding.frag.spv.h"
#include "shaders/uv2d_wireframe_padding.vert.spv.h"

namespace core::render {

// Fields are filled by position: label, vertex entry, fragment entry, vertex words, fragment
// words. Neighbouring fields share a type, so the compiler does not notice two swapped names or
// two swapped arrays. Each entry name must be one that its SPIR-V module exports.
RenderProgramSource render_program_source(RenderProgramId id) {
  switch (id) {
    case RenderProgramId::GBufferGeometry:
      return {"render::renderer::gbuffer_geometry::shader", "vs_gbuffer_geometry", "fs_gbuffer_geometry", gbuffer_geometry_vert_spv, gbuffer_geometry_frag_spv};
    // The normal-map variant keeps the plain program's entry names; its label and its words are
    // what set it apart.
    case RenderProgramId::GBufferGeometryNormalMap:
      return {"render::renderer::gbuffer_geometry::normal_map_shader", "vs_gbuffer_geometry", "fs_gbuffer_geometry", gbuffer_geometry_normal_map_vert_spv, gbuffer_geometry_normal_map_frag_spv};
    case RenderProgramId::GBufferMaterial:
      return {"render::renderer::gbuffer_material::shader", "vs_gbuffer_material", "fs_gbuffer_material", gbuffer_material_vert_spv, gbuffer_material_frag_spv};
    case RenderProgramId::Resolve:
      return {"render::renderer::resolve::shader", "vs_resolve", "fs_resolve", resolve_vert_spv, resolve_frag_spv};
    case RenderProgramId::ForwardGeometry:
      return {"render::renderer::forward_geometry::shader", "vs_forward_geometry", "fs_forward_geometry", forward_geometry_vert_spv, forward_geometry_frag_spv};
    case RenderProgramId::ForwardGeometryNormalMap:
      return {"render::renderer::forward_geometry::normal_map_shader", "vs_forward_geometry", "fs_forward_geometry", forward_geometry_normal_map_vert_spv, forward_geometry_normal_map_frag_spv};
    // The two collect programs follow the same pattern, with shared entry names and separate
    // modules. They are requested only when the linked-list part is built.
    case RenderProgramId::PpllCollect:
      return {"render::renderer::ppll_collect::shader", "vs_ppll_collect", "fs_ppll_collect", ppll_collect_vert_spv, ppll_collect_frag_spv};
    case RenderProgramId::PpllCollectNormalMap:
      return {"render::renderer::ppll_collect::normal_map_shader", "vs_ppll_collect", "fs_ppll_collect", ppll_collect_normal_map_vert_spv, ppll_collect_normal_map_frag_spv};
    case RenderProgramId::PpllResolve:
      return {"render::renderer::ppll_resolve::shader", "vs_ppll_resolve", "fs_ppll_resolve", ppll_resolve_vert_spv, ppll_resolve_frag_spv};
    case RenderProgramId::Uv2dGrid:
      return {"render::renderer::uv2d_grid::shader", "vs_uv2d_grid", "fs_uv2d_grid", uv2d_grid_vert_spv, uv2d_grid_frag_spv};
    case RenderProgramId::Uv2dSolid:
      return {"render::renderer::uv2d_solid::shader", "vs_uv2d_solid", "fs_uv2d_solid", uv2d_solid_vert_spv, uv2d_solid_frag_spv};
    // Unlike the normal-map variants, this one has entry names of its own, so it cannot borrow
    // those of Uv2dSolid.
    case RenderProgramId::Uv2dSolidSymmetry:
      return {"render::renderer::uv2d_solid_symmetry::shader", "vs_uv2d_solid_symmetry", "fs_uv2d_solid_symmetry", uv2d_solid_symmetry_vert_spv, uv2d_solid_symmetry_frag_spv};
    case RenderProgramId::Uv2dWireframe:
      return {"render::renderer::uv2d_wireframe::shader", "vs_uv2d_wireframe", "fs_uv2d_wireframe", uv2d_wireframe_vert_spv, uv2d_wireframe_frag_spv};
    // The label sits under uv2d_wireframe and the entry names are the wireframe's, but the words
    // come from separate padding arrays.
    case RenderProgramId::Uv2dWireframePadding:
      return {"render::renderer::uv2d_wireframe::padding_shader", "vs_uv2d_wireframe", "fs_uv2d_wireframe", uv2d_wireframe_padding_vert_spv, uv2d_wireframe_padding_frag_spv};
    case RenderProgramId::Surface3dWireframe:
      return {"render::renderer::surface3d_wireframe::shader", "vs_surface3d_wireframe", "fs_surface3d_wireframe", surface3d_wireframe_vert_spv, surface3d_wireframe_frag_spv};
    case RenderProgramId::Surface3dSolid:
      return {"render::renderer::surface3d_solid::shader", "vs_surface3d_solid", "fs_surface3d_solid", surface3d_solid_vert_spv, surface3d_solid_frag_spv};
    case RenderProgramId::ReferenceImage:
      return {"render::renderer::reference_image::shader", "vs_reference_image", "fs_reference_image", reference_image_vert_spv, reference_image_frag_spv};
    case RenderProgramId::ReferenceBackground:
      return {"render::renderer::reference_background::shader", "vs_reference_background", "fs_reference_background", reference_background_vert_spv, reference_background_frag_spv};
  }
  // Reached only by a value that matches no case, such as an enumerator added without an entry
  // above. The result has an empty label and no words; without this line control would run off the
  // end of the function, which is undefined behaviour.
  return {};
}

// No entry name is given, because Builder::compute_pipeline asks for "main" in every compute
// module.
ComputeProgramSource compute_program_source(ComputeProgramId id) {
  switch (id) {
    // build_brdf_lut takes only the words from this entry and spells the same label itself, so a
    // new label has to be changed in both places.
    case ComputeProgramId::BrdfLut:
      return {"ibl::brdf_lut_shader", brdf_lut_comp_spv};
    // For the three cube programs build_cube_program uses both fields, so the label written here
    // is the one that shows up in an error.
    case ComputeProgramId::Downsample:
      return {"ibl::downsample_shader", downsample_comp_spv};
    case ComputeProgramId::Roughness:
      return {"ibl::roughness_shader", roughness_comp_spv};
    case ComputeProgramId::Blur:
      return {"ibl::blur_shader", blur_comp_spv};
  }
  // As in the render table, an unlisted value gives an empty record.
  return {};
}

}  // namespace core::render
