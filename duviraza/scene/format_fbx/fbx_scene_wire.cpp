#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"

#include <cstring>
#include <optional>
#include <type_traits>

// One description of the layout (`fields`) serves both directions: the
// writer and the reader offer the same operations, so the two can never
// disagree on the order of the fields.
namespace duviraza::scene::fbx {
namespace {

constexpr char kMagic[8] = {'Q', 'F', 'B', 'X', 'S', 'C', 'N', '1'};
constexpr char kTrailer[4] = {'E', 'N', 'D', '.'};

template <class T>
constexpr bool kPlain = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;

class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  void raw(const void* p, std::size_t n) {
    const std::size_t old = bytes.size();
    bytes.resize(old + n);
    if (n) std::memcpy(bytes.data() + old, p, n);
  }
  void count(std::size_t n) {
    const std::uint64_t v = n;
    raw(&v, sizeof v);
  }
  template <class T>
    requires kPlain<T>
  void operator()(const T& v) {
    raw(&v, sizeof v);
  }
  void operator()(const std::string& s) {
    count(s.size());
    raw(s.data(), s.size());
  }
  void operator()(const std::optional<std::size_t>& v) {
    operator()(static_cast<std::uint8_t>(v.has_value()));
    if (v) operator()(static_cast<std::uint64_t>(*v));
  }
  template <class T>
    requires kPlain<T>
  void operator()(const std::vector<T>& v) {
    count(v.size());
    raw(v.data(), v.size() * sizeof(T));
  }
  template <class T, class Each>
  void list(const std::vector<T>& v, Each each) {
    count(v.size());
    for (const T& e : v) each(e);
  }
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  bool ok() const { return !error_; }
  const char* error() const { return error_; }
  std::size_t remaining() const { return rest_.size(); }
  void fail(const char* what) {
    if (!error_) error_ = what;
    rest_ = {};
  }

  bool raw(void* p, std::size_t n) {
    if (error_ || n > rest_.size()) {
      fail("the scene bytes end early");
      return false;
    }
    if (n) std::memcpy(p, rest_.data(), n);
    rest_ = rest_.subspan(n);
    return true;
  }
  // An element count; at least `min_size` bytes must remain per element.
  std::size_t count(std::size_t min_size) {
    std::uint64_t n = 0;
    if (!raw(&n, sizeof n)) return 0;
    if (n > rest_.size() / min_size) {
      fail("a count runs past the end of the scene bytes");
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
  template <class T>
    requires kPlain<T>
  void operator()(T& v) {
    raw(&v, sizeof v);
  }
  void operator()(bool& v) {
    std::uint8_t b = 0;
    raw(&b, 1);
    if (b > 1) fail("a flag is neither 0 nor 1");
    v = b == 1;
  }
  void operator()(std::string& s) {
    s.resize(count(1));
    raw(s.data(), s.size());
  }
  void operator()(std::optional<std::size_t>& v) {
    bool present = false;
    operator()(present);
    v.reset();
    if (!present) return;
    std::uint64_t x = 0;
    operator()(x);
    v = static_cast<std::size_t>(x);
  }
  template <class T>
    requires kPlain<T>
  void operator()(std::vector<T>& v) {
    v.resize(count(sizeof(T)));
    raw(v.data(), v.size() * sizeof(T));
  }
  template <class T, class Each>
  void list(std::vector<T>& v, Each each) {
    // Every element of a list takes at least one byte.
    const std::size_t n = count(1);
    v.clear();
    v.reserve(n);
    for (std::size_t i = 0; i < n && ok(); ++i) each(v.emplace_back());
  }

 private:
  std::span<const std::uint8_t> rest_;
  const char* error_ = nullptr;
};

// ---- The layout -------------------------------------------------------------
// `S` is `const T` for the writer and `T` for the reader.

template <class Io, class A>
void attribute_fields(Io& io, A& a) {
  io(a.exists);
  io(a.values);
  io(a.indices);
}

template <class Io, class S>
void video_fields(Io& io, S& v) {
  io(v.relative_filename);
  io(v.filename);
  io(v.content);
}

template <class Io, class S>
void texture_fields(Io& io, S& t) {
  io(t.name);
  io(t.relative_filename);
  io(t.filename);
  io(t.absolute_filename);
  io(t.content);
  io(t.video);
  io(t.file_textures);
  io(t.uv_set);
  io(t.has_uv_transform);
}

template <class Io, class S>
void material_fields(Io& io, S& m) {
  io(m.name);
  io(m.typed_id);
  for (auto& map : m.maps) {
    io(map.texture);
    io(map.texture_enabled);
    io(map.feature_disabled);
    io(map.has_value);
    io(map.value_vec3);
    io(map.value_real);
  }
}

template <class Io, class S>
void uv_set_fields(Io& io, S& s) {
  io(s.name);
  attribute_fields(io, s.vertex_uv);
  attribute_fields(io, s.vertex_tangent);
  attribute_fields(io, s.vertex_bitangent);
}

template <class Io, class S>
void mesh_fields(Io& io, S& m) {
  io(m.name);
  io(m.faces);
  io(m.vertex_indices);
  io(m.vertices);
  io(m.face_material);
  attribute_fields(io, m.vertex_normal);
  attribute_fields(io, m.vertex_uv);
  attribute_fields(io, m.vertex_tangent);
  attribute_fields(io, m.vertex_bitangent);
  attribute_fields(io, m.vertex_color);
  io.list(m.uv_sets, [&](auto& s) { uv_set_fields(io, s); });
}

template <class Io, class S>
void node_fields(Io& io, S& n) {
  io(n.name);
  io(n.mesh);
  io(n.materials);
  io(n.geometry_to_world);
}

template <class Io, class S>
void scene_fields(Io& io, S& s) {
  io.list(s.nodes, [&](auto& n) { node_fields(io, n); });
  io.list(s.meshes, [&](auto& m) { mesh_fields(io, m); });
  io.list(s.materials, [&](auto& m) { material_fields(io, m); });
  io.list(s.textures, [&](auto& t) { texture_fields(io, t); });
  io.list(s.videos, [&](auto& v) { video_fields(io, v); });
}

}  // namespace

std::vector<std::uint8_t> encode_fbx_scene(const FbxScene& scene) {
  Writer w;
  w.raw(kMagic, sizeof kMagic);
  scene_fields(w, scene);
  w.raw(kTrailer, sizeof kTrailer);
  return std::move(w.bytes);
}

std::expected<FbxScene, std::string> decode_fbx_scene(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return std::unexpected(std::string("the scene bytes do not start with their mark"));
  Reader r(bytes.subspan(sizeof kMagic));
  FbxScene scene;
  scene_fields(r, scene);
  char trailer[sizeof kTrailer] = {};
  r.raw(trailer, sizeof trailer);
  if (!r.ok()) return std::unexpected(std::string(r.error()));
  if (std::memcmp(trailer, kTrailer, sizeof kTrailer) != 0 || r.remaining() != 0)
    return std::unexpected(std::string("the scene bytes do not end with their mark"));
  return scene;
}

}  // namespace duviraza::scene::fbx
