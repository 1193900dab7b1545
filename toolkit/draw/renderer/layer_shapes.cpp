// The per-layer shape upkeep: clip pages, exchange of recordings with upload marks,
// and the shape animation (pairing after a paint, playing tracks every frame).
//
// Sections: keys · clip pages and exchange · after_paint · advance

#include "toolkit/draw/renderer/layer_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "toolkit/core/fatal.hpp"

namespace toolkit::draw {

namespace {

// Keeps a layer's shown shapes in step with its recordings and works out what must go to the GPU.
// A finished recording gets a clip page, then `after_paint` either shows it at once or pairs its
// shapes with the tracked ones so that differences can play as tracks. `advance` moves those
// tracks on by the frame time, and `plan_layer_upload` turns the marks left by the other steps
// into buffer writes. The tracked records, the presented shapes and the presented identities run
// parallel by index, so a step that reorders one must reorder the others. Records and tracks also
// point at each other: a record's `track` is the track's index plus one, with 0 for none, and a
// track's `owner` is the record's index.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Binary search, so `events` must be sorted by `shape_index`. Gives 0 when the shape has no event
// or its callback is gone, otherwise the kind plus one, so that kind 0 stays distinct from no
// event. Since a moved-out callback reads as 0, tags have to be taken before events are moved on.
std::uint8_t event_tag_at(const std::vector<DrawEvent>& events, std::uint64_t shape_index) {
  auto it = std::lower_bound(events.begin(), events.end(), shape_index,
                             [](const DrawEvent& e, std::uint64_t i) { return e.shape_index < i; });
  if (it == events.end() || it->shape_index != shape_index || !it->callback) return 0;
  return static_cast<std::uint8_t>(it->kind + 1);
}

// Rejects 0xFFFFFFFF itself as well as larger counts, so every index below the result differs from
// `kNone`.
std::uint32_t checked_u32(std::size_t n, const char* message) {
  if (n >= 0xFFFFFFFFu) core::fatal(message);
  return static_cast<std::uint32_t>(n);
}

// Gives the painter's (or presented) clip state to `to` without touching shapes.
void copy_clip_state(const ShapeBuffer& from, ShapeBuffer& to) {
  to.clip_records = from.clip_records;
  to.clip_count = from.clip_count;
  to.saved_masks = from.saved_masks;
  to.clip_bitmask = from.clip_bitmask;
}

}  // namespace

// ---------------------------------------------------------------------------
// keys

std::size_t ShapeKeyHash::operator()(const ShapeKey& k) const noexcept {
  std::uint64_t h = k.scope_hash * 0x9E3779B97F4A7C15ull;
  auto mix = [&h](std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  };
  mix(k.index);
  // The three fields are packed into separate bits so they cannot overlap: type 3 with event tag 2
  // and a glyph gives 3 + 512 + 65536 = 66051.
  mix(std::uint64_t{k.type} | (std::uint64_t{k.event_tag} << 8) |
      (std::uint64_t{k.has_glyph} << 16));
  if (k.has_glyph) {
    mix(std::uint64_t{k.atlas[0]} | (std::uint64_t{k.atlas[1]} << 8) |
        (std::uint64_t{k.atlas[2]} << 16));
    mix(k.glyph_uv);
  }
  return static_cast<std::size_t>(h);
}

// Builds the identity by which a shape is recognised from one paint to the next. Position, size
// and colour are left out on purpose: a shape that differs only in those still pairs with its old
// self and can animate.
ShapeKey shape_key(const Shape& shape, const ShapeIdentity& identity, std::uint8_t event_tag) {
  ShapeKey k;
  k.scope_hash = identity.scope_hash;
  k.index = identity.index;
  k.type = shape.type;
  k.event_tag = event_tag;
  // Only glyph shapes with a non-zero atlas index carry their atlas cell in the key, so a
  // different cell there means a different shape. Glyphs of atlas 0 pair by scope and index alone,
  // even when their cell changes.
  if (shape.type == static_cast<std::uint8_t>(ShapeType::Glyph) && shape.atlas_index != 0) {
    k.has_glyph = true;
    k.atlas = {shape.atlas_index, shape.extra[0], shape.extra[1]};
    // Going through 16 unsigned bits first stops a negative coordinate from spreading its sign
    // into the other half: u = -1 and v = 2 give 0x0002FFFF.
    k.glyph_uv = static_cast<std::uint32_t>(static_cast<std::uint16_t>(shape.glyph_u)) |
                 (static_cast<std::uint32_t>(static_cast<std::uint16_t>(shape.glyph_v)) << 16);
  }
  return k;
}

// ---------------------------------------------------------------------------
// clip pages and exchange

std::uint64_t assign_clip_page(LayerShapes& layer, ShapeBuffer& recording) {
  std::uint64_t page_index = 0;
  const std::uint64_t n = std::min<std::uint64_t>(recording.clip_count, kClipRecords);
  if (n == 0) {
    layer.current_page.reset();
  } else {
    // Slots past `n` keep their default value, so two recordings with the same leading records
    // compare equal whatever stale data lies behind their counts.
    std::array<ClipRect, kClipRecords> records{};
    std::copy_n(recording.clip_records.begin(), n, records.begin());
    bool found = false;
    // An equal page in use is shared before a free one is taken. It is not marked dirty, so
    // unchanged clips cause no new upload.
    for (std::size_t i = 0; i < layer.clip_pages.size() && !found; ++i) {
      if (layer.clip_pages[i].in_use && layer.clip_pages[i].records == records) {
        page_index = i;
        found = true;
      }
    }
    for (std::size_t i = 0; i < layer.clip_pages.size() && !found; ++i) {
      if (!layer.clip_pages[i].in_use) {
        // A free slot is overwritten in place rather than erased, because shapes refer to pages by
        // index. The new page starts in use and dirty.
        layer.clip_pages[i] = ClipPage{records, true, true};
        page_index = i;
        found = true;
      }
    }
    if (!found) {
      layer.clip_pages.push_back(ClipPage{records, true, true});
      page_index = layer.clip_pages.size() - 1;
    }
    layer.current_page = page_index;
  }
  // Without clips the bank is 0. That reserves nothing, as `release_clip_pages` ignores the bank
  // of shapes whose bitmask is 0.
  for (Shape& s : recording.shapes) s.clip_bank = static_cast<std::uint32_t>(page_index);
  layer.shapes_recorded = true;
  return page_index;
}

// Swaps `other` in as the presented buffer and marks what differs from the old one. The comparison
// must come before the swap, while both versions are still at hand; afterwards `other` holds the
// previous recording.
void exchange_shapes(LayerShapes& layer, ShapeBuffer& other) {
  if (layer.presented.shapes.size() != other.shapes.size()) {
    // The presented and overlay shapes are counted into one storage length, so a changed presented
    // count calls for the overlay to be written again too.
    layer.upload.dirty.set_full_upload();
    layer.upload.overlay_dirty = true;
  } else {
    for (std::size_t i = 0; i < other.shapes.size(); ++i) {
      if (!(layer.presented.shapes[i] == other.shapes[i])) {
        layer.upload.dirty.mark(static_cast<std::uint32_t>(i));
      }
    }
  }
  std::swap(layer.presented, other);
}

// Mark and sweep over the pages: all are released, then those of the current recording and of
// clipped presented or overlay shapes are taken back. Call it after the presented shapes have been
// replaced, or pages are kept for the wrong set. Only free pages at the end are removed, so the
// remaining indices stay valid.
void release_clip_pages(LayerShapes& layer) {
  for (ClipPage& p : layer.clip_pages) p.in_use = false;
  auto keep = [&layer](std::uint64_t i) {
    if (i < layer.clip_pages.size()) layer.clip_pages[i].in_use = true;
  };
  if (layer.current_page) keep(*layer.current_page);
  for (const ShapeBuffer* b : {&layer.presented, &layer.overlay}) {
    for (const Shape& s : b->shapes) {
      if (s.clip_bitmask != 0) keep(s.clip_bank);
    }
  }
  while (!layer.clip_pages.empty() && !layer.clip_pages.back().in_use) layer.clip_pages.pop_back();
}

void clear_shape_buffer(ShapeBuffer& buffer) { buffer.clear(); }

void recompute_pending(LayerShapes& layer) {
  layer.pending = {};
  for (const AnimationTrack& t : layer.tracks) {
    const auto c = static_cast<std::size_t>(t.channel);
    if (c > 2) continue;
    const double remaining = std::max(0.0, t.duration - t.elapsed);
    layer.pending[c] = std::max(layer.pending[c].value_or(0.0), remaining);
  }
}

// ---------------------------------------------------------------------------
// after_paint

namespace {

// Hands the emptied buffer to `scratch` and leaves `painted` as a fresh one. What the caller
// swapped into `painted` before this call is dropped here.
void finish_paint(LayerShapes& layer, ShapeBuffer& painted) {
  clear_shape_buffer(painted);
  layer.scratch = std::move(painted);
  painted = ShapeBuffer{};
}

// Shows the recording at once: all tracks are dropped and each record's target is the painted
// shape itself, so nothing is left to animate.
void snap(LayerShapes& layer, ShapeBuffer& painted) {
  layer.idle_seconds = 0.0;
  layer.trimmed = false;
  layer.tracked.clear();
  layer.tracks.clear();
  const auto count = checked_u32(painted.shapes.size(), "Too many shapes");
  std::vector<DrawEvent> events;
  // Runs before the events are moved out below, as `event_tag_at` needs their callbacks still in
  // place.
  for (std::uint32_t i = 0; i < count; ++i) {
    TrackedShape t;
    t.target = painted.shapes[i];
    t.painted_index = i;
    t.event_tag = event_tag_at(layer.paint_events, i);
    layer.tracked.push_back(t);
  }
  for (DrawEvent& e : layer.paint_events) {
    if (e.callback) events.push_back(std::move(e));
  }
  layer.paint_events.clear();
  painted.draw_events = std::move(events);
  exchange_shapes(layer, painted);
  release_clip_pages(layer);
  finish_paint(layer, painted);
  layer.pending = {};
  layer.settled = true;
}

// True when old and new shapes agree key by key in the same order, so pairing is simply index to
// index. A single outgoing record rules it out, since it has no counterpart in the recording.
bool fast_path_applies(const LayerShapes& layer, const ShapeBuffer& painted) {
  if (layer.tracked.size() != painted.shapes.size()) return false;
  if (layer.presented.identities.size() != layer.tracked.size()) return false;
  if (painted.identities.size() != painted.shapes.size()) return false;
  for (std::size_t i = 0; i < layer.tracked.size(); ++i) {
    const TrackedShape& r = layer.tracked[i];
    if (r.is_outgoing()) return false;
    if (!(shape_key(r.target, layer.presented.identities[i], r.event_tag) ==
          shape_key(painted.shapes[i], painted.identities[i], event_tag_at(layer.paint_events, i)))) {
      return false;
    }
  }
  return true;
}

// Updates records in place, without the key map. Identities are left alone because the keys have
// just been found equal.
void fast_path(LayerShapes& layer, ShapeBuffer& painted, bool structural) {
  bool any_changed = false;
  const double change = layer.settings.change_seconds();
  for (std::size_t i = 0; i < layer.tracked.size(); ++i) {
    TrackedShape& r = layer.tracked[i];
    const Shape& n = painted.shapes[i];
    // Compared with the target, not with what is on screen: a shape still on its way to the same
    // target keeps its track running undisturbed.
    if (n == r.target) continue;
    any_changed = true;
    const AnimationTrack* current = nullptr;
    if (r.track != 0) {
      if (r.track - 1 >= layer.tracks.size()) core::fatal("Animation track index out of range");
      current = &layer.tracks[r.track - 1];
    }
    TrackUpdate u = ShapeAnimation::update_track(r, layer.presented.shapes[i], n, current,
                                                 structural, change);
    const auto owner = static_cast<std::uint32_t>(i);
    if (r.track != 0 && !u.track) {
      const std::uint32_t k = r.track;
      // Removes a track by moving the last one into its slot, then points the moved track's owner
      // at the new place. With 5 tracks and `k` = 2, the track at index 4 goes to index 1 and its
      // owner's `track` becomes 2.
      if (k != layer.tracks.size()) {
        layer.tracks[k - 1] = layer.tracks.back();
        layer.tracked[layer.tracks[k - 1].owner].track = k;
      }
      layer.tracks.pop_back();
      r.track = 0;
    } else if (r.track != 0 && u.track) {
      u.track->owner = owner;
      layer.tracks[r.track - 1] = *u.track;
    } else if (u.track) {
      // Keeps the index plus one within 32 bits.
      if (layer.tracks.size() >= 0xFFFFFFFEu) core::fatal("Too many animation tracks");
      u.track->owner = owner;
      layer.tracks.push_back(*u.track);
      r.track = static_cast<std::uint32_t>(layer.tracks.size());
    }
    r.target = n;
    if (!(u.presented == layer.presented.shapes[i])) {
      layer.presented.shapes[i] = u.presented;
      layer.upload.dirty.mark(static_cast<std::uint32_t>(i));
    }
  }
  // Everything but shapes and identities changes places with the painter's buffer.
  std::vector<DrawEvent> events;
  for (DrawEvent& e : layer.paint_events) {
    if (e.callback) events.push_back(std::move(e));
  }
  layer.paint_events.clear();
  painted.draw_events = std::move(events);
  std::swap(layer.presented.draw_events, painted.draw_events);
  std::swap(layer.presented.clip_records, painted.clip_records);
  std::swap(layer.presented.clip_count, painted.clip_count);
  std::swap(layer.presented.saved_masks, painted.saved_masks);
  std::swap(layer.presented.clip_bitmask, painted.clip_bitmask);
  release_clip_pages(layer);
  finish_paint(layer, painted);
  // When no target changed, the pending times still fit the running tracks, and the idle clock
  // goes on counting.
  if (any_changed) {
    recompute_pending(layer);
    layer.idle_seconds = 0.0;
    layer.trimmed = false;
  }
  layer.settled = layer.tracks.empty();
}

// Pairs old and new shapes by key when their order or number differs, then builds the next
// records, tracks and shapes beside the current ones and swaps them in.
void full_matching(LayerShapes& layer, ShapeBuffer& painted, bool structural) {
  layer.idle_seconds = 0.0;
  layer.trimmed = false;
  const auto old_count = checked_u32(layer.tracked.size(), "Too many shapes");
  const auto new_count = checked_u32(painted.shapes.size(), "Too many shapes");
  // Old records are looked up by index in the presented identities and shapes, so both must reach
  // at least as far as the records.
  if (layer.presented.identities.size() < old_count || layer.presented.shapes.size() < old_count) {
    core::fatal("Shape index out of range");
  }
  layer.old_to_new.assign(old_count, kNone);
  layer.chain.assign(old_count, kNone);
  layer.new_to_old.assign(new_count, kNone);
  layer.key_map.clear();
  layer.key_map.reserve(old_count);

  // Inserted from the last record to the first: per key the map holds the lowest
  // old index and the chain links equal keys in increasing order.
  for (std::uint32_t j = old_count; j-- > 0;) {
    const TrackedShape& r = layer.tracked[j];
    const ShapeKey key = shape_key(r.target, layer.presented.identities[j], r.event_tag);
    auto [it, inserted] = layer.key_map.try_emplace(key, j);
    if (!inserted) {
      layer.chain[j] = it->second;
      it->second = j;
    }
  }
  for (std::uint32_t i = 0; i < new_count; ++i) {
    const ShapeKey key =
        shape_key(painted.shapes[i], painted.identities[i], event_tag_at(layer.paint_events, i));
    auto it = layer.key_map.find(key);
    if (it == layer.key_map.end() || it->second == kNone) continue;
    const std::uint32_t v = it->second;
    // Each match uses up one old shape and moves the map to the next with the same key. With old
    // shapes 2 and 5, the first new shape takes 2, the second 5, and a third finds `kNone` and
    // counts as new.
    it->second = layer.chain[v];
    layer.new_to_old[i] = v;
    layer.old_to_new[v] = i;
  }

  layer.previous_events = std::move(layer.presented.draw_events);
  layer.presented.draw_events.clear();
  clear_shape_buffer(layer.next);
  copy_clip_state(painted, layer.next);
  layer.tracked_next.clear();
  layer.tracks_next.clear();

  bool unmatched_old = false;
  for (std::uint32_t j = 0; j < old_count && !unmatched_old; ++j) {
    // An old shape without a partner is carried on only after a rebuild or when it is already
    // outgoing. Otherwise no update is made for it, and it disappears at once.
    if (layer.old_to_new[j] == kNone && (structural || layer.tracked[j].is_outgoing())) {
      unmatched_old = true;
    }
  }
  if (unmatched_old) {
    // With leftovers to carry on, updates follow the old order and new shapes come last, so a
    // leftover keeps its place among its neighbours. After a rebuild from A B C to A C D the order
    // is A, B, C, D; `remove_outgoing` later restores the painted order.
    for (std::uint32_t j = 0; j < old_count; ++j) {
      const std::uint32_t i = layer.old_to_new[j];
      if (i != kNone) {
        ShapeAnimation::update(layer, true, j, true, i, painted, structural);
      } else if (structural || layer.tracked[j].is_outgoing()) {
        ShapeAnimation::update(layer, true, j, false, 0, painted, structural);
      }
    }
    for (std::uint32_t i = 0; i < new_count; ++i) {
      if (layer.new_to_old[i] == kNone) {
        ShapeAnimation::update(layer, false, 0, true, i, painted, structural);
      }
    }
  } else {
    // With nothing to carry on, the painted order is used directly.
    for (std::uint32_t i = 0; i < new_count; ++i) {
      const std::uint32_t j = layer.new_to_old[i];
      ShapeAnimation::update(layer, j != kNone, j == kNone ? 0 : j, true, i, painted, structural);
    }
  }

  std::swap(layer.tracked, layer.tracked_next);
  std::swap(layer.tracks, layer.tracks_next);
  layer.tracked_next.clear();
  layer.tracks_next.clear();
  // By now the update calls have filled `next`. The exchange compares it with the shapes still
  // presented, so only real differences are marked when the counts match.
  exchange_shapes(layer, layer.next);
  release_clip_pages(layer);
  clear_shape_buffer(layer.next);
  layer.previous_events.clear();
  layer.paint_events.clear();
  finish_paint(layer, painted);
  recompute_pending(layer);
  layer.settled = layer.tracks.empty();
}

}  // namespace

// Takes over a finished recording, whose shapes and identities must be equal in number. A rebuild
// animates only if `animate_structural` is set, a new layout without a rebuild snaps, and a paint
// with neither animates without structural changes.
void after_paint(LayerShapes& layer, ShapeBuffer& painted, bool rebuilt, bool relaid_out) {
  if (painted.identities.size() != painted.shapes.size()) core::fatal("Missing shape identities");
  layer.paint_events = std::move(painted.draw_events);
  painted.draw_events.clear();
  // `event_tag_at` searches this list by bisection, so sorting has to come before any key is
  // built.
  std::sort(layer.paint_events.begin(), layer.paint_events.end(),
            [](const DrawEvent& a, const DrawEvent& b) { return a.shape_index < b.shape_index; });

  const bool snap_mode =
      (rebuilt && !layer.settings.animate_structural) || (relaid_out && !rebuilt);
  const bool structural = rebuilt;
  if (snap_mode) {
    snap(layer, painted);
  } else if (fast_path_applies(layer, painted)) {
    fast_path(layer, painted, structural);
  } else {
    full_matching(layer, painted, structural);
  }
}

// ---------------------------------------------------------------------------
// advance

namespace {

// Drops the outgoing records once their fade has ended, keeping the live ones in
// painted order with their tracks, shapes, identities and draw events.
void remove_outgoing(LayerShapes& layer) {
  std::vector<std::uint32_t> by_painted;
  std::uint32_t max_index = 0;
  bool any_live = false;
  for (const TrackedShape& r : layer.tracked) {
    if (r.is_outgoing()) continue;
    max_index = std::max(max_index, r.painted_index);
    any_live = true;
  }
  // Maps painted index to record position, with `kNone` in the gaps. Records with painted indices
  // 0, 2 and 1 at positions 0, 2 and 3, and an outgoing one at position 1, give 0, 3, 2, which is
  // the order they are copied in.
  if (any_live) by_painted.assign(std::size_t{max_index} + 1, kNone);
  for (std::uint32_t j = 0; j < layer.tracked.size(); ++j) {
    if (!layer.tracked[j].is_outgoing()) by_painted[layer.tracked[j].painted_index] = j;
  }
  layer.previous_events = std::move(layer.presented.draw_events);
  layer.presented.draw_events.clear();
  clear_shape_buffer(layer.next);
  copy_clip_state(layer.presented, layer.next);
  layer.tracked_next.clear();
  layer.tracks_next.clear();
  for (const std::uint32_t j : by_painted) {
    if (j == kNone) continue;
    TrackedShape r = layer.tracked[j];
    const auto owner = static_cast<std::uint32_t>(layer.tracked_next.size());
    if (r.track != 0) {
      if (r.track - 1 >= layer.tracks.size()) core::fatal("Animation track index out of range");
      if (layer.tracks_next.size() >= 0xFFFFFFFEu) core::fatal("Too many animation tracks");
      // Tracks are copied along with their records, and both links are rewritten, since record and
      // track each change position.
      AnimationTrack t = layer.tracks[r.track - 1];
      t.owner = owner;
      layer.tracks_next.push_back(t);
      r.track = static_cast<std::uint32_t>(layer.tracks_next.size());
    }
    layer.tracked_next.push_back(r);
    layer.next.shapes.push_back(layer.presented.shapes[j]);
    layer.next.identities.push_back(layer.presented.identities[j]);
    auto it = std::lower_bound(
        layer.previous_events.begin(), layer.previous_events.end(), std::uint64_t{j},
        [](const DrawEvent& e, std::uint64_t i) { return e.shape_index < i; });
    if (it != layer.previous_events.end() && it->shape_index == j && it->callback) {
      // The event is attached to the shape just appended, hence the size minus one; the shape must
      // be pushed first.
      layer.next.draw_events.push_back(
          DrawEvent{it->kind, std::move(it->callback), layer.next.shapes.size() - 1});
    }
  }
  std::swap(layer.tracked, layer.tracked_next);
  std::swap(layer.tracks, layer.tracks_next);
  layer.tracked_next.clear();
  layer.tracks_next.clear();
  exchange_shapes(layer, layer.next);
  release_clip_pages(layer);
  clear_shape_buffer(layer.next);
  layer.previous_events.clear();
}

}  // namespace

// Plays the channels one after another: a later channel gets only the time the earlier ones leave
// over. With 0.1 s and 0.2 s pending and a step of 0.15 s, channel 0 ends, channel 1 moves on by
// 0.05 s and has 0.15 s left.
AdvanceResult advance(LayerShapes& layer, double dt_seconds, double frame_dt) {
  AdvanceResult result;
  result.changed = layer.shapes_recorded;
  layer.shapes_recorded = false;
  const std::size_t tracks_before = layer.tracks.size();
  double remaining = dt_seconds;

  for (std::size_t c = 0; c < 3; ++c) {
    if (!layer.pending[c]) continue;
    const double pending = *layer.pending[c];
    const double step = std::min(remaining, pending);
    bool finished_any = false;
    for (AnimationTrack& t : layer.tracks) {
      if (static_cast<std::size_t>(t.channel) != c) continue;
      if (t.owner >= layer.tracked.size() || t.owner >= layer.presented.shapes.size()) {
        core::fatal("Animation track owner out of range");
      }
      TrackedShape& owner = layer.tracked[t.owner];
      t.elapsed = std::min(t.elapsed + step, t.duration);
      Shape shown;
      bool finished = false;
      // The first test ends every track of the channel together, even if rounding leaves one just
      // short of its duration. The second also catches a duration of 0, so the division below is
      // not reached with it.
      if (step >= pending || t.elapsed >= t.duration) {
        shown = owner.target;
        finished = true;
      } else {
        const auto progress = static_cast<float>(t.elapsed / t.duration);
        shown = ShapeAnimation::interpolate(t, owner.target, progress);
      }
      if (!(shown == layer.presented.shapes[t.owner])) {
        layer.presented.shapes[t.owner] = shown;
        layer.upload.dirty.mark(t.owner);
        result.changed = true;
      }
      if (finished) {
        // A zero link marks the track as finished; the compaction below relies on it.
        owner.track = 0;
        finished_any = true;
      }
    }
    if (finished_any) {
      std::size_t out = 0;
      // Closes the gaps in place and keeps the order. `out` never passes `k`, so no unread track
      // is overwritten. If the second of three tracks has finished, the third moves to index 1 and
      // its owner's `track` changes from 3 to 2.
      for (std::size_t k = 0; k < layer.tracks.size(); ++k) {
        const AnimationTrack& t = layer.tracks[k];
        if (layer.tracked[t.owner].track == 0) continue;
        if (out + 1 >= 0xFFFFFFFFu) core::fatal("Too many animation tracks");
        layer.tracks[out] = t;
        layer.tracked[t.owner].track = static_cast<std::uint32_t>(out + 1);
        ++out;
      }
      layer.tracks.resize(out);
    }
    // The channel still has time to run, so later channels must wait for another call.
    if (step < pending) {
      layer.pending[c] = pending - step;
      break;
    }
    layer.pending[c].reset();
    // Outgoing records stay until the whole of channel 0 has ended, even when their own track
    // finished earlier. This runs after the compaction, so no link to a finished track is copied.
    if (c == 0) {
      remove_outgoing(layer);
      result.changed = true;
    }
    remaining = std::max(0.0, remaining - step);
  }

  if (tracks_before != 0 || !layer.tracks.empty()) {
    layer.idle_seconds = 0.0;
    layer.trimmed = false;
  } else if (!layer.trimmed) {
    // A negative, infinite or NaN frame time counts as 0, so it cannot spoil the idle clock.
    const double add = std::isfinite(frame_dt) && frame_dt > 0.0 ? frame_dt : 0.0;
    layer.idle_seconds = std::min(layer.idle_seconds + add, std::numeric_limits<double>::max());
    // Spare memory is released once after two idle seconds; `trimmed` prevents repeats until the
    // next activity resets it.
    if (std::floor(layer.idle_seconds) >= 2.0) {
      ShapeAnimation::release_spare(layer);
      layer.trimmed = true;
    }
  }
  // Does not wait for the idle time when the record list has shrunk a lot: with 100 records the
  // limit is a capacity of 1024, with 1000 it is 4000.
  if (layer.tracks.empty() &&
      layer.tracked.capacity() > 4 * std::max<std::size_t>(layer.tracked.size(), 256)) {
    ShapeAnimation::release_spare(layer);
  }
  // Reported for one call only: either the last track ended during this call, or a paint left the
  // layer with nothing to play.
  result.settled = (tracks_before != 0 && layer.tracks.empty()) || layer.settled;
  layer.settled = false;
  result.track_count = layer.tracks.size();
  return result;
}

}  // namespace toolkit::draw

// ---------------------------------------------------------------------------
// upload planning

namespace toolkit::draw {

// Plans the buffers and writes needed to bring the GPU up to date. Dirty marks are cleared while
// planning, so the plan has to be carried out; a second call would not list the same writes again.
LayerUploadPlan plan_layer_upload(LayerShapes& layer, const GpuShapeStorageState& gpu,
                                  const gpu::BufferLimits& limits) {
  LayerUploadPlan plan;
  plan.create_layout = !gpu.has_layout;

  // Room for at least one page is kept even when the layer has no clips.
  const std::uint64_t clip_needed =
      std::max<std::uint64_t>(kClipRecords, layer.clip_pages.size() * kClipRecords);
  const bool clip_new = !gpu.clip_capacity || *gpu.clip_capacity < clip_needed;
  if (clip_new) {
    plan.new_clip_capacity = gpu::growable_capacity(
        clip_needed, sizeof(ClipRect), true, limits,
        "toolkit::draw::renderer::shape_buffer::clip_stack_buffer");
  }
  for (std::size_t i = 0; i < layer.clip_pages.size(); ++i) {
    ClipPage& page = layer.clip_pages[i];
    // A newly created clip buffer holds none of the earlier pages, so every page in use is
    // written, dirty or not.
    if (!page.in_use || !(clip_new || page.dirty)) continue;
    plan.clip_writes.push_back(
        BufferWrite{i * kClipRecords * sizeof(ClipRect), i * kClipRecords, kClipRecords});
    page.dirty = false;
  }
  plan.clip_length = clip_needed;

  const std::uint64_t presented = layer.presented.shapes.size();
  const std::uint64_t overlay = layer.overlay.shapes.size();
  const std::uint64_t needed = presented + overlay;
  // With no shape buffer and nothing to draw, none is created. An existing buffer goes on through
  // the steps below even when the count is 0.
  if (!gpu.shape_capacity && needed == 0) {
    plan.stop_after_clips = true;
    return plan;
  }
  const bool shape_new = !gpu.shape_capacity || *gpu.shape_capacity < needed;
  if (shape_new) {
    plan.new_shape_capacity = gpu::growable_capacity(
        needed, sizeof(Shape), true, limits, "toolkit::draw::renderer::shape_buffer::storage_buffer");
  }
  plan.shape_writes = plan_shape_writes(layer.upload, presented, overlay, shape_new);
  layer.upload.dirty.reset();
  layer.upload.overlay_dirty = false;
  plan.shape_length = needed;
  // The bind group refers to the buffers themselves, so replacing either one calls for a new
  // group.
  plan.create_bind_group = clip_new || shape_new || !gpu.has_bind_group;
  return plan;
}

// Makes the next plan write all shapes again. Clip pages need no mark, because a missing clip
// buffer already causes the pages in use to be written.
void mark_gpu_released(LayerShapes& layer) {
  layer.upload.dirty.set_full_upload();
  layer.upload.overlay_dirty = true;
}

}  // namespace toolkit::draw
