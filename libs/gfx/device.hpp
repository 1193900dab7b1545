#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "gfx/binding.hpp"
#include "gfx/command.hpp"
#include "gfx/error.hpp"
#include "gfx/features.hpp"
#include "gfx/instance.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/resources.hpp"

namespace gfx {

namespace detail {
struct DeviceOwner;
}  // namespace detail

/// Counts submissions; submission n has finished when
/// `Device::completed_submission()` >= n.
using SubmissionIndex = std::uint64_t;

struct CommandEncoderDescriptor {
  std::string_view label;
};

/// The logical device: creates every GPU object. A shared handle. A device
/// and everything made from it are used from one thread at a time (the main
/// thread in the program). Dropping the last handle of the device and its
/// queue waits for the GPU to finish.
class Device {
 public:
  Device() = default;
  /// Made by `Adapter::request_device`.
  explicit Device(std::shared_ptr<detail::DeviceOwner> owner);

  /// The features and limits the device was created with.
  Features features() const;
  const Limits& limits() const;
  /// The adapter the device runs on.
  Adapter adapter() const;

  /// Errors (every create below): `InvalidValue` when the descriptor breaks a
  /// limit or a rule stated on its type, `OutOfMemory`, `DeviceLost`, or the
  /// driver's refusal.
  std::expected<Buffer, Error> create_buffer(const BufferDescriptor& descriptor) const;
  /// A buffer holding `contents` (padded with zeros to a multiple of 4 bytes).
  std::expected<Buffer, Error> create_buffer_init(std::string_view label, std::span<const std::byte> contents,
                                                  BufferUsages usage) const;
  /// Buffers and textures start zeroed.
  std::expected<Texture, Error> create_texture(const TextureDescriptor& descriptor) const;
  std::expected<Sampler, Error> create_sampler(const SamplerDescriptor& descriptor) const;
  std::expected<ShaderModule, Error> create_shader_module(const ShaderModuleDescriptor& descriptor) const;
  std::expected<BindGroupLayout, Error> create_bind_group_layout(
      const BindGroupLayoutDescriptor& descriptor) const;
  std::expected<BindGroup, Error> create_bind_group(const BindGroupDescriptor& descriptor) const;
  std::expected<PipelineLayout, Error> create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
  std::expected<RenderPipeline, Error> create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
  std::expected<ComputePipeline, Error> create_compute_pipeline(
      const ComputePipelineDescriptor& descriptor) const;
  std::expected<CommandEncoder, Error> create_command_encoder(const CommandEncoderDescriptor& descriptor = {}) const;

  /// The last submission whose work has finished on the GPU.
  SubmissionIndex completed_submission() const;
  /// Releases what finished submissions held; with `wait`, first blocks until
  /// every submission so far has finished. Errors: `DeviceLost`.
  std::expected<void, Error> poll(bool wait = false) const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return owner_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::DeviceOwner>& owner() const { return owner_; }

 private:
  std::shared_ptr<detail::DeviceOwner> owner_;
};

/// The device's one queue. A shared handle; same thread rule as its device.
class Queue {
 public:
  Queue() = default;
  /// Made by `Adapter::request_device`.
  explicit Queue(std::shared_ptr<detail::DeviceOwner> owner);

  /// Runs the command buffers in order, after every earlier `write_buffer`
  /// and `write_texture`. Returns the submission's index. Errors:
  /// `DeviceLost`, `OutOfMemory`.
  std::expected<SubmissionIndex, Error> submit(std::vector<CommandBuffer> command_buffers) const;
  std::expected<SubmissionIndex, Error> submit(CommandBuffer command_buffer) const;

  /// Copies `data` into `buffer` at `offset` before the next submission runs
  /// (the bytes are taken now). Offset and size multiples of 4. Errors:
  /// `OutOfMemory` for the staging copy.
  std::expected<void, Error> write_buffer(const Buffer& buffer, std::uint64_t offset,
                                          std::span<const std::byte> data) const;
  /// Copies texels laid out as `layout` into a texture region before the next
  /// submission runs. Errors as `write_buffer`.
  std::expected<void, Error> write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                                           const TexelCopyBufferLayout& layout, Extent3d size) const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return owner_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::DeviceOwner>& owner() const { return owner_; }

 private:
  std::shared_ptr<detail::DeviceOwner> owner_;
};

}  // namespace gfx
