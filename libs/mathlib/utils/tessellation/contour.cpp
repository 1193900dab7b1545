/*
 * Fills a closed 3D outline by flattening it onto a coordinate plane, making its edges constraints
 * of a Delaunay triangulation and keeping the faces with non-zero winding number. Corners go in
 * first, then edges, and only then are faces numbered, because the later steps index arrays by the
 * numbers stored in vertices and faces. Winding spreads inwards from the infinite faces, changing
 * by the net number of outline passes over each edge. Each kept face then turns its vertices back
 * into outline corners, which takes a choice where several corners share a point. The shared state
 * is emptied at the start of each call, and the result is a view into it.
 */
#include "mathlib/utils/tessellation/contour.hpp"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

// Sections: triangulation types; workspace; projection; constraints and
// winding numbers; corner choice; the entry point.

namespace mathlib::utils::tessellation {

namespace {

// ---- triangulation types ----------------------------------------------------
// Exact orientation and in-circle predicates over f64 coordinates. Crossing
// constraints would need constructed intersection points; the tag turns that
// into an exception, which is exactly the "contour edges cross" failure.
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using FaceBase = CGAL::Triangulation_face_base_with_info_2<
    std::uint32_t, Kernel, CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<
    Kernel, Tds, CGAL::No_constraint_intersection_requiring_constructions_tag>;
using Point = Kernel::Point_2;
using VertexHandle = Cdt::Vertex_handle;
using FaceHandle = Cdt::Face_handle;

// Ends the per-vertex corner chains, and doubles as the "no corner" answer of choose_corner.
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

struct D3 {
  double x, y, z;
};
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator/(D3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// In f64 the squares of f32 differences neither overflow nor vanish: 1e-30 squared is 0 in f32 but
// about 1e-60 here.
D3 widen(Vec3 v) { return {v.x, v.y, v.z}; }

// The key is directed: (1, 2) gives 0x0000000100000002 and (2, 1) gives 0x0000000200000001, so
// both directions of an edge keep their own counter.
std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; }

ContourError fail(ContourErrorKind kind, std::uint64_t corner = 0) { return ContourError{kind, corner}; }

}  // namespace

// ---- workspace ----------------------------------------------------------------

struct ContourWorkspace::State {
  Cdt cdt;
  // Per contour corner.
  std::vector<Point> corner_point;
  std::vector<std::uint32_t> corner_vertex;
  // Together with vertex_head this forms a linked list per vertex. If corners 0 and 3 share a
  // vertex, its head is 3, corner_next[3] is 0 and corner_next[0] is kNone.
  std::vector<std::uint64_t> corner_next;  // next corner at the same vertex, older
  // Per triangulation vertex (numbered in insertion order).
  std::vector<VertexHandle> vertex_handle;
  std::vector<std::uint64_t> vertex_head;  // most recently inserted corner
  std::vector<std::uint8_t> vertex_sole;   // all corners here are interchangeable
  // Net contour crossings per directed edge (a -> b), keyed by vertex numbers.
  std::unordered_map<std::uint64_t, std::int32_t> counters;
  // Per face (every face, the infinite ones included).
  std::vector<FaceHandle> faces;
  // Set once a face has its winding number; the infinite faces start out set, with winding 0.
  std::vector<std::uint8_t> face_reached;
  std::vector<std::int32_t> face_winding;
  std::vector<FaceHandle> stack;
  std::vector<std::array<std::uint64_t, 3>> triangles;

  // The stored vertex and face handles refer into cdt, so they have to be dropped along with it.
  // Clearing the vectors keeps their capacity for the next contour.
  void clear() {
    cdt.clear();
    corner_point.clear();
    corner_vertex.clear();
    corner_next.clear();
    vertex_handle.clear();
    vertex_head.clear();
    vertex_sole.clear();
    counters.clear();
    faces.clear();
    face_reached.clear();
    face_winding.clear();
    stack.clear();
    triangles.clear();
  }
};

// The special members are defined here because unique_ptr needs the complete State to destroy it,
// and the header only declares that type. A moved-from workspace holds no State and must be
// assigned a new one before it is used for triangulation.
ContourWorkspace::ContourWorkspace() : state_(std::make_unique<State>()) {}
ContourWorkspace::~ContourWorkspace() = default;
ContourWorkspace::ContourWorkspace(ContourWorkspace&&) noexcept = default;
ContourWorkspace& ContourWorkspace::operator=(ContourWorkspace&&) noexcept = default;

namespace {

// ---- projection ---------------------------------------------------------------

// Exact-predicate orientation: +1 counter-clockwise, -1 clockwise, 0 collinear.
int orient(const Point& a, const Point& b, const Point& c) {
  return static_cast<int>(CGAL::orientation(a, b, c));
}

// A projected coordinate the exact predicates handle without overflow or
// underflow in their error bounds.
bool is_usable_coordinate(double v) {
  if (std::isnan(v)) return false;
  double m = std::fabs(v);
  if (m > std::ldexp(1.0, 201)) return false;
  // Zero is accepted separately because it lies below the lower bound yet is exact.
  return m == 0.0 || m >= std::ldexp(1.0, -142);
}

// Maps a position p to (p - origin) / scale, which puts the corner farthest from the origin at
// distance 1, so later tolerances do not depend on the size of the outline.
struct Frame {
  D3 origin;
  double scale;
  D3 normal;
  int dropped_axis;  // 0 x, 1 y, 2 z
};

// The plane frame of the contour, or nothing when the contour is degenerate
// (all corners at one point or on one line).
std::optional<Frame> find_frame(std::span<const Vec3> positions) {
  // Takes the corner farthest from the first, then the corner farthest from the line through those
  // two; long baselines keep the normal accurate. For (0,0,0), (4,0,0), (0,2,0) the scale is 4, u
  // is (1,0,0), the best cross product is (0,0,0.5) and the normal (0,0,1), so z is dropped. The
  // list must not be empty.
  Frame f{};
  f.origin = widen(positions[0]);
  double far_sq = 0;
  std::size_t far = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    D3 d = widen(positions[i]) - f.origin;
    double sq = dot(d, d);
    if (sq > far_sq) {
      far_sq = sq;
      far = i;
    }
  }
  if (far_sq == 0) return std::nullopt;
  f.scale = std::sqrt(far_sq);
  D3 u = (widen(positions[far]) - f.origin) / f.scale;
  double best_sq = 0;
  D3 best{};
  for (const Vec3& p : positions) {
    D3 c = cross(u, (widen(p) - f.origin) / f.scale);
    double sq = dot(c, c);
    if (sq > best_sq) {
      best_sq = sq;
      best = c;
    }
  }
  if (best_sq == 0) return std::nullopt;
  // The sign of the normal depends on which corner won, not on the direction of the outline. The
  // winding sign makes up for that later.
  f.normal = best / std::sqrt(best_sq);
  double ax = std::fabs(f.normal.x), ay = std::fabs(f.normal.y), az = std::fabs(f.normal.z);
  // Dropping the axis with the largest normal component, at least about 0.577 for a unit normal,
  // keeps the flattened outline from collapsing to a line. Ties go to x, then y.
  f.dropped_axis = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
  return f;
}

// ---- corner choice ------------------------------------------------------------

struct FaceView {
  std::uint32_t vertex[3];
  bool has(std::uint32_t v) const { return vertex[0] == v || vertex[1] == v || vertex[2] == v; }
};

// Picks the contour corner that stands for vertex `v` in a face of winding
// sign `sigma` with centroid `g`: the corner whose wedge opens into the face.
// Returns kNone when no corner qualifies or the qualifying corners disagree.
std::uint64_t choose_corner(const ContourWorkspace::State& s, std::uint32_t v, const FaceView& face,
                            int sigma, const Point& g, std::span<const std::uint64_t> ids,
                            const std::function<bool(std::uint64_t, std::uint64_t)>& corners_equal) {
  // With a single corner, or only corners with equal attributes, any of them will do and the
  // geometric tests are skipped.
  if (s.vertex_sole[v]) return s.vertex_head[v];
  const std::uint64_t n = s.corner_vertex.size();
  bool found = false, strong = false, conflict = false;
  std::uint64_t choice = kNone;
  for (std::uint64_t c = s.vertex_head[v]; c != kNone; c = s.corner_next[c]) {
    // Adding n before subtracting 1 keeps the unsigned value from wrapping: corner 0 of 5 gets 4
    // as its predecessor.
    std::uint64_t prev = (c + n - 1) % n, next = (c + 1) % n;
    bool prev_here = s.corner_vertex[prev] == v;
    bool next_here = s.corner_vertex[next] == v;
    const Point& pp = s.corner_point[prev];
    const Point& pc = s.corner_point[c];
    const Point& pn = s.corner_point[next];
    bool candidate;
    // A neighbour at the same vertex makes a zero-length edge without a direction, so only the
    // other edge is tested. With both neighbours here the corner has no edge to test and cannot
    // qualify.
    if (prev_here) {
      candidate = sigma * orient(pc, pn, g) > 0 && !next_here;
    } else if (next_here) {
      candidate = sigma * orient(pp, pc, g) > 0;
    } else {
      int o1 = sigma * orient(pp, pc, g);
      int o2 = sigma * orient(pc, pn, g);
      // The inside of a convex corner is where the left sides of both edges overlap, while a
      // reflex corner covers the left side of either. Multiplying by sigma mirrors the test for
      // clockwise parts.
      if (sigma * orient(pp, pc, pn) >= 0) {
        candidate = o1 > 0 && o2 > 0;  // convex or straight corner
      } else {
        candidate = o1 > 0 || o2 > 0;  // reflex corner
      }
    }
    if (!candidate) continue;
    // A candidate whose outline edge leads to another vertex of this face is stronger evidence
    // than one whose wedge merely contains the centroid.
    bool adjacent = (!prev_here && face.has(s.corner_vertex[prev])) ||
                    (!next_here && face.has(s.corner_vertex[next]));
    // Once an adjacent candidate is found, weaker ones no longer count.
    if (strong) {
      if (!adjacent) continue;
      if (!corners_equal(ids[choice], ids[c])) conflict = true;
      choice = c;
    } else if (adjacent) {
      choice = c;
      found = strong = true;
      // The first adjacent candidate overrules the weaker ones, so a disagreement among those is
      // forgotten.
      conflict = false;
    } else {
      if (found && !corners_equal(ids[choice], ids[c])) conflict = true;
      choice = c;
      found = true;
    }
  }
  // Several qualifying corners are fine as long as the attribute comparisons agreed; the last one
  // visited, the oldest in the chain, is returned.
  return found && !conflict ? choice : kNone;
}

}  // namespace

// ---- the entry point ----------------------------------------------------------

namespace {

std::expected<std::span<const std::array<std::uint64_t, 3>>, ContourError> triangulate(
    ContourWorkspace::State& s, std::span<const Vec3> positions, std::span<const std::uint64_t> corner_ids,
    const std::function<bool(std::uint64_t, std::uint64_t)>& corners_equal) {
  using Result = std::span<const std::array<std::uint64_t, 3>>;
  auto err = [](ContourErrorKind kind, std::uint64_t corner = 0) {
    return std::unexpected(fail(kind, corner));
  };

  for (const Vec3& p : positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return err(ContourErrorKind::NonFinitePositions);
  const std::uint64_t n = positions.size();
  // Degenerate outlines succeed with an empty result, unlike an outline that spans a plane but
  // fills nothing, which is an error below.
  if (n < 3) return Result{};
  std::optional<Frame> frame = find_frame(positions);
  if (!frame) return Result{};

  // Corners into the triangulation, one vertex per distinct projected point.
  s.corner_point.reserve(n);
  s.corner_vertex.reserve(n);
  s.corner_next.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    D3 r = (widen(positions[i]) - frame->origin) / frame->scale;
    // The distance from the plane is relative to the scale: if the farthest corner is 10 units
    // from the first, a corner may lie 0.0001 off.
    if (std::fabs(dot(frame->normal, r)) > 1e-5) return err(ContourErrorKind::NonPlanar);
    double a, b;
    switch (frame->dropped_axis) {
      case 0: a = r.y, b = r.z; break;
      case 1: a = r.z, b = r.x; break;
      default: a = r.x, b = r.y; break;
    }
    if (!is_usable_coordinate(a) || !is_usable_coordinate(b))
      return err(ContourErrorKind::InconsistentProjection);
    Point point(a, b);
    // Inserting a point that already exists returns the existing vertex, so an unchanged vertex
    // count is what reveals a repeated point.
    std::size_t before = s.cdt.number_of_vertices();
    VertexHandle vh = s.cdt.insert(point);
    std::uint32_t v;
    if (s.cdt.number_of_vertices() != before) {
      v = static_cast<std::uint32_t>(s.vertex_handle.size());
      vh->info() = v;
      s.vertex_handle.push_back(vh);
      s.vertex_head.push_back(kNone);
      s.vertex_sole.push_back(1);
    } else {
      v = vh->info();
      std::uint64_t head = s.vertex_head[v];
      const Vec3& hp = positions[head];
      const Vec3& ip = positions[i];
      // Two different points that project onto one would be merged silently.
      if (hp.x != ip.x || hp.y != ip.y || hp.z != ip.z)
        return err(ContourErrorKind::InconsistentProjection);
      // Once cleared, the flag stays 0, as later equal corners cannot undo an earlier difference.
      if (s.vertex_sole[v]) s.vertex_sole[v] = corners_equal(corner_ids[head], corner_ids[i]) ? 1 : 0;
    }
    s.corner_point.push_back(point);
    s.corner_vertex.push_back(v);
    // The old head must be saved as this corner's successor before the head is overwritten, or the
    // chain would be cut.
    s.corner_next.push_back(s.vertex_head[v]);
    s.vertex_head[v] = i;
  }

  // ---- constraints and winding numbers ----
  for (std::uint64_t j = 0; j < n; ++j) {
    std::uint32_t a = s.corner_vertex[j], b = s.corner_vertex[(j + 1) % n];
    // Consecutive corners at one point have no edge between them.
    if (a == b) continue;
    VertexHandle va = s.vertex_handle[a], vb = s.vertex_handle[b];
    FaceHandle fh;
    int idx;
    // A bridge to a hole is walked once each way; its second pass finds the constraint already in
    // place.
    if (s.cdt.is_edge(va, vb, fh, idx) && fh->is_constrained(idx)) continue;
    try {
      s.cdt.insert_constraint(va, vb);
    } catch (const Cdt::Intersection_of_constraints_exception&) {
      return err(ContourErrorKind::EdgesCross);
    }
    // A constraint running through another vertex is split there, so its ends are not joined by a
    // single edge. This happens for an edge from (0,0) to (2,0) when a corner sits at (1,0).
    if (!(s.cdt.is_edge(va, vb, fh, idx) && fh->is_constrained(idx)))
      return err(ContourErrorKind::EdgeThroughCorner);
  }
  for (std::uint64_t j = 0; j < n; ++j) {
    std::uint32_t a = s.corner_vertex[j], b = s.corner_vertex[(j + 1) % n];
    if (a == b) continue;
    if (!s.cdt.is_edge(s.vertex_handle[a], s.vertex_handle[b]))
      return err(ContourErrorKind::EdgeThroughCorner);
    // Passes in opposite directions cancel: a bridge walked both ways ends at 0 and does not
    // separate the winding of its two sides.
    s.counters[edge_key(a, b)] += 1;
    s.counters[edge_key(b, a)] -= 1;
  }
  // Projected points on one line leave no faces to fill.
  if (s.cdt.dimension() < 2) return err(ContourErrorKind::NoFilledInterior);

  // Numbering waits until the last constraint is in, since inserting one can replace faces.
  for (auto f = s.cdt.all_faces_begin(); f != s.cdt.all_faces_end(); ++f) {
    f->info() = static_cast<std::uint32_t>(s.faces.size());
    s.faces.push_back(f);
    bool outer = s.cdt.is_infinite(f);
    s.face_reached.push_back(outer ? 1 : 0);
    s.face_winding.push_back(0);
    if (outer) s.stack.push_back(f);
  }
  while (!s.stack.empty()) {
    FaceHandle f = s.stack.back();
    s.stack.pop_back();
    std::int32_t winding = s.face_winding[f->info()];
    for (int i = 0; i < 3; ++i) {
      // The half-edge with f on its left runs from vertex ccw(i) to cw(i).
      VertexHandle from = f->vertex(Cdt::ccw(i)), to = f->vertex(Cdt::cw(i));
      std::int32_t counter = 0;
      // The infinite vertex has no number of its own, and edges that touch it carry no outline.
      if (!s.cdt.is_infinite(from) && !s.cdt.is_infinite(to)) {
        auto it = s.counters.find(edge_key(from->info(), to->info()));
        if (it != s.counters.end()) counter = it->second;
      }
      // The left side of an outline edge has the higher winding. Entering a counter-clockwise
      // triangle from outside, the half-edge runs against the outline, its counter is -1, and the
      // inside gets 0 - (-1) = 1.
      std::int32_t across = winding - counter;
      FaceHandle g = f->neighbor(i);
      std::uint32_t gi = g->info();
      if (!s.face_reached[gi]) {
        s.face_reached[gi] = 1;
        s.face_winding[gi] = across;
        s.stack.push_back(g);
      } else if (s.face_winding[gi] != across) {
        return err(ContourErrorKind::InconsistentProjection);
      }
    }
  }

  for (FaceHandle f : s.faces) {
    if (s.cdt.is_infinite(f)) continue;
    if (!s.face_reached[f->info()]) return err(ContourErrorKind::InconsistentProjection);
    std::int32_t w = s.face_winding[f->info()];
    // Winding 0 is outside or in a hole: a hole walked opposite to its outer loop gives 1 - 1 = 0.
    // Winding 2 is filled once, like 1.
    if (w == 0) continue;
    int sigma = w > 0 ? 1 : -1;
    FaceView view{{f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()}};
    const Point& p0 = f->vertex(0)->point();
    const Point& p1 = f->vertex(1)->point();
    const Point& p2 = f->vertex(2)->point();
    Point g((p0.x() + p1.x() + p2.x()) / 3.0, (p0.y() + p1.y() + p2.y()) / 3.0);
    std::uint64_t k[3];
    for (int i = 0; i < 3; ++i) {
      std::uint32_t v = view.vertex[i];
      k[i] = choose_corner(s, v, view, sigma, g, corner_ids, corners_equal);
      // The error names the most recently inserted corner at the vertex, as a position in the
      // contour's list.
      if (k[i] == kNone) return err(ContourErrorKind::AmbiguousCorner, s.vertex_head[v]);
    }
    // Triangulation faces are counter-clockwise, so a clockwise part of the outline needs two
    // corners swapped to keep its direction.
    if (w > 0) {
      s.triangles.push_back({k[0], k[1], k[2]});
    } else {
      s.triangles.push_back({k[0], k[2], k[1]});
    }
  }
  // Reached when the passes cancel everywhere, as for corners A, B, C, B, which walk both edges
  // out and back.
  if (s.triangles.empty()) return err(ContourErrorKind::NoFilledInterior);
  return Result{s.triangles};
}

}  // namespace

std::expected<std::span<const std::array<std::uint64_t, 3>>, ContourError> triangulate_contour(
    ContourWorkspace& workspace, std::span<const Vec3> positions,
    std::span<const std::uint64_t> corner_ids,
    const std::function<bool(std::uint64_t, std::uint64_t)>& corners_equal) {
  // A length mismatch is a programming error rather than a property of the outline, so it ends the
  // process instead of returning a ContourError.
  if (corner_ids.size() != positions.size()) {
    std::fputs("triangulate_contour: one corner id per position required\n", stderr);
    std::abort();
  }
  ContourWorkspace::State& s = *workspace.state_;
  // This invalidates the span returned by the previous call with the same workspace.
  s.clear();
  try {
    return triangulate(s, positions, corner_ids, corners_equal);
  } catch (const CGAL::Failure_exception&) {
    // The coordinate checks keep the exact predicates in range, so a failed
    // triangulation check means the projected outline is not usable.
    s.clear();
    return std::unexpected(fail(ContourErrorKind::InconsistentProjection));
  }
}

}  // namespace mathlib::utils::tessellation
