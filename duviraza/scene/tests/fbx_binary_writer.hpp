#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// A small writer of binary FBX documents (version 7400 with 32-bit record
// offsets, or 7500 with 64-bit ones) for test fixtures: nodes with typed
// properties and children, arrays stored raw or deflated, written from first
// principles of the container layout, so the importer is tested against
// files no parser of ours produced.
// Appends `n` bytes at `p` (resize and copy: the range form of insert trips a
// false overflow warning of g++ 12 here).
inline void fbx_append_bytes(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const std::size_t old = out.size();
  out.resize(old + n);
  if (n) std::memcpy(out.data() + old, p, n);
}

/// How an array property stores its elements.
enum class FbxArrayEncoding : std::uint32_t { Raw = 0, Deflate = 1 };

class FbxBinaryNode {
 public:
  explicit FbxBinaryNode(std::string name) : name_(std::move(name)) {}

  FbxBinaryNode& i32(std::int32_t v) { return scalar('I', v); }
  FbxBinaryNode& i64(std::int64_t v) { return scalar('L', v); }
  FbxBinaryNode& f64(double v) { return scalar('D', v); }
  FbxBinaryNode& str(const std::string& s) {
    props_.push_back('S');
    put_u32(props_, static_cast<std::uint32_t>(s.size()));
    fbx_append_bytes(props_, s.data(), s.size());
    ++count_;
    return *this;
  }
  FbxBinaryNode& f64_array(const std::vector<double>& v, FbxArrayEncoding e = FbxArrayEncoding::Raw) {
    return array('d', v, e);
  }
  FbxBinaryNode& i32_array(const std::vector<std::int32_t>& v, FbxArrayEncoding e = FbxArrayEncoding::Raw) {
    return array('i', v, e);
  }
  /// Appends a child and returns it for filling.
  FbxBinaryNode& child(std::string name) {
    children_.emplace_back(std::move(name));
    return children_.back();
  }
  /// A "P" entry of a Properties70 list with numeric values.
  FbxBinaryNode& p(const std::string& name, const std::string& type, const std::vector<double>& values) {
    FbxBinaryNode& n = child("P");
    n.str(name).str(type).str("").str("A");
    for (double v : values) n.f64(v);
    return *this;
  }

  /// Appends the record; `wide` gives it the 64-bit offsets and counts of
  /// version 7500 and later.
  void write(std::vector<std::uint8_t>& out, bool wide) const {
    const std::size_t start = out.size();
    put_offset(out, 0, wide);  // end offset, patched below
    put_offset(out, count_, wide);
    put_offset(out, props_.size(), wide);
    out.push_back(static_cast<std::uint8_t>(name_.size()));
    fbx_append_bytes(out, name_.data(), name_.size());
    fbx_append_bytes(out, props_.data(), props_.size());
    if (!children_.empty()) {
      for (const auto& c : children_) c.write(out, wide);
      out.resize(out.size() + null_record_size(wide), 0);
    }
    const std::uint64_t end = out.size();
    std::memcpy(out.data() + start, &end, wide ? 8 : 4);
  }

  static std::size_t null_record_size(bool wide) { return wide ? 25 : 13; }

 private:
  static void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void put_offset(std::vector<std::uint8_t>& out, std::uint64_t v, bool wide) {
    for (int i = 0; i < (wide ? 8 : 4); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  template <class T>
  FbxBinaryNode& scalar(char type, T v) {
    props_.push_back(static_cast<std::uint8_t>(type));
    fbx_append_bytes(props_, &v, sizeof v);
    ++count_;
    return *this;
  }
  template <class T>
  FbxBinaryNode& array(char type, const std::vector<T>& v, FbxArrayEncoding encoding) {
    std::vector<std::uint8_t> stored(v.size() * sizeof(T));
    if (!stored.empty()) std::memcpy(stored.data(), v.data(), stored.size());
    if (encoding == FbxArrayEncoding::Deflate) {
      uLongf size = compressBound(static_cast<uLong>(stored.size()));
      std::vector<std::uint8_t> packed(size);
      if (compress2(packed.data(), &size, stored.data(), static_cast<uLong>(stored.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflate failed");
      packed.resize(size);
      stored = std::move(packed);
    }
    props_.push_back(static_cast<std::uint8_t>(type));
    put_u32(props_, static_cast<std::uint32_t>(v.size()));
    put_u32(props_, static_cast<std::uint32_t>(encoding));
    put_u32(props_, static_cast<std::uint32_t>(stored.size()));
    fbx_append_bytes(props_, stored.data(), stored.size());
    ++count_;
    return *this;
  }

  std::string name_;
  std::vector<std::uint8_t> props_;
  std::uint32_t count_ = 0;
  std::vector<FbxBinaryNode> children_;
};

/// A layer element child of `geometry` ("LayerElementNormal",
/// "LayerElementUV", "LayerElementMaterial"): index 0, version 101, `name`,
/// its mapping and reference types. Its arrays are the caller's to add.
inline FbxBinaryNode& fbx_layer_element(FbxBinaryNode& geometry, const char* type, const char* name,
                                        const char* mapping, const char* reference) {
  FbxBinaryNode& element = geometry.child(type);
  element.i32(0);
  element.child("Version").i32(101);
  element.child("Name").str(name);
  element.child("MappingInformationType").str(mapping);
  element.child("ReferenceInformationType").str(reference);
  return element;
}

/// A whole binary FBX file of the given top-level nodes.
inline std::string write_fbx_binary(const std::vector<FbxBinaryNode>& top, std::uint32_t version = 7400) {
  std::vector<std::uint8_t> out;
  const char magic[] = "Kaydara FBX Binary  ";
  fbx_append_bytes(out, magic, 20);
  out.push_back(0x00);
  out.push_back(0x1A);
  out.push_back(0x00);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  const bool wide = version >= 7500;
  for (const auto& n : top) n.write(out, wide);
  out.resize(out.size() + FbxBinaryNode::null_record_size(wide), 0);
  return std::string(out.begin(), out.end());
}

/// A strip of `columns` quads, each split into two triangles, laid `layers`
/// times over the same positions, as one mesh under one model: positions,
/// per-corner normals and UVs (indexed), every array stored with
/// `encoding`. The arrays repeat with a period that deflate's window spans,
/// so deflated they take a few kilobytes per million triangles (strips of
/// 1000 columns in 1000 layers: two million triangles in about 400 KB).
inline std::string fbx_strip_file(std::uint32_t columns, std::uint32_t layers, FbxArrayEncoding encoding,
                                  std::uint32_t version = 7400) {
  const auto row = static_cast<std::int32_t>(columns + 1);
  std::vector<double> positions, uvs;
  for (std::int32_t y = 0; y < 2; ++y)
    for (std::int32_t x = 0; x < row; ++x) {
      positions.insert(positions.end(), {double(x), double(y), 0});
      uvs.insert(uvs.end(), {double(x) / columns, double(y)});
    }
  std::vector<std::int32_t> corners, uv_indices;
  corners.reserve(std::size_t{columns} * layers * 6);
  uv_indices.reserve(corners.capacity());
  for (std::uint32_t layer = 0; layer < layers; ++layer)
    for (std::int32_t v = 0; v + 1 < row; ++v) {
      // A polygon's last corner is stored negated (bitwise not).
      for (std::int32_t c : {v, v + 1, ~(v + row + 1), v, v + row + 1, ~(v + row)}) corners.push_back(c);
      for (std::int32_t c : {v, v + 1, v + row + 1, v, v + row + 1, v + row}) uv_indices.push_back(c);
    }
  std::vector<double> normals;
  normals.reserve(corners.size() * 3);
  for (std::size_t c = 0; c < corners.size(); ++c) normals.insert(normals.end(), {0, 0, 1});

  std::vector<FbxBinaryNode> top;
  FbxBinaryNode& header = top.emplace_back("FBXHeaderExtension");
  header.child("FBXHeaderVersion").i32(1003);
  header.child("FBXVersion").i32(static_cast<std::int32_t>(version));
  FbxBinaryNode& objects = top.emplace_back("Objects");
  FbxBinaryNode& geometry = objects.child("Geometry");
  geometry.i64(100).str(std::string("Strip\0\x01Geometry", 14)).str("Mesh");
  geometry.child("Vertices").f64_array(positions, encoding);
  geometry.child("PolygonVertexIndex").i32_array(corners, encoding);
  geometry.child("GeometryVersion").i32(124);
  FbxBinaryNode& normal_layer = fbx_layer_element(geometry, "LayerElementNormal", "", "ByPolygonVertex", "Direct");
  normal_layer.child("Normals").f64_array(normals, encoding);
  FbxBinaryNode& uv_layer = fbx_layer_element(geometry, "LayerElementUV", "UVMap", "ByPolygonVertex", "IndexToDirect");
  uv_layer.child("UV").f64_array(uvs, encoding);
  uv_layer.child("UVIndex").i32_array(uv_indices, encoding);
  FbxBinaryNode& layer = geometry.child("Layer");
  layer.i32(0);
  layer.child("Version").i32(100);
  for (const char* type : {"LayerElementNormal", "LayerElementUV"}) {
    FbxBinaryNode& e = layer.child("LayerElement");
    e.child("Type").str(type);
    e.child("TypedIndex").i32(0);
  }
  FbxBinaryNode& model = objects.child("Model");
  model.i64(200).str(std::string("Strip\0\x01Model", 11)).str("Mesh");
  model.child("Version").i32(232);
  FbxBinaryNode& connections = top.emplace_back("Connections");
  connections.child("C").str("OO").i64(100).i64(200);
  connections.child("C").str("OO").i64(200).i64(0);
  return write_fbx_binary(top, version);
}
