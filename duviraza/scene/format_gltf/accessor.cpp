/*
 * Reads typed elements out of a glTF binary blob. `read_layout` turns the JSON of an accessor and
 * its buffer view into a start, stride and count, and `elements_of` cuts these down to what the
 * blob really holds. The `*_elements` functions return the result as a window that points into the
 * blob, which must outlive it; the `read_*` functions decode that window into a vector. A failed
 * step gives no window, and so an empty vector.
 */
#include "duviraza/scene/format_gltf/accessor.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace duviraza::scene::gltf {
namespace {

// Where an accessor's elements lie: start position, stride and count.
struct Layout {
  std::uint64_t start = 0;
  std::uint64_t stride = 0;
  std::uint64_t count = 0;
  std::uint64_t component_type = 0;
  // When set, `start` has wrapped round and must not be used; `elements_of` tests this first.
  bool start_overflows = false;
};

// Reads the keys every reader shares. `default_type` stands for an absent
// or non-integer "componentType"; `stride_of` gives the element size and
// default stride for a component type (0 = not accepted).
template <typename StrideOf>
std::optional<Layout> read_layout(const AccessorSource& src, std::uint64_t index, std::uint64_t default_type,
                                  StrideOf stride_of, bool use_view_stride, std::uint64_t* element_size) {
  const JsonValue* accessor = src.accessors ? src.accessors->at(index) : nullptr;
  if (!accessor || !accessor->is_object()) return std::nullopt;
  const JsonValue* view_index = accessor->find("bufferView");
  const JsonValue* count = accessor->find("count");
  // Both keys are required as unsigned integers; an accessor without a buffer view yields nothing
  // here.
  if (!view_index || !view_index->as_unsigned() || !count || !count->as_unsigned()) return std::nullopt;
  Layout layout;
  const JsonValue* type = accessor->find("componentType");
  // The default covers only a missing or non-integer type. An integer that the reader does not
  // accept is kept, gets size 0 from `stride_of` and is refused.
  layout.component_type = type && type->as_unsigned() ? *type->as_unsigned() : default_type;
  *element_size = stride_of(layout.component_type);
  if (*element_size == 0) return std::nullopt;
  std::uint64_t accessor_offset = 0;
  if (const JsonValue* o = accessor->find("byteOffset"); o && o->as_unsigned()) accessor_offset = *o->as_unsigned();
  const JsonValue* view = src.views ? src.views->at(*view_index->as_unsigned()) : nullptr;
  if (!view) return std::nullopt;
  std::uint64_t view_offset = 0;
  if (const JsonValue* o = view->find("byteOffset"); o && o->as_unsigned()) view_offset = *o->as_unsigned();
  // Without a "byteStride" the elements are packed end to end, so the stride is the element size.
  layout.stride = *element_size;
  if (use_view_stride)
    if (const JsonValue* s = view->find("byteStride"); s && s->as_unsigned()) layout.stride = *s->as_unsigned();
  // Tested by subtraction before the sum is made, because the unsigned addition below would wrap
  // without a sign of it.
  layout.start_overflows = view_offset > UINT64_MAX - accessor_offset;
  layout.start = view_offset + accessor_offset;
  layout.count = *count->as_unsigned();
  return layout;
}

// The elements that lie wholly inside the blob, in order, up to `count` and
// stopping at the first that does not fit. A stride of 0 repeats the first
// element; the count is the file's word only up to one element per byte of
// the blob, so a tiny file cannot ask for billions of copies. With a stride
// of 1 or more that bound holds anyway.
std::optional<AccessorElements> elements_of(const AccessorSource& src, const Layout& layout, std::uint64_t size) {
  if (layout.start_overflows) return std::nullopt;
  const std::uint64_t n = src.binary.size();
  // The order matters: `n - layout.start` cannot wrap once `start` is known to be at most `n`.
  // Past this line at least one whole element fits.
  if (layout.start > n || size > n - layout.start) return std::nullopt;
  const std::uint64_t count = std::min(layout.count, n);
  // The last element needs only its own size, not a full stride. With n = 100, start = 10, size =
  // 12 and stride = 20 this is 78 / 20 + 1 = 4: elements at 10, 30, 50 and 70 fit, and one at 90
  // would end at 102.
  const std::uint64_t fit = layout.stride == 0 ? count : (n - layout.start - size) / layout.stride + 1;
  const std::uint64_t available = std::min(fit, count);
  if (available == 0) return std::nullopt;
  return AccessorElements{src.binary.data() + layout.start, layout.stride, available, layout.component_type, false};
}

// The reserve is bounded because `elements_of` caps the count at the blob's size in bytes.
template <typename T, typename Decode>
std::vector<T> decode_all(const std::optional<AccessorElements>& e, Decode decode) {
  std::vector<T> out;
  if (!e) return out;
  out.reserve(e->count);
  for (std::uint64_t i = 0; i < e->count; ++i) out.push_back(decode(e->at(i)));
  return out;
}

// The glTF codes for unsigned byte, short and int; 0 makes `read_layout` refuse other types.
std::uint64_t index_size(std::uint64_t t) { return t == 5121 ? 1 : t == 5123 ? 2 : t == 5125 ? 4 : 0; }

}  // namespace

// Only 32-bit floats (5126) are accepted, 12 bytes for three of them.
std::optional<AccessorElements> vec3_f32_elements(const AccessorSource& src, std::uint64_t index) {
  std::uint64_t size = 0;
  auto layout = read_layout(src, index, 5126, [](std::uint64_t t) { return t == 5126 ? 12u : 0u; }, true, &size);
  return layout ? elements_of(src, *layout, size) : std::nullopt;
}

std::optional<AccessorElements> tangent_elements(const AccessorSource& src, std::uint64_t index) {
  std::uint64_t size = 0;
  auto layout = read_layout(src, index, 5126, [](std::uint64_t t) { return t == 5126 ? 16u : 0u; }, true, &size);
  return layout ? elements_of(src, *layout, size) : std::nullopt;
}

std::optional<AccessorElements> index_elements(const AccessorSource& src, std::uint64_t index) {
  std::uint64_t size = 0;
  // The `false` ignores the view's "byteStride": indices are read as tightly packed.
  auto layout = read_layout(src, index, 5125, index_size, false, &size);
  return layout ? elements_of(src, *layout, size) : std::nullopt;
}

std::optional<AccessorElements> uv_elements(const AccessorSource& src, std::uint64_t index) {
  std::uint64_t size = 0;
  // Two components per element, so floats take 8 bytes. A component size of 0 stays 0 when doubled
  // and is still refused.
  auto layout = read_layout(src, index, 5126, [](std::uint64_t t) { return accessor_component_size(t) * 2; }, true, &size);
  return layout ? elements_of(src, *layout, size) : std::nullopt;
}

std::optional<AccessorElements> color_elements(const AccessorSource& src, std::uint64_t index) {
  const JsonValue* accessor = src.accessors ? src.accessors->at(index) : nullptr;
  const JsonValue* type_name = accessor ? accessor->find("type") : nullptr;
  // Only the exact text "VEC3" means three components; a missing or different type is read as
  // four. This sets the element size, for floats 12 bytes against 16, and with it the default
  // stride.
  const bool rgb = type_name && type_name->as_string() && *type_name->as_string() == "VEC3";
  const std::uint64_t components = rgb ? 3 : 4;
  std::uint64_t size = 0;
  auto layout = read_layout(src, index, 5126, [&](std::uint64_t t) { return accessor_component_size(t) * components; }, true,
                            &size);
  auto e = layout ? elements_of(src, *layout, size) : std::nullopt;
  // Carried along with the window because the decoder sees only a pointer and cannot tell three
  // components from four.
  if (e) e->rgb = rgb;
  return e;
}

std::vector<std::array<float, 3>> read_vec3_f32_accessor(const AccessorSource& src, std::uint64_t index) {
  return decode_all<std::array<float, 3>>(vec3_f32_elements(src, index), decode_vec3_f32);
}

std::vector<std::array<float, 4>> read_tangent_accessor(const AccessorSource& src, std::uint64_t index) {
  return decode_all<std::array<float, 4>>(tangent_elements(src, index), decode_tangent);
}

std::vector<std::uint32_t> read_index_accessor(const AccessorSource& src, std::uint64_t index) {
  const auto e = index_elements(src, index);
  // The component type has to come from the same window as the pointer, since it tells the decoder
  // how the bytes are laid out.
  return decode_all<std::uint32_t>(e, [&](const std::uint8_t* p) { return decode_index(p, e->component_type); });
}

std::vector<std::array<float, 2>> read_uv_accessor(const AccessorSource& src, std::uint64_t index) {
  const auto e = uv_elements(src, index);
  return decode_all<std::array<float, 2>>(e, [&](const std::uint8_t* p) { return decode_uv(p, e->component_type); });
}

std::vector<std::array<float, 4>> read_color_accessor(const AccessorSource& src, std::uint64_t index) {
  const auto e = color_elements(src, index);
  return decode_all<std::array<float, 4>>(
      e, [&](const std::uint8_t* p) { return decode_color(p, e->component_type, e->rgb); });
}

}  // namespace duviraza::scene::gltf
