#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A small writer of binary FBX documents (version 7400, 32-bit record
// offsets) for test fixtures: nodes with typed properties and children,
// written from first principles of the container layout, so the importer is
// tested against files no parser of ours produced.
// Appends `n` bytes at `p` (resize and copy: the range form of insert trips a
// false overflow warning of g++ 12 here).
inline void fbx_append_bytes(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const std::size_t old = out.size();
  out.resize(old + n);
  if (n) std::memcpy(out.data() + old, p, n);
}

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
  FbxBinaryNode& f64_array(const std::vector<double>& v) { return array('d', v); }
  FbxBinaryNode& i32_array(const std::vector<std::int32_t>& v) { return array('i', v); }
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

  void write(std::vector<std::uint8_t>& out) const {
    const std::size_t start = out.size();
    put_u32(out, 0);  // end offset, patched below
    put_u32(out, count_);
    put_u32(out, static_cast<std::uint32_t>(props_.size()));
    out.push_back(static_cast<std::uint8_t>(name_.size()));
    fbx_append_bytes(out, name_.data(), name_.size());
    fbx_append_bytes(out, props_.data(), props_.size());
    if (!children_.empty()) {
      for (const auto& c : children_) c.write(out);
      out.resize(out.size() + 13, 0);
    }
    const auto end = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + start, &end, 4);
  }

 private:
  static void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  template <class T>
  FbxBinaryNode& scalar(char type, T v) {
    props_.push_back(static_cast<std::uint8_t>(type));
    fbx_append_bytes(props_, &v, sizeof v);
    ++count_;
    return *this;
  }
  template <class T>
  FbxBinaryNode& array(char type, const std::vector<T>& v) {
    props_.push_back(static_cast<std::uint8_t>(type));
    put_u32(props_, static_cast<std::uint32_t>(v.size()));
    put_u32(props_, 0);  // not compressed
    put_u32(props_, static_cast<std::uint32_t>(v.size() * sizeof(T)));
    fbx_append_bytes(props_, v.data(), v.size() * sizeof(T));
    ++count_;
    return *this;
  }

  std::string name_;
  std::vector<std::uint8_t> props_;
  std::uint32_t count_ = 0;
  std::vector<FbxBinaryNode> children_;
};

/// A whole binary FBX file of the given top-level nodes.
inline std::string write_fbx_binary(const std::vector<FbxBinaryNode>& top) {
  std::vector<std::uint8_t> out;
  const char magic[] = "Kaydara FBX Binary  ";
  fbx_append_bytes(out, magic, 20);
  out.push_back(0x00);
  out.push_back(0x1A);
  out.push_back(0x00);
  const std::uint32_t version = 7400;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  for (const auto& n : top) n.write(out);
  out.resize(out.size() + 13, 0);
  return std::string(out.begin(), out.end());
}
