#include "core/model/dirty_region.hpp"

#include <algorithm>
#include <optional>

namespace core::model {

namespace {

// Edges are kept within +-2^30 (far beyond any display), so that every edge,
// width and area below is exact in 64 bits and a union's width fits 32.
constexpr std::int64_t kEdgeLimit = std::int64_t{1} << 30;

// A rectangle by its edges: x0 <= px < x1, y0 <= py < y1.
struct Edges {
  std::int64_t x0, y0, x1, y1;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  std::int64_t area() const { return (x1 - x0) * (y1 - y0); }
  IRect rect() const {
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
            static_cast<std::int32_t>(y1 - y0)};
  }
};

Edges edges_of(IRect r) {
  auto clamp = [](std::int64_t v) { return std::clamp(v, -kEdgeLimit, kEdgeLimit); };
  return {clamp(r.x), clamp(r.y), clamp(std::int64_t{r.x} + r.w), clamp(std::int64_t{r.y} + r.h)};
}

Edges overlap_of(const Edges& a, const Edges& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The parts of `a` outside `cut`, appended to `out`: `a` itself when they do
// not overlap, else up to four bands (the rows above and below the overlap,
// then its left and right sides).
void append_outside(const Edges& a, const Edges& cut, std::vector<Edges>& out) {
  const Edges o = overlap_of(a, cut);
  if (o.empty()) {
    out.push_back(a);
    return;
  }
  const Edges parts[4] = {{a.x0, a.y0, a.x1, o.y0}, {a.x0, o.y1, a.x1, a.y1}, {a.x0, o.y0, o.x0, o.y1},
                          {o.x1, o.y0, a.x1, o.y1}};
  for (const Edges& p : parts)
    if (!p.empty()) out.push_back(p);
}

// The parts of `a` that none of `covered` covers, appended to `out` once
// `covered` has been read (it may be `out` itself).
void append_uncovered(const Edges& a, std::span<const Edges> covered, std::vector<Edges>& out) {
  std::vector<Edges> pieces{a}, next;
  for (const Edges& c : covered) {
    next.clear();
    for (const Edges& p : pieces) append_outside(p, c, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  out.insert(out.end(), pieces.begin(), pieces.end());
}

}  // namespace

std::vector<IRect> disjoint_union(std::span<const IRect> rects) {
  std::vector<Edges> kept;
  for (const IRect r : rects) {
    if (r.w <= 0 || r.h <= 0) continue;
    const Edges e = edges_of(r);
    if (!e.empty()) append_uncovered(e, kept, kept);
  }
  std::vector<IRect> out;
  out.reserve(kept.size());
  for (const Edges& e : kept) out.push_back(e.rect());
  return out;
}

void DirtyRegion::add_rect(IRect r) {
  if (r.w <= 0 || r.h <= 0) return;
  const Edges added = edges_of(r);
  if (added.empty()) return;
  std::vector<Edges> listed;
  listed.reserve(rects.size() + 4);
  for (IRect l : rects) listed.push_back(edges_of(l));

  // The first listed rectangle that the new one overlaps by more than half
  // of the smaller of the two areas grows into their bounding union; every
  // other listed rectangle then gives up what the union covers.
  const float a = static_cast<float>(added.area());
  std::optional<std::size_t> grown;
  for (std::size_t i = 0; i < listed.size() && !grown; ++i) {
    const Edges o = overlap_of(added, listed[i]);
    if (o.empty()) continue;
    const float b = static_cast<float>(listed[i].area());
    if (static_cast<float>(o.area()) / std::min(a, b) > 0.5f) grown = i;
  }
  std::vector<Edges> kept;
  kept.reserve(listed.size() + 4);
  if (grown) {
    const Edges& l = listed[*grown];
    const Edges u{std::min(added.x0, l.x0), std::min(added.y0, l.y0), std::max(added.x1, l.x1),
                  std::max(added.y1, l.y1)};
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (i == *grown)
        kept.push_back(u);
      else
        append_outside(listed[i], u, kept);
    }
  } else {
    // Otherwise only the parts of the new rectangle that no listed one
    // covers are appended.
    kept = listed;
    append_uncovered(added, listed, kept);
  }
  // Cutting can leave many small pieces; past a short list the whole list
  // becomes its bounding box, which costs some clean pixels but keeps the
  // display's walk over the list short.
  if (kept.size() > kMaxRects) {
    Edges box = kept.front();
    for (const Edges& e : kept)
      box = {std::min(box.x0, e.x0), std::min(box.y0, e.y0), std::max(box.x1, e.x1), std::max(box.y1, e.y1)};
    kept = {box};
  }
  rects.clear();
  for (const Edges& e : kept) rects.push_back(e.rect());
}

}  // namespace core::model
