#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::draw {

struct LayerShapes;

/// Animation channels; they play one after another in this order.
enum class AnimationChannel : std::uint8_t {
  Outgoing = 0,  ///< fade-out of a removed shape (opacity only)
  Change = 1,    ///< cubic ease-in-out of the changed property groups
  Incoming = 2,  ///< fade-in of a new shape (opacity only)
  None = 255,
};

/// Property groups of a `Change` track's mask.
enum AnimationProperty : std::uint8_t {
  kAnimGeometry = 1u << 0,
  kAnimStyleGeom = 1u << 1,
  kAnimPrimary = 1u << 2,
  kAnimSecondary = 1u << 3,
  kAnimOpacity = 1u << 4,
};

/// Painted index of a shape that left the painting and is fading out.
inline constexpr std::uint32_t kOutgoing = 0xFFFFFFFFu;

/// A layer's animation settings (seconds). A duration that is not a positive finite
/// number counts as 0.
struct AnimationSettings {
  float fade_in = 0.05f;
  float fade_out = 0.05f;
  float change = 0.15f;
  bool animate_structural = true;

  double fade_in_seconds() const;
  double fade_out_seconds() const;
  double change_seconds() const;
};

/// One record per presented shape, in presented order.
struct TrackedShape {
  Shape target;                       ///< the shape the presented one heads to
  std::uint32_t painted_index = 0;    ///< index in the latest paint, or kOutgoing
  std::uint32_t track = 0;            ///< 0 none, else 1 + index into the track list
  std::uint8_t event_tag = 0;         ///< 0 no draw event, else its kind + 1

  bool is_outgoing() const { return painted_index == kOutgoing; }
  friend bool operator==(const TrackedShape&, const TrackedShape&) = default;
};

/// One running animation of one presented shape.
struct AnimationTrack {
  double elapsed = 0.0;
  double duration = 0.0;
  Shape start;  ///< presented when the track began (its opacity is the start opacity)
  std::uint32_t owner = 0;  ///< index of the `TrackedShape`
  std::uint8_t mask = 0;    ///< `AnimationProperty` bits
  AnimationChannel channel = AnimationChannel::None;

  friend bool operator==(const AnimationTrack&, const AnimationTrack&) = default;
};

/// Result of the incremental track update: the shape to present now and the track
/// that goes on (none when the shape is simply presented).
struct TrackUpdate {
  Shape presented;
  std::optional<AnimationTrack> track;
};

/// The track builder and its helpers, run by the layer's animation upkeep on the
/// main thread. Fatal errors: "Too many shapes", "Too many animation tracks", "An
/// outgoing shape must exist", "Missing outgoing index".
struct ShapeAnimation {
  /// Builds the next presented state of one shape: pairs the layer's current record
  /// `old_index` (when `has_old`) with shape `new_index` of `painted` (when
  /// `has_new`) and appends exactly one `TrackedShape`, its presented shape,
  /// identity and draw event (if any) and its track (if any) to the layer's assembly
  /// lists and next buffer. `structural`: the paint follows a rebuild with animation.
  static void update(LayerShapes& layer, bool has_old, std::uint32_t old_index, bool has_new,
                     std::uint32_t new_index, ShapeBuffer& painted, bool structural);

  /// Decides how presented shape `presented` of record `tracked` continues towards
  /// `next`, given its running `track` (may be null). `change_seconds` is the
  /// layer's change duration.
  static TrackUpdate update_track(const TrackedShape& tracked, const Shape& presented,
                                  const Shape& next, const AnimationTrack* track,
                                  bool structural, double change_seconds);

  /// Shrinks the record and track lists to their lengths and frees the assembly
  /// lists, the next buffer, the matching scratch and both pending draw-event lists.
  static void release_spare(LayerShapes& layer);

  /// The shape displayed by `track` at elapsed/duration = t (0 < t < 1), starting
  /// from `target`. Outgoing and Incoming move only the opacity, linearly; Change
  /// eases every masked group with e = 4t³ (t < 0.5) or 1 − 4(1 − t)³.
  static Shape interpolate(const AnimationTrack& track, const Shape& target, float t);
};

}  // namespace toolkit::draw
