#include "scene-ir/mesh/tangents.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <tuple>
#include <unordered_map>

#include "mathlib/data/weld_map.hpp"

// Tangent generation with the MikkTSpace algorithm (Morten Mikkelsen's
// published tangent-space method), written out here.
//
// Sections: vector helpers; gathered input; triangle list and welding;
// degenerate triangles; per-triangle derivatives and neighbours; groups;
// tangent spaces; degenerate fix-up; the adapter.

namespace scene_ir::mesh {

namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

// ---- vector helpers -----------------------------------------------------------------

bool not_zero(float x) { return std::fabs(x) > FLT_MIN; }
bool not_zero(Vec3 v) { return not_zero(v.x) || not_zero(v.y) || not_zero(v.z); }
Vec3 normalize(Vec3 v) { return v * (1.0f / mathlib::length(v)); }
Vec3 normalize_if_not_zero(Vec3 v) { return not_zero(v) ? normalize(v) : v; }
// v without its component along the unit vector n.
Vec3 project(Vec3 v, Vec3 n) { return v - n * mathlib::dot(n, v); }

// ---- gathered input -------------------------------------------------------------------

// Per-corner lists the generator reads; one index computation per lookup.
struct Input {
  std::vector<std::uint64_t> face_sizes;
  std::vector<std::uint64_t> face_starts;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;

  std::uint64_t corner(std::uint64_t face, std::uint64_t vert) const { return face_starts[face] + vert; }
};

// ---- generator state ----------------------------------------------------------------

constexpr std::uint32_t kMarkDegenerate = 1;
constexpr std::uint32_t kQuadOneDegenerateTriangle = 2;
constexpr std::uint32_t kGroupWithAny = 4;  // no usable texture derivatives
constexpr std::uint32_t kOrientPreserving = 8;
constexpr std::int64_t kNone = -1;

struct Triangle {
  std::int64_t neighbor[3] = {kNone, kNone, kNone};  // across edge i (vertex i to i + 1)
  std::int64_t group[3] = {kNone, kNone, kNone};     // group of vertex i
  Vec3 os{}, ot{};
  float mag_s = 0, mag_t = 0;
  std::uint64_t face = 0;
  std::uint8_t vert[3] = {0, 1, 2};  // position of each vertex within its face
  std::uint32_t flags = 0;
};

// Groups are filled one at a time, so their triangle lists lie back to back
// in one buffer: [begin, end) of Generator::group_triangles_.
struct Group {
  std::uint64_t representative = 0;  // welded vertex the group turns around
  bool orient_preserving = false;
  std::size_t begin = 0, end = 0;
};

struct TangentSpace {
  Vec3 os{1, 0, 0};
  float mag_s = 1;
  Vec3 ot{0, 1, 0};
  float mag_t = 1;
  int counter = 0;  // 0: none delivered; 1 or 2: set from that many triangles
  bool orient = false;
};

class Generator {
 public:
  explicit Generator(const Input& in) : in_(in) {}

  // One tangent space per corner (indexed like the input's corners).
  std::vector<TangentSpace> run(std::uint64_t corner_count);

 private:
  Vec3 position(std::uint64_t c) const { return in_.positions[c]; }
  Vec3 normal(std::uint64_t c) const { return in_.normals[c]; }
  Vec2 uv(std::uint64_t c) const { return in_.uvs[c]; }

  void build_triangle_list();
  void weld_corners();
  void move_degenerates_last();
  void init_triangles();
  void build_neighbors();
  void build_groups();
  void assign_to_group(std::uint64_t first_triangle, std::int64_t group);
  void generate_spaces(std::vector<TangentSpace>& spaces) const;
  TangentSpace evaluate(const std::vector<std::uint64_t>& members, std::uint64_t representative) const;
  void fix_degenerates(std::vector<TangentSpace>& spaces) const;

  int vertex_slot(std::uint64_t t, std::uint64_t welded) const {
    for (int i = 0; i < 3; ++i)
      if (list_[3 * t + i] == welded) return i;
    return -1;
  }
  float tex_area(std::uint64_t t) const {
    Vec2 t1 = uv(list_[3 * t]), t2 = uv(list_[3 * t + 1]), t3 = uv(list_[3 * t + 2]);
    return std::fabs((t2.x - t1.x) * (t3.y - t1.y) - (t2.y - t1.y) * (t3.x - t1.x));
  }

  const Input& in_;
  std::vector<std::uint64_t> list_;  // three welded corners per triangle
  std::vector<Triangle> tris_;
  std::uint64_t good_count_ = 0;     // triangles before the degenerate ones
  std::vector<Group> groups_;
  std::vector<std::uint64_t> group_triangles_;

  std::span<const std::uint64_t> triangles_of(const Group& g) const {
    return std::span<const std::uint64_t>(group_triangles_).subspan(g.begin, g.end - g.begin);
  }
};

// ---- triangle list and welding --------------------------------------------------------

void Generator::build_triangle_list() {
  std::uint64_t count = 0;
  for (std::uint64_t verts : in_.face_sizes)
    if (verts == 3 || verts == 4) count += verts - 2;
  tris_.reserve(count);
  list_.reserve(3 * count);
  for (std::uint64_t f = 0; f < in_.face_sizes.size(); ++f) {
    const std::uint64_t verts = in_.face_sizes[f];
    if (verts != 3 && verts != 4) continue;
    Triangle a;
    a.face = f;
    if (verts == 3) {
      tris_.push_back(a);
      for (int i = 0; i < 3; ++i) list_.push_back(in_.corner(f, i));
      continue;
    }
    // Quads split along the shorter diagonal in texture space, then in space.
    std::uint64_t c0 = in_.corner(f, 0), c1 = in_.corner(f, 1), c2 = in_.corner(f, 2), c3 = in_.corner(f, 3);
    auto sq = [](Vec2 v) { return v.x * v.x + v.y * v.y; };
    float uv02 = sq(uv(c2) - uv(c0)), uv13 = sq(uv(c3) - uv(c1));
    bool diagonal_02;
    if (uv02 < uv13) {
      diagonal_02 = true;
    } else if (uv13 < uv02) {
      diagonal_02 = false;
    } else {
      Vec3 d02 = position(c2) - position(c0), d13 = position(c3) - position(c1);
      diagonal_02 = !(mathlib::dot(d13, d13) < mathlib::dot(d02, d02));
    }
    Triangle b = a;
    if (diagonal_02) {
      a.vert[0] = 0, a.vert[1] = 1, a.vert[2] = 2;
      b.vert[0] = 0, b.vert[1] = 2, b.vert[2] = 3;
    } else {
      a.vert[0] = 0, a.vert[1] = 1, a.vert[2] = 3;
      b.vert[0] = 1, b.vert[1] = 2, b.vert[2] = 3;
    }
    for (const Triangle& t : {a, b}) {
      tris_.push_back(t);
      for (int i = 0; i < 3; ++i) list_.push_back(in_.corner(f, t.vert[i]));
    }
  }
}

// Corners with identical position, normal and texture coordinate become one:
// each list entry is replaced by the first corner in list order that has the
// same data. Data with a NaN equals nothing and stays alone. The data come
// from files: a seeded hash keeps them from choosing keys that collide.
void Generator::weld_corners() {
  using Key = std::array<std::uint32_t, 8>;
  mathlib::data::WeldMap<Key> first;
  first.reserve(list_.size());
  for (std::uint64_t& c : list_) {
    const float values[8] = {position(c).x, position(c).y, position(c).z, normal(c).x,
                             normal(c).y,   normal(c).z,   uv(c).x,       uv(c).y};
    Key key;
    bool has_nan = false;
    for (int i = 0; i < 8; ++i) {
      has_nan = has_nan || std::isnan(values[i]);
      key[i] = values[i] == 0.0f ? 0u : std::bit_cast<std::uint32_t>(values[i]);  // +0 and -0 alike
    }
    if (has_nan) continue;
    c = first.try_emplace(key, c).first->second;
  }
}

// ---- degenerate triangles -------------------------------------------------------------

// Triangles with two coinciding positions are marked and moved behind the
// good ones (keeping order); a quad with exactly one such half is flagged so
// its missing corner can later borrow from the good half.
void Generator::move_degenerates_last() {
  const std::uint64_t total = tris_.size();
  std::uint64_t degenerate = 0;
  for (std::uint64_t t = 0; t < total; ++t) {
    Vec3 p0 = position(list_[3 * t]), p1 = position(list_[3 * t + 1]), p2 = position(list_[3 * t + 2]);
    if (p0 == p1 || p0 == p2 || p1 == p2) {
      tris_[t].flags |= kMarkDegenerate;
      ++degenerate;
    }
  }
  good_count_ = total - degenerate;
  for (std::uint64_t t = 0; t + 1 < total;) {
    if (tris_[t].face != tris_[t + 1].face) {
      ++t;
      continue;
    }
    bool deg_a = tris_[t].flags & kMarkDegenerate, deg_b = tris_[t + 1].flags & kMarkDegenerate;
    if (deg_a != deg_b) {
      tris_[t].flags |= kQuadOneDegenerateTriangle;
      tris_[t + 1].flags |= kQuadOneDegenerateTriangle;
    }
    t += 2;
  }
  if (degenerate == 0) return;
  std::vector<Triangle> tris;
  std::vector<std::uint64_t> list;
  tris.reserve(total);
  list.reserve(list_.size());
  for (bool want_degenerate : {false, true})
    for (std::uint64_t t = 0; t < total; ++t) {
      if (((tris_[t].flags & kMarkDegenerate) != 0) != want_degenerate) continue;
      tris.push_back(tris_[t]);
      list.insert(list.end(), list_.begin() + 3 * t, list_.begin() + 3 * t + 3);
    }
  tris_ = std::move(tris);
  list_ = std::move(list);
}

// ---- per-triangle derivatives and neighbours ------------------------------------------

void Generator::init_triangles() {
  for (std::uint64_t f = 0; f < good_count_; ++f) tris_[f].flags |= kGroupWithAny;  // assumed bad
  for (std::uint64_t f = 0; f < good_count_; ++f) {
    Triangle& tri = tris_[f];
    Vec3 v1 = position(list_[3 * f]), v2 = position(list_[3 * f + 1]), v3 = position(list_[3 * f + 2]);
    Vec2 t1 = uv(list_[3 * f]), t2 = uv(list_[3 * f + 1]), t3 = uv(list_[3 * f + 2]);
    float t21x = t2.x - t1.x, t21y = t2.y - t1.y, t31x = t3.x - t1.x, t31y = t3.y - t1.y;
    Vec3 d1 = v2 - v1, d2 = v3 - v1;
    float signed_area = t21x * t31y - t21y * t31x;
    Vec3 os = d1 * t31y - d2 * t21y;   // direction of increasing u
    Vec3 ot = d1 * -t31x + d2 * t21x;  // direction of increasing v
    if (signed_area > 0) tri.flags |= kOrientPreserving;
    if (not_zero(signed_area)) {
      float abs_area = std::fabs(signed_area);
      float len_os = mathlib::length(os), len_ot = mathlib::length(ot);
      float s = (tri.flags & kOrientPreserving) == 0 ? -1.0f : 1.0f;
      if (not_zero(len_os)) tri.os = os * (s / len_os);
      if (not_zero(len_ot)) tri.ot = ot * (s / len_ot);
      tri.mag_s = len_os / abs_area;
      tri.mag_t = len_ot / abs_area;
      if (not_zero(tri.mag_s) && not_zero(tri.mag_t)) tri.flags &= ~kGroupWithAny;
    }
  }
  // Both halves of an otherwise healthy quad take one orientation: the one of
  // the half with usable derivatives and the larger texture area.
  for (std::uint64_t t = 0; t + 1 < good_count_;) {
    if (tris_[t].face != tris_[t + 1].face) {
      ++t;
      continue;
    }
    bool deg = (tris_[t].flags | tris_[t + 1].flags) & kMarkDegenerate;
    bool orient_a = tris_[t].flags & kOrientPreserving, orient_b = tris_[t + 1].flags & kOrientPreserving;
    if (!deg && orient_a != orient_b) {
      bool choose_first = (tris_[t + 1].flags & kGroupWithAny) != 0 || tex_area(t) >= tex_area(t + 1);
      const Triangle& from = tris_[choose_first ? t : t + 1];
      Triangle& to = tris_[choose_first ? t + 1 : t];
      to.flags = (to.flags & ~kOrientPreserving) | (from.flags & kOrientPreserving);
    }
    t += 2;
  }
  build_neighbors();
}

// Pairs every edge with an unpaired edge of another triangle walked the
// opposite way, visiting edges sorted by (smaller vertex, larger vertex, triangle).
void Generator::build_neighbors() {
  struct Edge {
    std::uint64_t lo, hi, tri;
  };
  std::vector<Edge> edges;
  edges.reserve(good_count_ * 3);
  for (std::uint64_t f = 0; f < good_count_; ++f)
    for (int i = 0; i < 3; ++i) {
      std::uint64_t a = list_[3 * f + i], b = list_[3 * f + (i + 1) % 3];
      edges.push_back({std::min(a, b), std::max(a, b), f});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    return std::tie(x.lo, x.hi, x.tri) < std::tie(y.lo, y.hi, y.tri);
  });
  // The edge of triangle t joining lo and hi: its number and its direction.
  auto edge_of = [this](std::uint64_t t, std::uint64_t lo, std::uint64_t hi, std::uint64_t& from,
                        std::uint64_t& to) {
    const std::uint64_t* v = &list_[3 * t];
    int e;
    if (v[0] == lo || v[0] == hi) {
      e = (v[1] == lo || v[1] == hi) ? 0 : 2;
    } else {
      e = 1;
    }
    from = v[e];
    to = v[(e + 1) % 3];
    return e;
  };
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& ea = edges[i];
    std::uint64_t a_from, a_to;
    int edge_a = edge_of(ea.tri, ea.lo, ea.hi, a_from, a_to);
    if (tris_[ea.tri].neighbor[edge_a] != kNone) continue;
    for (std::size_t j = i + 1; j < edges.size() && edges[j].lo == ea.lo && edges[j].hi == ea.hi; ++j) {
      std::uint64_t b_from, b_to;
      int edge_b = edge_of(edges[j].tri, edges[j].lo, edges[j].hi, b_from, b_to);
      if (a_from == b_to && a_to == b_from && tris_[edges[j].tri].neighbor[edge_b] == kNone) {
        tris_[ea.tri].neighbor[edge_a] = static_cast<std::int64_t>(edges[j].tri);
        tris_[edges[j].tri].neighbor[edge_b] = static_cast<std::int64_t>(ea.tri);
        break;
      }
    }
  }
}

// ---- groups ---------------------------------------------------------------------------

// Spreads a group around its vertex across triangle neighbours, depth first
// (left neighbour's whole spread before the right one's), as long as the
// triangles agree on orientation. A triangle without usable derivatives takes
// the orientation of the first group that reaches it.
void Generator::assign_to_group(std::uint64_t first_triangle, std::int64_t g) {
  std::vector<std::uint64_t> stack{first_triangle};
  while (!stack.empty()) {
    std::uint64_t t = stack.back();
    stack.pop_back();
    Group& group = groups_[g];
    Triangle& tri = tris_[t];
    int i = vertex_slot(t, group.representative);
    if (i < 0 || tri.group[i] != kNone) continue;
    if ((tri.flags & kGroupWithAny) != 0 && tri.group[0] == kNone && tri.group[1] == kNone &&
        tri.group[2] == kNone)
      tri.flags = (tri.flags & ~kOrientPreserving) | (group.orient_preserving ? kOrientPreserving : 0);
    if (((tri.flags & kOrientPreserving) != 0) != group.orient_preserving) continue;
    group_triangles_.push_back(t);
    group.end = group_triangles_.size();
    tri.group[i] = g;
    std::int64_t left = tri.neighbor[i], right = tri.neighbor[i > 0 ? i - 1 : 2];
    if (right >= 0) stack.push_back(static_cast<std::uint64_t>(right));
    if (left >= 0) stack.push_back(static_cast<std::uint64_t>(left));
  }
}

void Generator::build_groups() {
  group_triangles_.reserve(3 * good_count_);
  for (std::uint64_t f = 0; f < good_count_; ++f)
    for (int i = 0; i < 3; ++i) {
      Triangle& tri = tris_[f];
      if ((tri.flags & kGroupWithAny) != 0 || tri.group[i] != kNone) continue;
      std::int64_t g = static_cast<std::int64_t>(groups_.size());
      group_triangles_.push_back(f);
      groups_.push_back({list_[3 * f + i], (tri.flags & kOrientPreserving) != 0, group_triangles_.size() - 1,
                         group_triangles_.size()});
      tri.group[i] = g;
      std::int64_t left = tri.neighbor[i], right = tri.neighbor[i > 0 ? i - 1 : 2];
      if (left >= 0) assign_to_group(static_cast<std::uint64_t>(left), g);
      if (right >= 0) assign_to_group(static_cast<std::uint64_t>(right), g);
    }
}

// ---- tangent spaces -------------------------------------------------------------------

// Angle-weighted average of the members' directions, projected into the
// tangent plane of the representative vertex.
TangentSpace Generator::evaluate(const std::vector<std::uint64_t>& members, std::uint64_t rep) const {
  TangentSpace res{{0, 0, 0}, 0, {0, 0, 0}, 0, 0, false};
  float angle_sum = 0;
  for (std::uint64_t f : members) {
    const Triangle& tri = tris_[f];
    if ((tri.flags & kGroupWithAny) != 0) continue;
    int i = vertex_slot(f, rep);
    if (i < 0) continue;
    Vec3 n = normal(list_[3 * f + i]);
    Vec3 os = normalize_if_not_zero(project(tri.os, n));
    Vec3 ot = normalize_if_not_zero(project(tri.ot, n));
    Vec3 p0 = position(list_[3 * f + (i > 0 ? i - 1 : 2)]);
    Vec3 p1 = position(list_[3 * f + i]);
    Vec3 p2 = position(list_[3 * f + (i < 2 ? i + 1 : 0)]);
    Vec3 v1 = normalize_if_not_zero(project(p0 - p1, n));
    Vec3 v2 = normalize_if_not_zero(project(p2 - p1, n));
    float cosine = std::clamp(mathlib::dot(v1, v2), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    res.os += os * angle;
    res.ot += ot * angle;
    res.mag_s += angle * tri.mag_s;
    res.mag_t += angle * tri.mag_t;
    angle_sum += angle;
  }
  res.os = normalize_if_not_zero(res.os);
  res.ot = normalize_if_not_zero(res.ot);
  if (angle_sum > 0) {
    res.mag_s /= angle_sum;
    res.mag_t /= angle_sum;
  }
  return res;
}

TangentSpace average(const TangentSpace& a, const TangentSpace& b) {
  TangentSpace r = a;
  // Averaging equal spaces would drift by rounding and split them later.
  if (a.mag_s == b.mag_s && a.mag_t == b.mag_t && a.os == b.os && a.ot == b.ot) return r;
  r.mag_s = 0.5f * (a.mag_s + b.mag_s);
  r.mag_t = 0.5f * (a.mag_t + b.mag_t);
  r.os = normalize_if_not_zero(a.os + b.os);
  r.ot = normalize_if_not_zero(a.ot + b.ot);
  return r;
}

// Splits each group into subgroups of triangles whose projected directions
// agree (with the full 180-degree threshold only exact opposites part), and
// gives every corner the tangent space of its subgroup; the corners a quad's
// two triangles share average both.
void Generator::generate_spaces(std::vector<TangentSpace>& spaces) const {
  // The angular threshold is 180 degrees: only exactly opposite directions
  // fall below its cosine (which rounds to -1 in f32).
  const float threshold_cos = static_cast<float>(std::cos(static_cast<double>(std::numbers::pi_v<float>)));
  std::vector<std::uint64_t> members;
  std::vector<Vec3> projected_os, projected_ot;
  // Distinct member lists of the current group, back to back.
  std::vector<std::uint64_t> subgroup_members;
  std::vector<std::size_t> subgroup_starts;
  std::vector<TangentSpace> subgroup_spaces;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    const std::span<const std::uint64_t> triangles = triangles_of(group);
    subgroup_members.clear();
    subgroup_starts.clear();
    subgroup_spaces.clear();
    // Every member meets the group at its representative corner, so one
    // normal serves the whole group.
    const Vec3 n = normal(group.representative);
    projected_os.clear();
    projected_ot.clear();
    for (std::uint64_t t : triangles) {
      projected_os.push_back(normalize_if_not_zero(project(tris_[t].os, n)));
      projected_ot.push_back(normalize_if_not_zero(project(tris_[t].ot, n)));
    }
    for (std::size_t a = 0; a < triangles.size(); ++a) {
      const std::uint64_t f = triangles[a];
      const Triangle& tri = tris_[f];
      int index = tri.group[0] == static_cast<std::int64_t>(g)   ? 0
                  : tri.group[1] == static_cast<std::int64_t>(g) ? 1
                                                                 : 2;
      members.clear();
      for (std::size_t b = 0; b < triangles.size(); ++b) {
        const std::uint64_t t = triangles[b];
        const Triangle& other = tris_[t];
        bool any = ((tri.flags | other.flags) & kGroupWithAny) != 0;
        bool same_face = tri.face == other.face;
        if (any || same_face ||
            (mathlib::dot(projected_os[a], projected_os[b]) > threshold_cos &&
             mathlib::dot(projected_ot[a], projected_ot[b]) > threshold_cos))
          members.push_back(t);
      }
      std::sort(members.begin(), members.end());
      std::size_t l = 0;
      for (; l < subgroup_starts.size(); ++l) {
        std::size_t begin = subgroup_starts[l];
        std::size_t end = l + 1 < subgroup_starts.size() ? subgroup_starts[l + 1] : subgroup_members.size();
        if (std::equal(members.begin(), members.end(), subgroup_members.begin() + begin,
                       subgroup_members.begin() + end))
          break;
      }
      if (l == subgroup_starts.size()) {
        subgroup_starts.push_back(subgroup_members.size());
        subgroup_members.insert(subgroup_members.end(), members.begin(), members.end());
        subgroup_spaces.push_back(evaluate(members, group.representative));
      }
      TangentSpace& out = spaces[in_.corner(tri.face, tri.vert[index])];
      if (out.counter == 1) {
        out = average(out, subgroup_spaces[l]);
        out.counter = 2;
      } else {
        out = subgroup_spaces[l];
        out.counter = 1;
      }
      out.orient = group.orient_preserving;
    }
  }
}

// ---- degenerate fix-up ----------------------------------------------------------------

// Corners of degenerate triangles copy the space of a good triangle's corner on
// the same welded vertex; the missing corner of a quad with one good half
// copies the good half's corner at the same position.
void Generator::fix_degenerates(std::vector<TangentSpace>& spaces) const {
  std::unordered_map<std::uint64_t, std::uint64_t> first_good;  // welded vertex -> list entry
  for (std::uint64_t j = 0; j < 3 * good_count_; ++j) first_good.try_emplace(list_[j], j);
  for (std::uint64_t t = good_count_; t < tris_.size(); ++t) {
    if ((tris_[t].flags & kQuadOneDegenerateTriangle) != 0) continue;
    for (int i = 0; i < 3; ++i) {
      auto it = first_good.find(list_[3 * t + i]);
      if (it == first_good.end()) continue;
      const Triangle& src = tris_[it->second / 3];
      spaces[in_.corner(tris_[t].face, tris_[t].vert[i])] = spaces[in_.corner(src.face, src.vert[it->second % 3])];
    }
  }
  for (std::uint64_t t = 0; t < good_count_; ++t) {
    const Triangle& tri = tris_[t];
    if ((tri.flags & kQuadOneDegenerateTriangle) == 0) continue;
    int present = (1 << tri.vert[0]) | (1 << tri.vert[1]) | (1 << tri.vert[2]);
    int missing = (present & 2) == 0 ? 1 : (present & 4) == 0 ? 2 : (present & 8) == 0 ? 3 : 0;
    Vec3 target = position(in_.corner(tri.face, missing));
    for (int i = 0; i < 3; ++i) {
      if (position(in_.corner(tri.face, tri.vert[i])) == target) {
        spaces[in_.corner(tri.face, missing)] = spaces[in_.corner(tri.face, tri.vert[i])];
        break;
      }
    }
  }
}

std::vector<TangentSpace> Generator::run(std::uint64_t corner_count) {
  std::vector<TangentSpace> spaces(corner_count);
  build_triangle_list();
  if (tris_.empty()) return spaces;
  weld_corners();
  move_degenerates_last();
  init_triangles();
  build_groups();
  generate_spaces(spaces);
  fix_degenerates(spaces);
  return spaces;
}

}  // namespace

// ---- the adapter ----------------------------------------------------------------------

std::optional<std::vector<Vec4>> generate_tangents(const IrMesh& mesh) {
  const std::uint64_t corner_count = mesh.indices.size();
  if (corner_count == 0) return std::vector<Vec4>{};
  Input in;
  if (!mesh.face_sizes.empty()) {
    in.face_sizes.assign(mesh.face_sizes.begin(), mesh.face_sizes.end());
  } else if (corner_count % 3 == 0) {
    in.face_sizes.assign(corner_count / 3, 3);
  } else {
    return std::nullopt;
  }
  std::uint64_t sum = 0;
  for (std::uint64_t k : in.face_sizes) sum += k;
  if (sum != corner_count) return std::nullopt;

  const std::uint64_t vertex_count = mesh.positions.size();
  auto vertex_position = [&](std::uint64_t c) {
    std::uint64_t v = mesh.indices[c];
    return v < vertex_count ? mesh.positions[v] : Vec3{};
  };
  in.face_starts.reserve(in.face_sizes.size());
  in.positions.reserve(corner_count);
  in.normals.reserve(corner_count);
  in.uvs.reserve(corner_count);
  std::uint64_t first = 0;
  for (std::uint64_t k : in.face_sizes) {
    if (k < 3 || first + k > corner_count) return std::nullopt;
    in.face_starts.push_back(first);
    Vec3 p0 = vertex_position(first);
    Vec3 face_normal =
        mathlib::normalize_or_zero(mathlib::cross(vertex_position(first + 1) - p0, vertex_position(first + 2) - p0));
    for (std::uint64_t c = first; c < first + k; ++c) {
      in.positions.push_back(vertex_position(c));
      in.normals.push_back(mesh.normals && c < mesh.normals->size() ? (*mesh.normals)[c] : face_normal);
      in.uvs.push_back(mesh.uvs && c < mesh.uvs->size() ? (*mesh.uvs)[c] : Vec2{});
    }
    first += k;
  }

  std::vector<TangentSpace> spaces = Generator(in).run(corner_count);
  std::vector<Vec4> out(corner_count, Vec4{1, 0, 0, 1});
  for (std::uint64_t f = 0; f < in.face_sizes.size(); ++f) {
    const std::uint64_t k = in.face_sizes[f];
    if (k != 3 && k != 4) continue;
    for (std::uint64_t c = in.face_starts[f]; c < in.face_starts[f] + k; ++c) {
      const TangentSpace& s = spaces[c];
      // A corner without a tangent space (or one that came out non-finite from
      // non-finite input) gets the zero tangent rather than a made-up frame.
      if (s.counter == 0 || !is_finite(s.os)) {
        out[c] = Vec4{0, 0, 0, 0};
      } else {
        out[c] = Vec4{s.os.x, s.os.y, s.os.z, s.orient ? 1.0f : -1.0f};
      }
    }
  }
  return out;
}

}  // namespace scene_ir::mesh
