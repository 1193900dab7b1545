#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "gfx/error.hpp"
#include "gfx/types.hpp"

namespace gfx {

namespace detail {
struct BufferObject;
struct TextureObject;
struct TextureViewObject;
struct SamplerObject;
}  // namespace detail

struct BufferDescriptor {
  std::string_view label;
  std::uint64_t size = 0;
  BufferUsages usage;
  /// The buffer starts mapped for writing: fill `Buffer::mapped_range()`, then
  /// `Buffer::unmap()` before the GPU uses it.
  bool mapped_at_creation = false;
};

/// A GPU buffer. A handle: copies share the buffer, which lives until the last
/// handle and the last GPU work using it are gone. Used on the thread that owns
/// its device.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::shared_ptr<detail::BufferObject> object);

  /// Size in bytes and usages, as created.
  std::uint64_t size() const;
  BufferUsages usage() const;

  /// The bytes of a buffer that is mapped at creation or for writing; empty
  /// when it is not mapped that way. Valid until `unmap`.
  std::span<std::byte> mapped_range() const;

  /// Maps `size` bytes at `offset` of a buffer with usage `MapRead` for
  /// reading. Blocks until every piece of GPU work submitted so far has
  /// finished, so the bytes show the results of all of it. The span is valid
  /// until `unmap`. Errors: `InvalidValue` (no `MapRead` usage, range outside
  /// the buffer, already mapped), `DeviceLost`.
  std::expected<std::span<const std::byte>, Error> map_read(std::uint64_t offset,
                                                            std::uint64_t size) const;

  /// Ends a mapping. A buffer mapped at creation whose memory the host cannot
  /// reach directly is uploaded here (before any later submission runs).
  void unmap() const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::BufferObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::BufferObject> object_;
};

struct TextureDescriptor {
  std::string_view label;
  Extent3d size;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureUsages usage;
};

struct TextureViewDescriptor {
  std::string_view label;
  /// Unset: the texture's own dimension (2D textures with several layers
  /// give a 2D-array view).
  std::optional<TextureViewDimension> dimension;
  TextureAspect aspect = TextureAspect::All;
  std::uint32_t base_mip_level = 0;
  /// Unset: every level from `base_mip_level` on.
  std::optional<std::uint32_t> mip_level_count;
  std::uint32_t base_array_layer = 0;
  /// Unset: every layer from `base_array_layer` on (6 for a cube view).
  std::optional<std::uint32_t> array_layer_count;
};

class TextureView;

/// A GPU texture (also the image of a surface texture). A shared handle like
/// `Buffer`. Square 2D textures with a multiple of 6 layers may be viewed as
/// cubes.
class Texture {
 public:
  Texture() = default;
  explicit Texture(std::shared_ptr<detail::TextureObject> object);

  /// Values as created (a surface image: the surface's configuration).
  Extent3d size() const;
  std::uint32_t width() const { return size().width; }
  std::uint32_t height() const { return size().height; }
  std::uint32_t mip_level_count() const;
  std::uint32_t sample_count() const;
  TextureFormat format() const;
  TextureUsages usage() const;

  /// Creates a view of some of the texture's levels and layers. Errors:
  /// `InvalidValue` (range outside the texture, cube view of a non-cube
  /// texture), `OutOfMemory`.
  std::expected<TextureView, Error> create_view(const TextureViewDescriptor& descriptor = {}) const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::TextureObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::TextureObject> object_;
};

/// A view of a texture, as bound in bind groups and used as a pass
/// attachment. A shared handle; keeps its texture alive.
class TextureView {
 public:
  TextureView() = default;
  explicit TextureView(std::shared_ptr<detail::TextureViewObject> object);

  /// The texture seen through this view.
  Texture texture() const;
  /// Size of the view's first level.
  Extent3d size() const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::TextureViewObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::TextureViewObject> object_;
};

struct SamplerDescriptor {
  std::string_view label;
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  std::uint16_t anisotropy_clamp = 1;

  /// Clamp to edge on every axis, linear magnification, minification and
  /// mip filtering over levels 0 to 32, no comparison: the sampler of images
  /// drawn as they are (interface textures, reference images, environments).
  static SamplerDescriptor clamped_linear(std::string_view label) {
    SamplerDescriptor d;
    d.label = label;
    d.mag_filter = d.min_filter = d.mipmap_filter = FilterMode::Linear;
    return d;
  }
};

/// A sampler. A shared handle.
class Sampler {
 public:
  Sampler() = default;
  explicit Sampler(std::shared_ptr<detail::SamplerObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::SamplerObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::SamplerObject> object_;
};

}  // namespace gfx
