/*
 * Routes an `EditorAction` to the code that carries it out. `apply` reads the action's tag, lets
 * the guard decide, and then visits the payload with a `Switch`, whose call operators either
 * forward to an operation or write the editor state, the model, the asset library or the host
 * directly. The redraw marks come after the handler, then the display when there is GPU access,
 * then the host's refresh. Handlers share the context by reference, so each works on the state the
 * previous action left. The guard and the redraw test both compare tags by number, so the numeric
 * order of the payload records matters here.
 */
#include "core/state/editor/dispatcher.hpp"

#include <cmath>

#include "core/state/asset/asset_library.hpp"
#include "core/state/editor/asset_op.hpp"
#include "core/state/editor/domain_op.hpp"
#include "core/state/editor/export_profile_op.hpp"
#include "core/state/editor/export_run.hpp"
#include "core/state/editor/import_op.hpp"
#include "core/state/editor/interaction_modal_op.hpp"
#include "core/state/editor/layer_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/editor/panel_op.hpp"
#include "core/state/editor/reference_op.hpp"
#include "core/state/editor/setup_op.hpp"
#include "core/state/editor/surface_op.hpp"
#include "core/state/editor/surface_select_op.hpp"
#include "core/state/editor/surface_symmetry_op.hpp"
#include "core/state/editor/texture_set_op.hpp"
#include "core/state/editor/tool_op.hpp"

// Sections: the guard and the marks; the switch (operations of this module;
// effects the dispatcher makes itself); apply.
namespace core::state::editor {

// ---------------------------------------------------------------------------
// The guard and the marks

bool is_refused_while_busy(std::uint8_t tag) {
  // Tags 0 to 9 pass even while an interaction runs, which lets that interaction be fed and ended:
  // `EndTweak`, tag 9, gets through, while a tag 12 is turned away. The two tool override actions
  // are let through by name because their tags lie above the limit. Renumbering a record can move
  // it across the limit and change whether it is accepted.
  return tag >= 10 && tag != kTagOf<OverrideTool> && tag != kTagOf<RestorePreviousTool>;
}

// Tests one single tag, two closed ranges and one open range. Tag 9 is true, 12 false, 13 and 16
// true, 17 false, 21 and 37 true, 38 false, 39 and above true. Only accepted actions are put to
// this test, since `apply` calls it inside the branch that ran the handler.
bool marks_redraw(std::uint8_t tag) {
  if (tag == kTagOf<EndTweak>) return true;
  // The ranges are named by their first and last record and include both. A record given a tag
  // between the two ends joins the range without any change here.
  if (tag >= kTagOf<SetColorChart> && tag <= kTagOf<SetTouchShortcutMode>) return true;
  if (tag >= kTagOf<ResetToolRadius> && tag <= kTagOf<AssetManagerThumbnailsUpdated>) return true;
  // Open at the top, so a record added with a higher tag marks the viewports unless it is excluded
  // here.
  return tag >= kTagOf<UseAsset>;
}

namespace {

using detail::domain_of_slot;

// ---------------------------------------------------------------------------
// The switch: one handler per payload record, in tag order within each group.
struct Switch {
  // A reference, so what a handler changes is what the marks, the display and the refresh in
  // `apply` then work with.
  EditorContext& ctx;
  // Null when the caller has no GPU access. The viewport handlers test it before they dereference
  // it or do any work.
  GpuAccess* gpu;

  core::model::Model& model() { return ctx.model; }
  EditorState& editor() { return ctx.editor; }

  // ---- operations of this module ------------------------------------------

  void operator()(SelectTool& a) { select_tool(ctx, a.kind); }
  void operator()(SelectToolPreset& a) { select_tool_preset(ctx, a.tool); }
  void operator()(OverrideTool& a) { override_tool(ctx, a.tool_override); }
  void operator()(RestorePreviousTool&) { restore_previous_tool(ctx); }
  void operator()(ResetToolRadius&) { reset_tool_radius(ctx); }
  void operator()(StepToolRadius& a) { step_tool_radius(ctx, a.pixels); }

  void operator()(SetPanelDistribution& a) { set_panel_distribution(ctx, a.distribution); }
  void operator()(SwapPanels&) { swap_panels(ctx); }
  void operator()(ClosePanel& a) { close_panel(ctx, a.panel); }
  void operator()(SetPanelSplitDirection& a) { set_panel_split_direction(ctx, a.direction); }
  void operator()(SetPanelContent& a) { set_panel_content(ctx, a.panel, a.content); }
  void operator()(SetPanelProjection& a) { set_panel_projection(ctx, a.panel, a.perspective); }
  void operator()(FrameScene& a) { frame_scene(ctx, a.panel); }

  // The payload arrives as a non-const reference, which is what allows the name to be moved out.
  // An action is visited once and `apply` owns its copy, so nothing reads the emptied string
  // afterwards.
  void operator()(RenameAssetDirectory& a) { rename_asset_directory(ctx, a.folder, std::move(a.name)); }
  void operator()(ReloadAssetDirectory& a) { reload_asset_directory(ctx, a.folder); }
  void operator()(RemoveAssetDirectory& a) { remove_asset_directory(ctx, a.folder); }
  void operator()(UseAsset& a) { use_asset(ctx, a.asset, a.usage); }

  void operator()(ImportMeshSurface& a) { import_mesh_surface(ctx, a.file); }
  void operator()(SelectSurface& a) { select_surface(ctx, a.surface); }
  void operator()(PickSurface& a) { pick_surface(ctx, a.panel, a.position); }
  void operator()(RemoveSurface& a) { remove_surface(ctx, a.surface); }
  void operator()(SetSurfaceName& a) { set_surface_name(ctx, a.surface, std::move(a.name)); }
  void operator()(ToggleSurfaceMute& a) { toggle_surface_mute(ctx, a.surface); }
  void operator()(ToggleSurfaceSolo& a) { toggle_surface_solo(ctx, a.surface); }
  void operator()(ShowAllSurfaces&) { show_all_surfaces(ctx); }
  void operator()(ClearSurfaceTextureSet& a) { clear_surface_texture_set(ctx, a.surface); }
  void operator()(ImportNormalMap& a) { import_normal_map(ctx, a.surface, a.file); }
  void operator()(ClearNormalMap& a) { clear_normal_map(ctx, a.surface); }
  void operator()(SetSymmetry& a) { set_symmetry(ctx, a.surface, a.axis, a.enabled); }
  void operator()(SetUvSymmetry& a) { set_uv_symmetry(ctx, a.surface, a.axis, a.enabled); }
  void operator()(ClearSymmetryTranslation& a) { clear_symmetry_translation(ctx, a.surface); }
  void operator()(CenterSymmetryOrigin& a) { center_symmetry_origin(ctx, a.surface); }
  void operator()(TranslateSymmetryToSelection& a) { translate_symmetry_to_selection(ctx, a.surface); }
  void operator()(ClearSymmetryRotation& a) { clear_symmetry_rotation(ctx, a.surface); }
  void operator()(SetUvSymmetryRotation& a) { set_uv_symmetry_rotation(ctx, a.surface, a.degrees); }
  void operator()(TranslateUvSymmetryToSelection& a) { translate_uv_symmetry_to_selection(ctx, a.surface); }
  void operator()(ClearUvSymmetryRotation& a) { clear_uv_symmetry_rotation(ctx, a.surface); }
  void operator()(ClearUvSymmetryTranslation& a) { clear_uv_symmetry_translation(ctx, a.surface); }
  void operator()(SetAllTriangleSelection& a) {
    // Acts on the active surface, when there is one.
    if (const auto active = model().surfaces.active_surface_idx) set_triangle_selection(ctx, *active, a.selected);
  }
  // Names its surface in the payload, unlike `SetAllTriangleSelection`, which looks up the active
  // one; both end in the same operation.
  void operator()(SetSurfaceTriangleSelection& a) { set_triangle_selection(ctx, a.surface, a.selected); }
  void operator()(InvertTriangleSelection& a) { invert_triangle_selection(ctx, a.surface); }
  // Despite the "All" it shares with `SetAllTriangleSelection`, this takes the surface from the
  // payload and not the active one.
  void operator()(SetAllTriangleVisibility& a) { set_triangle_visibility(ctx, a.surface, a.visible); }
  void operator()(InvertTriangleVisibility& a) { invert_triangle_visibility(ctx, a.surface); }
  void operator()(HideUnselectedTriangles& a) { hide_unselected_triangles(ctx, a.surface); }

  void operator()(SetEnvironmentHdri& a) { set_environment_hdri(ctx, a.file); }
  void operator()(CreateTextureSet& a) { create_texture_set(ctx, std::move(a.name)); }
  void operator()(RemoveTextureSet& a) { remove_texture_set(ctx, a.texture_set); }
  void operator()(RenameTextureSet& a) { rename_texture_set(ctx, a.texture_set, std::move(a.name)); }
  void operator()(AssignTextureSetToSurface& a) { assign_texture_set_to_surface(ctx, a.texture_set, a.surface); }
  void operator()(SetTextureSetReferenceResolution& a) {
    set_texture_set_reference_resolution(ctx, a.texture_set, a.resolution.width, a.resolution.height);
  }
  void operator()(SetTextureSetPadding& a) { set_texture_set_padding(ctx, a.texture_set, a.padding); }
  void operator()(SetTextureSetDisplayMode& a) { set_texture_set_display_mode(ctx, a.texture_set, a.mode); }
  void operator()(SetTextureSetUvAspectRatio& a) { set_texture_set_uv_aspect_ratio(ctx, a.texture_set, a.ratio); }
  void operator()(SetTextureSetInterpolationMode& a) {
    set_texture_set_interpolation_mode(ctx, a.texture_set, a.mode);
  }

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

  // The name is optional. Without one the operation counts the custom domains and adds one, so
  // with two present the new domain is called "Domain 3". A usage or format outside the known
  // values ends the operation before a history step begins.
  void operator()(AddDomain& a) { add_domain(ctx, a.usage, a.format, std::move(a.name)); }
  // Slot 0 is the mask and cannot be removed; slot n is custom domain n - 1. Removing slot 2 also
  // erases entry 2 of each layer's storages that has one, and renumbers what refers to domains by
  // slot: a 3 becomes 2, a 1 stays, a 2 is cleared. Slots a caller kept from before the removal
  // must be adjusted the same way.
  void operator()(RemoveDomain& a) { remove_domain(ctx, a.domain); }
  void operator()(RenameDomain& a) { rename_domain(ctx, a.domain, std::move(a.name)); }
  void operator()(SetDomainUsage& a) { set_domain_usage(ctx, a.domain, a.usage); }
  // Refused for the mask. Only canvases whose pixel kind differs from the new format's are
  // converted, and the domain takes the format after all of them succeeded.
  void operator()(SetDomainFormat& a) { set_domain_format(ctx, a.domain, a.format); }
  // Slot 0 is accepted here, unlike in the rename, usage and format operations. A domain in a
  // float format, or one that already has the requested value, is left alone and gets no history
  // step.
  void operator()(SetDomainStochasticDithering& a) { set_domain_stochastic_dithering(ctx, a.domain, a.enabled); }
  // Exchanges primary and secondary without starting a history step, so the swap is reversed by
  // swapping again.
  void operator()(SwapDomainPaintColors& a) { swap_domain_paint_colors(ctx, a.domain); }
  // Covers the mask as well as the custom domains. A domain whose colours are borrowed at that
  // moment is skipped while the others still swap.
  void operator()(SwapAllPaintColors&) { swap_all_paint_colors(ctx); }

  void operator()(ImportImageToLayer& a) { import_image_to_layer(ctx, a.texture_set, a.layer, a.domain, a.file); }
  void operator()(ExportLayerImage& a) { export_layer_image(ctx, a.texture_set, a.layer, a.domain, a.file); }
  void operator()(ImportImageToActiveLayer& a) { import_image_to_active_layer(ctx, a.domain, a.file); }

  void operator()(ImportReferenceImage& a) { import_reference_image(ctx, a.file); }
  void operator()(ShowReferenceImage& a) { show_reference_image(ctx, a.reference); }
  void operator()(DeleteReferenceImage& a) { delete_reference_image(ctx, a.reference); }

  void operator()(CreateExportTexture& a) { create_export_texture(ctx, std::move(a.name)); }
  void operator()(RemoveExportTexture& a) { remove_export_texture(ctx, a.export_texture); }
  void operator()(DuplicateExportTexture& a) { duplicate_export_texture(ctx, a.export_texture); }
  void operator()(SetExportTextureName& a) { set_export_texture_name(ctx, a.export_texture, std::move(a.name)); }
  void operator()(SetExportFileFormat& a) { set_export_file_format(ctx, a.export_texture, a.format); }
  void operator()(SetExportTextureSet& a) { set_export_texture_set(ctx, a.export_texture, a.texture_set); }
  void operator()(SetExportChannelPolicy& a) { set_export_channel_policy(ctx, a.export_texture, a.policy); }
  void operator()(SetExportLayerPolicy& a) { set_export_layer_policy(ctx, a.export_texture, a.policy); }
  void operator()(SetExportLayerIndex& a) { set_export_layer_index(ctx, a.export_texture, a.layer); }
  void operator()(SetExportResolutionPolicy& a) { set_export_resolution_policy(ctx, a.export_texture, a.policy); }
  void operator()(SetExportResolutionOverride& a) {
    set_export_resolution_override(ctx, a.export_texture, a.resolution.width, a.resolution.height);
  }
  void operator()(SetExportTextureActive& a) { set_export_texture_active(ctx, a.export_texture, a.active); }
  void operator()(SetExportChannel& a) { set_export_channel(ctx, a.export_texture, a.slot, a.channel); }
  void operator()(ExportOneTexture& a) { export_one_texture(ctx, a.export_texture, a.folder); }
  void operator()(ExportAllTextures& a) { export_all_textures(ctx, a.folder); }
  void operator()(ClearExportProfile&) { clear_export_profile(ctx); }
  void operator()(GenerateDefaultExportProfile&) { generate_default_export_profile(ctx); }
  void operator()(SetAllExportTexturesActive& a) { set_all_export_textures_active(ctx, a.active); }

  void operator()(ImportScene& a) { import_scene(ctx, a.file); }
  void operator()(ImportSceneFile& a) { import_scene_file(ctx, a.file); }
  void operator()(AddPendingSceneToDocument&) { add_pending_scene_to_document(ctx); }
  void operator()(CreateDocumentFromPendingScene&) { create_document_from_pending_scene(ctx); }
  void operator()(ImportSceneIntoSetup& a) { import_scene_into_setup(ctx, a.file); }
  void operator()(NewDocument&) { new_document(ctx); }
  void operator()(SkipSetup&) { skip_setup(ctx); }

  // The viewport interaction, modals and camera navigation; the pointer and
  // camera actions only with GPU access.
  void operator()(ViewportPointer& a) {
    // Without GPU access the sample is dropped, not kept for later; the redraw test and the host's
    // refresh in `apply` still follow.
    if (gpu) run_viewport_interaction(ctx, static_cast<std::size_t>(a.panel), a.sample, *gpu);
  }
  void operator()(ViewportCamera& a) {
    if (gpu) apply_camera_input(ctx, static_cast<std::size_t>(a.panel), a.event);
  }
  void operator()(ViewportCameraScroll& a) {
    if (gpu) apply_camera_widget_command(ctx, static_cast<std::size_t>(a.panel), a.command);
  }
  void operator()(ViewportCameraKey& a) {
    // Carries no panel of its own, unlike the other camera actions, and hands the GPU access on to
    // the operation.
    if (gpu) apply_camera_key(ctx, a.event, *gpu);
  }
  void operator()(BeginModal& a) { begin_modal(ctx, a.kind); }
  void operator()(CancelModal&) { cancel_modal(ctx); }
  void operator()(BeginModalAtCenter& a) { begin_modal_at_center(ctx, a.kind); }
  void operator()(TweakDrag& a) { tweak_drag(ctx, a.delta); }

  // ---- effects the dispatcher makes itself --------------------------------

  // A gesture changes nothing by itself (it is not even a commit); it only
  // passes the guard and reaches the display and the post-action pass.
  void operator()(ViewportGesture&) {}

  // Its tag is the highest the guard lets through during an interaction, so a tweak can be ended
  // while the slot is still busy. It lies below both redraw ranges, which is why `marks_redraw`
  // names it separately.
  void operator()(EndTweak&) { end_tweak(ctx); }

  void operator()(ToggleInspector& a) {
    // At most one inspector is open. With A open, a request for A or for None closes it and a
    // request for B replaces it; with none open, the request is stored as it is, so None stays
    // None.
    auto& open = editor().open_inspector;
    if (open == InspectorKind::None) open = a.inspector;
    else if (a.inspector == InspectorKind::None || a.inspector == open) open = InspectorKind::None;
    else open = a.inspector;
  }

  // This setter and the ones after it write the editor state directly and begin no history step.
  void operator()(SetSceneInspectorTab& a) { editor().scene_inspector_tab = a.tab; }
  void operator()(SetToolInspectorTab& a) { editor().tool_inspector_tab = a.tab; }
  void operator()(SetColorChart& a) { editor().color_chart = a.chart; }
  void operator()(SetColorSliders& a) { editor().color_sliders = a.sliders; }
  void operator()(SetShowHexColor& a) { editor().show_hex_color = a.shown; }
  void operator()(SetTouchShortcutMode& a) { editor().touch_shortcut_mode = a.mode; }

  void operator()(SetToolRadius& a) {
    // A radius at or below zero, or not a number, would paint nothing (or
    // everything): refused, the radius stays.
    if (!std::isfinite(a.radius) || a.radius <= 0.0f) return;
    // Stamps stay: the radius controls are bound to them.
    const auto slot = static_cast<std::size_t>(editor().interaction_content);
    // The radius is kept per interaction content, with the content's numeric value as the index,
    // so changing it for one content leaves the others' radii alone.
    auto& radius = editor().global_tool_state.radius;
    // A content whose value lies past the end of the array has no radius of its own, and the
    // request is ignored.
    if (slot < radius.size()) radius[slot].overwrite(a.radius);
  }
  // Overwrites the value in place, as the radius handler does, and so does not replace the cell
  // itself.
  void operator()(ResetToolFlow&) { editor().global_tool_state.flow.overwrite(1.0f); }

  void operator()(SetAssetBrowserVisible& a) { editor().asset_browser.visible = a.visible; }
  void operator()(AddAssetFolder& a) {
    // An empty payload is ignored. Otherwise the folder is moved into the library and the action
    // no longer holds it.
    if (a.folder) ctx.assets.add_folder(std::move(a.folder));
  }
  void operator()(SelectAssetFolder& a) { ctx.assets.selected_folder = a.folder; }
  // New thumbnails change no state: the action exists for the redraw marks
  // and the display that follow every action.
  void operator()(AssetManagerThumbnailsUpdated&) {}
  void operator()(SetAssetSearch& a) { ctx.assets.search_text = std::move(a.search); }
  // Only empties the slot, whatever the name suggests. A picture gets into a tool's slot through
  // `UseAsset` with the usages 0 to 3.
  void operator()(SetAssetSlot& a) { ctx.host.clear_tool_asset_slot(a.slot); }

  void operator()(SetLayerAlphaLock& a) {
    // A texture set or layer that cannot be found gives null and the action does nothing. The flag
    // is written straight to the layer, without a history step.
    if (auto* layer = detail::layer_at(ctx, a.texture_set, a.layer)) layer->alpha_lock = a.locked;
  }

  void operator()(SetDomainEditEnabled& a) {
    // Slot 0 means the mask and slot n the custom domain n - 1; a slot without a domain gives null
    // and changes nothing.
    if (auto* domain = domain_of_slot(model().domains, a.domain)) domain->edit_enabled = a.enabled;
  }
  void operator()(ToggleDomainEditEnabled& a) {
    if (auto* domain = domain_of_slot(model().domains, a.domain)) domain->edit_enabled = !domain->edit_enabled;
  }
  void operator()(SoloDomainEditEnabled& a) {
    auto& domains = model().domains;
    // The mask is compared with slot 0 and custom entry i with slot i + 1. With two custom domains
    // and slot 2 requested, the mask and entry 0 are switched off and entry 1 is switched on,
    // whatever their flags were before.
    domains.mask.edit_enabled = a.domain == 0;
    for (std::size_t i = 0; i < domains.custom.size(); ++i) domains.custom[i].edit_enabled = a.domain == i + 1;
  }
  void operator()(SetDisplayColorOverride& a) {
    auto& current = model().domains.display_color_override;
    // Works as a toggle: with slot 2 shown, asking for 2 or for nothing clears the override, and
    // asking for 3 switches to 3. `current` must be tested first, because `*current` may only be
    // read when it holds a value.
    if (current && (!a.domain || *a.domain == *current)) current.reset();
    else current = a.domain;
    // Marked here as well, so the viewports are redrawn whatever `marks_redraw` answers for this
    // tag.
    mark_viewports_for_redraw(ctx);
  }

  void operator()(ToggleReferenceImageVisibility& a) {
    auto& images = model().references.images;
    // The bounds test protects both the read and the write of the flag, as an index may refer to
    // an image that has since been deleted.
    if (a.reference < images.size()) images[a.reference].visible = !images[a.reference].visible;
    // Runs after hiding an image as well as after showing one.
    focus_reference_image(ctx, a.reference);
  }
  void operator()(ResetStencilPosition&) { ctx.host.reset_stencil_position(); }
  void operator()(ResetStencilRotation&) { ctx.host.reset_stencil_rotation(); }
  void operator()(ResetStencilScale&) { ctx.host.reset_stencil_scale(); }

  void operator()(SelectExportTexture& a) {
    auto& profile = model().export_profile;
    // An index past the end keeps the previous selection instead of clearing it.
    if (a.export_texture < profile.textures.size()) profile.selected_texture = a.export_texture;
  }

  void operator()(DiscardPendingScene&) { editor().pending_import.reset(); }
  void operator()(ClearSetupScene&) {
    // Drops only the scene chosen so far; the setup itself stays open. Once there is no setup, the
    // action does nothing.
    if (editor().initial_setup) editor().initial_setup->scene.reset();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// apply

void apply(EditorContext& ctx, EditorAction action, GpuAccess* gpu) {
  // Read once before the handler runs, so the guard and the redraw test judge the same tag even
  // though the handler may move the payload's contents away.
  const std::uint8_t tag = action.tag();
  // Decided on the interaction state from before the handler. An action that starts or ends an
  // interaction is therefore judged by the old state, and its effect on the guard begins with the
  // next action.
  const bool refused = ctx.editor.interaction != InteractionState::Idle && is_refused_while_busy(tag);
  if (!refused) {
    action.visit(Switch{ctx, gpu});
    // Must follow the handler, so that the marks apply to the state it produced, and precede
    // `render_display`, so that they are already set when the display is drawn.
    if (marks_redraw(tag)) mark_viewports_for_redraw(ctx);
  }
  // Outside the guarded branch on purpose: a refused action that came with GPU access still gets
  // its display pass.
  if (gpu) ctx.host.render_display(*gpu);
  // Comes last, so the host refreshes from the final state of this action, including after a
  // refusal or without GPU access.
  ctx.host.refresh();
}

}  // namespace core::state::editor
