#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/layout.hpp"
#include "core/state/tool/asset_slots.hpp"
#include "core/state/tool/image_source.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/stencil_placement.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "mathlib/vec.hpp"

namespace core::state::asset {
class AssetLibrary;
struct AssetCacheTexture;
}  // namespace core::state::asset

// The read-only bundle one viewport panel's paint needs besides the dab: the
// active tool's images, the views' cameras, the stencil's placement, the
// per-target dithering flags, the layer's alpha lock and the global brush
// values. Built on the main thread when a tool interaction begins and by the
// viewport update; shared by reference count, held by a stroke's worker for
// the whole stroke, read without locks by the job pool. Cheap to build: small
// values and references to images.
namespace core::state::tool {

using application::tracked::Tracked;
using mathlib::IVec2;
using mathlib::Mat3;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;

/// The paint context of one viewport panel. Immutable once built.
struct PaintContext {
  /// One per domain (the mask, then every custom domain): the image of the
  /// tool's paint-colour slot, the same image in every entry, or all null.
  std::vector<std::shared_ptr<const ImageSource>> color_images;
  /// The tool's brush-alpha, stencil and triplanar-mask images (null when
  /// the slot is empty or the tool has none).
  std::shared_ptr<const ImageSource> brush_alpha;
  std::shared_ptr<const ImageSource> stencil_image;
  std::shared_ptr<const ImageSource> triplanar_image;
  /// The GPU texture the viewport shows over the picture: the image of the
  /// tool's `overlay_image` slot, when the image cache has its texture.
  std::shared_ptr<const asset::AssetCacheTexture> overlay_texture;
  /// The global brush values, copied with fresh stamps: one radius per panel
  /// kind (by `ViewportSceneContent`), the flow and the stencil opacity.
  std::array<Tracked<float>, 3> brush_radius{Tracked<float>(0.0f), Tracked<float>(0.0f), Tracked<float>(0.0f)};
  Tracked<float> flow{0.0f};
  Tracked<float> stencil_opacity{0.0f};
  StencilPlacement stencil_placement;
  /// Per view (tool blit slot): projection x view.
  std::vector<Mat4> view_projections;
  /// The viewport's size in pixels.
  IVec2 viewport_size;
  /// Per view: the viewing direction (from the eye into the scene), the
  /// negated third row of its view matrix.
  std::vector<Vec3> view_directions;
  /// One per target (each domain of the layer that holds a canvas and is
  /// enabled for editing, in domain order): 1 when its domain dithers 8-bit
  /// writes.
  std::vector<std::uint8_t> dither;
  /// From pixel offsets relative to the viewport centre to stencil
  /// coordinates, in which the stencil's square spans -1 to 1.
  Mat3 stencil_transform;
  /// The active layer's alpha lock.
  bool alpha_lock = false;
  /// The kind of panel the context was built for; picks the brush radius.
  model::ViewportSceneContent panel_kind = model::ViewportSceneContent::Scene3d;

  /// The brush radius of the context's panel kind.
  float brush_radius_value() const;
  /// The dithering flag of target `target`; off past the list.
  bool dithers(std::size_t target) const { return target < dither.size() && dither[target] == 1; }
};

/// What the active tool contributes to its paint context. A tool without
/// asset slots leaves `slots` null.
struct PaintContextTool {
  const AssetSlots* slots = nullptr;
  /// The slot whose image the viewport lays over the panel (the viewport's
  /// stencil overlay answer); none: no overlay.
  std::optional<AssetSlotKind> overlay_image;
};

/// Everything a paint context is built from. All borrowed for the call.
struct PaintContextSources {
  /// The global tool values: one brush radius per panel kind, the flow and
  /// the stencil opacity.
  std::span<const Tracked<float>, 3> brush_radius;
  const Tracked<float>& flow;
  const Tracked<float>& stencil_opacity;
  /// Resolves the tool's asset slots; its image cache supplies the overlay
  /// texture.
  asset::AssetLibrary& assets;
  PaintContextTool tool;
  const model::DomainContainer& domains;
  /// The viewport's views, its size in pixels and its stencil.
  std::span<const ToolBlitSlot> views;
  IVec2 viewport_size;
  StencilPlacement stencil;
  model::ViewportSceneContent panel_kind = model::ViewportSceneContent::Scene3d;
  /// The active layer; none leaves the dithering list empty and the alpha
  /// lock off.
  const model::layer::CanvasLayer* active_layer = nullptr;
};

/// The stencil transform of `placement` (offset x, y, angle a, size s, L =
/// 2 / s): subtract the offset, rotate by -a, scale by L. Column-major
/// columns (L cos a, -L sin a, 0), (L sin a, L cos a, 0), (-L (x cos a + y
/// sin a), L (x sin a - y cos a), 1).
Mat3 stencil_transform_of(const StencilPlacement& placement);

/// Builds the paint context. The caller shares it (`std::make_shared`).
/// Main thread.
PaintContext build_paint_context(const PaintContextSources& sources);

}  // namespace core::state::tool
