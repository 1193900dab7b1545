/*
 * Turns an `FbxScene` into bytes and back. The scene travels between a start mark and an end mark
 * as five lists, each a 64-bit count followed by its elements. The field functions call `io(...)`
 * on each field, and `io` is either a `Writer` that pushes to a sink or a `Reader` that pulls from
 * a source. Both keep their first failure and turn later calls into no-ops, so the field functions
 * need no checks and the result is tested once at the end. Changing the order or type of a field
 * changes the byte form for both directions.
 */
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

// Types that may be copied as raw bytes. Pointers are shut out because an address means nothing in
// another process.
template <class T>
constexpr bool kPlain = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;

// Takes the bytes it is handed and counts them.
class CountingSink final : public FbxWireSink {
 public:
  std::uint64_t size = 0;
  bool write(std::span<const std::uint8_t> bytes) override {
    size += bytes.size();
    return true;
  }
};

class VectorSink final : public FbxWireSink {
 public:
  std::vector<std::uint8_t> bytes;
  bool write(std::span<const std::uint8_t> more) override {
    const std::size_t old = bytes.size();
    bytes.resize(old + more.size());
    // An empty span may carry a null pointer, which `memcpy` must not be given even for zero
    // bytes.
    if (!more.empty()) std::memcpy(bytes.data() + old, more.data(), more.size());
    return true;
  }
};

class SpanSource final : public FbxWireSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  bool read(std::span<std::uint8_t> out) override {
    // Checked before anything is copied, so a refused read leaves both `out` and the position
    // unchanged.
    if (out.size() > rest_.size()) return false;
    if (!out.empty()) std::memcpy(out.data(), rest_.data(), out.size());
    rest_ = rest_.subspan(out.size());
    return true;
  }
  std::uint64_t remaining() const override { return rest_.size(); }

 private:
  std::span<const std::uint8_t> rest_;
};

class Writer {
 public:
  explicit Writer(FbxWireSink& sink) : sink_(sink) {}

  bool ok() const { return ok_; }

  void raw(const void* p, std::size_t n) {
    // Once the sink has refused, nothing more reaches it, so it never sees bytes that follow a
    // gap. Empty pieces are skipped.
    if (ok_ && n) ok_ = sink_.write({static_cast<const std::uint8_t*>(p), n});
  }
  void count(std::size_t n) {
    // Widened to 64 bits so that a count takes eight bytes whatever the size of `std::size_t`.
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
    // `std::optional<std::size_t>` can itself be trivially copyable, but this non-template
    // overload wins over the plain one. An absent index therefore takes one byte and a present one
    // nine, with no padding bytes sent.
    operator()(static_cast<std::uint8_t>(v.has_value()));
    if (v) operator()(static_cast<std::uint64_t>(*v));
  }
  template <class T>
    requires kPlain<T>
  void operator()(const std::vector<T>& v) {
    count(v.size());
    raw(v.data(), v.size() * sizeof(T));
  }
  template <class T, class Fields>
  void list(const std::vector<T>& v, Fields fields) {
    // For elements that own strings or lists and so cannot be copied as one block: the count, then
    // the fields of each element in turn.
    count(v.size());
    for (const T& e : v) fields(*this, e);
  }

 private:
  FbxWireSink& sink_;
  bool ok_ = true;
};

// The fewest bytes an element of a list takes: those of an element with
// every string, list and array empty and every optional index absent.
template <class T, class Fields>
std::size_t smallest_encoding(Fields fields) {
  // Worked out once per element type by encoding an empty element into a counter. An empty
  // `FbxVideo` has three counts of eight bytes, so 24; an empty `FbxUvSet` has a name count (8)
  // and three attributes of 17, so 59.
  static const std::size_t size = [&] {
    CountingSink counted;
    Writer w(counted);
    const T empty{};
    fields(w, empty);
    return static_cast<std::size_t>(counted.size);
  }();
  return size;
}

class Reader {
 public:
  explicit Reader(FbxWireSource& source) : source_(source) {}

  bool ok() const { return !error_; }
  const char* error() const { return error_; }
  void fail(const char* what) {
    // The first failure is kept, since later ones may only follow from it.
    if (!error_) error_ = what;
  }

  bool raw(void* p, std::size_t n) {
    // The length is compared with what remains before the source is asked, so a short source is
    // not read in part. After an error nothing more is read and the target keeps the value it had.
    if (error_ || n > source_.remaining() || (n && !source_.read({static_cast<std::uint8_t*>(p), n}))) {
      fail("the scene bytes end early");
      return false;
    }
    return true;
  }
  // An element count; at least `min_size` bytes must remain per element.
  std::size_t count(std::size_t min_size) {
    std::uint64_t n = 0;
    if (!raw(&n, sizeof n)) return 0;
    // Dividing instead of multiplying `n` by `min_size` cannot overflow, however large a damaged
    // count is. With 100 bytes left and elements of at least 59, a count of 1 passes and 2 fails.
    // `min_size` must not be zero.
    if (n > source_.remaining() / min_size) {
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
  // Chosen over the plain overload for `bool`: a byte other than 0 or 1 copied straight into a
  // `bool` would be undefined behaviour, so it goes through an integer first.
  void operator()(bool& v) {
    std::uint8_t b = 0;
    raw(&b, 1);
    if (b > 1) fail("a flag is neither 0 nor 1");
    v = b == 1;
  }
  void operator()(std::string& s) {
    // After a failure `count` returns 0, so the string becomes empty and the `raw` call that
    // follows does nothing.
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
    // The product cannot overflow, because `count` has already shown that this many bytes remain.
    raw(v.data(), v.size() * sizeof(T));
  }
  template <class T, class Fields>
  void list(std::vector<T>& v, Fields fields) {
    const std::size_t n = count(smallest_encoding<T>(fields));
    v.clear();
    v.reserve(n);
    // Stops at the first failed element, so a damaged list does not go on adding empty ones up to
    // `n`.
    for (std::size_t i = 0; i < n && ok(); ++i) fields(*this, v.emplace_back());
  }

 private:
  FbxWireSource& source_;
  const char* error_ = nullptr;
};

// ---- The layout -------------------------------------------------------------
// `S` is `const T` for the writer and `T` for the reader. The fields of a
// list's elements are function objects, so that a list can also encode an
// empty element to learn its smallest size.

template <class Io, class A>
void attribute_fields(Io& io, A& a) {
  // An empty attribute takes 17 bytes: one for the flag and eight for each of the two counts.
  io(a.exists);
  io(a.values);
  io(a.indices);
}

struct VideoFields {
  template <class Io, class S>
  void operator()(Io& io, S& v) const {
    io(v.relative_filename);
    io(v.filename);
    io(v.content);
  }
};

struct TextureFields {
  template <class Io, class S>
  void operator()(Io& io, S& t) const {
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
};

struct MaterialFields {
  template <class Io, class S>
  void operator()(Io& io, S& m) const {
    io(m.name);
    io(m.typed_id);
    // The array has a fixed length, so no count is written; changing `kFbxMapCount` changes the
    // size of a material.
    for (auto& map : m.maps) {
      io(map.texture);
      io(map.texture_enabled);
      io(map.feature_disabled);
      io(map.has_value);
      io(map.value_vec3);
      io(map.value_real);
    }
  }
};

struct UvSetFields {
  template <class Io, class S>
  void operator()(Io& io, S& s) const {
    io(s.name);
    attribute_fields(io, s.vertex_uv);
    attribute_fields(io, s.vertex_tangent);
    attribute_fields(io, s.vertex_bitangent);
  }
};

struct MeshFields {
  template <class Io, class S>
  void operator()(Io& io, S& m) const {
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
    // A list within a list: the smallest size of a mesh includes only the eight-byte count of its
    // UV sets, not any set.
    io.list(m.uv_sets, UvSetFields{});
  }
};

struct NodeFields {
  template <class Io, class S>
  void operator()(Io& io, S& n) const {
    io(n.name);
    io(n.mesh);
    io(n.materials);
    io(n.geometry_to_world);
  }
};

template <class Io, class S>
void scene_fields(Io& io, S& s) {
  // Objects refer to each other by index, so a node can be read before the mesh it names.
  io.list(s.nodes, NodeFields{});
  io.list(s.meshes, MeshFields{});
  io.list(s.materials, MaterialFields{});
  io.list(s.textures, TextureFields{});
  io.list(s.videos, VideoFields{});
}

}  // namespace

bool encode_fbx_scene(const FbxScene& scene, FbxWireSink& sink) {
  Writer w(sink);
  w.raw(kMagic, sizeof kMagic);
  scene_fields(w, scene);
  w.raw(kTrailer, sizeof kTrailer);
  return w.ok();
}

std::uint64_t fbx_scene_wire_size(const FbxScene& scene) {
  CountingSink counted;
  encode_fbx_scene(scene, counted);
  return counted.size;
}

std::vector<std::uint8_t> encode_fbx_scene(const FbxScene& scene) {
  VectorSink out;
  // The scene is walked twice, first to count and then to write, so the list is allocated once at
  // its full size.
  out.bytes.reserve(fbx_scene_wire_size(scene));
  encode_fbx_scene(scene, out);
  // A member of a local is not moved implicitly; without `std::move` the whole list would be
  // copied.
  return std::move(out.bytes);
}

std::expected<FbxScene, std::string> decode_fbx_scene(FbxWireSource& source) {
  char magic[sizeof kMagic] = {};
  // The mark is tested before a `Reader` exists, so bytes that are no scene at all get their own
  // message and no count in them is trusted.
  if (source.remaining() < sizeof magic || !source.read({reinterpret_cast<std::uint8_t*>(magic), sizeof magic}) ||
      std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    return std::unexpected(std::string("the scene bytes do not start with their mark"));
  Reader r(source);
  FbxScene scene;
  scene_fields(r, scene);
  char trailer[sizeof kTrailer] = {};
  r.raw(trailer, sizeof trailer);
  // Tested before the trailer is compared: after a failed read `trailer` is still zeros, and the
  // more exact message of the reader would be lost.
  if (!r.ok()) return std::unexpected(std::string(r.error()));
  // The end mark must also be the last thing in the source; one byte left over is an error.
  if (std::memcmp(trailer, kTrailer, sizeof kTrailer) != 0 || source.remaining() != 0)
    return std::unexpected(std::string("the scene bytes do not end with their mark"));
  return scene;
}

std::expected<FbxScene, std::string> decode_fbx_scene(std::span<const std::uint8_t> bytes) {
  SpanSource source(bytes);
  return decode_fbx_scene(source);
}

}  // namespace duviraza::scene::fbx
