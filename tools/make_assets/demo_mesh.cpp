#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "mathlib/vec.hpp"
#include "tools/make_assets/assets.hpp"

namespace tools::make_assets {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
constexpr float kPi = std::numbers::pi_v<float>;

// Where each part lies in the texture (x0, y0, x1, y1; v grows downwards).
// The three parts make one surface with one texture set, so no two parts may
// share a texel: a texel painted for one part would show on the other too,
// and every tool that runs over the whole surface (fill, gradient, a brush
// larger than the model) would write it once for each part, the last one
// winning. Each strip spans the texture's width, in rough proportion to the
// part's size; the gaps between them are far wider than the texture set's
// padding.
constexpr Vec4 kBodyUv{0.0f, 0.0f, 1.0f, 0.5f};          // sphere: 2 x 1, round and over
constexpr Vec4 kRingUv{0.0f, 0.52f, 1.0f, 0.61f};        // torus: around, then around the tube
constexpr Vec4 kStandSideUv{0.0f, 0.63f, 1.0f, 0.73f};   // cylinder side: around, then down
// The stand's top and bottom caps: two discs side by side below the strips.
constexpr Vec2 kCapUvCentres[2] = {{0.14f, 0.87f}, {0.42f, 0.87f}};
constexpr float kCapUvRadius = 0.12f;

struct Part {
  std::string name;
  std::vector<Vec3> positions, normals;
  std::vector<Vec4> tangents;
  std::vector<Vec2> uvs;  // glTF convention: v grows downwards
  std::vector<std::uint32_t> indices;
  Vec3 translation;
  float roll = 0;  // rotation about z, radians
  Vec4 color;
  float roughness = 0.5f;
  float metalness = 0.0f;
};

Part make_part(std::string name, Vec3 translation, float roll, Vec4 color, float roughness, float metalness) {
  Part p;
  p.name = std::move(name);
  p.translation = translation;
  p.roll = roll;
  p.color = color;
  p.roughness = roughness;
  p.metalness = metalness;
  return p;
}

// A grid of (nu+1) x (nv+1) vertices from a surface function giving the
// position, normal, du and dv at (u, v); `uv_rect` places the grid in the
// texture (x0, y0, x1, y1). Triangles face along the normals.
template <typename Surface>
void add_grid(Part& part, int nu, int nv, Vec4 uv_rect, Surface surface) {
  const auto base = static_cast<std::uint32_t>(part.positions.size());
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
      Vec3 p, n, du, dv;
      surface(u, v, p, n, du, dv);
      n = normalize_or_zero(n);
      Vec3 t = normalize_or_zero(du - n * dot(n, du));
      if (t == Vec3{}) t = normalize_or_zero(cross(Vec3{0, 1, 0}, n));
      if (t == Vec3{}) t = {1, 0, 0};
      const float w = dot(cross(n, t), dv) < 0 ? -1.0f : 1.0f;
      part.positions.push_back(p);
      part.normals.push_back(n);
      part.tangents.push_back({t.x, t.y, t.z, w});
      part.uvs.push_back({uv_rect.x + (uv_rect.z - uv_rect.x) * u, uv_rect.y + (uv_rect.w - uv_rect.y) * v});
    }
  const auto row = static_cast<std::uint32_t>(nu + 1);
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const std::uint32_t a = base + static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
      const std::uint32_t quad[2][3] = {{a, a + row, a + 1}, {a + 1, a + row, a + row + 1}};
      for (const auto& tri : quad) {
        // Wind each triangle so that its geometric normal agrees with the
        // vertex normals.
        const Vec3 g = cross(part.positions[tri[1]] - part.positions[tri[0]], part.positions[tri[2]] - part.positions[tri[0]]);
        const Vec3 avg = part.normals[tri[0]] + part.normals[tri[1]] + part.normals[tri[2]];
        if (dot(g, g) == 0.0f) continue;  // a pole's collapsed triangle
        if (dot(g, avg) >= 0) part.indices.insert(part.indices.end(), {tri[0], tri[1], tri[2]});
        else part.indices.insert(part.indices.end(), {tri[0], tri[2], tri[1]});
      }
    }
}

Part make_body() {
  Part p = make_part("body", {0, 1.25f, 0}, 0.0f, {0.82f, 0.33f, 0.22f, 1}, 0.45f, 0.0f);
  const float r = 0.8f;
  add_grid(p, 64, 32, kBodyUv, [r](float u, float v, Vec3& pos, Vec3& n, Vec3& du, Vec3& dv) {
    const float phi = 2 * kPi * u, theta = kPi * v;
    n = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    pos = n * r;
    du = {-std::sin(phi), 0, std::cos(phi)};
    dv = {std::cos(theta) * std::cos(phi), -std::sin(theta), std::cos(theta) * std::sin(phi)};
  });
  return p;
}

Part make_ring() {
  Part p = make_part("ring", {0, 1.25f, 0}, 0.35f, {0.85f, 0.75f, 0.45f, 1}, 0.25f, 1.0f);
  const float R = 1.05f, r = 0.09f;
  add_grid(p, 96, 16, kRingUv, [R, r](float u, float v, Vec3& pos, Vec3& n, Vec3& du, Vec3& dv) {
    const float a = 2 * kPi * u, b = 2 * kPi * v;
    n = {std::cos(b) * std::cos(a), std::sin(b), std::cos(b) * std::sin(a)};
    pos = Vec3{R * std::cos(a), 0, R * std::sin(a)} + n * r;
    du = {-std::sin(a), 0, std::cos(a)};
    dv = {-std::sin(b) * std::cos(a), std::cos(b), -std::sin(b) * std::sin(a)};
  });
  return p;
}

Part make_stand() {
  Part p = make_part("stand", {0, 0, 0}, 0.0f, {0.18f, 0.2f, 0.24f, 1}, 0.7f, 0.0f);
  const float r = 0.65f, h = 0.4f;
  add_grid(p, 64, 4, kStandSideUv, [r, h](float u, float v, Vec3& pos, Vec3& n, Vec3& du, Vec3& dv) {
    const float a = 2 * kPi * u;
    n = {std::cos(a), 0, std::sin(a)};
    pos = {r * std::cos(a), h * (1 - v), r * std::sin(a)};
    du = {-std::sin(a), 0, std::cos(a)};
    dv = {0, -1, 0};
  });
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? h : 0.0f, ny = cap == 0 ? 1.0f : -1.0f;
    const std::size_t first = p.uvs.size();
    add_grid(p, 64, 8, {0, 0, 1, 1}, [r, y, ny](float u, float v, Vec3& pos, Vec3& n, Vec3& du, Vec3& dv) {
      // A disc as a polar grid: angle along u, from the rim (v = 0) inwards.
      const float a = 2 * kPi * u, rad = r * (1 - v);
      pos = {rad * std::cos(a), y, rad * std::sin(a)};
      n = {0, ny, 0};
      du = {1, 0, 0};
      dv = {0, 0, 1};
    });
    // The grid's (angle, radius) square folds to a disc of the texture, so
    // the cap reads as a circle when painted.
    const Vec2 centre = kCapUvCentres[cap];
    for (std::size_t i = first; i < p.uvs.size(); ++i) {
      const std::size_t k = i - first;
      const float u = static_cast<float>(k % 65) / 64.0f, v = static_cast<float>(k / 65) / 8.0f;
      const float a = 2 * kPi * u, rad = kCapUvRadius * (1 - v);
      p.uvs[i] = {centre.x + rad * std::cos(a), centre.y + rad * std::sin(a)};
    }
  }
  return p;
}

void put_bytes(std::vector<std::uint8_t>& b, const void* data, std::size_t n) {
  const auto* c = static_cast<const std::uint8_t*>(data);
  b.insert(b.end(), c, c + n);
}

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) { put_bytes(b, &v, 4); }

std::string num(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(f));
  return buf;
}

}  // namespace

std::vector<std::uint8_t> make_demo_mesh_glb() {
  const Part parts[] = {make_body(), make_ring(), make_stand()};
  std::vector<std::uint8_t> bin;
  std::string views, accessors, meshes, nodes, materials;
  int view = 0;
  auto add_view = [&](const void* data, std::size_t bytes, bool indices) {
    const std::size_t offset = bin.size();
    put_bytes(bin, data, bytes);
    while (bin.size() % 4) bin.push_back(0);
    views += std::string(view ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
             ",\"byteLength\":" + std::to_string(bytes) + (indices ? ",\"target\":34963}" : ",\"target\":34962}");
    return view++;
  };
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const Part& p = parts[i];
    const auto n = std::to_string(p.positions.size());
    Vec3 lo = p.positions[0], hi = p.positions[0];
    for (const Vec3& q : p.positions) lo = mathlib::min(lo, q), hi = mathlib::max(hi, q);
    const int a0 = static_cast<int>(i) * 5;
    const std::string sep = i ? "," : "";
    accessors += sep + "{\"bufferView\":" + std::to_string(add_view(p.positions.data(), p.positions.size() * 12, false)) +
                 ",\"componentType\":5126,\"count\":" + n + ",\"type\":\"VEC3\",\"min\":[" + num(lo.x) + "," + num(lo.y) +
                 "," + num(lo.z) + "],\"max\":[" + num(hi.x) + "," + num(hi.y) + "," + num(hi.z) + "]}";
    accessors += ",{\"bufferView\":" + std::to_string(add_view(p.normals.data(), p.normals.size() * 12, false)) +
                 ",\"componentType\":5126,\"count\":" + n + ",\"type\":\"VEC3\"}";
    accessors += ",{\"bufferView\":" + std::to_string(add_view(p.tangents.data(), p.tangents.size() * 16, false)) +
                 ",\"componentType\":5126,\"count\":" + n + ",\"type\":\"VEC4\"}";
    accessors += ",{\"bufferView\":" + std::to_string(add_view(p.uvs.data(), p.uvs.size() * 8, false)) +
                 ",\"componentType\":5126,\"count\":" + n + ",\"type\":\"VEC2\"}";
    accessors += ",{\"bufferView\":" + std::to_string(add_view(p.indices.data(), p.indices.size() * 4, true)) +
                 ",\"componentType\":5125,\"count\":" + std::to_string(p.indices.size()) + ",\"type\":\"SCALAR\"}";
    meshes += sep + "{\"name\":\"" + p.name + "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(a0) +
              ",\"NORMAL\":" + std::to_string(a0 + 1) + ",\"TANGENT\":" + std::to_string(a0 + 2) +
              ",\"TEXCOORD_0\":" + std::to_string(a0 + 3) + "},\"indices\":" + std::to_string(a0 + 4) +
              ",\"material\":" + std::to_string(i) + "}]}";
    const float s = std::sin(p.roll / 2), c = std::cos(p.roll / 2);
    nodes += sep + "{\"name\":\"" + p.name + "\",\"mesh\":" + std::to_string(i) + ",\"translation\":[" +
             num(p.translation.x) + "," + num(p.translation.y) + "," + num(p.translation.z) + "],\"rotation\":[0,0," +
             num(s) + "," + num(c) + "]}";
    materials += sep + "{\"name\":\"" + p.name + "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + num(p.color.x) +
                 "," + num(p.color.y) + "," + num(p.color.z) + "," + num(p.color.w) + "],\"metallicFactor\":" +
                 num(p.metalness) + ",\"roughnessFactor\":" + num(p.roughness) + "}}";
  }
  std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"make_assets\"},\"scene\":0,"
                     "\"scenes\":[{\"nodes\":[0,1,2]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes +
                     "],\"materials\":[" + materials + "],\"accessors\":[" + accessors + "],\"bufferViews\":[" + views +
                     "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
  while (json.size() % 4) json += ' ';
  std::vector<std::uint8_t> out{'g', 'l', 'T', 'F'};
  put_u32(out, 2);
  put_u32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put_u32(out, static_cast<std::uint32_t>(json.size()));
  put_bytes(out, "JSON", 4);
  put_bytes(out, json.data(), json.size());
  put_u32(out, static_cast<std::uint32_t>(bin.size()));
  put_bytes(out, "BIN\0", 4);
  put_bytes(out, bin.data(), bin.size());
  return out;
}

}  // namespace tools::make_assets
