/*
 * Surrounds each UV island border of a mesh with a strip of extra triangles and returns the grown
 * mesh as plain arrays. compute_expand_geometry turns the borders into loops of segments, chooses
 * a join for each pair of neighbouring segments, then has SkirtBuilder append vertices and
 * triangles to the same topology. Entry k of a loop, its join and its corner all belong to the end
 * of segment k, and the last wraps round to the first. The triangle map has to grow in step with
 * the mesh's faces, because its index is the face number.
 */
#include "ruzazi-accel/uv.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "emesh-uv/seam.hpp"
#include "ruzazi-accel/expand/face_map.hpp"
#include "ruzazi-accel/expand/round_join.hpp"

// Sections: border loops of the UV mesh; joins; skirt corners and faces.
namespace ruzazi_accel::uv {
namespace {

using emesh::mesh::INVALID_INDEX;
using emesh::mesh::NO_FACE;
using emesh::mesh::TopologyMeshData;
using emesh::mesh::twin;
using emesh_uv::UvSegment;
using mathlib::Vec2;
using mathlib::Vec3;

constexpr float kLift = 0.01f;
constexpr float kRoundJoinAngle = -1.0471976f;  // -60 degrees
constexpr float kMiterLimit = 2.0f;
constexpr float kTiny = 1e-10f;

void report(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

// ---------------------------------------------------------------------------
// Border loops of the UV mesh

// Walks every border loop of the UV mesh once; none when a loop cannot be
// resolved to source triangles.
std::optional<std::vector<std::vector<UvSegment>>> border_loops(const emesh_uv::UvMesh& uv,
                                                                const emesh_uv::CornerWedges& wedges,
                                                                std::span<const std::uint32_t> face_source_triangle) {
  const auto& hes = uv.topology.halfedges;
  const std::size_t edge_count = hes.size() / 2;
  // One flag per undirected edge: half-edges 2e and 2e + 1 are twins, so h / 2 finds the flag from
  // either side.
  std::vector<std::uint8_t> visited(edge_count, 0);
  std::vector<std::vector<UvSegment>> loops;
  auto position = [&](std::uint32_t v) -> std::optional<Vec2> {
    if (v >= uv.positions.size()) return std::nullopt;
    return Vec2{uv.positions[v].x, uv.positions[v].y};
  };
  for (std::size_t e = 0; e < edge_count; ++e) {
    if (visited[e]) continue;
    std::uint32_t first = INVALID_INDEX;
    if (hes[2 * e].face == NO_FACE) {
      first = static_cast<std::uint32_t>(2 * e);
    } else if (hes[2 * e + 1].face == NO_FACE) {
      first = static_cast<std::uint32_t>(2 * e + 1);
    } else {
      continue;
    }
    std::vector<UvSegment> loop;
    std::uint32_t h = first;
    do {
      // The size test ends a chain of next links that never returns to `first`; a proper loop
      // cannot have more segments than there are half-edges.
      if (h >= hes.size() || loop.size() > hes.size()) return std::nullopt;
      const std::uint32_t end_vertex = hes[h].vertex;
      const std::optional<Vec2> start = position(hes[twin(h)].vertex);
      const std::optional<Vec2> end = position(end_vertex);
      if (!start || !end || end_vertex >= wedges.wedges.size()) return std::nullopt;
      const std::uint32_t next = hes[h].next;
      if (next >= hes.size()) return std::nullopt;
      // The face is taken across the next border half-edge, not across h: the quad laid from this
      // corner to the following one runs along that next segment and must map to its triangle.
      const std::int32_t face = hes[twin(next)].face;
      if (face == NO_FACE) {
        report("[compute_expand_geometry] Failed to resolve source face for seam");
        return std::nullopt;
      }
      const auto uv_face = static_cast<std::size_t>(face);
      if (uv_face >= uv.source_face.size()) return std::nullopt;
      const std::uint32_t mesh_face = uv.source_face[uv_face];
      if (mesh_face >= face_source_triangle.size() || face_source_triangle[mesh_face] == INVALID_INDEX) {
        return std::nullopt;
      }
      loop.push_back({*start, *end, wedges.wedges[end_vertex].first, face_source_triangle[mesh_face]});
      visited[h / 2] = 1;
      h = next;
    } while (h != first);
    loops.push_back(std::move(loop));
  }
  return loops;
}

// ---------------------------------------------------------------------------
// Joins

}  // namespace

SkirtJoin skirt_join(Vec2 a, Vec2 b) {
  const Vec2 s = a + b;
  const float s_len = mathlib::length(s);
  // Opposite normals cancel and leave no bisector to normalise, so this corner is not round
  // although it turns by 180 degrees.
  if (s_len < kTiny) return {false, a, b, a};
  const float c = std::clamp(mathlib::dot(a, b), -1.0f, 1.0f);
  const float angle = std::atan2(mathlib::cross(a, b), c);
  const Vec2 bisector = s * (1.0f / s_len);
  // From a = (0, 1) to b = (1, 0) the cross product is -1 and the angle -90 degrees: round.
  // Swapped, it is +90 degrees: mitred.
  if (angle < kRoundJoinAngle) return {true, a, b, bisector};
  const float q = std::cos(std::acos(c) / 2.0f);
  // For a 90-degree turn q is 0.7071 and the scale 1.4142, so normals (1, 0) and (0, 1) give
  // offset (1, 1). From 120 degrees on, the limit of 2 applies.
  const float scale = (q > kTiny && 1.0f / q < kMiterLimit) ? 1.0f / q : kMiterLimit;
  return {false, a, b, bisector * scale};
}

namespace {

// ---------------------------------------------------------------------------
// Skirt corners and faces

struct SkirtCorner {
  bool valid = false;
  std::uint32_t inner = 0;
  Vec2 inner_uv;
  std::vector<std::pair<std::uint32_t, Vec2>> outer;
  std::uint32_t source = 0;
};

// The lift of the outer vertices beside half-edge g: along the unit normal of
// g's face, or straight up when that has no usable length.
Vec3 lift_beside(const TopologyMeshData& t, std::uint32_t g) {
  const auto& hes = t.topology.halfedges;
  const std::int32_t face = hes[g].face;
  if (face != NO_FACE && static_cast<std::size_t>(face) < t.topology.faces.size()) {
    const std::vector<std::uint32_t> loop = emesh::mesh::face_loop(t.topology, t.topology.faces[face]);
    if (loop.size() >= 3) {
      const Vec3 p0 = t.positions[hes[loop[0]].vertex];
      const Vec3 p1 = t.positions[hes[loop[1]].vertex];
      const Vec3 p2 = t.positions[hes[loop[2]].vertex];
      const Vec3 n = mathlib::cross(p1 - p0, p2 - p0);
      const float n2 = mathlib::dot(n, n);
      // Brings n to length 0.01: n = (0, 0, 4) has n2 = 16, so the factor is 0.0025 and the result
      // (0, 0, 0.01).
      if (n2 > kTiny) return n * (kLift / std::sqrt(n2));
    }
  }
  return {0, 0, kLift};
}

// Appends skirt geometry to a mesh, triangle map and outline held by reference, which must outlive
// it. Construct it before any skirt vertex is added, since the vertex count at that moment is the
// base for looking up its own UVs.
class SkirtBuilder {
 public:
  SkirtBuilder(TopologyMeshData& t, std::vector<std::uint32_t>& triangle_map, std::vector<Vec2>& outline)
      : t_(t), triangle_map_(triangle_map), outline_(outline), first_new_vertex_(t.positions.size()) {}

  // The outer vertices of a corner all share one 3D position, the border point plus the lift; only
  // their UVs spread outwards by `width`. An index out of range returns before any vertex is
  // added.
  SkirtCorner corner(const UvSegment& segment, const SkirtJoin& join, float width) {
    SkirtCorner c;
    const std::uint32_t g = segment.halfedge;
    if (g >= t_.topology.halfedges.size()) return c;
    const std::uint32_t vertex = t_.topology.halfedges[g].vertex;
    if (vertex >= t_.positions.size()) return c;
    // A copy, not a reference: add_vertex below grows the mesh and may move its position array.
    const Vec3 p = t_.positions[vertex];
    const Vec3 lifted = p + lift_beside(t_, g);
    c.valid = true;
    c.inner = add_vertex(p, segment.end);
    c.inner_uv = segment.end;
    c.source = segment.source;
    if (!join.round) {
      const Vec2 uv = segment.end + join.offset * width;
      c.outer.push_back({add_vertex(lifted, uv), uv});
    } else {
      for (const expand::ArcSample& sample : expand::round_join_arc(segment.end, join.a, join.b)) {
        const Vec2 uv = segment.end + sample.offset * width;
        c.outer.push_back({add_vertex(lifted, uv), uv});
      }
    }
    return c;
  }

  // Adds the faces between corners k and k'; false when the triangle map got
  // out of step (the skirt is given up).
  bool faces_between(const SkirtCorner& k, const SkirtCorner& k2) {
    if (!k.valid || !k2.valid || k.outer.empty() || k2.outer.empty()) return true;
    const std::uint32_t s = k.source;
    for (std::size_t i = 0; i + 1 < k.outer.size(); ++i) {
      if (!add({k.inner, k.outer[i].first, k.outer[i + 1].first}, "Fan triangle failed: ", s)) return false;
    }
    // The quad is split along the diagonal from k.inner to k2's first outer vertex. In this
    // triangle the diagonal is the second-to-third edge, which is inside the skirt, so it stays
    // out of the outline. The other triangle walks it in the opposite direction, which keeps the
    // winding consistent.
    if (!add({k2.inner, k.inner, k2.outer[0].first}, "Quad tri1 failed: ", s, false)) return false;
    return add({k.inner, k.outer.back().first, k2.outer[0].first}, "Quad tri2 failed: ", s);
  }

 private:
  std::uint32_t add_vertex(Vec3 position, Vec2 uv) {
    uvs_.push_back(uv);
    return t_.add_vertex(position);
  }

  // Holds only for vertices added through add_vertex above: with 100 original vertices, vertex 103
  // reads uvs_[3], while an original vertex would wrap the unsigned subtraction.
  Vec2 uv_of(std::uint32_t vertex) const { return uvs_[vertex - first_new_vertex_]; }

  // One skirt triangle: on success its half-edges take the UVs of their
  // targets and, when `outline` is set, its edge from the second to the third
  // vertex joins the padding outline.
  bool add(std::array<std::uint32_t, 3> v, const char* what, std::uint32_t source, bool outline = true) {
    auto face = t_.add_triangle(v[0], v[1], v[2]);
    if (!face) {
      report(std::string("[compute_expand_geometry] ") + what + std::string(emesh::mesh::error_name(face.error())));
      // A refused triangle has touched neither the outline nor the triangle map, so both still
      // match the mesh and the skirt can go on.
      return true;
    }
    for (std::uint32_t h : emesh::mesh::face_loop(t_.topology, t_.topology.faces[*face])) {
      t_.uvs[h] = uv_of(t_.topology.halfedges[h].vertex);
    }
    if (outline) {
      outline_.push_back(uv_of(v[1]));
      outline_.push_back(uv_of(v[2]));
    }
    return expand::push_face_index(triangle_map_, *face, source).has_value();
  }

  TopologyMeshData& t_;
  std::vector<std::uint32_t>& triangle_map_;
  std::vector<Vec2>& outline_;
  std::size_t first_new_vertex_;
  std::vector<Vec2> uvs_;  // UVs of the vertices added here
};

}  // namespace

std::optional<ExpandedGeometry> compute_expand_geometry(TopologyMeshData topology,
                                                        std::span<const std::uint32_t> face_source_triangle,
                                                        float width) {
  const emesh_uv::CornerWedges wedges = emesh_uv::corner_wedges(topology);
  const emesh_uv::UvMesh uv = emesh_uv::build_uv_mesh(topology, wedges);

  const std::size_t face_count = topology.topology.faces.size();
  if (face_source_triangle.size() < face_count) return std::nullopt;
  std::vector<std::uint32_t> triangle_map(face_source_triangle.begin(), face_source_triangle.begin() + face_count);
  if (std::find(triangle_map.begin(), triangle_map.end(), INVALID_INDEX) != triangle_map.end()) return std::nullopt;

  std::optional<std::vector<std::vector<UvSegment>>> loops = border_loops(uv, wedges, face_source_triangle);
  if (!loops) return std::nullopt;

  // Joins first, so that the mesh's arrays grow once for the whole skirt.
  std::vector<std::vector<SkirtJoin>> joins(loops->size());
  std::size_t new_vertices = 0;
  for (std::size_t l = 0; l < loops->size(); ++l) {
    const std::vector<UvSegment>& loop = (*loops)[l];
    const std::size_t n = loop.size();
    const float area = emesh_uv::face_uv_signed_area(topology, loop);
    // The sign is chosen for each loop from its UV area, so loops running in opposite directions
    // get opposite signs; zero counts as positive.
    const std::vector<Vec2> normals = emesh_uv::uv_segment_normals(loop, area >= 0.0f ? -1.0f : 1.0f);
    joins[l].reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      joins[l].push_back(skirt_join(normals[k], normals[(k + 1) % n]));
      // Inner vertex and outer ones: a round join has at most 13 (180
      // degrees in 15-degree steps).
      new_vertices += 1 + (joins[l].back().round ? 13 : 1);
    }
  }
  // A corner adds as many triangles as vertices: 2 and 2 when mitred, 14 and 14 when round with 13
  // samples (12 fan, 2 quad). A triangle brings at most 3 new edges, so 6 half-edges per vertex is
  // enough. These are capacities only, not limits.
  const std::size_t new_halfedges = topology.topology.halfedges.size() + 6 * new_vertices;
  topology.topology.vertices.reserve(topology.topology.vertices.size() + new_vertices);
  topology.positions.reserve(topology.positions.size() + new_vertices);
  topology.topology.faces.reserve(topology.topology.faces.size() + 2 * new_vertices);
  topology.topology.halfedges.reserve(new_halfedges);
  topology.seam_flags.reserve(new_halfedges / 2);
  topology.uvs.reserve(new_halfedges);
  topology.normals.reserve(new_halfedges);
  topology.tangents.reserve(new_halfedges);
  triangle_map.reserve(triangle_map.size() + 2 * new_vertices);

  ExpandedGeometry out;
  SkirtBuilder skirt(topology, triangle_map, out.padding_outline);
  for (std::size_t l = 0; l < loops->size(); ++l) {
    const std::vector<UvSegment>& loop = (*loops)[l];
    const std::size_t n = loop.size();
    std::vector<SkirtCorner> corners;
    corners.reserve(n);
    // The whole loop's corners come first, because the faces at each corner need the next one and
    // the last corner needs corner 0.
    for (std::size_t k = 0; k < n; ++k) corners.push_back(skirt.corner(loop[k], joins[l][k], width));
    for (std::size_t k = 0; k < n; ++k) {
      if (!skirt.faces_between(corners[k], corners[(k + 1) % n])) return std::nullopt;
    }
  }

  emesh::mesh::TriangleArrays padded = emesh::mesh::to_triangle_arrays(std::move(topology));
  out.positions = std::move(padded.positions);
  out.indices = std::move(padded.indices);
  out.uvs = std::move(padded.uvs);
  out.triangle_map = std::move(triangle_map);
  // Skirt faces were appended behind the original ones, so the count taken before growing is the
  // index of the first.
  out.skirt_start = face_count;
  return out;
}

}  // namespace ruzazi_accel::uv
