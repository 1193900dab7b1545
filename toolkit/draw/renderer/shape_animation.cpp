/*
 * Carries a layer's shapes from one paint to the next, one pair at a time, and computes the
 * in-between shapes of a running track. For each pair, update reads the current records, presented
 * shapes and tracks, lets update_track choose between snapping and animating when both sides
 * exist, and appends the outcome to the assembly lists. Record, shape and identity are appended
 * together, so one index addresses all three. Draw-event callbacks are moved, not copied, out of
 * the pending event lists.
 */
#include "toolkit/draw/renderer/shape_animation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolkit/core/fatal.hpp"
#include "toolkit/draw/renderer/layer_shapes.hpp"

namespace toolkit::draw {

namespace {

double seconds_or_zero(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0; }

bool is_glyph(const Shape& s) { return s.type == static_cast<std::uint8_t>(ShapeType::Glyph); }

bool same_geometry(const Shape& a, const Shape& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Equal in every group an animation can move: geometry, colours, style bytes and
// opacity.
bool same_animated(const Shape& a, const Shape& b) {
  return same_geometry(a, b) && a.color_primary == b.color_primary &&
         a.color_secondary == b.color_secondary && a.style_geom == b.style_geom &&
         a.opacity == b.opacity;
}

// Builds the mask that interpolate reads. A glyph's size is left out because it is taken straight
// from the new shape; a rectangle that moved and changed opacity gives 1 | 16 = 17.
std::uint8_t differing_groups(const Shape& p, const Shape& n) {
  std::uint8_t mask = 0;
  const bool geometry = is_glyph(n) ? (p.x != n.x || p.y != n.y) : !same_geometry(p, n);
  if (geometry) mask |= kAnimGeometry;
  if (p.style_geom != n.style_geom) mask |= kAnimStyleGeom;
  if (p.color_primary != n.color_primary) mask |= kAnimPrimary;
  if (p.color_secondary != n.color_secondary) mask |= kAnimSecondary;
  if (p.opacity != n.opacity) mask |= kAnimOpacity;
  return mask;
}

// The animated groups of `from` over the unanimated fields of `to`; a glyph keeps
// `to`'s size, since only its position animates.
Shape animated_from(const Shape& from, const Shape& to) {
  Shape s = to;
  s.x = from.x;
  s.y = from.y;
  if (!is_glyph(to)) {
    s.w = from.w;
    s.h = from.h;
  }
  s.color_primary = from.color_primary;
  s.color_secondary = from.color_secondary;
  s.style_geom = from.style_geom;
  s.opacity = from.opacity;
  return s;
}

// Rounds to the nearest integer, halves away from zero.
long nearest(float v) { return std::lround(v); }

// Blending 10 towards 20 at e = 0.25 gives 12.5, which rounds to 13. The clamp keeps the narrowing
// cast from wrapping if e lies outside 0..1.
std::uint8_t blend_byte(std::uint8_t a, std::uint8_t b, float e) {
  const long v = nearest((1.0f - e) * static_cast<float>(a) + e * static_cast<float>(b));
  return static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255));
}

std::int16_t blend_i16(std::int16_t a, std::int16_t b, float e) {
  const long v = nearest((1.0f - e) * static_cast<float>(a) + e * static_cast<float>(b));
  return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
}

std::uint32_t blend_color(std::uint32_t a, std::uint32_t b, float e) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto ca = static_cast<std::uint8_t>(a >> shift);
    const auto cb = static_cast<std::uint8_t>(b >> shift);
    out |= std::uint32_t{blend_byte(ca, cb, e)} << shift;
  }
  return out;
}

// Index of the draw event for `shape_index` in a list sorted by shape index.
DrawEvent* find_event(std::vector<DrawEvent>& events, std::uint64_t shape_index) {
  auto it = std::lower_bound(events.begin(), events.end(), shape_index,
                             [](const DrawEvent& e, std::uint64_t i) { return e.shape_index < i; });
  // An entry with an empty callback counts as absent, so the caller can move from the result
  // without a further check.
  if (it == events.end() || it->shape_index != shape_index || !it->callback) return nullptr;
  return &*it;
}

}  // namespace

double AnimationSettings::fade_in_seconds() const { return seconds_or_zero(fade_in); }
double AnimationSettings::fade_out_seconds() const { return seconds_or_zero(fade_out); }
double AnimationSettings::change_seconds() const { return seconds_or_zero(change); }

TrackUpdate ShapeAnimation::update_track(const TrackedShape& tracked, const Shape& presented,
                                         const Shape& next, const AnimationTrack* track,
                                         bool structural, double change_seconds) {
  TrackUpdate result;
  bool done = false;
  // An outgoing record's target is its old picture at opacity 0, so a shape that returns skips
  // both shortcuts and is judged against what is on screen.
  if (!tracked.is_outgoing()) {
    if (same_animated(next, tracked.target)) {
      // Same target: a running track goes on from where it stands.
      if (track) {
        result.presented = animated_from(presented, next);
        result.track = *track;
      } else {
        result.presented = next;
      }
      done = true;
    } else if (track && track->channel == AnimationChannel::Incoming) {
      // A shape still fading in takes the new values at once and keeps fading in.
      result.presented = next;
      // The track can be copied unchanged: for this channel interpolate takes only the opacity
      // from the track's start, and the rest from the target.
      result.presented.opacity = presented.opacity;
      result.track = *track;
      done = true;
    }
  }
  if (!done) {
    if (structural) {
      // If the new values already match the screen, for example after a change is reverted before
      // it has visibly moved, no track is needed.
      if (same_animated(next, presented)) {
        result.presented = next;
      } else {
        AnimationTrack t;
        t.elapsed = 0.0;
        t.duration = change_seconds;
        // Starts from the displayed shape rather than the old target, so a redirected move does
        // not jump: heading from x = 0 to 100 and now at 40, a new target of 0 runs from 40 back
        // to 0.
        t.start = presented;
        // Provisional; update overwrites the owner with the index of the new record.
        t.owner = track ? track->owner : 0;
        t.mask = differing_groups(presented, next);
        t.channel = AnimationChannel::Change;
        result.track = t;
        result.presented = animated_from(presented, next);
      }
    } else {
      // Without a structural paint the new values appear at once, and a running change or fade-out
      // track is dropped because none is returned.
      result.presented = next;
    }
  }
  // Type, atlas bytes, glyph cell and clipping always follow the new shape.
  Shape& out = result.presented;
  out.type = next.type;
  out.atlas_index = next.atlas_index;
  out.extra = next.extra;
  out.glyph_u = next.glyph_u;
  out.glyph_v = next.glyph_v;
  out.clip_bitmask = next.clip_bitmask;
  // Bitmask and bank must come from the same recording, since the bits select rectangles within
  // that page.
  out.clip_bank = next.clip_bank;
  out.padding = next.padding;
  return result;
}

void ShapeAnimation::update(LayerShapes& layer, bool has_old, std::uint32_t old_index,
                            bool has_new, std::uint32_t new_index, ShapeBuffer& painted,
                            bool structural) {
  // The checks on the pair's indices come before the first append, as the code below indexes the
  // lists directly.
  if (!has_old && !has_new) core::fatal("An outgoing shape must exist");
  if (has_old && (old_index >= layer.tracked.size() || old_index >= layer.presented.shapes.size() ||
                  old_index >= layer.presented.identities.size())) {
    core::fatal("Shape index out of range");
  }
  if (has_new && (new_index >= painted.shapes.size() || new_index >= painted.identities.size())) {
    core::fatal("Shape index out of range");
  }
  // Keeps the owner index within 32 bits; the largest one handed out is 0xFFFFFFFE.
  if (layer.tracked_next.size() >= 0xFFFFFFFFu) core::fatal("Too many shapes");

  TrackedShape record;
  std::optional<AnimationTrack> track;
  Shape shown;
  ShapeIdentity identity;
  std::unique_ptr<DrawCallback> callback;
  std::uint64_t event_kind = 0;

  const TrackedShape* old_record = has_old ? &layer.tracked[old_index] : nullptr;
  const AnimationTrack* old_track = nullptr;
  if (old_record && old_record->track != 0) {
    // Track numbers are one-based, so 3 means tracks[2]; subtracting is valid only because 0 was
    // excluded above.
    if (old_record->track - 1 >= layer.tracks.size()) core::fatal("Animation track index out of range");
    old_track = &layer.tracks[old_record->track - 1];
  }

  if (has_old && !has_new) {
    const Shape& p = layer.presented.shapes[old_index];
    shown = p;
    if (old_track && old_track->channel == AnimationChannel::Outgoing) {
      // Keeps the elapsed time, so further paints during a fade-out do not restart it.
      track = *old_track;
    } else {
      AnimationTrack t;
      t.duration = layer.settings.fade_out_seconds();
      // Fades from the opacity now on screen: a shape only faded in to 120 goes from 120 to 0.
      t.start = p;
      t.channel = AnimationChannel::Outgoing;
      track = t;
    }
    record.target = p;
    record.target.opacity = 0;
    record.painted_index = kOutgoing;
    record.event_tag = old_record->event_tag;
    identity = layer.presented.identities[old_index];
    // The new painting holds no event for a removed shape, so its callback comes from the previous
    // list, looked up by the old index.
    if (DrawEvent* e = find_event(layer.previous_events, old_index)) {
      callback = std::move(e->callback);
      event_kind = e->kind;
    }
  } else {
    const Shape& n = painted.shapes[new_index];
    if (!has_old) {
      // An unmatched new shape fades in only after a structural paint; otherwise it is shown at
      // full value immediately.
      if (structural) {
        AnimationTrack t;
        t.duration = layer.settings.fade_in_seconds();
        t.start = n;
        t.start.opacity = 0;
        t.channel = AnimationChannel::Incoming;
        track = t;
        shown = n;
        shown.opacity = 0;
      } else {
        shown = n;
      }
    } else {
      TrackUpdate u = update_track(*old_record, layer.presented.shapes[old_index], n, old_track,
                                   structural, layer.settings.change_seconds());
      shown = u.presented;
      track = u.track;
    }
    record.target = n;
    record.painted_index = new_index;
    identity = painted.identities[new_index];
    if (DrawEvent* e = find_event(layer.paint_events, new_index)) {
      callback = std::move(e->callback);
      event_kind = e->kind;
      record.event_tag = static_cast<std::uint8_t>(e->kind + 1);
    }
  }
  // Keeps the rule that a record without a track is displayed exactly at its target.
  if (!track) shown = record.target;

  // Taken before the record is appended, so the size equals the index the record is about to get.
  const auto owner = static_cast<std::uint32_t>(layer.tracked_next.size());
  if (track) {
    if (layer.tracks_next.size() >= 0xFFFFFFFEu) core::fatal("Too many animation tracks");
    track->owner = owner;
    layer.tracks_next.push_back(*track);
    // Read after the append, which yields the one-based number: the first track sits at index 0
    // and is stored as 1.
    record.track = static_cast<std::uint32_t>(layer.tracks_next.size());
  } else {
    record.track = 0;
  }
  layer.tracked_next.push_back(record);
  layer.next.shapes.push_back(shown);
  layer.next.identities.push_back(identity);
  if (callback) {
    // The shape was appended just above, so its index is size - 1. These indices only grow, which
    // keeps the list in the order find_event's binary search needs.
    layer.next.draw_events.push_back(
        DrawEvent{event_kind, std::move(callback), layer.next.shapes.size() - 1});
  }
}

// The live records and tracks keep their contents and only lose spare capacity. The other lists
// are swapped with empty temporaries, because clear() would keep their allocations. Calling this
// between update and the use of the assembled lists would discard the new state.
void ShapeAnimation::release_spare(LayerShapes& layer) {
  layer.tracked.shrink_to_fit();
  layer.tracks.shrink_to_fit();
  std::vector<TrackedShape>().swap(layer.tracked_next);
  std::vector<AnimationTrack>().swap(layer.tracks_next);
  layer.next = ShapeBuffer{};
  decltype(layer.key_map)().swap(layer.key_map);
  std::vector<std::uint32_t>().swap(layer.chain);
  std::vector<std::uint32_t>().swap(layer.old_to_new);
  std::vector<std::uint32_t>().swap(layer.new_to_old);
  std::vector<DrawEvent>().swap(layer.paint_events);
  std::vector<DrawEvent>().swap(layer.previous_events);
}

Shape ShapeAnimation::interpolate(const AnimationTrack& track, const Shape& target, float t) {
  // Starting from the target leaves every group outside the mask at its final value.
  Shape s = target;
  if (track.channel != AnimationChannel::Change) {
    // Linear in t: from 0 to 255 at t = 0.2 gives 51.
    s.opacity = blend_byte(track.start.opacity, target.opacity, t);
    return s;
  }
  // The two halves meet at 0.5 when t = 0.5. At t = 0.25 e is 0.0625 and at t = 0.75 it is 0.9375,
  // so a move from x = 0 to 160 stands at 10 and then 150.
  const float e = t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * (1.0f - t) * (1.0f - t) * (1.0f - t);
  const Shape& a = track.start;
  if (track.mask & kAnimGeometry) {
    s.x = blend_i16(a.x, target.x, e);
    s.y = blend_i16(a.y, target.y, e);
    // A glyph keeps the target's size, in line with differing_groups, which never marks a size
    // change for it.
    if (!is_glyph(target)) {
      s.w = blend_i16(a.w, target.w, e);
      s.h = blend_i16(a.h, target.h, e);
    }
  }
  if (track.mask & kAnimStyleGeom) {
    for (std::size_t i = 0; i < 4; ++i) s.style_geom[i] = blend_byte(a.style_geom[i], target.style_geom[i], e);
  }
  if (track.mask & kAnimPrimary) s.color_primary = blend_color(a.color_primary, target.color_primary, e);
  if (track.mask & kAnimSecondary) {
    s.color_secondary = blend_color(a.color_secondary, target.color_secondary, e);
  }
  if (track.mask & kAnimOpacity) s.opacity = blend_byte(a.opacity, target.opacity, e);
  return s;
}

}  // namespace toolkit::draw
