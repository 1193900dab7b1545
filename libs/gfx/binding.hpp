#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "gfx/resources.hpp"
#include "gfx/types.hpp"

namespace gfx {

namespace detail {
struct BindGroupLayoutObject;
struct BindGroupObject;
struct PipelineLayoutObject;
}  // namespace detail

struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  bool has_dynamic_offset = false;
};

struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};

struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  TextureViewDimension view_dimension = TextureViewDimension::D2;
  bool multisampled = false;
};

struct StorageTextureBindingLayout {
  StorageTextureAccess access = StorageTextureAccess::WriteOnly;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureViewDimension view_dimension = TextureViewDimension::D2;
};

using BindingType =
    std::variant<BufferBindingLayout, SamplerBindingLayout, TextureBindingLayout, StorageTextureBindingLayout>;

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  ShaderStages visibility;
  BindingType type;
};

struct BindGroupLayoutDescriptor {
  std::string_view label;
  std::vector<BindGroupLayoutEntry> entries;
};

/// The shape of a bind group: which resource kinds sit at which binding
/// numbers. A shared handle. Two layouts with equal entries are
/// interchangeable.
class BindGroupLayout {
 public:
  BindGroupLayout() = default;
  explicit BindGroupLayout(std::shared_ptr<detail::BindGroupLayoutObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::BindGroupLayoutObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::BindGroupLayoutObject> object_;
};

/// A range of a buffer bound to a binding; `size` 0 = to the end.
struct BufferBinding {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

using BindingResource = std::variant<BufferBinding, Sampler, TextureView>;

struct BindGroupEntry {
  std::uint32_t binding = 0;
  BindingResource resource;
};

struct BindGroupDescriptor {
  std::string_view label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

/// Resources bound together for shaders. A shared handle; keeps its
/// resources alive.
class BindGroup {
 public:
  BindGroup() = default;
  explicit BindGroup(std::shared_ptr<detail::BindGroupObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::BindGroupObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::BindGroupObject> object_;
};

struct PipelineLayoutDescriptor {
  std::string_view label;
  /// Group 0, 1, ... in order.
  std::vector<BindGroupLayout> bind_group_layouts;
  /// Bytes of push constants visible to every stage; 0 = none.
  std::uint32_t push_constant_size = 0;
};

/// The bind group layouts of a pipeline. A shared handle.
class PipelineLayout {
 public:
  PipelineLayout() = default;
  explicit PipelineLayout(std::shared_ptr<detail::PipelineLayoutObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::PipelineLayoutObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::PipelineLayoutObject> object_;
};

}  // namespace gfx
