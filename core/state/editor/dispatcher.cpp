#include "core/state/editor/dispatcher.hpp"

#include "core/state/editor/domain_op.hpp"
#include "core/state/editor/layer_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"

// Sections: the guard and the marks; the switch (operations of this module;
// effects the dispatcher makes itself; actions whose operations come with
// later subsystems); apply.
namespace core::state::editor {

// ---------------------------------------------------------------------------
// The guard and the marks

bool is_refused_while_busy(std::uint8_t tag) {
  return tag >= 10 && tag != kTagOf<OverrideTool> && tag != kTagOf<RestorePreviousTool>;
}

bool marks_redraw(std::uint8_t tag) {
  if (tag == kTagOf<EndTweak>) return true;
  if (tag >= kTagOf<SetColorChart> && tag <= kTagOf<SetTouchShortcutMode>) return true;
  if (tag >= kTagOf<ResetToolRadius> && tag <= kTagOf<AssetManagerThumbnailsUpdated>) return true;
  return tag >= kTagOf<UseAsset>;
}

namespace {

using detail::domain_of_slot;

// ---------------------------------------------------------------------------
// The switch: one handler per payload record, in tag order within each group.
struct Switch {
  EditorContext& ctx;
  GpuAccess* gpu;

  core::model::Model& model() { return ctx.model; }
  EditorState& editor() { return ctx.editor; }

  // ---- operations of this module ------------------------------------------

  void operator()(ActivateLayer& a) { activate_layer(ctx, a.texture_set, a.layer); }
  void operator()(SetLayerVisibility& a) { set_layer_visibility(ctx, a.texture_set, a.layer, a.visible); }
  void operator()(RepositionLayer& a) { reposition_layer(ctx, a.texture_set, a.layer, a.new_position); }
  void operator()(DeleteLayer& a) { delete_layer(ctx, a.texture_set, a.layer); }
  void operator()(DuplicateLayer& a) { duplicate_layer(ctx, a.texture_set, a.layer); }
  void operator()(RenameLayer& a) { rename_layer(ctx, a.texture_set, a.layer, std::move(a.name)); }
  void operator()(AddLayer& a) { add_layer(ctx, a.texture_set, a.kind); }
  void operator()(SetLayerOpacity& a) { set_layer_opacity(ctx, a.texture_set, a.layer, a.opacity); }
  void operator()(ResizeLayer& a) {
    resize_layer(ctx, a.texture_set, a.layer, a.resolution.width, a.resolution.height);
  }
  void operator()(SetLayerBlendMode& a) { set_layer_blend_mode(ctx, a.texture_set, a.layer, a.mode); }
  void operator()(SetLayerDomainStorage& a) {
    set_layer_domain_storage(ctx, a.texture_set, a.layer, a.domain, a.storage);
  }
  void operator()(SetLayerDomainConstantColor& a) {
    set_layer_domain_constant_color(ctx, a.texture_set, a.layer, a.domain, a.color);
  }
  void operator()(FillLayer& a) { fill_layer(ctx, a.texture_set, a.layer, a.domain, a.color); }
  void operator()(MergeLayerDown& a) { merge_layer_down(ctx, a.texture_set, a.layer); }
  void operator()(CollapseAllBelow& a) { collapse_all_below(ctx, a.texture_set, a.layer); }
  void operator()(AddLayerMask& a) { add_layer_mask(ctx, a.texture_set, a.layer, a.fill); }
  void operator()(InvertLayerMask& a) { invert_layer_mask(ctx, a.texture_set, a.layer); }
  void operator()(ClearLayerMask& a) { clear_layer_mask(ctx, a.texture_set, a.layer); }

  void operator()(AddDomain& a) { add_domain(ctx, a.usage, a.format, std::move(a.name)); }
  void operator()(RemoveDomain& a) { remove_domain(ctx, a.domain); }
  void operator()(RenameDomain& a) { rename_domain(ctx, a.domain, std::move(a.name)); }
  void operator()(SetDomainUsage& a) { set_domain_usage(ctx, a.domain, a.usage); }
  void operator()(SetDomainFormat& a) { set_domain_format(ctx, a.domain, a.format); }
  void operator()(SetDomainStochasticDithering& a) { set_domain_stochastic_dithering(ctx, a.domain, a.enabled); }
  void operator()(SwapDomainPaintColors& a) { swap_domain_paint_colors(ctx, a.domain); }
  void operator()(SwapAllPaintColors&) { swap_all_paint_colors(ctx); }

  // ---- effects the dispatcher makes itself --------------------------------

  void operator()(ViewportGesture&) {}

  void operator()(EndTweak&) {
    // A running modal ends; a tool stroke is left alone.
    if (editor().interaction == InteractionState::PointerModal ||
        editor().interaction == InteractionState::TweakModal)
      editor().interaction = InteractionState::Idle;
    editor().pending_modal.reset();
  }

  void operator()(ToggleInspector& a) {
    auto& open = editor().open_inspector;
    if (open == InspectorKind::None) open = a.inspector;
    else if (a.inspector == InspectorKind::None || a.inspector == open) open = InspectorKind::None;
    else open = a.inspector;
  }

  void operator()(SetSceneInspectorTab& a) { editor().scene_inspector_tab = a.tab; }
  void operator()(SetToolInspectorTab& a) { editor().tool_inspector_tab = a.tab; }
  void operator()(SetColorChart& a) { editor().color_chart = a.chart; }
  void operator()(SetColorSliders& a) { editor().color_sliders = a.sliders; }
  void operator()(SetShowHexColor& a) { editor().show_hex_color = a.shown; }
  void operator()(SetTouchShortcutMode& a) { editor().touch_shortcut_mode = a.mode; }

  void operator()(SetToolRadius& a) {
    // Stamps stay: the radius controls are bound to them.
    const auto slot = static_cast<std::size_t>(editor().interaction_content);
    auto& radius = editor().global_tool_state.radius;
    if (slot < radius.size()) radius[slot].overwrite(a.radius);
  }
  void operator()(ResetToolFlow&) { editor().global_tool_state.flow.overwrite(1.0f); }

  void operator()(SetAssetBrowserVisible& a) { editor().asset_browser.visible = a.visible; }
  void operator()(AssetManagerThumbnailsUpdated&) {}
  void operator()(SetAssetSearch& a) { editor().asset_browser.search = std::move(a.search); }

  void operator()(SetLayerAlphaLock& a) {
    if (auto* layer = detail::layer_at(ctx, a.texture_set, a.layer)) layer->alpha_lock = a.locked;
  }

  void operator()(SetDomainEditEnabled& a) {
    if (auto* domain = domain_of_slot(model().domains, a.domain)) domain->edit_enabled = a.enabled;
  }
  void operator()(ToggleDomainEditEnabled& a) {
    if (auto* domain = domain_of_slot(model().domains, a.domain)) domain->edit_enabled = !domain->edit_enabled;
  }
  void operator()(SoloDomainEditEnabled& a) {
    auto& domains = model().domains;
    domains.mask.edit_enabled = a.domain == 0;
    for (std::size_t i = 0; i < domains.custom.size(); ++i) domains.custom[i].edit_enabled = a.domain == i + 1;
  }
  void operator()(SetDisplayColorOverride& a) {
    auto& current = model().domains.display_color_override;
    if (current && (!a.domain || *a.domain == *current)) current.reset();
    else current = a.domain;
    mark_viewports_for_redraw(ctx);
  }

  void operator()(ToggleReferenceImageVisibility& a) {
    auto& images = model().references.images;
    if (a.reference < images.size()) images[a.reference].visible = !images[a.reference].visible;
    // Then the framing of that reference on the board (reference image
    // operations, not built yet).
  }
  void operator()(ResetStencilPosition&) { ctx.host.reset_stencil_position(); }
  void operator()(ResetStencilRotation&) { ctx.host.reset_stencil_rotation(); }
  void operator()(ResetStencilScale&) { ctx.host.reset_stencil_scale(); }

  void operator()(SelectExportTexture& a) {
    auto& profile = model().export_profile;
    if (a.export_texture < profile.textures.size()) profile.selected_texture = a.export_texture;
  }

  void operator()(DiscardPendingScene&) { editor().pending_import.reset(); }
  void operator()(ClearSetupScene&) {
    if (editor().initial_setup) editor().initial_setup->scene.reset();
  }

  // ---- actions whose operations come with later subsystems ----------------
  //
  // Each handler below is a stub that drops its payload. Adding an operation
  // means replacing the stub's body by the call, with the payload's fields in
  // order. The GPU-bound actions (tags 0, 2, 3, 4) call their operation only
  // when `gpu` is given.

  // Viewport interaction, modals and camera navigation.
  void operator()(ViewportPointer&) {}
  void operator()(ViewportCamera&) {}
  void operator()(ViewportCameraScroll&) {}
  void operator()(ViewportCameraKey&) {}
  void operator()(BeginModal&) {}
  void operator()(CancelModal&) {}
  void operator()(BeginModalAtCenter&) {}
  void operator()(TweakDrag&) {}
  // Tool selection and radius.
  void operator()(SelectTool&) {}
  void operator()(SelectToolPreset&) {}
  void operator()(OverrideTool&) {}
  void operator()(RestorePreviousTool&) {}
  void operator()(ResetToolRadius&) {}
  void operator()(StepToolRadius&) {}
  // Viewport panel layout.
  void operator()(SetPanelDistribution&) {}
  void operator()(SwapPanels&) {}
  void operator()(ClosePanel&) {}
  void operator()(SetPanelSplitDirection&) {}
  void operator()(SetPanelContent&) {}
  void operator()(SetPanelProjection&) {}
  // Asset library (tag 32: the library's `add_folder`; tag 33: its selected
  // folder, stored unchecked), asset operations and tool asset slots.
  void operator()(AddAssetFolder&) {}
  void operator()(SelectAssetFolder&) {}
  void operator()(RenameAssetDirectory&) {}
  void operator()(ReloadAssetDirectory&) {}
  void operator()(RemoveAssetDirectory&) {}
  void operator()(UseAsset&) {}
  void operator()(SetAssetSlot&) {}
  // Surfaces, symmetry, triangles (tag 61: on the active surface, when there
  // is one, the operation of tag 62).
  void operator()(ImportMeshSurface&) {}
  void operator()(SelectSurface&) {}
  void operator()(RemoveSurface&) {}
  void operator()(SetSurfaceName&) {}
  void operator()(ToggleSurfaceMute&) {}
  void operator()(ToggleSurfaceSolo&) {}
  void operator()(ShowAllSurfaces&) {}
  void operator()(ClearSurfaceTextureSet&) {}
  void operator()(ImportNormalMap&) {}
  void operator()(ClearNormalMap&) {}
  void operator()(SetSymmetry&) {}
  void operator()(SetUvSymmetry&) {}
  void operator()(ClearSymmetryTranslation&) {}
  void operator()(CenterSymmetryOrigin&) {}
  void operator()(TranslateSymmetryToSelection&) {}
  void operator()(ClearSymmetryRotation&) {}
  void operator()(SetUvSymmetryRotation&) {}
  void operator()(TranslateUvSymmetryToSelection&) {}
  void operator()(ClearUvSymmetryRotation&) {}
  void operator()(ClearUvSymmetryTranslation&) {}
  void operator()(SetAllTriangleSelection&) {}
  void operator()(SetSurfaceTriangleSelection&) {}
  void operator()(InvertTriangleSelection&) {}
  void operator()(SetAllTriangleVisibility&) {}
  void operator()(InvertTriangleVisibility&) {}
  void operator()(HideUnselectedTriangles&) {}
  // Environment and texture sets.
  void operator()(SetEnvironmentHdri&) {}
  void operator()(CreateTextureSet&) {}
  void operator()(RemoveTextureSet&) {}
  void operator()(RenameTextureSet&) {}
  void operator()(AssignTextureSetToSurface&) {}
  void operator()(SetTextureSetReferenceResolution&) {}
  void operator()(SetTextureSetPadding&) {}
  void operator()(SetTextureSetDisplayMode&) {}
  void operator()(SetTextureSetUvAspectRatio&) {}
  void operator()(SetTextureSetInterpolationMode&) {}
  // Layer image import and export.
  void operator()(ImportImageToLayer&) {}
  void operator()(ExportLayerImage&) {}
  void operator()(ImportImageToActiveLayer&) {}
  // Reference images, framing and picking (tag 118 acts only while the
  // interaction slot is idle).
  void operator()(ImportReferenceImage&) {}
  void operator()(ShowReferenceImage&) {}
  void operator()(DeleteReferenceImage&) {}
  void operator()(FrameScene&) {}
  void operator()(PickSurface&) {}
  // Export profile and export runs.
  void operator()(CreateExportTexture&) {}
  void operator()(RemoveExportTexture&) {}
  void operator()(DuplicateExportTexture&) {}
  void operator()(SetExportTextureName&) {}
  void operator()(SetExportFileFormat&) {}
  void operator()(SetExportTextureSet&) {}
  void operator()(SetExportChannelPolicy&) {}
  void operator()(SetExportLayerPolicy&) {}
  void operator()(SetExportLayerIndex&) {}
  void operator()(SetExportResolutionPolicy&) {}
  void operator()(SetExportResolutionOverride&) {}
  void operator()(SetExportTextureActive&) {}
  void operator()(SetExportChannel&) {}
  void operator()(ExportOneTexture&) {}
  void operator()(ExportAllTextures&) {}
  void operator()(ClearExportProfile&) {}
  void operator()(GenerateDefaultExportProfile&) {}
  void operator()(SetAllExportTexturesActive&) {}
  // Scene import and document set-up.
  void operator()(ImportScene&) {}
  void operator()(ImportSceneFile&) {}
  void operator()(AddPendingSceneToDocument&) {}
  void operator()(CreateDocumentFromPendingScene&) {}
  void operator()(ImportSceneIntoSetup&) {}
  void operator()(NewDocument&) {}
  void operator()(SkipSetup&) {}
};

}  // namespace

// ---------------------------------------------------------------------------
// apply

void apply(EditorContext& ctx, EditorAction action, GpuAccess* gpu) {
  const std::uint8_t tag = action.tag();
  const bool refused = ctx.editor.interaction != InteractionState::Idle && is_refused_while_busy(tag);
  if (!refused) {
    std::visit(Switch{ctx, gpu}, action.payload());
    if (marks_redraw(tag)) mark_viewports_for_redraw(ctx);
  }
  if (gpu) ctx.host.render_display(*gpu);
  ctx.host.refresh();
}

}  // namespace core::state::editor
