#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <variant>

#include "application/tracked/tracked.hpp"
#include "core/state/tool/asset_slots.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/brush_preview.hpp"
#include "core/state/tool/dab_jitter.hpp"
#include "core/state/tool/decal.hpp"
#include "core/state/tool/fill.hpp"
#include "core/state/tool/gradient.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/modules/stabilizer.hpp"
#include "core/state/tool/modules/tracing_pattern.hpp"
#include "core/state/tool/modules/wet_paint.hpp"
#include "core/state/tool/pixel_pencil.hpp"
#include "core/state/tool/sampler.hpp"
#include "core/state/tool/selection.hpp"
#include "core/state/tool/stroke.hpp"
#include "core/state/tool/symmetry.hpp"
#include "core/state/tool/viewport_shape.hpp"

namespace toolkit::widget {
class PropertyChange;
}

// The options of one tool preset: one record per tool, made of option
// groups named after the prefix of the property keys their controls use
// ("brush_falloff.hardness" is `brush_falloff.hardness`). Every option is a
// `Tracked` value; its stamp is the identity a property control addresses,
// and its C++ value type is the type the control must box (a u32 option
// takes only a boxed `std::uint32_t`, a `FalloffShape` choice only a boxed
// `FalloffShape`). A property change replaces the value and keeps the stamp.
//
// Sections: option groups; the per-tool records; the record of any tool;
// property changes.
namespace core::state::tool {

using application::tracked::Tracked;

// ---------------------------------------------------------------------------
// Option groups (the groups the brush engine keeps in its own records, such
// as `BrushFalloff`, `BrushJitter` or `SurfaceInfluenceProvider`, are used as
// they are)

/// "brush_input_dynamics.*": the pen-pressure curves of radius and flow.
struct BrushInputDynamics {
  Tracked<PressureCurve> radius{PressureCurve{{0.33f, 0.665f}, {0.66f, 0.83f}, 0.5f, 1.0f}};
  Tracked<PressureCurve> flow{PressureCurve{{0.33f, 0.33f}, {0.66f, 0.66f}, 0.0f, 1.0f}};
};

/// Whether a tip uses the global radius or flow or its own. Stable byte
/// values.
enum class TipMode : std::uint8_t { Global = 0, Custom = 1 };

/// "brush_tip.*": the tool's own radius and flow, used when its mode says
/// `Custom`.
struct BrushTip {
  Tracked<TipMode> radius_mode{TipMode::Global};
  Tracked<TipMode> flow_mode{TipMode::Global};
  Tracked<float> custom_radius{0.1f};
  Tracked<float> custom_flow{1.0f};
};

/// "brush_stroke_sampler.*": how far apart a brush stroke's dabs lie, as a
/// factor of the brush radius, and the most dabs one pointer sample places.
struct BrushStrokeSamplerOptions {
  Tracked<float> spacing_factor{0.2f};
  Tracked<std::int32_t> max_samples_per_event{20};
};

// ---------------------------------------------------------------------------
// The per-tool records

/// The paint brush's and the eraser's options, with the preset's brush
/// preview. A copy shares the preview (and takes fresh stamps).
struct PaintBrushOptions {
  SurfacePaintKernel surface_paint_kernel;
  BrushFalloff brush_falloff;
  BrushInputDynamics brush_input_dynamics;
  BrushStrokeSamplerOptions brush_stroke_sampler;
  /// Options and the stabiliser's run-time state (empty in a preset).
  PointerStabilizer pointer_stabilizer;
  /// Options and the pattern's stroke state (empty in a preset).
  TracingPattern tracing_pattern;
  BrushTip brush_tip;
  WetPaint wet_paint;
  BrushJitter brush_jitter;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with: brush alpha, stencil,
  /// triplanar mask and colour image.
  AssetSlots asset_slots = AssetSlots::four();
  /// The preview picture, rendered by the refresh pass, cleared by a change
  /// of any option above, uploaded by the GPU preparation. Behind its own
  /// lock, always taken after the preset's.
  std::shared_ptr<BrushPreview> preview = std::make_shared<BrushPreview>();

  /// The paint-brush defaults every paint and eraser preset starts from,
  /// with fresh stamps.
  static PaintBrushOptions make_default();
};

/// The smooth brush: "smooth_kernel.smooth_radius_px" and the brush groups.
struct SmoothBrushOptions {
  /// Blur radius on screen at flow 1, in pixels.
  Tracked<std::uint32_t> smooth_radius_px{5};
  BrushFalloff brush_falloff;
  BrushInputDynamics brush_input_dynamics;
  BrushStrokeSamplerOptions brush_stroke_sampler;
  PointerStabilizer pointer_stabilizer;
  BrushTip brush_tip;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::four();
};

/// The smudge brush.
struct SmudgeBrushOptions {
  BrushFalloff brush_falloff;
  BrushInputDynamics brush_input_dynamics;
  BrushStrokeSamplerOptions brush_stroke_sampler;
  PointerStabilizer pointer_stabilizer;
  BrushTip brush_tip;
  BrushJitter brush_jitter;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::four();
};

/// The gradient: "gradient_module.shape" and ".space", and the
/// "factor_pattern_map.*" fields, all in `gradient_module` (its `repeat` is
/// "factor_pattern_map.repeat_count", `mode` ".repeat_pattern", `hardness`
/// ".hardness").
struct GradientOptions {
  SurfacePaintKernel surface_paint_kernel;
  GradientModule gradient_module;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::two();
};

/// The shape clip tool ("viewport_shape.*"; its gesture fields stay empty).
struct ShapeClipOptions {
  SurfacePaintKernel surface_paint_kernel;
  ViewportShapeState viewport_shape;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::two();
};

/// "pixel_pencil_tool.*".
struct PixelPencilOptions {
  Tracked<std::uint8_t> grow_shape{static_cast<std::uint8_t>(GrowShape::Square)};
  Tracked<std::uint32_t> grow_pixels{0};
};

/// "sampler_tool.*".
struct SamplerOptions {
  Tracked<std::uint8_t> source{static_cast<std::uint8_t>(SamplerSource::ActiveLayer)};
  Tracked<std::uint32_t> average_radius{0};
};

/// "filter_tool.mode" (a `FilterMode` byte) and the influence limits.
struct FilterOptions {
  Tracked<std::uint8_t> mode{0};
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::two();
};

/// The stamp.
struct StampOptions {
  SurfacePaintKernel surface_paint_kernel;
  BrushFalloff brush_falloff;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::four();
};

/// The decal: "decal_anchor_sampler_provider.orientation_mode" (0 fixed,
/// else following the pointer) and the stamp's groups.
struct DecalOptions {
  Tracked<std::uint8_t> orientation_mode{0};
  SurfacePaintKernel surface_paint_kernel;
  BrushFalloff brush_falloff;
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::four();
};

/// Triangle selection: "mesh_topology.element", "selection_tool.operation"
/// and the area's "viewport_shape.*".
struct SelectionOptions {
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
  Tracked<SelectionOperation> operation{SelectionOperation::Select};
  ViewportShapeState viewport_shape;
};

/// The symmetry origin has no options; its gizmo (handle groups and
/// switches) lives with the preset.
struct SymmetryOptions {
  gizmo::gizmo::TransformGizmo gizmo = gizmo::gizmo::TransformGizmo::symmetry_origin();
};

/// Partial visibility: "mesh_topology.element".
struct PartialVisibilityOptions {
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
};

/// The fill: "surface_paint_kernel.*", "mesh_topology.element",
/// "surface_influence_provider.*".
struct FillOptions {
  SurfacePaintKernel surface_paint_kernel;
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
  SurfaceInfluenceProvider surface_influence_provider;
  /// The images the tool paints or limits with.
  AssetSlots asset_slots = AssetSlots::three();
};

// ---------------------------------------------------------------------------
// The record of any tool

/// Per variant index of the tool records (`ToolOptions::Variant`, and of
/// the tool states, `Tool`), the one-byte tool code the interface, the tool
/// gallery and `SelectTool` name it by (0 paint brush, 1 eraser, 2 smooth,
/// 3 smudge, 4 gradient, 5 shape clip, 6 pixel pencil, 7 sampler, 8 filter,
/// 9 stamp, 10 decal, 11 triangle selection, 12 symmetry, 13 partial
/// visibility, 14 fill): the same order but for the smudge brush, which is
/// last.
inline constexpr std::array<std::uint8_t, 15> kToolKindCodes = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3};

/// The variant index of tool code `kind`; 15 for a code past the last tool.
std::size_t tool_variant_index(std::uint8_t kind);

/// The options of one tool.
struct ToolOptions {
  using Variant = std::variant<PaintBrushOptions, PaintBrushOptions, SmoothBrushOptions, GradientOptions,
                               ShapeClipOptions, PixelPencilOptions, SamplerOptions, FilterOptions, StampOptions,
                               DecalOptions, SelectionOptions, SymmetryOptions, PartialVisibilityOptions, FillOptions,
                               SmudgeBrushOptions>;
  Variant tool;

  /// The tool's default options for tool code `kind` (a paint brush or
  /// eraser starts from `PaintBrushOptions::make_default`, the others from
  /// their records' defaults); the paint brush's for a code past the last
  /// tool.
  static ToolOptions of_kind(std::uint8_t kind);

  /// The tool code (`kToolKindCodes`).
  std::uint8_t kind() const { return kToolKindCodes[tool.index()]; }

  /// The record when it is a `T` (for `PaintBrushOptions`: the paint brush's
  /// or the eraser's); null otherwise.
  template <class T>
  T* get_if() {
    if constexpr (std::is_same_v<T, PaintBrushOptions>) {
      if (tool.index() == 0) return &std::get<0>(tool);
      if (tool.index() == 1) return &std::get<1>(tool);
      return nullptr;
    } else {
      return std::get_if<T>(&tool);
    }
  }
  template <class T>
  const T* get_if() const {
    return const_cast<ToolOptions*>(this)->get_if<T>();
  }

  /// The tool's asset slots; null for the tools that have none (pixel
  /// pencil, sampler, selection, symmetry, partial visibility).
  AssetSlots* asset_slots();
  const AssetSlots* asset_slots() const;

  /// Offers `change` to the tool's options: the field whose stamp is the
  /// change's key and whose value type is exactly the boxed value's takes
  /// the value when it differs (reals: any difference, a NaN on either side
  /// included; a curve: any of its six floats), keeping its stamp. Stamps
  /// are unique, so at most one field takes it. A change of a paint brush's
  /// or an eraser's option clears its preview (under the preview's lock) so
  /// that the next refresh pass renders it again. The symmetry origin takes
  /// nothing. True when a value changed. The caller holds the preset's
  /// write lock. Main thread.
  bool apply_property_change(const toolkit::widget::PropertyChange& change);
};

// ---------------------------------------------------------------------------
// Property changes of the option groups: each offers the change to its
// fields as `ToolOptions::apply_property_change` describes and is true when
// one of them took it.

bool apply_property_change(SurfacePaintKernel& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(BrushFalloff& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(BrushInputDynamics& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(BrushStrokeSamplerOptions& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(PointerStabilizer& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(TracingPattern& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(WetPaint& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(BrushTip& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(BrushJitter& group, const toolkit::widget::PropertyChange& change);
bool apply_property_change(SurfaceInfluenceProvider& group, const toolkit::widget::PropertyChange& change);
/// "viewport_shape.*" (the gesture fields are not options).
bool apply_property_change(ViewportShapeState& group, const toolkit::widget::PropertyChange& change);
/// "gradient_module.*" and "factor_pattern_map.*".
bool apply_property_change(GradientModule& group, const toolkit::widget::PropertyChange& change);

}  // namespace core::state::tool
