#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "duviraza/scene/format_gltf/json.hpp"

// Accessor readers: each decodes the elements of one accessor straight from
// the document's binary blob. They never fail: an unusable accessor gives an
// empty list and data that ends early a shorter one, never longer than the
// accessor's "count". Pure; any thread.
namespace duviraza::scene::gltf {

struct AccessorSource {
  const JsonValue* accessors;    // the root's "accessors" (may be null)
  const JsonValue* views;        // the root's "bufferViews" (may be null)
  std::span<const std::uint8_t> binary;
};

/// Where the elements of one accessor lie in the blob: the first element's
/// bytes, the distance from one element to the next, and how many elements
/// lie wholly inside the blob (at most the accessor's "count"): exactly the
/// elements the list readers below return, for reading them one by one.
struct AccessorElements {
  const std::uint8_t* first = nullptr;
  std::uint64_t stride = 0;
  std::uint64_t count = 0;
  std::uint64_t component_type = 0;
  bool rgb = false;  // colours only: "VEC3" (alpha 1), else RGBA

  const std::uint8_t* at(std::uint64_t i) const { return first + i * stride; }
};

/// The elements of each reader's accessor kind; none when the accessor
/// cannot be read (its list would be empty).
std::optional<AccessorElements> vec3_f32_elements(const AccessorSource& src, std::uint64_t index);
std::optional<AccessorElements> index_elements(const AccessorSource& src, std::uint64_t index);
std::optional<AccessorElements> uv_elements(const AccessorSource& src, std::uint64_t index);
std::optional<AccessorElements> color_elements(const AccessorSource& src, std::uint64_t index);
std::optional<AccessorElements> tangent_elements(const AccessorSource& src, std::uint64_t index);

// ---- Decoding one element -----------------------------------------------
// Inline: the importer decodes millions of elements one by one.

/// A little-endian f32 and u16 at `p`.
inline float accessor_f32_at(const std::uint8_t* p) {
  const std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                             std::uint32_t{p[3]} << 24;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline std::uint16_t accessor_u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

/// Bytes of one component of a normalised-or-float type (5121, 5123,
/// 5126); 0 for any other.
inline std::uint64_t accessor_component_size(std::uint64_t type) {
  switch (type) {
    case 5121: return 1;
    case 5123: return 2;
    case 5126: return 4;
    default: return 0;
  }
}

/// A normalised integer or float component.
inline float accessor_component_at(const std::uint8_t* p, std::uint64_t type) {
  switch (type) {
    case 5121: return static_cast<float>(p[0]) / 255.0f;
    case 5123: return static_cast<float>(accessor_u16_at(p)) / 65535.0f;
    default: return accessor_f32_at(p);
  }
}

/// One element of each kind, decoded as the list readers decode it.
inline std::array<float, 3> decode_vec3_f32(const std::uint8_t* p) {
  return {accessor_f32_at(p), accessor_f32_at(p + 4), accessor_f32_at(p + 8)};
}
inline std::array<float, 4> decode_tangent(const std::uint8_t* p) {
  return {accessor_f32_at(p), accessor_f32_at(p + 4), accessor_f32_at(p + 8), accessor_f32_at(p + 12)};
}
inline std::uint32_t decode_index(const std::uint8_t* p, std::uint64_t type) {
  if (type == 5121) return p[0];
  if (type == 5123) return accessor_u16_at(p);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline std::array<float, 2> decode_uv(const std::uint8_t* p, std::uint64_t type) {
  return {accessor_component_at(p, type), accessor_component_at(p + accessor_component_size(type), type)};
}
inline std::array<float, 4> decode_color(const std::uint8_t* p, std::uint64_t type, bool rgb) {
  const std::uint64_t c = accessor_component_size(type);
  const float r = accessor_component_at(p, type), g = accessor_component_at(p + c, type),
              b = accessor_component_at(p + 2 * c, type);
  if (rgb) return {r, g, b, 1.0f};
  const float a = accessor_component_at(p + 3 * c, type);
  return {r * a, g * a, b * a, a};
}

/// POSITION and NORMAL: float VEC3 (componentType 5126, or a non-integer).
std::vector<std::array<float, 3>> read_vec3_f32_accessor(const AccessorSource& src, std::uint64_t index);
/// "indices": unsigned byte, short or int (5121/5123/5125), tightly packed.
std::vector<std::uint32_t> read_index_accessor(const AccessorSource& src, std::uint64_t index);
/// TEXCOORD_0: normalised bytes or shorts, or floats.
std::vector<std::array<float, 2>> read_uv_accessor(const AccessorSource& src, std::uint64_t index);
/// COLOR_0: RGB ("VEC3") or RGBA, premultiplied by alpha.
std::vector<std::array<float, 4>> read_color_accessor(const AccessorSource& src, std::uint64_t index);
/// TANGENT: float VEC4.
std::vector<std::array<float, 4>> read_tangent_accessor(const AccessorSource& src, std::uint64_t index);

}  // namespace duviraza::scene::gltf
