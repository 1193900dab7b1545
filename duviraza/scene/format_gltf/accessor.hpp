#pragma once

#include <array>
#include <optional>
#include <cstdint>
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

/// One element of each kind, decoded as the list readers decode it.
std::array<float, 3> decode_vec3_f32(const std::uint8_t* p);
std::array<float, 4> decode_tangent(const std::uint8_t* p);
std::uint32_t decode_index(const std::uint8_t* p, std::uint64_t component_type);
std::array<float, 2> decode_uv(const std::uint8_t* p, std::uint64_t component_type);
std::array<float, 4> decode_color(const std::uint8_t* p, std::uint64_t component_type, bool rgb);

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
