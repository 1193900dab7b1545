#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gpu/growable_buffer.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/draw/renderer/shape_animation.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::draw {

/// Key by which shapes are paired from paint to paint: identity, type, draw-event
/// tag and, for glyphs with a non-zero atlas index, the atlas bytes and `glyph_uv`.
struct ShapeKey {
  std::uint64_t scope_hash = 0;
  std::uint32_t index = 0;
  std::uint8_t type = 0;
  std::uint8_t event_tag = 0;
  bool has_glyph = false;
  std::array<std::uint8_t, 3> atlas{};
  std::uint32_t glyph_uv = 0;

  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

struct ShapeKeyHash {
  std::size_t operator()(const ShapeKey& k) const noexcept;
};

/// The key of a shape with its identity and event tag.
ShapeKey shape_key(const Shape& shape, const ShapeIdentity& identity, std::uint8_t event_tag);

/// Everything a layer keeps about its shapes between frames: the four recordings
/// (presented, overlay, next, scratch), the clip pages shared with the GPU, the marks
/// telling the next upload what changed, and the shape animation state. A `Layer`
/// owns one as its `LayerGraphics`; the frame's paint, overlay and animation steps
/// work on it. Main thread.
struct LayerShapes : core::LayerGraphics {
  ShapeBuffer presented;  ///< what the renderer draws
  ShapeBuffer overlay;    ///< drawn above the presented shapes
  ShapeBuffer next;       ///< assembled by the animation upkeep
  ShapeBuffer scratch;    ///< recorded into by the painter; empty between paints

  std::vector<ClipPage> clip_pages;
  std::optional<std::uint64_t> current_page;

  ShapeUploadMarks upload;  ///< dirty ranges, full-upload and overlay-dirty flags

  AnimationSettings settings;
  std::vector<TrackedShape> tracked;  ///< one per presented shape
  std::vector<TrackedShape> tracked_next;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationTrack> tracks_next;
  std::array<std::optional<double>, 3> pending{};  ///< per channel: longest remaining time
  std::vector<DrawEvent> paint_events;     ///< this paint's draw events, by shape index
  std::vector<DrawEvent> previous_events;  ///< the previous presented draw events

  std::unordered_map<ShapeKey, std::uint32_t, ShapeKeyHash> key_map;
  std::vector<std::uint32_t> chain;
  std::vector<std::uint32_t> old_to_new;
  std::vector<std::uint32_t> new_to_old;

  double idle_seconds = 0.0;
  bool trimmed = false;
  bool shapes_recorded = false;
  bool settled = false;
};

/// What one `advance` step reports to the frame.
struct AdvanceResult {
  bool changed = false;  ///< presented shapes changed (or a paint was recorded)
  bool settled = false;  ///< the shapes came to rest in this frame
  std::size_t track_count = 0;
};

/// Gives the recording's clip records a clip page: none when it has no records;
/// otherwise the first in-use page holding exactly the 32 records (those beyond the
/// count zeroed), else the first free page, else a new one (both marked in use and
/// dirty). Writes the page index into `clip_bank` of every recorded shape (0 without
/// records) and sets the shapes-recorded mark. Returns the page index.
std::uint64_t assign_clip_page(LayerShapes& layer, ShapeBuffer& recording);

/// Compares the presented recording with `other` (a different shape count sets the
/// full-upload and overlay-dirty marks, else every differing index is marked dirty)
/// and exchanges their whole contents.
void exchange_shapes(LayerShapes& layer, ShapeBuffer& other);

/// Keeps in use only the current page and the pages referred to by presented or
/// overlay shapes with a non-zero clip bitmask; drops free pages from the end.
void release_clip_pages(LayerShapes& layer);

/// Empties a recording for reuse (keeps list allocations, drops draw events).
void clear_shape_buffer(ShapeBuffer& buffer);

/// The animation upkeep after a paint: takes the painter's recording (which has its
/// clip page assigned), pairs it with the presented shapes and makes it presented,
/// snapping or starting animation tracks. `rebuilt` / `relaid_out`: the layer's
/// rebuild and relayout flags of this frame. `painted` is left cleared; the caller
/// makes it the scratch buffer again (it is swapped into `layer.scratch` here).
void after_paint(LayerShapes& layer, ShapeBuffer& painted, bool rebuilt, bool relaid_out);

/// Plays the animation tracks for `dt_seconds`, channel after channel, writing the
/// displayed shapes into the presented recording and marking them dirty; removes
/// outgoing shapes when their fade ends; releases spare memory after 2 seconds
/// (`frame_dt`) without tracks.
AdvanceResult advance(LayerShapes& layer, double dt_seconds, double frame_dt);

/// Recomputes the per-channel pending times from the tracks.
void recompute_pending(LayerShapes& layer);

}  // namespace toolkit::draw

namespace toolkit::draw {

/// What a layer's GPU shape storage holds right now, as the renderer reports it.
struct GpuShapeStorageState {
  bool has_layout = false;
  std::optional<std::uint64_t> clip_capacity;   ///< elements; none: no clip buffer
  std::optional<std::uint64_t> shape_capacity;  ///< elements; none: no shape buffer
  bool has_bind_group = false;
};

/// The CPU decisions of one layer upload; the GPU renderer carries them out in
/// this order: layout, clip buffer (create/replace, then writes), shape buffer
/// (create/replace, then writes), bind group.
struct LayerUploadPlan {
  bool create_layout = false;
  std::optional<std::uint64_t> new_clip_capacity;  ///< create or replace the clip buffer
  std::vector<BufferWrite> clip_writes;            ///< whole pages (32 records each)
  std::uint64_t clip_length = 0;
  /// No shape buffer exists and there is nothing to draw: the upload stops after
  /// the clip buffer (marks stay, no bind group).
  bool stop_after_clips = false;
  std::optional<std::uint64_t> new_shape_capacity;  ///< create or replace the shape buffer
  std::vector<BufferWrite> shape_writes;            ///< presented ranges, then the overlay
  std::uint64_t shape_length = 0;
  bool create_bind_group = false;
};

/// Plans the upload of a layer's shapes and clip pages for the GPU state `gpu`:
/// buffer capacities by the growable capacity rule (clip buffer at least 32
/// entries), page writes (every in-use page into a new buffer, else only dirty
/// in-use pages), shape writes from the dirty marks. Clears the written pages'
/// dirty flags and, unless the upload stops early, the dirty ranges, full-upload
/// and overlay-dirty marks. Fatal when a buffer exceeds the device limit. Main
/// thread.
LayerUploadPlan plan_layer_upload(LayerShapes& layer, const GpuShapeStorageState& gpu,
                                  const gpu::BufferLimits& limits);

/// Marks everything for the next upload after the GPU objects were released.
void mark_gpu_released(LayerShapes& layer);

}  // namespace toolkit::draw
