#include "bench/mesh_prep/meshes.hpp"

#include "scene-ir/mesh/deduplication.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace mesh_prep_bench {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;

constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kVertexHashStart = 0xcbf29ce484222325ull;
constexpr std::uint64_t kCornerHashStart = 0x84222325cbf29ce4ull;

std::uint64_t vertex_hash_step(std::uint64_t h, std::int64_t word) {
  h ^= static_cast<std::uint64_t>(word);
  h *= kFnvPrime;
  return h ^ (h >> 29);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "mesh_prep bench: %s\n", what);
  std::abort();
}

// Each corner its own vertex, faces of three corners.
void number_corners(IrMesh& m) {
  m.indices.resize(m.positions.size());
  for (std::size_t c = 0; c < m.indices.size(); ++c) m.indices[c] = c;
  m.face_sizes.assign(m.indices.size() / 3, 3);
}

}  // namespace

std::size_t UnseededVertexHash::operator()(const VertexKey& key) const {
  std::uint64_t h = kVertexHashStart;
  for (std::int64_t w : key) h = vertex_hash_step(h, w);
  return static_cast<std::size_t>(h);
}

std::size_t UnseededCornerHash::operator()(const CornerKey& key) const {
  std::uint64_t h = kCornerHashStart;
  for (std::uint32_t w : key) h = (h ^ w) * kFnvPrime;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

IrMesh wavy_grid(int side, bool split_corners) {
  const int n = side + 1;  // grid points per row
  auto point = [&](int i, int j) {
    const float u = static_cast<float>(i) / static_cast<float>(side), v = static_cast<float>(j) / static_cast<float>(side);
    const float a = 40 * u, b = 30 * v;
    const Vec3 position{10 * u, 10 * v, 0.3f * std::sin(a) * std::cos(b)};
    // The height's slopes along x and y give the normal.
    const float dx = 0.3f * 4 * std::cos(a) * std::cos(b), dy = -0.3f * 3 * std::sin(a) * std::sin(b);
    const Vec3 normal = mathlib::normalize_or_zero(Vec3{-dx, -dy, 1});
    return std::tuple{position, normal, Vec2{u, v}};
  };
  IrMesh m;
  m.name = "grid";
  const std::size_t corners = std::size_t{6} * side * side;
  m.indices.reserve(corners);
  m.uvs.emplace().reserve(corners);
  m.normals.emplace().reserve(corners);
  if (!split_corners) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) m.positions.push_back(std::get<0>(point(i, j)));
  }
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const std::pair<int, int> quad[6] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}};
      for (const auto& [ci, cj] : quad) {
        const auto [position, normal, uv] = point(ci, cj);
        if (split_corners) {
          m.indices.push_back(m.positions.size());
          m.positions.push_back(position);
        } else {
          m.indices.push_back(static_cast<std::uint64_t>(cj) * n + ci);
        }
        m.normals->push_back(normal);
        m.uvs->push_back(uv);
      }
    }
  m.face_sizes.assign(corners / 3, 3);
  return m;
}

// The unseeded map keeps a key in bucket hash % buckets, its bucket count a
// prime that depends only on the count reserved. Columns of positions (x and
// y fixed, z running through the floats of [0.5, 1)) are searched for keys
// whose hash is a multiple of it: about one z in `buckets` is, so the search
// takes count x buckets hashes. Two neighbouring floats can share a
// quantised value; a column takes each value once.
IrMesh colliding_vertex_mesh(std::size_t count) {
  std::unordered_map<VertexKey, std::uint64_t, UnseededVertexHash> probe;
  probe.reserve(count);
  const std::uint64_t buckets = probe.bucket_count();
  if (buckets % 2 == 0) fail("even bucket count");
  // h is a multiple of the odd `buckets` exactly when h times its inverse
  // modulo 2^64 is at most (2^64 - 1) / buckets.
  std::uint64_t inverse = buckets;
  for (int i = 0; i < 5; ++i) inverse *= 2 - buckets * inverse;
  const std::uint64_t limit = ~std::uint64_t{0} / buckets;

  constexpr int kPerColumn = 256;
  IrMesh m;
  m.name = "colliding vertices";
  for (int column = 0; m.positions.size() < count; ++column) {
    const float x = 1 + 0.125f * static_cast<float>(column % 256), y = 1 + 0.125f * static_cast<float>(column / 256);
    std::uint64_t h = vertex_hash_step(vertex_hash_step(kVertexHashStart, scene_ir::mesh::quantize_coordinate(x)),
                                       scene_ir::mesh::quantize_coordinate(y));
    int taken = 0;
    std::int64_t last = -1;
    for (std::uint32_t bits = 0x3F000000u; bits < 0x3F800000u && taken < kPerColumn && m.positions.size() < count; ++bits) {
      const float z = std::bit_cast<float>(bits);
      const std::int64_t q = scene_ir::mesh::quantize_coordinate(z);
      std::uint64_t k = vertex_hash_step(h, q);
      for (int w = 0; w < 4; ++w) k = vertex_hash_step(k, 0);  // no colour
      if (k * inverse <= limit && q != last) {
        m.positions.push_back({x, y, z});
        last = q;
        ++taken;
      }
    }
  }
  number_corners(m);
  return m;
}

// FNV-1a takes each 32-bit word w into its 64-bit state h as h = (h ^ w) * P,
// P = 2^40 + 435. The xor only sets h's low half, so it adds some d to h
// (|d| < 2^32), and after words 0..7 the state is
//   h0 P^8 + d0 P^8 + d1 P^7 + ... + d7 P.
// Since (P - 435)^2 = 2^80 is 0 modulo 2^64, P^2 - 870 P + 435^2 is too:
// adding a to d0, -870 a to d1 and 435^2 a to d2 leaves the state, and so
// the hash, as it was. Each a = 1, 2, ... gives other position words and one
// hash, as long as the low halves it moves stay within their 32 bits; the
// first position coordinate of the base key is moved until they do for
// `count` keys.
IrMesh colliding_corner_mesh(std::size_t count) {
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  constexpr std::uint64_t kLow = 0xffffffffull;
  for (std::uint32_t first = bits(1); first < bits(2); ++first) {
    const CornerKey base{first, bits(1), bits(1), 0, 0, bits(1), bits(0.5f), bits(0.5f)};
    std::array<std::int64_t, 8> d{};
    std::uint64_t h = kCornerHashStart;
    for (int j = 0; j < 8; ++j) {
      const std::uint64_t low = h & kLow, set = low ^ base[j];
      d[j] = static_cast<std::int64_t>(set) - static_cast<std::int64_t>(low);
      h = (h - low + set) * kFnvPrime;
    }
    const std::uint64_t target = h;

    IrMesh m;
    m.name = "colliding corners";
    bool in_range = true;
    for (std::int64_t a = 1; in_range && m.positions.size() < count; ++a) {
      const std::int64_t shift[3] = {a, -870 * a, 189225 * a};
      CornerKey key;
      h = kCornerHashStart;
      bool usable = true;
      for (int j = 0; j < 8 && in_range; ++j) {
        const std::uint64_t low = h & kLow;
        const std::int64_t set = static_cast<std::int64_t>(low) + d[j] + (j < 3 ? shift[j] : 0);
        in_range = set >= 0 && set <= static_cast<std::int64_t>(kLow);
        key[j] = static_cast<std::uint32_t>(low ^ static_cast<std::uint64_t>(set));
        // Position words must be floats that are no NaN, nor -0 (welded as +0).
        usable = usable && (key[j] & 0x7F800000u) != 0x7F800000u && key[j] != 0x80000000u;
        h = (h - low + static_cast<std::uint64_t>(set)) * kFnvPrime;
      }
      if (!in_range || !usable) continue;
      if (h != target || UnseededCornerHash{}(key) != UnseededCornerHash{}(base)) fail("corner keys do not collide");
      m.positions.push_back({std::bit_cast<float>(key[0]), std::bit_cast<float>(key[1]), std::bit_cast<float>(key[2])});
    }
    if (m.positions.size() < count) continue;
    m.normals.emplace(count, Vec3{0, 0, 1});
    m.uvs.emplace(count, Vec2{0.5f, 0.5f});
    number_corners(m);
    return m;
  }
  fail("no base key leaves room for the colliding corners");
}

const IrMesh& large_grid(bool split_corners) {
  static const IrMesh split = wavy_grid(kGridSide, true), shared = wavy_grid(kGridSide, false);
  return split_corners ? split : shared;
}

const IrMesh& chosen_vertex_mesh(std::size_t count) {
  static std::map<std::size_t, IrMesh> made;
  auto it = made.find(count);
  if (it == made.end()) it = made.emplace(count, colliding_vertex_mesh(count)).first;
  return it->second;
}

const IrMesh& chosen_corner_mesh(std::size_t count) {
  static std::map<std::size_t, IrMesh> made;
  auto it = made.find(count);
  if (it == made.end()) it = made.emplace(count, colliding_corner_mesh(count)).first;
  return it->second;
}

std::vector<VertexKey> vertex_keys(const IrMesh& mesh) {
  using scene_ir::mesh::quantize_coordinate;
  std::vector<VertexKey> keys;
  keys.reserve(mesh.indices.size());
  for (std::uint64_t v : mesh.indices) {
    const Vec3 p = mesh.positions[v];
    VertexKey key{quantize_coordinate(p.x), quantize_coordinate(p.y), quantize_coordinate(p.z), 0, 0, 0, 0};
    if (mesh.colors)
      for (int i = 0; i < 4; ++i) key[3 + i] = quantize_coordinate((*mesh.colors)[v][i]);
    keys.push_back(key);
  }
  return keys;
}

std::vector<CornerKey> corner_keys(const IrMesh& mesh) {
  std::vector<CornerKey> keys;
  keys.reserve(mesh.indices.size());
  for (std::size_t c = 0; c < mesh.indices.size(); ++c) {
    const Vec3 p = mesh.positions[mesh.indices[c]], n = (*mesh.normals)[c];
    const Vec2 t = (*mesh.uvs)[c];
    const float values[8] = {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y};
    CornerKey key;
    bool has_nan = false;
    for (int i = 0; i < 8; ++i) {
      has_nan = has_nan || std::isnan(values[i]);
      key[i] = values[i] == 0.0f ? 0u : std::bit_cast<std::uint32_t>(values[i]);
    }
    if (!has_nan) keys.push_back(key);
  }
  return keys;
}

}  // namespace mesh_prep_bench
