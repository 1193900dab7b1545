#include "core/state/editor/setup_op.hpp"

#include <limits>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/surface/scene_surfaces.hpp"
#include "core/state/editor/dispatcher.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/editor/panel_op.hpp"
#include "core/state/editor/reference_op.hpp"
#include "filesys/resource_folder.hpp"

// Sections: new document and skipped set-up; the start-up document.
namespace core::state::editor {

using core::model::CanvasFormat;
using core::model::Domain;
using core::model::DomainUsage;
using core::model::TextureSet;
using core::model::ViewportSceneContent;
using mathlib::data::bvh::Aabb;

namespace {

// Whether a box can be framed: it holds a point and measures more than
// nothing along some axis.
bool has_extent(const Aabb& box) {
  return box.max.x - box.min.x > 0.0f || box.max.y - box.min.y > 0.0f || box.max.z - box.min.z > 0.0f;
}

// The document's resolution chosen in the set-up.
mathlib::UVec2 document_resolution(const InitialDocumentSetup& setup) {
  if (setup.resolution_policy.get() == 1) return setup.resolution.get();
  return {4096, 4096};
}

bool fits_canvas(mathlib::UVec2 size) {
  constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
  return size.x <= kMaxSide && size.y <= kMaxSide &&
         std::uint64_t{size.x} * size.y <= core::model::layer::kMaxCanvasPixels;
}

void append_setup_domains(std::vector<Domain>& custom, std::uint8_t domain_setup) {
  if (domain_setup == 1) {
    custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Albedo));
    custom.push_back(Domain::make("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness));
    custom.push_back(Domain::make("Metallic", CanvasFormat::ByteChannel, DomainUsage::Metalness));
  } else {
    custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  }
}

// The texture set a new document gives its surfaces that have none: one
// mid-grey "Base" layer, grey in the paint slot and Disabled elsewhere.
std::expected<TextureSet, core::model::layer::CanvasError> base_texture_set(
    const core::model::DomainContainer& domains, std::optional<std::size_t> paint_slot, mathlib::UVec2 resolution) {
  TextureSet set;
  set.name = "Texture Set";
  set.active_layer_idx = 0;
  set.reference_resolution = resolution;
  set.padding = 2;
  detail::CanvasLayer base;
  base.name = "Base";
  base.resolution = {static_cast<std::int32_t>(resolution.x), static_cast<std::int32_t>(resolution.y)};
  base.domain_storages.resize(domains.count());
  if (paint_slot) {
    auto grey = core::model::layer::new_mid_grey_canvas(domains.domain(*paint_slot)->format, resolution.x,
                                                        resolution.y);
    if (!grey) return std::unexpected(grey.error());
    base.domain_storages[*paint_slot] = detail::DomainStorage::canvas(std::move(*grey));
  }
  set.layers.push_back(std::move(base));
  return set;
}

// Step 5 of a new document: every surface without a usable texture set is
// linked to a new base texture set. A canvas that cannot be made leaves them
// unlinked and tells the user.
void give_surfaces_a_texture_set(EditorContext& ctx, mathlib::UVec2 resolution) {
  auto& model = ctx.model;
  std::vector<std::size_t> bare;
  for (std::size_t i = 0; i < model.surfaces.surfaces.size(); ++i) {
    const auto& link = model.surfaces.surfaces[i].texture_set_idx;
    if (!link || *link >= model.texture_sets.size() || model.texture_sets[*link].layers.empty()) bare.push_back(i);
  }
  if (bare.empty()) return;
  const auto paint_slot = model.domains.first_color_domain();
  auto set = base_texture_set(model.domains, paint_slot, resolution);
  if (!set) return detail::notify_canvas_failure(ctx, set.error());
  model.texture_sets.push_back(std::move(*set));
  if (paint_slot && *paint_slot >= 1) model.domains.custom[*paint_slot - 1].edit_enabled = true;
  const std::size_t index = model.texture_sets.size() - 1;
  for (std::size_t i : bare) {
    auto& surface = model.surfaces.surfaces[i];
    surface.texture_set_idx = index;
    // Its padding is now measured in the new set's pixels.
    auto& runtime = core::model::surface::surface_runtime(surface);
    runtime.needs_query_rebuild = true;
    runtime.needs_gpu_refresh = true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// New document and skipped set-up

std::optional<Aabb> panel_content_box(const core::model::Model& model, std::size_t panel) {
  if (panel >= model.layout.panels.size()) return std::nullopt;
  if (model.layout.panels[panel].content != ViewportSceneContent::Scene3d) return content_bounds(model, panel);
  const auto& surfaces = model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return std::nullopt;
  Aabb box;
  for (const auto& p : surfaces.surfaces[*surfaces.active_surface_idx].source_mesh.positions.span()) box.grow(p);
  if (!has_extent(box)) return std::nullopt;
  return box;
}

void new_document(EditorContext& ctx) {
  auto& slot = ctx.editor.initial_setup;
  if (!slot) return;
  const mathlib::UVec2 resolution = document_resolution(*slot);
  if (!fits_canvas(resolution)) {
    return notify_error(ctx, "notification.texture_set.size_too_large",
                        {{"width", std::to_string(resolution.x)}, {"height", std::to_string(resolution.y)}});
  }
  InitialDocumentSetup setup = std::move(*slot);
  slot.reset();

  auto& model = ctx.model;
  const std::size_t domains_before = model.domains.custom.size();
  append_setup_domains(model.domains.custom, setup.domain_setup.get());
  if (setup.scene) {
    auto added = core::model::surface::add_scene_surfaces(*setup.scene, model);
    if (!added) {
      auto& custom = model.domains.custom;
      custom.erase(custom.begin() + static_cast<std::ptrdiff_t>(domains_before), custom.end());
      slot = std::move(setup);
      return notify_error_text(ctx, "Could not import scene: " + added.error().text());
    }
  }
  // Layers that were there before take a Disabled storage for each new
  // domain.
  (void)core::model::sync_layer_domain_storages(model);

  const auto& panels = model.layout.panels;
  if (setup.scene && !panels.empty() && ctx.editor.interaction == InteractionState::Idle) {
    std::vector<std::optional<Aabb>> boxes(panels.size());
    for (std::size_t i = 0; i < panels.size(); ++i) boxes[i] = panel_content_box(model, i);
    ctx.host.frame_panel_cameras(boxes);
  }
  if (!model.surfaces.surfaces.empty()) give_surfaces_a_texture_set(ctx, resolution);
  const auto mode = setup.texture_set_display_policy.get() == 1 ? core::model::TextureSetDisplayMode::GpuForward
                                                                : core::model::TextureSetDisplayMode::CpuDeferred;
  for (auto& set : model.texture_sets) set.display_mode = mode;

  // The steps recorded before belong to the document as it was: a new
  // document starts its history afresh.
  ctx.history.clear();
  notify(ctx, "notification.setup.document_created");
}

void skip_setup(EditorContext& ctx) {
  // A skip that arrives after the set-up ended (the document was opened or
  // created meanwhile) is about a document that is no longer there.
  if (!ctx.editor.initial_setup) return;
  ctx.editor.initial_setup.reset();
  auto& custom = ctx.model.domains.custom;
  custom.clear();
  custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  (void)core::model::sync_layer_domain_storages(ctx.model);
}

// ---------------------------------------------------------------------------
// The start-up document

namespace {

// The name the start-up document gives its texture set.
constexpr const char* kDemoTextureSetName = "Dino Texture";

}  // namespace

void build_startup_document(EditorContext& ctx, const std::optional<std::filesystem::path>& assets) {
  using core::model::layer::Color;
  // A demonstration file that is not there (or no resource folder at all)
  // sends no action: the document is built from what there is, without a
  // failure for each missing file.
  auto resolve = [&](std::string_view relative) -> std::optional<filesys::PersistentFile> {
    if (!assets) return std::nullopt;
    return filesys::resolve_resource_in(*assets, relative);
  };
  auto send = [&](EditorAction action) { apply(ctx, std::move(action), nullptr); };

  if (const auto mesh = resolve("demo/mesh.glb")) send(ImportMeshSurface{*mesh});
  if (const auto normal_map = resolve("demo/normal_map.jpg")) send(ImportNormalMap{0, *normal_map});
  send(AddDomain{"Color", DomainUsage::Color, CanvasFormat::ByteColor});
  send(SetDomainEditEnabled{1, true});
  send(CreateTextureSet{kDemoTextureSetName});
  send(SetTextureSetPadding{0, 2});
  send(SetTextureSetReferenceResolution{0, {4096, 4096}});
  send(AssignTextureSetToSurface{0, 0});
  send(AddLayer{0, NewLayerKind::Fill});
  send(RenameLayer{0, 0, "Base"});
  send(FillLayer{0, 0, 1, Color{0.5f, 0.5f, 0.5f, 1.0f}});
  send(SetLayerDomainStorage{0, 0, 0, 0});
  send(AddLayer{0, NewLayerKind::Canvas});
  send(RenameLayer{0, 1, "Color"});
  send(ResizeLayer{0, 1, {4096, 4096}});
  if (const auto picture = resolve("demo/color.webp")) send(ImportImageToLayer{0, 1, 1, *picture});
  send(ActivateLayer{0, 1});
  if (const auto hdri = resolve("builtin/HDRI/machine_shop_01_1k.exr")) send(SetEnvironmentHdri{*hdri});
}

}  // namespace core::state::editor
