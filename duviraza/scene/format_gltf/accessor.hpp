#pragma once

#include <array>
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
