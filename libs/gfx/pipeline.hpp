#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gfx/binding.hpp"
#include "gfx/types.hpp"

namespace gfx {

namespace detail {
struct ShaderModuleObject;
struct RenderPipelineObject;
struct ComputePipelineObject;
}  // namespace detail

struct ShaderModuleDescriptor {
  std::string_view label;
  /// SPIR-V words (as embedded by the build's shader step). Copied.
  std::span<const std::uint32_t> spirv;
};

/// A compiled shader program holding one or more entry points. A shared
/// handle.
class ShaderModule {
 public:
  ShaderModule() = default;
  explicit ShaderModule(std::shared_ptr<detail::ShaderModuleObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::ShaderModuleObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::ShaderModuleObject> object_;
};

struct VertexBufferLayout {
  std::uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
};

struct VertexState {
  ShaderModule module;
  std::string_view entry_point = "main";
  std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
  ShaderModule module;
  std::string_view entry_point = "main";
  /// One per colour attachment; may be empty (a fragment stage that only
  /// writes storage buffers).
  std::vector<ColorTargetState> targets;
};

struct RenderPipelineDescriptor {
  std::string_view label;
  PipelineLayout layout;
  VertexState vertex;
  PrimitiveState primitive;
  std::optional<DepthStencilState> depth_stencil;
  MultisampleState multisample;
  std::optional<FragmentState> fragment;
};

/// A render pipeline for passes whose attachments have the formats it names.
/// A shared handle.
class RenderPipeline {
 public:
  RenderPipeline() = default;
  explicit RenderPipeline(std::shared_ptr<detail::RenderPipelineObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::RenderPipelineObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::RenderPipelineObject> object_;
};

struct ComputePipelineDescriptor {
  std::string_view label;
  PipelineLayout layout;
  ShaderModule module;
  std::string_view entry_point = "main";
};

/// A compute pipeline. A shared handle.
class ComputePipeline {
 public:
  ComputePipeline() = default;
  explicit ComputePipeline(std::shared_ptr<detail::ComputePipelineObject> object);

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::ComputePipelineObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::ComputePipelineObject> object_;
};

}  // namespace gfx
