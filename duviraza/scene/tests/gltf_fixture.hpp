#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filesys/testing/temp_tree.hpp"

// Builders for small glTF fixtures made in code.
namespace duviraza::scene::gltf::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put_f32(Bytes& b, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
inline void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// A GLB container: header, JSON chunk (padded with spaces to 4 bytes unless
/// `pad` is false) and, when `bin` is given, a BIN chunk.
inline Bytes make_glb(const std::string& json, const Bytes* bin, bool pad = true) {
  std::string j = json;
  while (pad && j.size() % 4) j += ' ';
  Bytes out = bytes_of("glTF");
  put_u32(out, 2);
  put_u32(out, 0);  // total length: not read
  put_u32(out, static_cast<std::uint32_t>(j.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), j.begin(), j.end());
  if (bin) {
    put_u32(out, static_cast<std::uint32_t>(bin->size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin->begin(), bin->end());
  }
  return out;
}

inline std::string base64(const Bytes& b) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    std::uint32_t g = b[i] << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
    out += alphabet[(g >> 18) & 63];
    out += alphabet[(g >> 12) & 63];
    out += i + 1 < b.size() ? alphabet[(g >> 6) & 63] : '=';
    out += i + 2 < b.size() ? alphabet[g & 63] : '=';
  }
  return out;
}

/// A private folder removed at the end of the test.
class TempFolder : public filesys::testing::TempTree {
 public:
  const std::filesystem::path& path() const { return root(); }
  std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
    return file(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }
};

}  // namespace duviraza::scene::gltf::testing
